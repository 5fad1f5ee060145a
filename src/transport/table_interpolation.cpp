#include "transport/table_interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/error_stop.h"

namespace vavaz::transport {

namespace {

constexpr float kDegreesPerRadian = 57.2957795f;  // 360/2π
// Limited coordinates are put this fraction of a step inside the table, clear of the cell edge.
constexpr float kInside = 0.0001f;
// A coordinate this fraction of a step beyond the last node counts as on it; a single node
// accepts coordinates this close (in the axis's units).
constexpr float kOnNode = 0.001f;
// Relative wave height of depth-limited breaking: a table that reaches it covers every higher
// relative height, so those may be limited to it.
constexpr float kBreakingHoD = 0.8495f;

// Labels and message of one kind of report: the coordinate's label, the limit's label, the
// message that stops the run.
struct ReportText {
  const char* value;
  const char* limit;
  const char* message;
};
struct AxisReports {
  ReportText below, above, only;
};

// Table axis order. The speed axis starts at or below zero, so a speed is never below it; the
// report exists for a negative speed all the same.
constexpr std::array<AxisReports, setup::kTableAxes> kReports = {{
    {{" V     =", " V_min =", "ERR: V < V_min in Sed. Transp. table"},
     {" V     =", " V_max =", "ERR: V > V_max in Sed. Transp. table"},
     {"      V  =", " ONLY V  =", "ERR: V   .ne. ONLY V in SED table"}},
    {{" Hrms/D     =", " Hrms/D_min =", "ERR: H/D < H/D_min in Sed. Transp. table"},
     {" Hrms/D   =", " Hrms/D_max =", "ERR: Hrms/D > Hrms/D_max in Sed Transp table"},
     {"      H/D  =", " ONLY H/D  =", "ERR: H/D .ne. ONLY H/D in SED table"}},
    {{" Hrms       =", " Hrms_min   =", "ERR: Hrms < Hrms_min in Sed. Transp. table"},
     {" Hrms     =", " Hrms_max =", "ERR: Hrms > Hrms_max in Sed. Transp. table"},
     {"      Hrms =", " ONLY Hrms =", "ERR: Hrms   .ne. ONLY Hrms  in SED table"}},
    {{" Tp       =", " Tp_min   =", "ERR: Tp < Tp_min in Sed. Transp. table"},
     {" Tp     =", " Tp_max =", "ERR: Tp > Tp_max in Sed. Transp. table"},
     {"      Tp =", " ONLY Tp =", "ERR: Tp  .ne. ONLY Tp in SED table"}},
    {{" Sg       =", " Sg_min   =", "ERR: Sg < Sg_min in Sed. Transp. table"},
     {" Sg     =", " Sg_max =", "ERR: Sg > Sg_max in Sed. Transp. table"},
     {"      Sg =", " ONLY Sg =", "ERR: Sg  .ne. ONLY Sg in SED table"}},
    {{" D50      =", " D50_min  =", "ERR: D50 < D50_min in Sed. Transp. table"},
     {" D50     =", " D50_max =", "ERR: D50 > D50_max in Sed. Transp. table"},
     {"      D50 =", " ONLY D50 =", "ERR: D50 .ne. ONLY D50 in SED table"}},
    {{" dD/dx       =", " dD/dx_min   =", "ERR: dD/dx < dD/dx_min in Sed. Transp. table"},
     {" dD/dx     =", " dD/dx_max =", "ERR: dD/dx > dD/dx_max in Sed. Transp. table"},
     {"      dD/dx =", " ONLY dD/dx =", "ERR: dD/dx .ne. ONLY dD/dx in SED table"}},
    {{" dD/dy       =", " dD/dy_min   =", "ERR: dD/dy < dD/dy_min in Sed. Transp. table"},
     {" dD/dy     =", " dD/dy_max =", "ERR: dD/dy > dD/dy_max in Sed. Transp. table"},
     {"      dD/dy =", " ONLY dD/dy =", "ERR: dD/dy .ne. ONLY dD/dy in SED table"}},
    {{" Gamma       =", " Gamma_min   =", "ERR: Gamma < Gamma_min in Sed. Transp. table"},
     {" Gamma     =", " Gamma_max =", "ERR: Gamma > Gamma_max in Sed. Transp. table"},
     {"      Gamma =", " ONLY Gamma =", "ERR: Gamma .ne. ONLY Gamma in SED table"}},
}};

// Stops the run; the grid point, the coordinate and the limit go to the run log before the
// message. Sizes are shown as sizes, not logarithms.
[[noreturn]] void Report(int32_t j, int32_t k, int axis, const ReportText& text, float value,
                         float limit) {
  if (axis == setup::kAxisD50) {
    value = std::exp(value);
    limit = std::exp(limit);
  }
  char line[96];
  core::StopRequest stop{1, text.message, false, {}};
  std::snprintf(line, sizeof line, "   Gridpoint j =%4d    k =%4d\n", static_cast<int>(j),
                static_cast<int>(k));
  stop.where += line;
  std::snprintf(line, sizeof line, "  %s%9.3f\n", text.value, static_cast<double>(value));
  stop.where += line;
  std::snprintf(line, sizeof line, "  %s%9.3f", text.limit, static_cast<double>(limit));
  stop.where += line;
  throw stop;
}

float LastNode(const setup::TableAxes& axes, int axis) {
  return axes.origin[axis] + static_cast<float>(axes.count[axis] - 1) * axes.step[axis];
}

// The coordinates as the table takes them: Gamma in degrees within 0..360, the relative height at
// least the first node, the slopes pinned without bed-slope effects, then the limits.
std::array<float, setup::kTableAxes> TableCoordinates(
    const std::array<float, setup::kTableAxes>& coordinates, const setup::TableAxes& axes,
    const TableLimits& limits) {
  std::array<float, setup::kTableAxes> x = coordinates;
  float& gamma = x[setup::kAxisGamma];
  gamma *= kDegreesPerRadian;
  if (gamma < 0.0f || gamma > 360.0f) gamma -= 360.0f * std::floor(gamma / 360.0f);
  x[setup::kAxisHoD] = std::max(x[setup::kAxisHoD], axes.origin[setup::kAxisHoD]);
  if (!limits.bedSlopeEffect) {
    x[setup::kAxisDddx] = axes.origin[setup::kAxisDddx];
    x[setup::kAxisDddy] = axes.origin[setup::kAxisDddy];
  }
  for (int a = 0; a < setup::kTableAxes; ++a) {
    const float first = axes.origin[a], last = LastNode(axes, a);
    // On an axis of one node "inside" is the node itself, whatever step the file gives it.
    const bool single = axes.count[a] < 2;
    if (limits.min[a] && x[a] < first) x[a] = single ? first : first + kInside * axes.step[a];
    if (limits.max[a] && x[a] > last && (a != setup::kAxisHoD || last >= kBreakingHoD))
      x[a] = single ? first : last - kInside * axes.step[a];
  }
  return x;
}

// The cell of one axis: lower node, upper node (the same on a single-node axis) and the weight of
// the upper node.
struct AxisCell {
  int lower = 0, upper = 0;
  float w = 0.0f;
};

AxisCell FindCell(int32_t j, int32_t k, int axis, float x, const setup::TableAxes& axes) {
  const float first = axes.origin[axis];
  const int n = axes.count[axis];
  const AxisReports& reports = kReports[static_cast<size_t>(axis)];
  if (n < 2) {
    if (!(std::fabs(x - first) <= kOnNode)) Report(j, k, axis, reports.only, x, first);
    return {};
  }
  const float t = (x - first) / axes.step[axis];
  // Written so that NaN fails, and tested before the truncation so that it stays in range. Less
  // than one step below the first node is extrapolated from the first cell.
  if (!(t > -1.0f)) Report(j, k, axis, reports.below, x, first);
  if (!(t < static_cast<float>(n))) Report(j, k, axis, reports.above, x, LastNode(axes, axis));
  const int lower = std::min(static_cast<int>(t), n - 2);  // the last node closes the last cell
  AxisCell cell{lower, lower + 1, t - static_cast<float>(lower)};
  if (std::fabs(cell.w - 1.0f) <= kOnNode) cell.w = 1.0f;
  if (cell.w > 1.0f) Report(j, k, axis, reports.above, x, LastNode(axes, axis));
  return cell;
}

}  // namespace

TableLimits TableLimitsOf(const setup::RunSpec& spec) {
  return {spec.options.Limit_min, spec.options.Limit_max, spec.bedSlopeEffect};
}

float TableInterpolate(int32_t j, int32_t k,
                       const std::array<float, setup::kTableAxes>& coordinates,
                       const setup::TableAxes& axes, std::span<const float> table,
                       const TableLimits& limits) {
  const std::array<float, setup::kTableAxes> x = TableCoordinates(coordinates, axes, limits);

  // The cell: the offset of its lowest corner, and for each axis of two nodes the offset of the
  // upper node from the lower and its weight.
  size_t base = 0, stride = 1;
  std::array<size_t, setup::kTableAxes> upperOffset{};
  std::array<float, setup::kTableAxes> weight{};
  int spanning = 0;
  for (int a = 0; a < setup::kTableAxes; ++a) {
    const AxisCell cell = FindCell(j, k, a, x[a], axes);
    base += static_cast<size_t>(cell.lower) * stride;
    if (cell.upper != cell.lower) {
      upperOffset[static_cast<size_t>(spanning)] = stride;
      weight[static_cast<size_t>(spanning)] = cell.w;
      ++spanning;
    }
    stride *= static_cast<size_t>(axes.count[a]);
  }
  if (table.size() < stride)
    core::ErrorStop("ERR: Sediment transport table holds " + std::to_string(table.size()) +
                    " values, its axes need " + std::to_string(stride));

  // The corner values (bit b of the index: upper node on the b-th spanning axis), then reduced one
  // axis at a time from the last: the multilinear interpolant.
  std::array<float, 1 << setup::kTableAxes> corner;
  corner[0] = table[base];
  std::array<size_t, 1 << setup::kTableAxes> offset;
  offset[0] = base;
  for (int b = 0; b < spanning; ++b) {
    const size_t half = size_t{1} << b;
    for (size_t i = 0; i < half; ++i) {
      offset[half + i] = offset[i] + upperOffset[static_cast<size_t>(b)];
      corner[half + i] = table[offset[half + i]];
    }
  }
  for (int b = spanning - 1; b >= 0; --b) {
    const size_t half = size_t{1} << b;
    const float w = weight[static_cast<size_t>(b)];
    for (size_t i = 0; i < half; ++i) corner[i] = (1.0f - w) * corner[i] + w * corner[half + i];
  }
  return corner[0];
}

}  // namespace vavaz::transport
