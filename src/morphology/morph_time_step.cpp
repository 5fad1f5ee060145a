#include "morphology/morph_time_step.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "core/parallel.h"
#include "core/row_bands.h"
#include "core/run_log.h"
#include "core/text.h"

namespace vavaz::morphology {

float MorphTimeStep(const setup::RunSpec& spec, const GridField<float>& H,
                    const GridField<float>& d50, const GridField<float>& cx,
                    const GridField<float>& cy, GridField<float>& Ax, GridField<float>& Ay,
                    GridField<float>& Fx, GridField<float>& Fy) {
  const float hdry = spec.hydro.depthThreshold;
  const IndexRange area = Subarea(spec);
  // The fastest rate of each row (1/s), then of the area: a maximum does not depend on the order.
  // Each process gives those of the rows it owns.
  const IndexRange whole = core::WholeArea(area);
  std::vector<float> rowFastest(static_cast<size_t>(whole.KCount()), 0.0f);
  auto visit = [&](int32_t j, int32_t k, float& fastest) {
    if (!IsWetSediment(H(j, k), d50(j, k), hdry)) {
      Ax(j, k) = Ay(j, k) = Fx(j, k) = Fy(j, k) = 0.0f;
      return;
    }
    const Neighbours n = ClampedNeighbours(area, j, k);
    // The face rates sit on the faces j+½ and k+½; the point takes the mean of its two faces,
    // unless the face behind it leads to a point too shallow to carry transport. A neighbour
    // exactly at the drying depth still counts.
    Ax(j, k) = H(n.jm, k) < hdry ? cx(j, k) : 0.5f * (cx(j, k) + cx(n.jm, k));
    Ay(j, k) = H(j, n.km) < hdry ? cy(j, k) : 0.5f * (cy(j, k) + cy(j, n.km));
    Fx(j, k) = H(n.jm, k) > hdry && H(n.jp, k) > hdry ? 1.0f : 0.0f;
    Fy(j, k) = H(j, n.km) > hdry && H(j, n.kp) > hdry ? 1.0f : 0.0f;
    // A point cut off from the flow on both axes cannot pass a bed form on.
    if (Fx(j, k) + Fy(j, k) > 0.0f) {
      const float rate = std::abs(Ax(j, k)) + std::abs(Ay(j, k));
      if (rate > fastest) fastest = rate;
    }
  };
  core::ParallelRows(area.kFirst, area.kLast, area.JCount(), [&](int32_t k) {
    float fastest = 0.0f;
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) visit(j, k, fastest);
    if (core::OwnsRow(k)) rowFastest[static_cast<size_t>(k - whole.kFirst)] = fastest;
  });
  core::ShareRows(rowFastest, whole.kFirst);
  float fastest = 0.0f;
  for (float rate : rowFastest) fastest = std::max(fastest, rate);
  return fastest > 0.0f ? spec.options.Cr_max / fastest : kUnlimitedMorphStep;
}

float SelectMorphStep(const setup::RunSpec& spec, float dtC) {
  const float bounded = spec.morph.Write_Z_new == 1 ? std::min(dtC, spec.morph.User_Dt_Morph) : dtC;
  return std::max(spec.options.Minimum_morph_step, bounded);
}

namespace {

void LogValue(const char* label, double value) {
  core::LogLine(std::string(label) + " " + core::FormatNumber(value, 10));
}

}  // namespace

StepLimit LimitByRelativeChange(const setup::RunSpec& spec, const GridField<float>& H,
                                const GridField<float>& dz, float dt, int32_t trial) {
  const IndexRange area = Subarea(spec);
  const float hmin = spec.morph.dzh_hmin;
  // The largest ratio of each row and the first point that has it; the rows in order then give
  // the first point of the area with the largest ratio.
  struct RowLargest {
    float ratio = 0.0f;
    int32_t j = 0;
  };
  const IndexRange owned = core::OwnedRows(area), whole = core::WholeArea(area);
  std::vector<RowLargest> rows(static_cast<size_t>(whole.KCount()));
  core::ParallelRows(owned.kFirst, owned.kLast, area.JCount(), [&](int32_t k) {
    RowLargest row;
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) {
      const float h = H(j, k);
      // Shallow points would stall the step for a change that matters little; the test against 0
      // keeps a negative dzh_hmin from dividing by a dry depth.
      if (!(h > hmin && h > 0.0f)) continue;
      const float ratio = std::abs(dz(j, k)) / h / spec.morph.dzh_max;
      if (ratio > row.ratio) row = {ratio, j};
    }
    rows[static_cast<size_t>(k - whole.kFirst)] = row;
  });
  core::ShareRows(rows, whole.kFirst);
  float largest = 0.0f;
  int32_t jLargest = whole.jFirst, kLargest = whole.kFirst;
  for (int32_t k = whole.kFirst; k <= whole.kLast; ++k) {
    const RowLargest& row = rows[static_cast<size_t>(k - whole.kFirst)];
    if (row.ratio > largest) {
      largest = row.ratio;
      jLargest = row.j;
      kLargest = k;
    }
  }
  if (!(largest > 1.0f)) return {dt, false, true};
  const float shorter = std::max(dt / largest, spec.options.Minimum_morph_step);
  if (std::abs(shorter - dt) <= 0.5f) return {shorter, false, true};
  if (trial >= kMaxDepthChangeTrials) {
    core::LogLine("Iteration did not converge for bed levels");
    return {dt, false, false};
  }
  LogValue("Iteration number {dz/h limit}\t=", trial);
  LogValue("j-location for max dz/h\t\t=", jLargest);
  LogValue("k-location for max dz/h\t\t=", kLargest);
  LogValue("Adjusted time step used to Znew (secs) =", shorter);
  return {shorter, true, true};
}

