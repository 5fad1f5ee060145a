/*
 * Works out the wave values at a grid face and the helpers the transport uses with them.
 * WaveAtFace averages the two wave points beside a face, using MeanDirection for the direction.
 * ShoalingReference and ShoaledHeight share GroupFactor, so a height turned into a reference at
 * one depth can be turned back into a height at another. WaveCurrentAngle reduces the angle
 * between waves and current to 0..π/2.
 */
#include "transport/wave_face.h"

#include <cmath>

#include "transport/transport_field.h"
#include "transport/transport_math.h"

namespace vavaz::transport {

namespace {

// L·(1 + 2kh/sinh 2kh) for depth h and period T.
float GroupFactor(float h, float T) {
  float L = WAVELENGTH(h, T);
  // With k = 2π/L this is 2kh; SinhLimited keeps a very deep face from overflowing, so the factor
  // there tends to L.
  float kh2 = 2.0f * kTwoPi * h / L;
  return L * (1.0f + kh2 / SinhLimited(kh2));
}
}  // namespace

float MeanDirection(float a, float b) {
  // Example: a = 350°, b = 10° gives a difference of +20°, so the mean is 0° and not 180°.
  float difference = std::remainder(b - a, kTwoPi);  // in [-π, π]: the shorter way from a to b
  // fmod keeps the sign of its argument, so a negative sum is brought into [0, 2π) on the next
  // line.
  float mean = std::fmod(a + 0.5f * difference, kTwoPi);
  return mean < 0.0f ? mean + kTwoPi : mean;
}

WaveValues WaveAtFace(const WaveValues& a, const WaveValues& b) {
  bool waveA = a.height > 0.0f, waveB = b.height > 0.0f;
  if (waveA && waveB)
    return {0.5f * (a.height + b.height), 0.5f * (a.period + b.period),
            MeanDirection(a.direction, b.direction)};
  // A face beside one calm point takes half the height but keeps that point's period and
  // direction.
  if (waveA) return {0.5f * a.height, a.period, a.direction};
  if (waveB) return {0.5f * b.height, b.period, b.direction};
  return {};
}

float ShoalingReference(float h, float T, float H) {
  if (!(T > 0.0f)) return 0.0f;
  return GroupFactor(h, T) * H * H;
}

float ShoaledHeight(float h, float T, float reference, float H) {
  if (!(T > 0.0f)) return H;
  return std::sqrt(reference / GroupFactor(h, T));
}

float WaveCurrentAngle(float u, float v, float V, float direction, float gridOrientation) {
  // Rounding |u|/V to 6 decimals turns a quotient that rounding lifted just above 1 back into 1,
  // which keeps acos from returning NaN.
  float a = std::acos(SnapToDecimals(std::fabs(u) / V, 6));
  float current;  // direction of the current, rad from the grid x axis
  if (u >= 0.0f)
    current = (u > 0.0f && v < 0.0f) ? kTwoPi - a : a;
  else
    current = v >= 0.0f ? kPi - a : kPi + a;
  float grid = gridOrientation * kPi / 180.0f;
  float delta = (kPi - direction) + (grid + 0.5f * kPi - current);
  if (delta > kTwoPi) delta -= kTwoPi;
  float angle = std::fabs(delta);
  if (angle > kPi) angle = delta <= 0.0f ? std::fabs(delta + kTwoPi) : std::fabs(delta - kPi);
  return angle <= 0.5f * kPi ? angle : kPi - angle;
}

}  // namespace vavaz::transport
