#include "transport/suspended_load.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "core/error_stop.h"
#include "transport/transport_math.h"

namespace vavaz::transport {

float SuspensionLimitSizeLiteral(float wLimit, float dmin, float dmax, float nu, float s) {
  constexpr float kTolerance = 5e-6f;  // m/s
  const auto w = [nu, s](float d) { return FallVelocity(d, nu, s); };
  float lo = dmin;
  float hi = dmax;
  float missLo = w(lo) - wLimit;
  float missHi = w(hi) - wLimit;
  for (;;) {
    if (std::fabs(missLo) < kTolerance) return lo;
    if (std::fabs(missHi) < kTolerance) return hi;
    const float mid = 0.5f * (lo + hi);
    // A bracket of two neighbouring floats cannot shrink further; stop rather than loop.
    if (mid == lo || mid == hi) return mid;
    const float missMid = w(mid) - wLimit;
    if (std::fabs(missMid) < kTolerance) return mid;
    if ((missLo < 0.0f) == (missMid < 0.0f)) {
      lo = mid;
      missLo = missMid;
    } else {
      hi = mid;
      missHi = missMid;
    }
  }
}

float SuspensionLimitSize(float wLimit, float dmin, float dmax, float nu, float s) {
  return SuspensionLimitSize(wLimit, dmin, dmax, FallVelocity(dmin, nu, s),
                             FallVelocity(dmax, nu, s), nu, s);
}

float SuspensionLimitSize(float wLimit, float dmin, float dmax, float wMin, float wMax, float nu,
                          float s) {
  constexpr float kTolerance = 5e-6f;  // m/s
  if (!(wLimit > 0.0f && std::isfinite(wLimit) && dmin > 0.0f && dmax > dmin &&
        std::isfinite(dmax) && nu > 0.0f && std::isfinite(nu) && s > 1.0f && std::isfinite(s)))
    return SuspensionLimitSizeLiteral(wLimit, dmin, dmax, nu, s);
  // The same bisection as SuspensionLimitSizeLiteral, step for step. Rubey's law inverts in
  // closed form: w + 6ν/d = √(36ν²/d² + ⅔·(s−1)·g·d) is a quadratic in d. Sizes well clear of
  // the two whose fall velocities are wLimit ∓ 5e-6 m/s are placed by that alone; the fall velocity
  // is evaluated only within 2e-6 (a bound of its rounding in single precision) of either.
  const double submerged = static_cast<double>(s - 1.0f) * static_cast<double>(kGravity);
  const double viscosity = nu;
  const auto sizeAt = [&](double w) {  // m, size falling at w (m/s); 0 for w ≤ 0
    if (!(w > 0.0)) return 0.0;
    return (w * w + std::sqrt(w * w * w * w + 32.0 * submerged * w * viscosity)) /
           (4.0 / 3.0 * submerged);
  };
  // A relative error e in the fall velocity moves the size by at most 2e: w grows like d^0.5 for
  // coarse grains and like d² (Stokes) for fine ones, and in between at a rate between the two.
  constexpr double kRounding = 2e-6;  // -, relative
  constexpr double kSizeBand =
      2.0 * 1.5 * kRounding + 1e-12;  // -, relative, with the rounding of sizeAt
  const double slow = static_cast<double>(wLimit) - static_cast<double>(kTolerance);
  const double fast = static_cast<double>(wLimit) + static_cast<double>(kTolerance);
  const double slowSize = sizeAt(slow), fastSize = sizeAt(fast);
  const double surelySlow = slowSize * (1.0 - kSizeBand);
  const double surelyFast = fastSize * (1.0 + kSizeBand);
  const double surelyWithinFrom = slowSize * (1.0 + kSizeBand);
  const double surelyWithinTo = fastSize * (1.0 - kSizeBand);

  float lo = dmin;
  float hi = dmax;
  float missLo = wMin - wLimit;
  const float missHi = wMax - wLimit;
  if (std::fabs(missLo) < kTolerance) return lo;
  if (std::fabs(missHi) < kTolerance) return hi;
  for (;;) {
    const float mid = 0.5f * (lo + hi);
    // mid == lo || mid == hi, as lo < hi are finite and positive and their rounded midpoint cannot
    // leave [lo, hi]; two comparisons that NaN needs no care in.
    if (!(lo < mid && mid < hi)) return mid;
    const double d = mid;
    float missMid;  // from here on only its sign is used
    // Which side a size clear of the bounds lies on follows no pattern from one pass to the next:
    // it is chosen, and the bracket moved, by selects rather than by jumps.
    if (d < surelySlow || d > surelyFast) {
      missMid = d < surelySlow ? -1.0f : 1.0f;
    } else if (d > surelyWithinFrom && d < surelyWithinTo) {
      return mid;
    } else {
      missMid = FallVelocity(mid, nu, s) - wLimit;
      if (std::fabs(missMid) < kTolerance) return mid;
    }
    const bool sameSide = (missLo < 0.0f) == (missMid < 0.0f);
    lo = sameSide ? mid : lo;
    hi = sameSide ? hi : mid;
    missLo = sameSide ? missMid : missLo;
  }
}

EinsteinPair EinsteinIntegralsLiteral(float A, float z) {
  if (A == 0.0f) core::ErrorStop(" ERR: A must not be 0.0 ", 1);
  if (!(A < 1.0f)) return {0.0f, 0.0f};
  if (!(z < 2.0f)) {
    // x = 1/y: for steep profiles the integrand then grows smoothly towards x = 1/A. It grows
    // like (1/A)^z, beyond single precision for coarse grains in shallow water, so the factor
    // J = 0.216·A^(z−1)/(1−A)^z is folded in: J·(x−1)^z/x² = (0.216/A)·(A·(x−1)/(1−A))^z/x², whose
    // bracket stays within [0, 1].
    const float scale = 0.216f / A;
    const float shrink = A / (1.0f - A);
    const auto concentration = [=](float x) {
      return x == 1.0f ? 0.0f : scale * std::pow(shrink * (x - 1.0f), z) / (x * x);
    };
    const auto weighted = [=](float x) {
      return x == 1.0f ? 0.0f : std::log(1.0f / x) * concentration(x);
    };
    return {Qsimp(concentration, 1.0f, 1.0f / A), Qsimp(weighted, 1.0f, 1.0f / A)};
  }

  // y = A + u⁴ takes the steep rise of ((1−y)/y)^z near y = A out of the integrand.
  const auto level = [A](auto u) {
    const auto y = std::min(A + u * u * u * u, decltype(u){1});
    if (!(y > 0)) core::ErrorStop("ERR: This is a disaster", 1);
    return y;
  };
  const auto concentration = [&](float u) {
    if (u == 0.0f) return 0.0f;
    const float y = level(u);
    return std::pow((1.0f - y) / y, z) * 4.0f * u * u * u;
  };
  // The logarithm makes this one sensitive to rounding near y = 1; it is formed in double.
  const auto weighted = [&](float u) {
    if (u == 0.0f) return 0.0f;
    const double ud = u;
    const double y = level(ud);
    return static_cast<float>(std::pow((1.0 - y) / y, static_cast<double>(z)) * std::log(y) * 4.0 *
                              ud * ud * ud);
  };
  const float uMax = std::pow(1.0f - A, 0.25f);
  const float J = 0.216f * std::pow(A, z - 1.0f) / std::pow(1.0f - A, z);
  return {J * Qsimp(concentration, 0.0f, uMax), J * Qsimp(weighted, 0.0f, uMax)};
}

SuspensionRange SuspensionRangeOf(float d50, float Sg, float nu, float s) {
  // A gradation at or below 1 is uniform sediment: the size range collapses onto d50.
  const bool graded = Sg > 1.0f;
  const float spread = graded ? Sg * Sg * Sg : 1.0f;
  SuspensionRange range;
  range.dmax = d50 * spread;
  range.dmin = d50 / spread;
  range.log10Sg = std::log10(static_cast<double>(Sg));
  range.lnSg = std::log(static_cast<double>(Sg));
  range.Fmin = graded ? FractionFiner(range.dmin, d50, range.log10Sg) : 0.001f;
  range.wMin = FallVelocity(range.dmin, nu, s);
  range.wMax = FallVelocity(range.dmax, nu, s);
  return range;
}

const SuspensionRange& SuspensionRangeOf(float d50, float Sg, float nu, float s,
                                         SuspensionRangeMemo& memo) {
  const uint32_t key[4] = {std::bit_cast<uint32_t>(d50), std::bit_cast<uint32_t>(Sg),
                           std::bit_cast<uint32_t>(nu), std::bit_cast<uint32_t>(s)};
  if (!memo.held || !std::equal(std::begin(key), std::end(key), std::begin(memo.key))) {
    memo.range = SuspensionRangeOf(d50, Sg, nu, s);
    memo.held = true;
    std::copy(std::begin(key), std::end(key), std::begin(memo.key));
  }
  return memo.range;
}

float SuspendedLoadEF(float h, float s, float d50, float Sg, float nu, float UfPrime, float Uf,
                      float Cb) {
  return SuspendedLoadEF(h, s, d50, Sg, nu, UfPrime, Uf, Cb, SuspensionRangeOf(d50, Sg, nu, s),
                         false);
}

float SuspendedLoadEF(float h, float s, float d50, float Sg, float nu, float UfPrime, float Uf,
                      float Cb, const SuspensionRange& range, bool literal) {
  const bool graded = Sg > 1.0f;
  const float wLimit = 0.8f * UfPrime;  // m/s, grains settling faster stay on the bed

  float Fs;  // -, suspendable fraction
  float ds;  // m, largest suspendable size
  if (range.wMax <= wLimit) {
    Fs = 1.0f;
    ds = range.dmax;
  } else if (range.wMin >= wLimit) {
    Fs = 0.0f;
    ds = range.dmin;
  } else {
    ds = literal
             ? SuspensionLimitSizeLiteral(wLimit, range.dmin, range.dmax, nu, s)
             : SuspensionLimitSize(wLimit, range.dmin, range.dmax, range.wMin, range.wMax, nu, s);
    Fs = literal ? FractionFiner(ds, d50, Sg) : FractionFiner(ds, d50, range.log10Sg);
  }
  // Median of the suspendable part; a part smaller than four times the tail below dmin is noise.
  float Fhalf = 0.5f * Fs;
  if (Fhalf < 4.0f * range.Fmin) Fhalf = 0.0f;
  if (Fhalf <= 0.0f || Cb <= 0.0f) return 0.0f;

  const float dr =
      !graded   ? d50  // m
      : literal ? GrainSizeAtFractionLiteral(d50, Sg, range.dmin, ds, Fhalf)
                : GrainSizeAtFraction(d50, Sg, range.log10Sg, range.lnSg, range.dmin, ds, Fhalf);
  const float A = 2.0f * d50 / h;                               // -, reference level over depth
  const float z = FallVelocity(dr, nu, s) / (kVonKarman * Uf);  // -, Rouse number
  const EinsteinPair integrals = (literal ? EinsteinIntegralsLiteral : EinsteinIntegrals)(A, z);
  return 11.6f * UfPrime * Cb * 2.0f * d50 *
         (integrals.I1 * std::log(30.0f * h / (2.5f * d50)) + integrals.I2);
}

}  // namespace vavaz::transport
