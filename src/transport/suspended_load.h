// Suspended load over a sand bed after Engelund & Fredsoe (1976), carried by Einstein's integrals.
#pragma once

#include "transport/einstein_integrals.h"
#include "transport/formula_settings.h"

namespace vavaz::transport {

// Suspended load (m²/s, solid volume) of a current in depth h (m) over sediment of relative density
// s (-), median d50 (m) and geometric standard deviation Sg (-, ≤ 1 for uniform sediment), in water
// of viscosity nu (m²/s), with grain and total friction velocities UfPrime and Uf (m/s) and the
// reference concentration Cb (-, volume) at 2·d50 above the bed. Only the fraction fine enough to
// stay in suspension (fall velocity below 0.8·UfPrime) counts, represented by its own median.
float SuspendedLoadEF(float h, float s, float d50, float Sg, float nu, float UfPrime, float Uf,
                      float Cb);

// The same with the sediment's suspension range worked out beforehand (SuspensionRangeOf with the
// same d50, Sg, nu and s); literal selects the literal evaluation of the searches and of
// Einstein's integrals.
float SuspendedLoadEF(float h, float s, float d50, float Sg, float nu, float UfPrime, float Uf,
                      float Cb, const SuspensionRange& range, bool literal);

// The suspension range of a sediment of median d50 (m) and gradation Sg (-) in water of viscosity
// nu (m²/s), for grains of relative density s (-).
SuspensionRange SuspensionRangeOf(float d50, float Sg, float nu, float s);
// The same, taken from memo when it holds the range of these four values bit for bit, else worked
// out and kept there.
const SuspensionRange& SuspensionRangeOf(float d50, float Sg, float nu, float s,
                                         SuspensionRangeMemo& memo);

// Size (m) in [dmin, dmax] whose fall velocity (FallVelocity with viscosity nu, m²/s, and relative
// density s) equals wLimit (m/s) to within 5e-6 m/s, by bisection; the fall velocity grows with
// the size and is taken to bracket wLimit. Each pass tests the low end, the high end and the
// midpoint in that order. SuspensionLimitSizeLiteral evaluates the fall velocity at every point;
// SuspensionLimitSize takes the same steps and returns the same size, bit for bit, but evaluates
// it only for points within a rounding error of wLimit ± 5e-6 m/s.
float SuspensionLimitSize(float wLimit, float dmin, float dmax, float nu, float s);
// The same given the fall velocities wMin and wMax (m/s) of dmin and dmax.
float SuspensionLimitSize(float wLimit, float dmin, float dmax, float wMin, float wMax, float nu,
                          float s);
float SuspensionLimitSizeLiteral(float wLimit, float dmin, float dmax, float nu, float s);

}  // namespace vavaz::transport
