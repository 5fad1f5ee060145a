// Building blocks of the transport formulas: constants, water and grain properties, the log-normal
// grain-size distribution, linear wave length and Simpson integration. Single precision throughout
// (the formulas run for every wet face of every hydrodynamic set); double only where noted.
#pragma once

#include <cmath>
#include <cstdint>

namespace vavaz::transport {

constexpr float kGravity = 9.80665f;         // m/s²
constexpr float kVonKarman = 0.4f;           // -
constexpr float kPi = 3.14159265f;           // -
constexpr float kTwoPi = 6.28318531f;        // -
constexpr float kSinhLimit = 3.4027999e38f;  // sinh returned above an argument of 85
constexpr int32_t kManningResistance = 0;    // resistance kind: R is a Manning number

// Chezy number (m^½/s) from the bed resistance R: a Manning number M (m^⅓/s) when kind is 0,
// converted as Cz = M·h^(1/6) with h the water depth (m); otherwise R is already a Chezy number.
float ChezyNumber(float R, int32_t resistanceKind, float h);

// Kinematic viscosity of fresh water (m²/s) at Tw degrees Celsius; a cubic fit valid 0..50 °C.
float WaterViscosity(float Tw);

// Settling velocity (m/s) of a grain of diameter d (m) in water of viscosity nu (m²/s), for a
// relative density s (-); Rubey (1933).
float FallVelocity(float d, float nu, float s);

// sinh x, limited to kSinhLimit for x > 85 so that deep water gives a vanishing orbital velocity
// instead of an overflow.
float SinhLimited(float x);

// Linear wave length L (m) for depth h (m) and period T (s), from the explicit approximations of
// the dispersion relation: Fenton & McKee (1990) for deep and intermediate water (ω²h/g > 1), a
// shallow-water series otherwise. Stops the run for h ≤ 0 or T ≤ 0.
float WAVELENGTH(float h, float T);

// Standard normal distribution function of x/sigma (Abramowitz & Stegun 1964, 26.2.17, absolute
// error below 7.5e-8), evaluated in double precision and returned as a float.
float NormalCdf(double x, double sigma);

// Fraction (0..1) of a log-normal bed material (median d50 in m, geometric standard deviation
// Sg > 1) that is finer than d (m).
float FractionFiner(float d, float d50, float Sg);
// The same given log10Sg = log10(Sg), worked out once for many sizes.
float FractionFiner(float d, float d50, double log10Sg);

// Grain size d (m) with the fraction F finer, found by bisection between d1 and d2 (m). Stops when
// the fraction is within 1e-4 of F or the bracket has shrunk to 1e-4 of d2.
// GrainSizeAtFractionLiteral evaluates the fraction finer at every midpoint; GrainSizeAtFraction
// takes the same steps and returns the same size, bit for bit, but evaluates it only for midpoints
// within about 1e-7 of the stopping bounds F ± 1e-4.
float GrainSizeAtFraction(float d50, float Sg, float d1, float d2, float F);
// The same given log10Sg = log10(Sg) and lnSg = ln(Sg), worked out once for many searches.
float GrainSizeAtFraction(float d50, float Sg, double log10Sg, double lnSg, float d1, float d2,
                          float F);
float GrainSizeAtFractionLiteral(float d50, float Sg, float d1, float d2, float F);

// Grain size (m) of a bed of median d50 (m) and geometric standard deviation Sg (-) with the
// fraction F finer: d50 itself for uniform sediment (Sg ≤ 1), otherwise searched over
// d50/Sg³..d50·Sg³, three standard deviations either side.
// The literal search (GrainSizeAtFractionLiteral) when literal is true.
float BedGrainSize(float d50, float Sg, float F, bool literal = false);

namespace detail {
[[noreturn]] void QsimpTooManySteps();
}

// Integral of f over [a, b] by Simpson's rule built from successive trapezoid refinements (Press
// et al. 1992, qsimp). Converged when the estimate is below 1e-7 in magnitude or two successive
// estimates agree to a relative 1e-5; from stage 20 on that tolerance grows by half per stage,
// since single-precision integrands cannot always settle closer. Stops the run after 30 stages.
template <typename Integrand>
float Qsimp(const Integrand& f, float a, float b) {
  constexpr int kMaxStages = 30;
  constexpr int kFirstLooseStage = 20;
  const double width = static_cast<double>(b) - static_cast<double>(a);
  float trapezoid = -1e30f;  // T0
  float simpson = -1e30f;    // S0
  float tolerance = 1e-5f;
  for (int stage = 1; stage <= kMaxStages; ++stage) {
    float refined;
    if (stage == 1) {
      refined = 0.5f * (b - a) * (f(a) + f(b));
    } else {
      // 2^(stage-2) new midpoints; abscissae and their sum in double so that the bookkeeping adds
      // no rounding of its own at the deep stages.
      const int64_t count = int64_t{1} << (stage - 2);
      const double spacing = width / static_cast<double>(count);
      double sum = 0.0;
      for (int64_t i = 0; i < count; ++i) {
        sum += f(static_cast<float>(a + (static_cast<double>(i) + 0.5) * spacing));
      }
      refined = 0.5f * (trapezoid + static_cast<float>(width * sum / static_cast<double>(count)));
    }
    const float estimate = (4.0f * refined - trapezoid) / 3.0f;
    if (std::fabs(estimate) <= 1e-7f ||
        std::fabs(estimate - simpson) <= tolerance * std::fabs(simpson)) {
      return estimate;
    }
    if (stage >= kFirstLooseStage) tolerance *= 1.5f;
    trapezoid = refined;
    simpson = estimate;
  }
  detail::QsimpTooManySteps();
}

}  // namespace vavaz::transport
