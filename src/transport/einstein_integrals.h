// Einstein's (1950) integrals of a Rouse concentration profile times a logarithmic velocity
// profile, which carry the suspended load of every theory with a suspension layer.
#pragma once

namespace vavaz::transport {

struct EinsteinPair {
  float I1;  // -, Einstein's I1 (without the factor of the velocity profile)
  float I2;  // -, Einstein's I2
};

// Einstein (1950) integrals for a reference level at the relative height A = a/h (-) and Rouse
// number z (-), scaled by J = 0.216·A^(z−1)/(1−A)^z:
//   I1 = J·∫_A^1 ((1−y)/y)^z dy,   I2 = J·∫_A^1 ((1−y)/y)^z·ln y dy.
// Both are 0 for A ≥ 1, where the reference level reaches the surface and there is no suspension
// layer. Stops the run for A = 0.
//
// Evaluated in double precision from closed forms: for A ≤ 0.4 as convergent series in
// ρ = A/(1−A) (after Guo & Julien 2004, with the poles at whole z cancelled analytically), above
// that by Gauss–Legendre panels in the logit of y. Within the rounding to single precision of the
// exact values over A from 1e-6 to 0.999 and z from 0 to 100 (checked against 40-digit values from
// tests/transport/reference/einstein_reference.py).
EinsteinPair EinsteinIntegrals(float A, float z);

// The same integrals by Simpson's rule (Qsimp) after a change of variable that removes the steep
// rise at y = A: y = A + u⁴ for z < 2, x = 1/y from z = 2 on. Relative error of about 1e-5; up to
// 2^29 integrand evaluations near the surface for small z. Kept as the reference of the fast
// evaluation above. Stops the run for A = 0 and for A < 0.
EinsteinPair EinsteinIntegralsLiteral(float A, float z);

}  // namespace vavaz::transport
