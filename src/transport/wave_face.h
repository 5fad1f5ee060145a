// Waves at a face of the grid: the face's wave height, period and direction from the two wave
// points beside it, the wave energy reference that carries the height to a shallower depth, and
// the acute angle between waves and current.
#pragma once

namespace vavaz::transport {

struct WaveValues {
  float height = 0.0f;     // m, RMS
  float period = 0.0f;     // s
  float direction = 0.0f;  // rad
};

// The face between two wave points: the mean where both have waves (directions along the shorter
// arc), half the height of the one that has waves where only one has, calm where neither has.
WaveValues WaveAtFace(const WaveValues& a, const WaveValues& b);

// Mean of two directions (rad) along the shorter arc, in [0, 2π).
float MeanDirection(float a, float b);

// Shoaling reference of waves of height H and period T in depth h: L·(1 + 2kh/sinh 2kh)·H², the
// quantity a shoaling wave keeps (energy flux over the period). 0 for T ≤ 0.
float ShoalingReference(float h, float T, float H);
// The height that carries the same reference in depth h; H itself when T ≤ 0.
float ShoaledHeight(float h, float T, float reference, float H);

// Acute angle (rad, 0..π/2) between the current (u, v; speed V > 0) and waves travelling from
// `direction` (rad, nautical: from north, clockwise), on a grid whose y axis points
// `gridOrientation` degrees clockwise from true north.
float WaveCurrentAngle(float u, float v, float V, float direction, float gridOrientation);

}  // namespace vavaz::transport
