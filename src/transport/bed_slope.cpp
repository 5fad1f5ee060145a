#include "transport/bed_slope.h"

#include <algorithm>
#include <cmath>

#include "transport/transport_math.h"

namespace vavaz::transport {

namespace {
constexpr float kPiOverSix = 0.5235988f;
constexpr float kHalfPi = 0.5f * kPi;
constexpr float kAngleTolerance = 1.0001e-5f;  // rad, and the shortest slope vector that counts
}  // namespace

float BedLoadProbability(float thetaPrime, float thetaCrit, float mu) {
  const float ratio = mu * kPiOverSix / (thetaPrime - thetaCrit);
  const float ratio2 = ratio * ratio;
  return std::pow(1.0f + ratio2 * ratio2, -0.25f);
}

float EngelundFredsoeBedLoad(float thetaPrime, float thetaCrit, float phiS, float mu) {
  if (!(thetaPrime > thetaCrit)) return 0.0f;
  return EngelundFredsoeBedLoadOf(thetaPrime, thetaCrit, phiS,
                                  BedLoadProbability(thetaPrime, thetaCrit, mu));
}

float EngelundFredsoeBedLoadOf(float thetaPrime, float thetaCrit, float phiS, float p) {
  if (!(thetaPrime > thetaCrit)) return 0.0f;
  return phiS * 5.0f * p * (std::sqrt(thetaPrime) - 0.7f * std::sqrt(thetaCrit));
}

SlopeCorrection BedSlopeEffect(float a, float b, float thetaPrime, float thetaCrit, float phi,
                               float phiS, float mu, float qb) {
  if (std::fabs(a) < kAngleTolerance && std::fabs(b) < kAngleTolerance) {
    return {thetaCrit, 0.0f, 0.0f};
  }
  float beta;  // rad, direction of the slope vector, 0..2π
  if (std::fabs(a) >= kAngleTolerance) {
    beta = std::atan2(b, a);
  } else {
    beta = b > 0.0f ? kHalfPi : (b < 0.0f ? -kHalfPi : 0.0f);
  }
  if (beta > kTwoPi) beta -= kTwoPi;
  if (beta < 0.0f) beta += kTwoPi;
  const float gamma = std::atan(a * std::cos(beta) + b * std::sin(beta));  // rad, slope angle
  const float cosGamma = std::cos(gamma);
  const float tanGamma = std::tan(gamma);

  // Flow straight down the slope vector: gravity helps the grains start.
  const float thetaDown = std::max(0.0f, thetaCrit * cosGamma * (1.0f - tanGamma / mu));
  const float qbDown = EngelundFredsoeBedLoad(thetaPrime, thetaDown, phiS, mu);
  const float delta = beta - phi;  // rad, slope vector from the flow direction
  if (std::fabs(delta) < kAngleTolerance) {
    return {thetaDown, qbDown > 0.0f ? qbDown - qb : 0.0f, 0.0f};
  }

  // Flow straight against it: gravity holds the grains back.
  const float thetaUp = std::max(0.0f, thetaCrit * cosGamma * (1.0f + tanGamma / mu));
  const float qbUp = EngelundFredsoeBedLoad(thetaPrime, thetaUp, phiS, mu);
  if (std::fabs(std::fabs(delta) - kPi) < kAngleTolerance) {
    return {thetaUp, qbUp > 0.0f ? std::fabs(qbUp - qb) : 0.0f, kPi};
  }

  const float qt = qb * std::fabs(gamma) / (1.6f * std::sqrt(thetaPrime));  // m²/s, transverse
  const float tanRatio = tanGamma / mu;
  if (std::fabs(std::fabs(delta) - kHalfPi) < kAngleTolerance) {
    return {thetaCrit * cosGamma * std::sqrt(std::max(0.0f, 1.0f - tanRatio * tanRatio)), qt,
            delta};
  }

  // Oblique slope: the critical value for a grain on a plane inclined at γ with the drag at ψ to
  // the steepest descent, and the mean of the along-flow changes combined with the transverse part.
  const float deltaWrapped = delta < -kPi ? delta + kTwoPi : delta;
  const float psi = deltaWrapped >= kTwoPi ? deltaWrapped - kTwoPi : deltaWrapped;
  const float sinGamma = std::sin(gamma);
  const float cosPsi = std::cos(psi);
  const float sinPsi = std::sin(psi);
  const float resisting = std::sqrt(
      std::max(0.0f, mu * mu * cosGamma * cosGamma - sinGamma * sinGamma * sinPsi * sinPsi));
  const float thetaStar = std::max(0.0f, thetaCrit * (resisting - sinGamma * cosPsi) / mu);
  const float along = 0.5f * (std::fabs(qb - qbDown) + std::fabs(qb - qbUp)) * cosPsi;
  const float across = qt * sinPsi;
  float m = std::sqrt(along * along + across * across);
  if (m < 1e-12f) m = 0.0f;
  return {thetaStar, m, psi};
}

}  // namespace vavaz::transport
