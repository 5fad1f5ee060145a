// Suspended load over a sand bed: Einstein's integrals of a Rouse concentration profile times a
// logarithmic velocity profile, and the suspended load of Engelund & Fredsoe (1976).
#pragma once

namespace vavaz::transport {

struct EinsteinPair {
  float I1;  // -, Einstein's I1 (without the factor of the velocity profile)
  float I2;  // -, Einstein's I2
};

// Einstein (1950) integrals for a reference level at the relative height A = a/h (-) and Rouse
// number z (-), scaled by J = 0.216·A^(z−1)/(1−A)^z. Both are 0 for A ≥ 1, where the reference
// level reaches the surface and there is no suspension layer. Stops the run for A = 0.
EinsteinPair EinsteinIntegrals(float A, float z);

// Suspended load (m²/s, solid volume) of a current in depth h (m) over sediment of relative density
// s (-), median d50 (m) and geometric standard deviation Sg (-, ≤ 1 for uniform sediment), in water
// of viscosity nu (m²/s), with grain and total friction velocities UfPrime and Uf (m/s) and the
// reference concentration Cb (-, volume) at 2·d50 above the bed. Only the fraction fine enough to
// stay in suspension (fall velocity below 0.8·UfPrime) counts, represented by its own median.
float SuspendedLoadEF(float h, float s, float d50, float Sg, float nu, float UfPrime, float Uf,
                      float Cb);

}  // namespace vavaz::transport
