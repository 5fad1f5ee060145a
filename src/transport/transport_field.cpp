#include "transport/transport_field.h"

#include <cmath>

#include "run/error_stop.h"
#include "run/progress.h"
#include "transport/current_transport.h"

namespace vavaz::transport {

namespace {

constexpr float kCalm = 1e-4f;          // m/s, speeds at or below carry nothing
constexpr float kNoSediment = -99.0f;   // d50 at or below: no erodible sediment
constexpr float kShallower = 0.95f;     // depth ratio of the sensitivity

// A velocity from a face flux and the depths on both sides; a face between two dry points (both
// depths 0) carries no velocity.
float FaceVelocity(float flux, float depthSum) { return depthSum > 0.0f ? flux / depthSum : 0.0f; }

// Centre velocities along one line of points: value(i) and depth(i), i = 0..n-1, written back
// into value. Points go from the last to the first so that each flux is read before its slot is
// overwritten.
template <typename Value, typename Depth>
void LineVelocities(int32_t n, Value value, Depth depth) {
  if (n == 1) {
    float h = std::fabs(depth(0));
    value(0) = FaceVelocity(2.0f * value(0), 2.0f * h);
    return;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    float h = std::fabs(depth(i));
    float u;
    if (i == n - 1)
      u = FaceVelocity(value(i - 1), 2.0f * h) + FaceVelocity(value(i - 1), h + std::fabs(depth(i - 1)));
    else if (i == 0)
      u = FaceVelocity(value(0), 2.0f * h) + FaceVelocity(value(0), h + std::fabs(depth(1)));
    else
      u = FaceVelocity(value(i), h + std::fabs(depth(i + 1))) +
          FaceVelocity(value(i - 1), std::fabs(depth(i - 1)) + h);
    value(i) = u;
  }
}

// Everything the formula needs at one face.
struct Face {
  float h, d50, Sg, R, B, u, v;
};

Face PointValues(const TransportInputs& in, int32_t j, int32_t k) {
  return {in.H(j, k), in.d50(j, k), in.Sg(j, k), in.R(j, k), in.B(j, k), in.P(j, k), in.Q(j, k)};
}

// The face between a point and its neighbour: the mean of the two where the neighbour is deep
// enough and has sediment, otherwise the point's own values.
Face FaceValues(const TransportInputs& in, float hdry, int32_t j, int32_t k, int32_t jn, int32_t kn) {
  Face a = PointValues(in, j, k);
  if (!(in.H(jn, kn) >= hdry && in.d50(jn, kn) > kNoSediment)) return a;
  Face b = PointValues(in, jn, kn);
  return {0.5f * (a.h + b.h),   0.5f * (a.d50 + b.d50), 0.5f * (a.Sg + b.Sg), 0.5f * (a.R + b.R),
          0.5f * (a.B + b.B),   0.5f * (a.u + b.u),     0.5f * (a.v + b.v)};
}

// Transport through one face in grid components: the component along the face normal (normalX
// = true: x-face) and its depth sensitivity.
struct FaceResult {
  float q = 0.0f;
  float c = 0.0f;  // 1/s before the division by the spacing and (1 - n)
};

FaceResult FaceTransport(const Face& f, float Sx, float Sy, bool normalX,
                         const FormulaSettings& settings) {
  FaceResult result;
  float V = std::sqrt(f.u * f.u + f.v * f.v);
  if (!(V > kCalm)) return result;
  float cosPhi = f.u / V, sinPhi = f.v / V;
  float phi = std::atan2(f.v, f.u);
  auto component = [&](const CurrentTransportResult& r) {
    return normalX ? cosPhi * r.qs - sinPhi * r.qn : sinPhi * r.qs + cosPhi * r.qn;
  };
  result.q = component(CurrentTransport(V, f.h, f.R, f.d50, f.Sg, phi, Sx, Sy, settings));
  // The same discharge in a slightly shallower flow.
  float hShallow = kShallower * f.h, vFast = V / kShallower;
  if (vFast > kCalm) {
    float shallow = component(CurrentTransport(vFast, hShallow, f.R, f.d50, f.Sg, phi, Sx, Sy, settings));
    result.c = (shallow - result.q) / ((1.0f - kShallower) * f.h);
  }
  return result;
}

}  // namespace

FormulaSettings FormulaSettingsOf(const setup::RunSpec& spec) {
  FormulaSettings s;
  s.theory = spec.pureCurrentCase.Transport_Theory;
  s.resistanceKind = spec.resistance.Bed_Resistance_Descr;
  s.thetaCrit = spec.pureCurrentCase.Critical_Shields_Parameter;
  s.waterTemperature = spec.Water_Temperature;
  s.relativeDensity = spec.Sediment_Density;
  s.bedSlopeEffect = spec.bedSlopeEffect;
  s.bedLoadOnly = spec.options.Bed_Load_Only;
  s.stFactor = spec.options.ST_factor;
  return s;
}

float SnapToDecimals(float x, int decimals) {
  static const float scale = std::pow(10.0f, static_cast<float>(decimals));
  return std::round(x * scale) / scale;
}

void CentreVelocities(const GridField<float>& H, GridField<float>& P, GridField<float>& Q) {
  const run::IndexRange& r = H.Range();
  for (int32_t k = r.kFirst; k <= r.kLast; ++k)
    LineVelocities(
        r.JCount(), [&](int32_t i) -> float& { return P(r.jFirst + i, k); },
        [&](int32_t i) { return H(r.jFirst + i, k); });
  for (int32_t j = r.jFirst; j <= r.jLast; ++j)
    LineVelocities(
        r.KCount(), [&](int32_t i) -> float& { return Q(j, r.kFirst + i); },
        [&](int32_t i) { return H(j, r.kFirst + i); });
}

void DepthGradients(const setup::RunSpec& spec, const GridField<float>& H,
                    const GridField<float>& D, GridField<float>& dDdx, GridField<float>& dDdy) {
  const float hdry = spec.hydro.depthThreshold;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  for (int32_t k = spec.K_first; k <= spec.K_last; ++k)
    for (int32_t j = spec.J_first; j <= spec.J_last; ++j) {
      float gx = 0.0f, gy = 0.0f;
      if (H(j, k) > hdry) {
        int32_t jn = j < spec.J_last ? j + 1 : j;
        int32_t kn = k < spec.K_last ? k + 1 : k;
        if (H(jn, k) > hdry) gx = (D(jn, k) - D(j, k)) / dx;
        if (H(j, kn) > hdry) gy = (D(j, kn) - D(j, k)) / dy;
      }
      dDdx(j, k) = SnapToDecimals(gx, 6);
      dDdy(j, k) = SnapToDecimals(gy, 6);
    }
}

bool TransportField(const setup::RunSpec& spec, const FormulaSettings& settings,
                    TransportInputs in, TransportOutputs out, int32_t setNumber) {
  if (spec.withWaves)
    run::ErrorStop("ERR: Waves-plus-current transport is not available in this version of vavaz");
  CentreVelocities(in.H, in.P, in.Q);
  const float hdry = spec.hydro.depthThreshold;
  const float porosityFactor = 1.0f - spec.sediment.Porosity;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  const int32_t jWidth = spec.J_last - spec.J_first, kWidth = spec.K_last - spec.K_first;
  for (int32_t k = spec.K_first; k <= spec.K_last; ++k) {
    run::ProgressPointsDone() =
        static_cast<int64_t>(jWidth) * ((setNumber - 1) * static_cast<int64_t>(kWidth) + (k - spec.K_first));
    if (run::ProgressStep(setNumber, spec.sedimentStepCount - 1)) return true;
    const int32_t kn = k < spec.K_last ? k + 1 : k;
    const int32_t kp = k > spec.K_first ? k - 1 : k;
    for (int32_t j = spec.J_first; j <= spec.J_last; ++j) {
      out.qy(j, k) = 0.0f;
      out.cx(j, k) = 0.0f;
      out.cy(j, k) = 0.0f;
      if (!(in.H(j, k) > hdry && in.d50(j, k) > kNoSediment)) {
        out.qx(j, k) = 0.0f;
        continue;
      }
      const int32_t jn = j < spec.J_last ? j + 1 : j;
      const int32_t jp = j > spec.J_first ? j - 1 : j;

      // x-face
      float Sx = in.dDdx(j, k);
      float Sy = 0.25f * (in.dDdy(j, k) + in.dDdy(jn, k) + in.dDdy(j, kp) + in.dDdy(jn, kp));
      Face face = FaceValues(in, hdry, j, k, jn, k);
      FaceResult x = FaceTransport(face, Sx, Sy, true, settings);
      bool xOpen = in.H(jn, k) >= hdry;
      out.qx(j, k) = xOpen ? x.q : 0.0f;
      out.cx(j, k) = xOpen ? x.c / porosityFactor / dx : 0.0f;

      // y-face
      Sy = in.dDdy(j, k);
      Sx = 0.25f * (in.dDdx(j, k) + in.dDdx(j, kn) + in.dDdx(jp, k) + in.dDdx(jp, kn));
      face = FaceValues(in, hdry, j, k, j, kn);
      FaceResult y = FaceTransport(face, Sx, Sy, false, settings);
      bool yOpen = in.H(j, kn) >= hdry;
      out.qy(j, k) = yOpen ? y.q : 0.0f;
      out.cy(j, k) = yOpen ? y.c / porosityFactor / dy : 0.0f;
    }
  }
  return false;
}

}  // namespace vavaz::transport
