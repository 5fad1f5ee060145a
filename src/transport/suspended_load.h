// Suspended load over a sand bed after Engelund & Fredsoe (1976), carried by Einstein's integrals.
#pragma once

#include "transport/einstein_integrals.h"

namespace vavaz::transport {

// Suspended load (m²/s, solid volume) of a current in depth h (m) over sediment of relative density
// s (-), median d50 (m) and geometric standard deviation Sg (-, ≤ 1 for uniform sediment), in water
// of viscosity nu (m²/s), with grain and total friction velocities UfPrime and Uf (m/s) and the
// reference concentration Cb (-, volume) at 2·d50 above the bed. Only the fraction fine enough to
// stay in suspension (fall velocity below 0.8·UfPrime) counts, represented by its own median.
float SuspendedLoadEF(float h, float s, float d50, float Sg, float nu, float UfPrime, float Uf,
                      float Cb);

}  // namespace vavaz::transport
