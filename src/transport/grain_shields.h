// Skin friction of a current over a flat sand bed: the part of the flow that acts on the grains.
#pragma once

namespace vavaz::transport {

struct GrainShields {
  float hPrime;      // m, depth that carries the current on grain roughness alone
  float UfPrime;     // m/s, grain (skin-friction) friction velocity
  float thetaPrime;  // -, grain Shields parameter
};

// Grain Shields parameter for a current of speed V (m/s) in depth h (m) with energy slope I (-),
// over grains of median size d50 (m) and relative density s (-). h' is the depth at which the
// logarithmic profile over the grain roughness ks = 2.5·d50 carries V with the slope I (Engelund &
// Hansen 1967, Engelund & Fredsoe 1976): Newton iteration from h/2, with a bisection step
// (SOLVE_X) whenever Newton leaves the bracket [ks, h]. h' = h when even the whole depth cannot
// carry V on grain roughness. Stops the run when the bracket holds no root or after 100 passes.
GrainShields tetapr(float V, float h, float I, float d50, float s);

}  // namespace vavaz::transport
