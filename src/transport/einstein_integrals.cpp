#include "transport/einstein_integrals.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "core/error_stop.h"

// With u = ln(y/(1−y)) and ρ = A/(1−A), the scaled integrals are
//   K1 = ρ^z·∫_A^1 ((1−y)/y)^z dy        = ∫_0^∞ e^(−z·v)·σ'(a+v) dv,
//   K2 = ρ^z·∫_A^1 ((1−y)/y)^z·ln y dy   = ∫_0^∞ e^(−z·v)·σ'(a+v)·ln σ(a+v) dv,
// where a = ln ρ and σ is the logistic function; I1 = 0.216·K1/A and I2 = 0.216·K2/A.
//
// Series (ρ < 1). Expanding σ' and σ'·ln σ in powers of e^(±u) either side of u = 0 and summing
// the parts free of ρ in closed form (Abel summation, Euler's reflection formula) gives
//   K1 = ρ^z·πz/sin(πz) − Σ_{n≥1} (−1)^(n+1)·n·ρ^n/(n−z),
//   K2 = ρ^z·R(z) + Σ_{n≥1} [(−1)^(n+1)·n·(ρ^n/(n−z)² − a·ρ^n/(n−z)) + c_n·ρ^n/(n−z)],
//   R(z) = πz/sin(πz)·(ψ(1−z) + γ − 1),   c_n = (−1)^n·(n·H_(n−1) − (n−1)),
// ψ the digamma function, γ Euler's constant and H the harmonic numbers. At an integer z = m the
// poles of the closed forms and of the term n = m cancel; near m that term is taken together with
// the closed form and the cancellation done by hand (δ = z − m below), so that no digits are lost
// however close a single-precision z comes to an integer.
namespace vavaz::transport {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEulerGamma = 0.57721566490153286061;
constexpr double kSeriesLimit = 0.4;  // -, A up to which the series in ρ are summed (ρ ≤ 2/3)
constexpr double kLargestSeriesZ = 1e4;     // -, beyond it the integer nearest z is not formed
constexpr double kSeriesTolerance = 1e-15;  // relative size of the last term summed
constexpr int64_t kMaxSeriesTerms = 400;    // ρ^400 < 1e-70 for ρ ≤ 2/3

// Digamma function ψ(x) for x > 0: recurrence up to x ≥ 10, then the asymptotic series
// (absolute error below 1e-14). Called with x ≥ 1/2 only.
double Digamma(double x) {
  // Σ 1/(x+k) over the steps up to 10, kept as one fraction p/q: one division instead of one per
  // step.
  double p = 0.0, q = 1.0;
  for (; x < 10.0; x += 1.0) {
    p = p * x + q;
    q *= x;
  }
  const double f = 1.0 / (x * x);
  return std::log(x) - 0.5 / x - p / q -
         f * (1.0 / 12 - f * (1.0 / 120 - f * (1.0 / 252 - f * (1.0 / 240 - f * (1.0 / 132)))));
}

// ψ(m) = H_(m−1) − γ for a whole m ≥ 1; the harmonic numbers of the Rouse numbers met in
// practice are summed directly.
double DigammaOfWhole(int64_t m) {
  if (m > 32) return Digamma(static_cast<double>(m));
  double harmonic = 0.0;
  for (int64_t k = 1; k < m; ++k) harmonic += 1.0 / static_cast<double>(k);
  return harmonic - kEulerGamma;
}

// (ψ(m+δ) − ψ(m))/δ for a whole m ≥ 1 and |δ| ≤ 1/2, given ψ(m+δ) and ψ(m). Close to m from the
// Taylor series with the first three derivatives of ψ (recurrence, then asymptotic series); error
// below 1e-9 for |δ| ≤ 1e-3.
double DigammaSlope(double m, double delta, double psiAtZ, double psiAtM) {
  if (std::fabs(delta) > 1e-3) return (psiAtZ - psiAtM) / delta;
  double x = m, d1 = 0.0, d2 = 0.0, d3 = 0.0;
  for (; x < 10.0; x += 1.0) {
    const double f = 1.0 / (x * x);
    d1 += f;
    d2 -= 2.0 * f / x;
    d3 += 6.0 * f * f;
  }
  const double r = 1.0 / x, f = r * r;
  d1 += r + f * (0.5 + r * (1.0 / 6 - f * (1.0 / 30 - f * (1.0 / 42 - f / 30))));
  d2 -= f * (1.0 + r * (1.0 + r * (0.5 - f * (1.0 / 6 - f * (1.0 / 6 - f * 0.3)))));
  d3 += f * r * (2.0 + r * (3.0 + r * (2.0 - f * (1.0 - f * (4.0 / 3 - f * 3.0)))));
  return d1 + delta * (0.5 * d2 + delta * d3 / 6.0);
}

// S1 and S2 of x = π·δ, |x| ≤ π/2: x/sin x = 1 + x²·S1 and x²·cos x/sin² x = 1 + x²·S2.
struct PoleFactors {
  double S1, S2;
};

PoleFactors PoleFactorsAt(double x) {
  const double x2 = x * x;
  if (std::fabs(x) < 1e-2)
    return {1.0 / 6 + x2 * (7.0 / 360 + x2 * (31.0 / 15120)),
            -1.0 / 6 - x2 * (7.0 / 120 + x2 * (31.0 / 3024))};
  const double s = std::sin(x);
  return {(x / s - 1.0) / x2, (x2 * std::cos(x) / (s * s) - 1.0) / x2};
}

// (e^t − 1)/t and (e^t − 1 − t)/t², both finite at t = 0, given e^t − 1.
struct ExpRatios {
  double first, second;
};

ExpRatios ExpRatiosAt(double t, double expm1t) {
  if (std::fabs(t) < 1e-2)
    return {1.0 + t * (0.5 + t * (1.0 / 6 + t * (1.0 / 24 + t * (1.0 / 120)))),
            0.5 + t * (1.0 / 6 + t * (1.0 / 24 + t * (1.0 / 120 + t * (1.0 / 720))))};
  return {expm1t / t, (expm1t - t) / (t * t)};
}

struct ScaledIntegrals {
  double K1, K2;  // -, see above
};

ScaledIntegrals SeriesIntegrals(double rho, double z) {
  const double a = std::log(rho);
  const double rhoZ = std::exp(z * a);
  const auto m = static_cast<int64_t>(std::floor(z + 0.5));  // nearest whole number
  const double md = static_cast<double>(m);
  const double delta = z - md;  // -, in [−1/2, 1/2)
  const double x = kPi * delta;

  // Closed forms, with the term n = m of the series when m ≥ 1.
  double K1, K2;
  const PoleFactors pole = PoleFactorsAt(x);
  if (m == 0) {
    const double xs = 1.0 + x * x * pole.S1;  // πz/sin(πz)
    K1 = rhoZ * xs;
    K2 = rhoZ * xs * (Digamma(1.0 - z) + kEulerGamma - 1.0);
  } else {
    const double sign = (m % 2 == 0) ? 1.0 : -1.0;
    const double t = delta * a;
    const double expm1t = std::expm1(t);
    const double rhoM = rhoZ / (1.0 + expm1t);  // ρ^m
    const ExpRatios ratios = ExpRatiosAt(t, expm1t);
    const double psiAtM = DigammaOfWhole(m);
    const double psiAtZ = Digamma(z);
    const double harmonic = psiAtM + kEulerGamma;  // H_(m−1)
    const double cm = sign * (md * harmonic - (md - 1.0));
    K1 = sign * rhoZ * (md * kPi * kPi * delta * pole.S1 + 1.0 + x * x * pole.S1) +
         sign * md * rhoM * a * ratios.first;
    const double psi = psiAtZ + kEulerGamma - 1.0;  // ψ(z) + γ − 1
    const double regular = sign * (md * DigammaSlope(md, delta, psiAtZ, psiAtM) + psi +
                                   z * psi * kPi * kPi * delta * pole.S1 + z * kPi * kPi * pole.S2);
    K2 = rhoM * (sign * md * a * a * ratios.second + cm * a * ratios.first) + rhoZ * regular;
  }

  // The rest of the series: alternating and, but for a factor of at most 9 next to z, geometric
  // with ratio ρ; it ends when a term falls below 1e-15 of the sum.
  double rhoN = 1.0;
  double harmonic = 0.0;  // H_(n−1)
  for (int64_t n = 1; n <= kMaxSeriesTerms; ++n) {
    const double nd = static_cast<double>(n);
    rhoN *= rho;
    if (n > 1) harmonic += 1.0 / (nd - 1.0);
    if (n == m) continue;
    const double sign = (n % 2 == 1) ? 1.0 : -1.0;  // (−1)^(n+1)
    const double inverse = 1.0 / (nd - z);
    const double over = rhoN * inverse;
    const double cn = -sign * (nd * harmonic - (nd - 1.0));
    const double term1 = sign * nd * over;
    const double term2 = sign * nd * (over * inverse - a * over) + cn * over;
    K1 -= term1;
    K2 += term2;
    if (std::fabs(term1) <= kSeriesTolerance * std::fabs(K1) &&
        std::fabs(term2) <= kSeriesTolerance * std::fabs(K2))
      break;
  }
  return {K1, K2};
}

// Gauss–Legendre panels over t = (z+1)·v, in which the integrands fall off like e^(−t) whatever
// z; past t = 40 they are below 1e-16 of the integral for A ≥ 0.4.
constexpr std::array<double, 10> kPanelEdges = {0, 1, 2, 4, 7, 11, 16, 22, 30, 40};
constexpr std::array<double, 4> kGaussNodes = {0.1834346424956498049, 0.5255324099163289858,
                                               0.7966664774136267396, 0.9602898564975362317};
constexpr std::array<double, 4> kGaussWeights = {0.3626837833783619830, 0.3137066458778872873,
                                                 0.2223810344533744705, 0.1012285362903762592};

ScaledIntegrals QuadratureIntegrals(double rho, double z) {
  const double a = std::log(rho);
  const double scale = 1.0 / (z + 1.0);  // dv/dt
  double K1 = 0.0, K2 = 0.0;
  for (size_t p = 0; p + 1 < kPanelEdges.size(); ++p) {
    const double mid = 0.5 * (kPanelEdges[p] + kPanelEdges[p + 1]);
    const double half = 0.5 * (kPanelEdges[p + 1] - kPanelEdges[p]);
    for (size_t i = 0; i < 2 * kGaussNodes.size(); ++i) {
      const size_t k = i % kGaussNodes.size();
      const double t = mid + (i < kGaussNodes.size() ? -half : half) * kGaussNodes[k];
      const double v = t * scale;
      const double u = a + v;
      // σ'(u) and ln σ(u), from e^(−|u|) so that neither overflows nor cancels.
      const double e = std::exp(-std::fabs(u));
      const double slope = e / ((1.0 + e) * (1.0 + e));
      const double logSigma = u < 0.0 ? u - std::log1p(e) : -std::log1p(e);
      const double f = std::exp(-z * v) * slope * half * kGaussWeights[k] * scale;
      K1 += f;
      K2 += f * logSigma;
    }
  }
  return {K1, K2};
}

}  // namespace

EinsteinPair EinsteinIntegrals(float A, float z) {
  if (A == 0.0f) core::ErrorStop(" ERR: A must not be 0.0 ", 1);
  if (!(A < 1.0f)) return {0.0f, 0.0f};
  // Outside the domain of the profile the Simpson evaluation decides what happens.
  if (!(A > 0.0f) || !(z >= 0.0f) || std::isinf(z)) return EinsteinIntegralsLiteral(A, z);
  const double Ad = A;
  const double zd = z;
  const double rho = Ad / (1.0 - Ad);
  const ScaledIntegrals K = Ad <= kSeriesLimit && zd < kLargestSeriesZ
                                ? SeriesIntegrals(rho, zd)
                                : QuadratureIntegrals(rho, zd);
  const double J = 0.216 / Ad;
  return {static_cast<float>(J * K.K1), static_cast<float>(J * K.K2)};
}

}  // namespace vavaz::transport
