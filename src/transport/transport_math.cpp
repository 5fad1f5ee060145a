#include "transport/transport_math.h"

#include <algorithm>
#include <limits>

#include "core/error_stop.h"

namespace vavaz::transport {

float ChezyNumber(float R, int32_t resistanceKind, float h) {
  return resistanceKind == kManningResistance ? R * std::pow(h, 0.16666667f) : R;
}

float WaterViscosity(float Tw) {
  return (1.78f - 0.0570812f * Tw + 0.00106177f * Tw * Tw - 8.27141e-6f * Tw * Tw * Tw) * 1e-6f;
}

float FallVelocity(float d, float nu, float s) {
  const float r = 36.0f * nu * nu / ((s - 1.0f) * kGravity * d * d * d);
  // Rubey's √(r + 2/3) − √r, written as a quotient: for fine grains r is large and the difference
  // of the roots would lose most of its single-precision digits.
  const float twoThirds = 2.0f / 3.0f;
  return std::sqrt((s - 1.0f) * kGravity * d) * twoThirds /
         (std::sqrt(r + twoThirds) + std::sqrt(r));
}

float SinhLimited(float x) { return x > 85.0f ? kSinhLimit : std::sinh(x); }

float WAVELENGTH(float h, float T) {
  if (!(h > 0.0f)) core::ErrorStop("Negative water depth in WAVELENGTH");
  if (!(T > 0.0f)) core::ErrorStop("Negative wave period in WAVELENGTH");
  const float omega = kTwoPi / T;
  const float y = omega * omega * h / kGravity;  // deep-water k0·h
  if (y > 1.0f) {
    const float L0 = kGravity * T * T / kTwoPi;
    return L0 * std::pow(std::tanh(std::pow(kTwoPi * h / L0, 0.75f)), 2.0f / 3.0f);
  }
  return kTwoPi * h / (std::sqrt(y) * (1.0f + y / 6.0f + y * y / 30.0f));
}

namespace {

// Abramowitz & Stegun 26.2.17 for a standard normal deviate z, in double precision, given the
// standard normal density at z.
double NormalCdfWithDensity(double z, double density) {
  const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(z));
  const double poly =
      t *
      (0.319381530 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
  const double upper = density * poly;  // fraction above |z|
  return z < 0.0 ? upper : 1.0 - upper;
}

}  // namespace

float NormalCdf(double x, double sigma) {
  const double z = x / sigma;
  return static_cast<float>(NormalCdfWithDensity(z, 0.3989422804014327 * std::exp(-0.5 * z * z)));
}

float FractionFiner(float d, float d50, float Sg) {
  return FractionFiner(d, d50, std::log10(static_cast<double>(Sg)));
}

float FractionFiner(float d, float d50, double log10Sg) {
  return NormalCdf(std::log10(static_cast<double>(d) / static_cast<double>(d50)), log10Sg);
}

float GrainSizeAtFractionLiteral(float d50, float Sg, float d1, float d2, float F) {
  // Signs of F − (fraction finer) decide which half keeps the target; zero counts as positive.
  double missLow = static_cast<double>(F) - static_cast<double>(FractionFiner(d1, d50, Sg));
  for (;;) {
    const float dm = 0.5f * (d1 + d2);
    const double missMid = static_cast<double>(F) - static_cast<double>(FractionFiner(dm, d50, Sg));
    const double width =
        (static_cast<double>(dm) - static_cast<double>(d1)) / static_cast<double>(d2);
    // Written so that a NaN ends the search instead of looping on it.
    if (!(std::fabs(missMid) > 1e-4) || !(std::fabs(width) > 1e-4)) return dm;
    if ((missMid >= 0.0) == (missLow >= 0.0)) {
      d1 = dm;
      missLow = missMid;
    } else {
      // The fraction finer grows with d, so a sign change between d1 and dm puts the target in
      // the lower half.
      d2 = dm;
    }
  }
}

namespace {

constexpr double kInvSqrtTwoPi = 0.3989422804014327;  // 1/√(2π)

// ExpNear, SolveDeviate and BandAt run several times in every grain-size search, a few dozen
// instructions each: they are always inlined, which takes a good part of the search's time away.

// e^x, from its Taylor series for |x| < 0.05 (relative error below 2e-13), else from exp.
[[gnu::always_inline]] inline double ExpNear(double x) {
  if (!(std::fabs(x) < 0.05)) return std::exp(x);
  return 1.0 +
         x * (1.0 + x * (1.0 / 2 + x * (1.0 / 6 + x * (1.0 / 24 + x * (1.0 / 120 + x / 720)))));
}

struct Deviate {
  double z;        // -, the deviate reached
  double density;  // -, standard normal density at z
  double error;    // -, size of the last step: Newton ends far closer than that
};

// Newton steps towards NormalCdfOfDeviate(z) = P, from z with the standard normal density there.
[[gnu::always_inline]] inline Deviate SolveDeviate(double P, double z, double density, int steps) {
  Deviate result{z, density, 0.0};
  for (int i = 0; i < steps; ++i) {
    const double step = (NormalCdfWithDensity(result.z, result.density) - P) / result.density;
    const double next = result.z - step;
    // φ(next) = φ(z)·e^(−(next − z)·(next + z)/2)
    result.density *= ExpNear(step * 0.5 * (next + result.z));
    result.z = next;
    result.error = std::fabs(step);
  }
  return result;
}

// Sizes (m) either side of the one whose fraction finer is P: every size below lo has a fraction
// finer, as FractionFiner gives it, certainly below P; every size above hi certainly above. The
// band covers twice the rounding of the fraction to single precision (3e-8) and what the Newton
// step leaves. Found from the deviate of a nearby fraction F and its size dF (m).
struct SizeBand {
  double lo, hi;
};

[[gnu::always_inline]] inline SizeBand BandAt(double P, double F, const Deviate& start, double dF,
                                              double lnSg) {
  constexpr double kInfinite = std::numeric_limits<double>::infinity();
  if (!(P > 0.0)) return {-kInfinite, -kInfinite};
  if (!(P < 1.0)) return {kInfinite, kInfinite};
  // A first guess from the Taylor series of the inverse around F, then one Newton step.
  const double h = (P - F) / start.density;
  const double z0 = start.z + h + 0.5 * start.z * h * h;
  const Deviate d =
      SolveDeviate(P, z0, start.density * ExpNear(-(z0 - start.z) * 0.5 * (z0 + start.z)), 1);
  if (!(d.density > 0.0) || !std::isfinite(d.z)) return {-kInfinite, kInfinite};  // evaluate
  // Newton leaves about |z|/2 times the square of its last step, here with a margin, and the
  // slope of the formula differs from the density it divides by by far less than 1e-3.
  const double band = 2e-7 / d.density + (std::fabs(d.z) + 1.0) * d.error * d.error +
                      1e-3 * d.error + 1e-9;  // -, in the deviate
  const double centre = dF * ExpNear(lnSg * (d.z - start.z));
  const double x = lnSg * band + 1e-12;  // -, relative, beyond the rounding of centre
  if (x < 0.5) return {centre * (1.0 - x), centre * (1.0 + x + x * x)};
  return {centre * std::exp(-x), centre * std::exp(x)};
}

// GrainSizeAtFraction with lnSg = ln(Sg) and fractionFiner(d) = FractionFiner(d, d50, Sg).
template <typename Fraction>
float SearchGrainSize(float d50, float Sg, double lnSg, float d1, float d2, float F,
                      const Fraction& fractionFiner) {
  if (!(Sg > 1.0f && d50 > 0.0f && std::isfinite(d50) && d1 > 0.0f && d2 > d1 &&
        std::isfinite(d2) && F > 0.0f && F < 1.0f))
    return GrainSizeAtFractionLiteral(d50, Sg, d1, d2, F);
  // The same bisection as GrainSizeAtFractionLiteral, step for step. Only the signs of the misses
  // and whether they are within 1e-4 steer it, so the fraction finer is evaluated only for a
  // midpoint that falls in the narrow band around F − 1e-4 or F + 1e-4 where the bounds cannot
  // tell.
  const double target = F;
  // Deviate of F from Abramowitz & Stegun 26.2.23 (error below 4.5e-4): close enough for the one
  // Newton step each bound takes from it.
  const double t = std::sqrt(-2.0 * std::log(std::min(target, 1.0 - target)));
  const double guess = t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                               (1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308)));
  const double z0 = target < 0.5 ? -guess : guess;
  const Deviate centre = SolveDeviate(target, z0, kInvSqrtTwoPi * std::exp(-0.5 * z0 * z0), 0);
  const double dCentre = static_cast<double>(d50) * std::exp(lnSg * centre.z);
  const SizeBand tooFine = BandAt(target - 1e-4, target, centre, dCentre, lnSg);
  const SizeBand tooCoarse = BandAt(target + 1e-4, target, centre, dCentre, lnSg);
  double missLow;  // only its sign is used
  if (d1 < tooFine.lo) {
    missLow = 1.0;
  } else if (d1 > tooCoarse.hi) {
    missLow = -1.0;
  } else {
    missLow = target - static_cast<double>(fractionFiner(d1));
  }
  for (;;) {
    const float dm = 0.5f * (d1 + d2);
    // The width test of the literal search, (dm − d1)/d2 ≤ 1e-4; the quotient is only formed
    // where its rounding could decide.
    const double gap = static_cast<double>(dm) - static_cast<double>(d1);
    if (!(gap > 1.000000000001e-4 * static_cast<double>(d2)) &&
        !(std::fabs(gap / static_cast<double>(d2)) > 1e-4))
      return dm;
    const double d = dm;
    double missMid;  // only its sign is used below
    // Selects rather than jumps for a midpoint clear of the bands: its side follows no pattern.
    if (d < tooFine.lo || d > tooCoarse.hi) {
      missMid = d < tooFine.lo ? 1.0 : -1.0;
    } else if (d > tooFine.hi && d < tooCoarse.lo) {
      return dm;
    } else {
      missMid = target - static_cast<double>(fractionFiner(dm));
      if (!(std::fabs(missMid) > 1e-4)) return dm;
    }
    const bool sameSide = (missMid >= 0.0) == (missLow >= 0.0);
    d1 = sameSide ? dm : d1;
    d2 = sameSide ? d2 : dm;
    missLow = sameSide ? missMid : missLow;
  }
}

}  // namespace

float GrainSizeAtFraction(float d50, float Sg, float d1, float d2, float F) {
  // The fraction finer is seldom evaluated: log10(Sg) is worked out there.
  return SearchGrainSize(d50, Sg, std::log(static_cast<double>(Sg)), d1, d2, F,
                         [d50, Sg](float d) { return FractionFiner(d, d50, Sg); });
}

float GrainSizeAtFraction(float d50, float Sg, double log10Sg, double lnSg, float d1, float d2,
                          float F) {
  return SearchGrainSize(d50, Sg, lnSg, d1, d2, F,
                         [d50, log10Sg](float d) { return FractionFiner(d, d50, log10Sg); });
}

float BedGrainSize(float d50, float Sg, float F, bool literal) {
  if (Sg <= 1.0f) return d50;
  const float spread = Sg * Sg * Sg;
  return literal ? GrainSizeAtFractionLiteral(d50, Sg, d50 / spread, d50 * spread, F)
                 : GrainSizeAtFraction(d50, Sg, d50 / spread, d50 * spread, F);
}

namespace detail {
void QsimpTooManySteps() { core::ErrorStop("ERR: Too many steps Qsimp", 1); }
}  // namespace detail

}  // namespace vavaz::transport
