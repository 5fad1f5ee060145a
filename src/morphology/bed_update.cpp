#include "morphology/bed_update.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/error_stop.h"
#include "morphology/bed_schemes.h"
#include "morphology/morph_time_step.h"

namespace vavaz::morphology {

namespace {

constexpr float kNoChange = 1e-10f;  // m, and m/year for rates

// Transport gradient (m²/s per m) at the first (`first`) or last point of a line of faces q(i),
// i = lo..hi: at the first point none where the flow enters and the gradient of the next point
// where it leaves; at the last point that of the point before where the flow leaves and the
// backward difference where it enters. Indices stay on the line however short it is.
template <typename Q>
float BorderGradient(Q q, int32_t i, int32_t lo, int32_t hi, bool first, float step) {
  if (first) return q(i) > 0.0f ? 0.0f : (q(std::min(i + 1, hi)) - q(i)) / step;
  const int32_t before = std::max(i - 1, lo), twoBefore = std::max(i - 2, lo);
  return q(before) > 0.0f ? (q(before) - q(twoBefore)) / step : (q(i) - q(before)) / step;
}

// One trial of the step: continuity with the scheme's second-order term, filter, slope correction
// and lateral rows, from the bed ztmp (subarea) to Znew.
void AdvanceBed(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
                const GridField<float>& d50, const GridField<float>& qx, const GridField<float>& qy,
                const GridField<float>& Ax, const GridField<float>& Ay,
                const GridField<float>& ztmp, float dt, GridField<float>& Znew) {
  const IndexRange area = Subarea(spec);
  const float land = spec.hydro.customValue4;
  auto fixedPoint = [&](int32_t j, int32_t k) {
    return IsLand(D(j, k), land) || !HasSediment(d50(j, k));
  };
  ForEachPointParallel(area, [&](int32_t j, int32_t k) {
    if (fixedPoint(j, k)) {
      Znew(j, k) = ztmp(j, k);
      return;
    }
    const float r = ContinuityRate(spec, qx, qy, j, k);
    const float T = SecondOrderTerm(spec, H, d50, ztmp, Ax, Ay, j, k);
    Znew(j, k) = ztmp(j, k) + (r + 0.5f * dt * T) * dt;
  });

  const int32_t filter = spec.morph.Incl_Filter;
  if (filter >= 1 && filter <= 3) {
    GridField<float> first = WorkField(area, "ERR: Unable to allocate space");
    auto smooth = [&](const GridField<float>& in, GridField<float>& out) {
      if (filter == 3)
        SmoothBedWeighted(spec, H, d50, in, Ax, Ay, out);
      else
        SmoothBed(spec, H, d50, in, out);
    };
    smooth(Znew, first);
    if (filter == 1) {
      core::CopyWindow(first, Znew, area);
    } else {
      // Smoothing what the first pass removed and adding it back takes out the shortest waves
      // while keeping longer ones nearly intact.
      GridField<float> second = WorkField(area, "ERR: Unable to allocate space");
      ForEachPointParallel(area, [&](int32_t j, int32_t k) { Znew(j, k) -= first(j, k); });
      smooth(Znew, second);
      ForEachPointParallel(area,
                           [&](int32_t j, int32_t k) { Znew(j, k) = first(j, k) + second(j, k); });
    }
  }

  if (spec.morph.Incl_slope == 1) {
    constexpr std::string_view kFailure = "ERR: Unable to allocate space (slope)";
    SlopeDiffusion diffusion{WorkField(area, kFailure), WorkField(area, kFailure),
                             WorkField(area, kFailure)};
    SlopeDiffusivity(spec, D, d50, qx, qy, diffusion);
    GridField<float> filtered = WorkField(area, kFailure);
    core::CopyWindow(Znew, filtered, area);
    ForEachPointParallel(area, [&](int32_t j, int32_t k) {
      Znew(j, k) = filtered(j, k) + dt * SlopeFlux(spec, d50, filtered, diffusion, j, k);
    });
  }

  if (spec.morph.LateralBC == 1) {
    // The lateral rows follow the bed next to them: no gradient across the open side boundaries.
    core::ParallelRows(area.jFirst, area.jLast, 2, [&](int32_t j) {
      if (!fixedPoint(j, area.kFirst))
        Znew(j, area.kFirst) = Znew(j, std::min(area.kFirst + 1, area.kLast));
      if (!fixedPoint(j, area.kLast))
        Znew(j, area.kLast) = Znew(j, std::max(area.kLast - 1, area.kFirst));
    });
  }
}

void CheckScheme(const setup::RunSpec& spec) {
  if (spec.morph.Morph_Scheme < 0 || spec.morph.Morph_Scheme > 4)
    core::ErrorStop("ERR: Morph_scheme invalid");
}

// AdvanceBed, then the bed change Znew − z into dz (m, subarea), changes of 1e-10 m and less
// counted as none.
void TrialStep(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
               const GridField<float>& d50, const GridField<float>& qx, const GridField<float>& qy,
               const GridField<float>& Ax, const GridField<float>& Ay, const GridField<float>& z,
               float dt, GridField<float>& dz, GridField<float>& Znew) {
  AdvanceBed(spec, D, H, d50, qx, qy, Ax, Ay, z, dt, Znew);
  ForEachPointParallel(Subarea(spec), [&](int32_t j, int32_t k) {
    const float change = Znew(j, k) - z(j, k);
    dz(j, k) = std::abs(change) <= kNoChange ? 0.0f : change;
  });
}

// The bed change dz (m) of a step dt (s) turned into a rate, m/s.
void ToRate(const IndexRange& area, float dt, GridField<float>& dz) {
  ForEachPointParallel(area, [&](int32_t j, int32_t k) { dz(j, k) /= dt; });
}

}  // namespace

Divergence ContinuityDivergence(const setup::RunSpec& spec, const GridField<float>& qx,
                                const GridField<float>& qy, int32_t j, int32_t k) {
  const IndexRange area = Subarea(spec);
  const Neighbours n = BedNeighbours(spec, j, k);
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  const float Y = kSecondsPerYear;
  // Divergences in m per year: the transport is small and a yearly figure keeps the threshold
  // below in a sensible range.
  float Ex = (qx(j, k) - qx(n.jm, k)) * Y / dx;
  float Ey = (qy(j, k) - qy(j, n.km)) * Y / dy;
  auto alongJ = [&](int32_t i) { return qx(i, k); };
  auto alongK = [&](int32_t i) { return qy(j, i); };
  if (j == area.jFirst) Ex = BorderGradient(alongJ, j, area.jFirst, area.jLast, true, dx) * Y;
  if (j == area.jLast) Ex = BorderGradient(alongJ, j, area.jFirst, area.jLast, false, dx) * Y;
  const int32_t lateral = spec.morph.LateralBC;
  if (lateral == 2) {
    if (k == area.kFirst) Ey = BorderGradient(alongK, k, area.kFirst, area.kLast, true, dy) * Y;
    if (k == area.kLast) Ey = BorderGradient(alongK, k, area.kFirst, area.kLast, false, dy) * Y;
  } else if (lateral == 0 && (k == area.kFirst || k == area.kLast)) {
    Ey = 0.0f;
  }
  return {Ex, Ey};
}

float ContinuityRate(const setup::RunSpec& spec, const GridField<float>& qx,
                     const GridField<float>& qy, int32_t j, int32_t k) {
  constexpr float Y = kSecondsPerYear;
  const auto [Ex, Ey] = ContinuityDivergence(spec, qx, qy, j, k);
  float r = (Ex + Ey) / (spec.sediment.Porosity - 1.0f);  // m/year
  if (std::abs(r) <= kNoChange) r = 0.0f;
  return r / Y;
}

void BedStep(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
             const GridField<float>& d50, const GridField<float>& qx, const GridField<float>& qy,
             const GridField<float>& Ax, const GridField<float>& Ay, const GridField<float>& z,
             float dt, GridField<float>& dzdt, GridField<float>& Znew) {
  CheckScheme(spec);
  TrialStep(spec, D, H, d50, qx, qy, Ax, Ay, z, dt, dzdt, Znew);
  ToRate(Subarea(spec), dt, dzdt);
}

void BedUpdate(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
               const GridField<float>& d50, const GridField<float>& qx, const GridField<float>& qy,
               const GridField<float>& Ax, const GridField<float>& Ay, float& dt,
               GridField<float>& dzdt, GridField<float>& Znew) {
  CheckScheme(spec);
  const IndexRange area = Subarea(spec);
  GridField<float> ztmp = WorkField(area, "ERR: Unable to allocate ztmp");
  core::CopyWindow(D, ztmp, area);
  for (int32_t trial = 1;; ++trial) {
    // The bed change of the trial stays in dzdt until the step is settled.
    TrialStep(spec, D, H, d50, qx, qy, Ax, Ay, ztmp, dt, dzdt, Znew);
    const float used = dt;
    bool settled = true;
    if (spec.morph.Write_Z_new == 1) {
      const StepLimit limit = LimitByRelativeChange(spec, H, dzdt, dt, trial);
      dt = limit.dt;
      settled = !limit.repeat;
    }
    if (settled) {
      ToRate(area, used, dzdt);
      return;
    }
  }
}

}  // namespace vavaz::morphology