std::string DepthChangeViolation(const setup::RunSpec& spec, const GridField<float>& H,
                                 const GridField<float>& change, float scale, float dt) {
  const IndexRange area = Subarea(spec);
  const IndexRange owned = core::OwnedRows(area), whole = core::WholeArea(area);
  const float hmin = spec.morph.dzh_hmin;
  auto at = [](int32_t j, int32_t k) {
    return "grid point j=" + std::to_string(j) + ", k=" + std::to_string(k);
  };
  // Per row: the first point whose change is not finite, else the first point with the largest
  // ratio; the rows in order then give what a sweep of the whole area finds.
  struct RowFinding {
    int32_t jNotFinite = -1;
    float ratio = 0.0f, dz = 0.0f, h = 0.0f;
    int32_t j = 0;
  };
  std::vector<RowFinding> rows(static_cast<size_t>(whole.KCount()));
  core::ParallelRows(owned.kFirst, owned.kLast, area.JCount(), [&](int32_t k) {
    RowFinding row;
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) {
      const float dz = scale * change(j, k);
      if (!std::isfinite(dz)) {
        row.jNotFinite = j;
        break;
      }
      const float h = H(j, k);
      if (!(h > hmin && h > 0.0f)) continue;
      const float ratio = std::abs(dz) / h / spec.morph.dzh_max;
      if (ratio > row.ratio) row = {-1, ratio, dz, h, j};
    }
    rows[static_cast<size_t>(k - whole.kFirst)] = row;
  });
  core::ShareRows(rows, whole.kFirst);
  float largest = 0.0f, dzLargest = 0.0f, hLargest = 0.0f;
  int32_t jLargest = area.jFirst, kLargest = whole.kFirst;
  for (int32_t k = whole.kFirst; k <= whole.kLast; ++k) {
    const RowFinding& row = rows[static_cast<size_t>(k - whole.kFirst)];
    if (row.jNotFinite >= 0) return "the bed change is not finite at " + at(row.jNotFinite, k);
    if (row.ratio > largest) {
      largest = row.ratio;
      dzLargest = row.dz;
      hLargest = row.h;
      jLargest = row.j;
      kLargest = k;
    }
  }
  // The rule lets a trial stand when it would change the step by at most 0.5 s.
  if (!(largest > 1.0f) || !(dt - dt / largest > 0.5f)) return std::string();
  return "the bed change " + core::FormatNumber(dzLargest, 10) + " m at " + at(jLargest, kLargest) +
         " exceeds dzh_max = " + core::FormatNumber(spec.morph.dzh_max, 10) + " of the depth " +
         core::FormatNumber(hLargest, 10) + " m in a step of " + core::FormatNumber(dt, 10) + " s";
}

void EnforceDepthChangeRule(const setup::RunSpec& spec, const GridField<float>& H,
                            const GridField<float>& dzdt, float dt) {
  std::string reason = DepthChangeViolation(spec, H, dzdt, dt, dt);
  if (reason.empty()) return;
  const bool finite = reason.find("not finite") == std::string::npos;
  core::ErrorStop("ERR: Bed update: " + reason +
                  (!finite ? std::string()
                   : spec.morph.Write_Z_new == 1
                       ? "; no step the dz/h rule tried (down to Minimum_morph_step) meets it"
                       : "; Write_Z_new = 1 lets the dz/h rule shorten the step"));
}

}  // namespace vavaz::morphology
