#include "transport/grain_shields.h"

#include <cmath>

#include "core/error_stop.h"
#include "transport/transport_math.h"

namespace vavaz::transport {

namespace {

struct Bracket {
  float lo;  // m
  float hi;  // m
};

// One bisection step: the end of the bracket whose residual has the sign of F(x) moves to x, and
// the new estimate is the middle. Without a sign change at either end there is no root to keep.
template <typename Residual>
float SOLVE_X(Bracket& bracket, float x, float Fx, const Residual& F) {
  if (F(bracket.lo) * Fx < 0.0f) {
    bracket.hi = x;
  } else if (F(bracket.hi) * Fx < 0.0f) {
    bracket.lo = x;
  } else {
    core::ErrorStop("ERR in SOLVE_X (bisection step)", 1);
  }
  return 0.5f * (bracket.lo + bracket.hi);
}

}  // namespace

GrainShields tetapr(float V, float h, float I, float d50, float s) {
  constexpr int kMaxPasses = 100;
  constexpr float kTolerance = 1e-6f;  // m/s on the residual, m on the Newton step
  const float ks = 2.5f * d50;         // m, grain roughness
  const float gI = kGravity * I;
  // Speed carried by a logarithmic grain-roughness profile in depth x, minus V.
  const auto residual = [&](float x) {
    return (2.5f * std::log(x / ks) + 6.0f) * std::sqrt(gI * x) - V;
  };
  // Residual and slope at x from one logarithm; the same values as evaluating them apart.
  struct Point {
    float residual, slope;
  };
  const auto at = [&](float x) {
    const float L = std::log(x / ks);
    return Point{(2.5f * L + 6.0f) * std::sqrt(gI * x) - V, (1.25f * L + 5.5f) * std::sqrt(gI / x)};
  };

  const auto result = [&](float hPrime) {
    const float UfPrime = std::sqrt(gI * hPrime);
    return GrainShields{hPrime, UfPrime, gI * hPrime / ((s - 1.0f) * kGravity * d50)};
  };

  if (residual(h) < 0.0f) return result(h);
  Bracket bracket{ks, h};
  float x = 0.5f * h;
  Point here = at(x);  // the residual at x1 of a pass is that at x of the next
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const float F0 = here.residual;
    if (std::fabs(F0) < kTolerance) return result(x);
    float x1 = x - F0 / here.slope;
    if (std::fabs(x1 - x) < kTolerance) return result(x);
    if (x1 < bracket.lo || x1 > bracket.hi) {
      x1 = SOLVE_X(bracket, x, F0, residual);
    }
    here = at(x1);
    if (std::fabs(here.residual) < kTolerance) return result(x1);
    x = x1;
  }
  core::ErrorStop("ERR: Too many iterations in <tetapr>", 1);
}

}  // namespace vavaz::transport
