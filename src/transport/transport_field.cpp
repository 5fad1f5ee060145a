#include "transport/transport_field.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/parallel.h"
#include "core/progress.h"
#include "core/row_bands.h"
#include "transport/bijker.h"
#include "transport/current_transport.h"
#include "transport/sediment_constants.h"
#include "transport/table_interpolation.h"
#include "transport/transport_math.h"
#include "transport/wave_face.h"

namespace vavaz::transport {

namespace {

constexpr float kCalm = 1e-4f;         // m/s, speeds at or below carry nothing
constexpr float kNoSediment = -99.0f;  // d50 at or below: no erodible sediment
constexpr float kShallower = 0.95f;    // depth ratio of the sensitivity

// Degrees of the grid's y axis from true north; a grid without georeference points north.
float GridOrientation(const setup::RunSpec& spec) {
  double orientation = spec.hydro.grid.orientation;
  return orientation == gridfile::kUndefinedDouble ? 0.0f : static_cast<float>(orientation);
}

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
      u = FaceVelocity(value(i - 1), 2.0f * h) +
          FaceVelocity(value(i - 1), h + std::fabs(depth(i - 1)));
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

// The fields a face reads along one row, from the area's first column on: the values of column j
// are at [j - J_first]. Every field holds the area, so the row pointers serve all of them.
struct RowPoints {
  const float *h, *d50, *Sg, *R, *B, *u, *v;
};

RowPoints RowAt(const TransportInputs& in, int32_t jFirst, int32_t k) {
  return {&in.H(jFirst, k), &in.d50(jFirst, k), &in.Sg(jFirst, k), &in.R(jFirst, k),
          &in.B(jFirst, k), &in.P(jFirst, k),   &in.Q(jFirst, k)};
}

// The face between point i of row a and point n of row b: the mean of the two where the
// neighbour is deep enough and has sediment, otherwise the point's own values.
Face FaceValues(const RowPoints& a, int32_t i, const RowPoints& b, int32_t n, float hdry) {
  if (!(b.h[n] >= hdry && b.d50[n] > kNoSediment))
    return {a.h[i], a.d50[i], a.Sg[i], a.R[i], a.B[i], a.u[i], a.v[i]};
  return {0.5f * (a.h[i] + b.h[n]), 0.5f * (a.d50[i] + b.d50[n]), 0.5f * (a.Sg[i] + b.Sg[n]),
          0.5f * (a.R[i] + b.R[n]), 0.5f * (a.B[i] + b.B[n]),     0.5f * (a.u[i] + b.u[n]),
          0.5f * (a.v[i] + b.v[n])};
}

// Transport through one face in grid components: the component along the face normal and its
// depth sensitivity (before the division by the spacing and by 1 - n).
struct FaceResult {
  float q = 0.0f;
  float c = 0.0f;
};

// What the sweep knows for the whole set, worked out once.
struct SweepContext {
  const setup::RunSpec& spec;
  const FormulaSettings& settings;
  const TransportInputs& in;
  TableLimits limits;
  float hdry;
  float orientation;  // degrees of the grid's y axis from true north
  bool bijker;        // waves and current by the Bijker formula
  // The formulas look at the flow direction only for the bed-slope effect; atan2 is the dearest
  // step of a face, so it is left out otherwise.
  bool needDirection;
};

SweepContext ContextOf(const setup::RunSpec& spec, const FormulaSettings& settings,
                       const TransportInputs& in) {
  return {spec,
          settings,
          in,
          TableLimitsOf(spec),
          spec.hydro.depthThreshold,
          GridOrientation(spec),
          spec.withWaves && spec.wavesCurrent.Transport_Theory == 1,
          settings.bedSlopeEffect};
}

// The current at a face: speed, direction and the bed gradient along and across it.
struct FaceFlow {
  float V, cosPhi, sinPhi, phi;
  float Sx, Sy;
};

// The component of a transport along (qs) and across (qn) the current in the face's normal.
float Component(const FaceFlow& flow, const CurrentTransportResult& r, bool normalX) {
  return normalX ? flow.cosPhi * r.qs - flow.sinPhi * r.qn
                 : flow.sinPhi * r.qs + flow.cosPhi * r.qn;
}

// The face's transport and sensitivity in a pure current: the same discharge in a slightly
// shallower flow gives the sensitivity.
FaceResult CurrentFace(const SweepContext& ctx, const Face& f, const FaceFlow& flow, bool normalX,
                       SuspensionRangeMemo& memo) {
  FaceResult result;
  result.q = Component(flow,
                       CurrentTransport(flow.V, f.h, f.R, f.d50, f.Sg, flow.phi, flow.Sx, flow.Sy,
                                        ctx.settings, memo),
                       normalX);
  const float hShallow = kShallower * f.h, vFast = flow.V / kShallower;
  const float shallow = Component(flow,
                                  CurrentTransport(vFast, hShallow, f.R, f.d50, f.Sg, flow.phi,
                                                   flow.Sx, flow.Sy, ctx.settings, memo),
                                  normalX);
  result.c = (shallow - result.q) / ((1.0f - kShallower) * f.h);
  return result;
}

// Transport along (qs) and across (qn) the current at one face with waves of height Hf and period
// Tf at the wave-current angle gamma.
CurrentTransportResult WaveTransport(const SweepContext& ctx, int32_t j, int32_t k, const Face& f,
                                     const FaceFlow& flow, float V, float h, float Hf, float Tf,
                                     float gamma, SuspensionRangeMemo& memo) {
  const auto& spec = ctx.spec;
  if (ctx.bijker)
    return {
        BijkerTransport(V, h, f.R, f.d50, f.Sg, f.B, Hf, Tf, ctx.settings) * spec.options.ST_factor,
        0.0f};
  if (Tf > 0.0f) {
    float L = WAVELENGTH(h, Tf);
    if (Hf / h > 0.001f && Hf / L > 0.001f) {
      const float Ss = flow.Sx * flow.cosPhi + flow.Sy * flow.sinPhi;
      const float Sn = flow.Sy * flow.cosPhi - flow.Sx * flow.sinPhi;
      std::array<float, setup::kTableAxes> point = {V,  Hf / h, Hf,   Tf, f.Sg, std::log(f.d50),
                                                    Ss, Sn,     gamma};
      float qs = TableInterpolate(j, k, point, *ctx.in.tableAxes, ctx.in.table1, ctx.limits);
      float qn = spec.bedSlopeEffect
                     ? TableInterpolate(j, k, point, *ctx.in.tableAxes, ctx.in.table2, ctx.limits)
                     : 0.0f;
      return {qs, qn};
    }
  }
  return CurrentTransport(V, h, f.R, f.d50, f.Sg, flow.phi, flow.Sx, flow.Sy, ctx.settings, memo);
}

// The waves at the face between (j, k) and (jn, kn): those of the point and, where the neighbour
// is wet, of the neighbour.
WaveValues FaceWave(const SweepContext& ctx, int32_t j, int32_t k, int32_t jn, int32_t kn) {
  const setup::RunSpec& spec = ctx.spec;
  const TransportInputs& in = ctx.in;
  // The wave point of hydrodynamic point (wj, wk). An area edge rounded up from the wave grid's
  // edge can lie one wave cell beyond it: the last wave point serves there.
  auto waveAt = [&](int32_t wj, int32_t wk) {
    const core::IndexRange& grid = in.Hwave->Range();
    int32_t pj = std::clamp(spec.waveRatioJ * wj, grid.jFirst, grid.jLast);
    int32_t pk = std::clamp(spec.waveRatioK * wk, grid.kFirst, grid.kLast);
    return WaveValues{(*in.Hwave)(pj, pk), (*in.Twave)(pj, pk), (*in.Dwave)(pj, pk)};
  };
  return in.H(jn, kn) > spec.hydro.depthThreshold ? WaveAtFace(waveAt(j, k), waveAt(jn, kn))
                                                  : waveAt(j, k);
}

// The face's transport and sensitivity with waves. href is the reference height of the wave
// height correction for this face direction, as the sweep has left it so far.
FaceResult WaveFace(const SweepContext& ctx, int32_t j, int32_t k, int32_t jn, int32_t kn,
                    const Face& f, const FaceFlow& flow, bool normalX, float& href,
                    SuspensionRangeMemo& memo) {
  const setup::RunSpec& spec = ctx.spec;
  WaveValues wave = FaceWave(ctx, j, k, jn, kn);
  const float reference = ShoalingReference(f.h, wave.period, wave.height);
  const auto& o = spec.options;
  if (o.Correct_wave_heights) {
    if (j == o.j_reference_column) href = wave.height;
    if (j >= o.j_start_w && j <= o.j_end_w && k >= o.k_start_w && k <= o.k_end_w)
      wave.height = std::max(
          wave.height, std::min(spec.waveBreaking.Gamma2 * f.h, o.Wave_transmission_coeff * href));
  }
  const float gamma = WaveCurrentAngle(f.u, f.v, flow.V, wave.direction, ctx.orientation);
  FaceResult result;
  result.q = Component(
      flow, WaveTransport(ctx, j, k, f, flow, flow.V, f.h, wave.height, wave.period, gamma, memo),
      normalX);
  // The same discharge in a slightly shallower flow; waves shoal to the new depth.
  const float hShallow = kShallower * f.h, vFast = flow.V / kShallower;
  const float hWave = ShoaledHeight(hShallow, wave.period, reference, wave.height);
  const float shallow = Component(
      flow, WaveTransport(ctx, j, k, f, flow, vFast, hShallow, hWave, wave.period, gamma, memo),
      normalX);
  result.c = (shallow - result.q) / ((1.0f - kShallower) * f.h);
  return result;
}

// The current at a face, or false where it is too slow to carry anything.
bool FlowAt(const SweepContext& ctx, const Face& f, float Sx, float Sy, FaceFlow& flow) {
  flow.V = std::sqrt(f.u * f.u + f.v * f.v);
  if (!(flow.V > kCalm)) return false;
  flow.cosPhi = f.u / flow.V;
  flow.sinPhi = f.v / flow.V;
  flow.phi = ctx.needDirection ? std::atan2(f.v, f.u) : 0.0f;
  flow.Sx = Sx;
  flow.Sy = Sy;
  return true;
}

// Reference heights of the wave height correction, one per face direction.
struct ReferenceHeights {
  float x = 0.0f, y = 0.0f;
};

// The wave height correction takes its reference from the faces of the reference column, as the
// rows come in order: a row whose reference point carries no transport (dry, without sediment or
// calm) keeps the height of an earlier row. Returns, for every row of the area, the reference
// heights in force when the row begins, so that the rows can be worked in any order.
std::vector<ReferenceHeights> ReferencesAtRowStart(const SweepContext& ctx) {
  const setup::RunSpec& spec = ctx.spec;
  const TransportInputs& in = ctx.in;
  const int32_t j = spec.options.j_reference_column;
  // What each row does to the heights, found by the process that owns the row; every process then
  // follows the rows from the first.
  struct RowUpdate {
    bool x = false, y = false;
    float heightX = 0.0f, heightY = 0.0f;
  };
  const core::IndexRange held{spec.J_first, spec.J_last, spec.K_first, spec.K_last};
  const core::IndexRange whole = core::WholeArea(held), owned = core::OwnedRows(held);
  std::vector<RowUpdate> updates(static_cast<size_t>(whole.KCount()));
  for (int32_t k = owned.kFirst; k <= owned.kLast; ++k) {
    if (j < spec.J_first || j > spec.J_last) continue;
    if (!(in.H(j, k) > ctx.hdry && in.d50(j, k) > kNoSediment)) continue;
    const int32_t jn = j < spec.J_last ? j + 1 : j;
    const int32_t kn = k < spec.K_last ? k + 1 : k;
    const RowPoints row = RowAt(in, j, k), next = RowAt(in, j, kn);
    RowUpdate& update = updates[static_cast<size_t>(k - whole.kFirst)];
    FaceFlow flow{};
    if (FlowAt(ctx, FaceValues(row, 0, row, jn - j, ctx.hdry), 0.0f, 0.0f, flow))
      update = {true, update.y, FaceWave(ctx, j, k, jn, k).height, update.heightY};
    if (FlowAt(ctx, FaceValues(row, 0, next, 0, ctx.hdry), 0.0f, 0.0f, flow))
      update = {update.x, true, update.heightX, FaceWave(ctx, j, k, j, kn).height};
  }
  core::ShareRows(updates, whole.kFirst);
  std::vector<ReferenceHeights> atStart(static_cast<size_t>(held.KCount()));
  ReferenceHeights href;
  for (int32_t k = whole.kFirst; k <= whole.kLast; ++k) {
    if (held.kFirst <= k && k <= held.kLast) atStart[static_cast<size_t>(k - held.kFirst)] = href;
    const RowUpdate& update = updates[static_cast<size_t>(k - whole.kFirst)];
    if (update.x) href.x = update.heightX;
    if (update.y) href.y = update.heightY;
  }
  return atStart;
}

// One row of the sweep.
// Returns whether a face of the row took the bed load alone.
bool SweepRow(const SweepContext& ctx, TransportOutputs& out, int32_t k, ReferenceHeights href) {
  const setup::RunSpec& spec = ctx.spec;
  const TransportInputs& in = ctx.in;
  const float hdry = ctx.hdry;
  const float porosityFactor = 1.0f - spec.sediment.Porosity;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  const int32_t kn = k < spec.K_last ? k + 1 : k;
  const int32_t kp = k > spec.K_first ? k - 1 : k;
  // Rows k and k+1 of the inputs, the gradients of rows k−1, k and k+1, and row k of the outputs,
  // all from column J_first on.
  const int32_t j0 = spec.J_first, last = spec.J_last - j0;
  const RowPoints row = RowAt(in, j0, k), next = RowAt(in, j0, kn);
  const float *gx = &in.dDdx(j0, k), *gxNext = &in.dDdx(j0, kn);
  const float *gy = &in.dDdy(j0, k), *gyBefore = &in.dDdy(j0, kp);
  float *qx = &out.qx(j0, k), *qy = &out.qy(j0, k), *cx = &out.cx(j0, k), *cy = &out.cy(j0, k);
  SuspensionRangeMemo memo;  // of this row only, so that rows on other threads keep their own
  // The face from column i of this row to column n of row `to`, that is to point (jn, kk).
  auto face = [&](const RowPoints& to, int32_t i, int32_t n, int32_t kk, float Sx, float Sy,
                  bool normalX) {
    const Face f = FaceValues(row, i, to, n, hdry);
    FaceFlow flow;
    if (!FlowAt(ctx, f, Sx, Sy, flow)) return FaceResult{};
    if (!spec.withWaves) return CurrentFace(ctx, f, flow, normalX, memo);
    return WaveFace(ctx, j0 + i, k, j0 + n, kk, f, flow, normalX, normalX ? href.x : href.y, memo);
  };
  for (int32_t i = 0; i <= last; ++i) {
    qy[i] = 0.0f;
    cx[i] = 0.0f;
    cy[i] = 0.0f;
    if (!(row.h[i] > hdry && row.d50[i] > kNoSediment)) {
      qx[i] = 0.0f;
      continue;
    }
    const int32_t iNext = i < last ? i + 1 : i;  // the next column, the last being its own
    const int32_t iBefore = i > 0 ? i - 1 : i;

    // x-face
    float Sx = gx[i];
    float Sy = 0.25f * (gy[i] + gy[iNext] + gyBefore[i] + gyBefore[iNext]);
    const FaceResult x = face(row, i, iNext, k, Sx, Sy, true);
    const bool xOpen = row.h[iNext] >= hdry;
    qx[i] = xOpen ? x.q : 0.0f;
    cx[i] = xOpen ? x.c / porosityFactor / dx : 0.0f;

    // y-face
    Sy = gy[i];
    Sx = 0.25f * (gx[i] + gxNext[i] + gx[iBefore] + gxNext[iBefore]);
    const FaceResult y = face(next, i, i, kn, Sx, Sy, false);
    const bool yOpen = next.h[i] >= hdry;
    qy[i] = yOpen ? y.q : 0.0f;
    cy[i] = yOpen ? y.c / porosityFactor / dy : 0.0f;
  }
  return memo.bedLoadOnly;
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
  // Uniform sediment: the values ReadSedimentMaps gives every point.
  if (!spec.sedimentFromMap && spec.sediment.Sediment_Size_d50 > kNoSediment)
    s.runSediment = SedimentConstantsOf(0.001f * spec.sediment.Sediment_Size_d50,
                                        spec.sediment.Geometric_Deviation_Sg, s);
  return s;
}

float SnapToDecimals(float x, int decimals) {
  // Powers of ten that single precision holds exactly (5^10 < 2^24): no pow in the sweeps.
  static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                           1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr int kMostDecimals = 10;
  const float scale = decimals >= 0 && decimals <= kMostDecimals
                          ? kPowersOfTen[decimals]
                          : std::pow(10.0f, static_cast<float>(decimals));
  return std::round(x * scale) / scale;
}

void CentreVelocities(const GridField<float>& H, GridField<float>& P, GridField<float>& Q) {
  const core::IndexRange& r = H.Range();
  core::ParallelRows(r.kFirst, r.kLast, r.JCount(), [&](int32_t k) {
    LineVelocities(
        r.JCount(), [&](int32_t i) -> float& { return P(r.jFirst + i, k); },
        [&](int32_t i) { return H(r.jFirst + i, k); });
  });
  // Along k each column is one line.
  core::ParallelRows(r.jFirst, r.jLast, r.KCount(), [&](int32_t j) {
    LineVelocities(
        r.KCount(), [&](int32_t i) -> float& { return Q(j, r.kFirst + i); },
        [&](int32_t i) { return H(j, r.kFirst + i); });
  });
}

void DepthGradients(const setup::RunSpec& spec, const GridField<float>& H,
                    const GridField<float>& D, GridField<float>& dDdx, GridField<float>& dDdy) {
  const float hdry = spec.hydro.depthThreshold;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  core::ParallelRows(spec.K_first, spec.K_last, spec.J_last - spec.J_first + 1, [&](int32_t k) {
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
  });
}

SweepOutcome TransportField(const setup::RunSpec& spec, const FormulaSettings& settings,
                            TransportInputs in, TransportOutputs out, int32_t setNumber,
                            core::SideJob side) {
  CentreVelocities(in.H, in.P, in.Q);
  const SweepContext ctx = ContextOf(spec, settings, in);
  const std::vector<ReferenceHeights> references =
      spec.withWaves && spec.options.Correct_wave_heights ? ReferencesAtRowStart(ctx)
                                                          : std::vector<ReferenceHeights>();
  // The rows of a split run's band stand for the whole area in the progress figures.
  const core::IndexRange held{spec.J_first, spec.J_last, spec.K_first, spec.K_last};
  const core::IndexRange whole = core::WholeArea(held);
  const int32_t jWidth = spec.J_last - spec.J_first, kWidth = whole.kLast - whole.kFirst;
  const double rowScale = static_cast<double>(whole.KCount()) / std::max(held.KCount(), 1);
  // The progress records of a row go out together, one row at a time; the points done count the
  // rows finished so far, whichever thread did them.
  std::mutex progress;
  std::atomic<int64_t> rowsDone{0};
  // A face costs as much as some tens of points of the other sweeps.
  constexpr int64_t kFaceWeight = 32;
  std::atomic<bool> bedLoadOnly{false};
  const bool stopped = core::ParallelRows(
      spec.K_first, spec.K_last, kFaceWeight * (jWidth + 1),
      [&](int32_t k) {
        {
          std::lock_guard<std::mutex> lock(progress);
          core::ProgressPointsDone() =
              static_cast<int64_t>(jWidth) *
              ((setNumber - 1) * static_cast<int64_t>(kWidth) +
               static_cast<int64_t>(static_cast<double>(rowsDone.load()) * rowScale));
          // The first process reports for the run and sees the user's stop request.
          if (core::IsFirstProcess() && core::ProgressStep(setNumber, spec.sedimentStepCount - 1))
            return true;
        }
        if (SweepRow(ctx, out, k,
                     references.empty() ? ReferenceHeights{}
                                        : references[static_cast<size_t>(k - spec.K_first)]))
          bedLoadOnly.store(true, std::memory_order_relaxed);
        ++rowsDone;
        return false;
      },
      core::LineSchedule::kInterleaved, side);
  return {stopped, bedLoadOnly.load()};
}

}  // namespace vavaz::transport
