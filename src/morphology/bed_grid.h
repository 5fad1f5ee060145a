// What every bed operation shares: the subarea as a grid of points, the rules that pick the four
// neighbours of a point (clamped to the subarea and turned back by internal boundary lines), and
// the tests that tell land, points without erodible sediment and wet points apart.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

#include "core/error_stop.h"
#include "core/grid_field.h"
#include "core/parallel.h"
#include "core/row_bands.h"
#include "setup/run_spec.h"

namespace vavaz::morphology {

using core::GridField;
using core::IndexRange;

constexpr float kSecondsPerYear = 31557600.0f;  // s, a year of 365.25 days
constexpr float kNoSediment = -99.0f;           // m; a d50 at or below it marks a fixed point

// The computation subarea J_first..J_last × K_first..K_last.
IndexRange Subarea(const setup::RunSpec& spec);

// A work field over `area` owned by one operation; a failed allocation stops the run with
// `failure`, the message that names the field.
template <typename T = float>
GridField<T> WorkField(const IndexRange& area, std::string_view failure) {
  try {
    return GridField<T>(area);
  } catch (const std::bad_alloc&) {
    core::ErrorStop(failure);
  }
}

// Calls visit(j, k) for every point of the area, k outer and j inner: the order of the sweeps.
template <typename Visit>
void ForEachPoint(const IndexRange& area, Visit visit) {
  for (int32_t k = area.kFirst; k <= area.kLast; ++k)
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) visit(j, k);
}

// ForEachPoint with the rows spread over the threads of the run, for visits that write only their
// own point and read nothing another visit writes: the result is then that of ForEachPoint.
template <typename Visit>
void ForEachPointParallel(const IndexRange& area, Visit visit) {
  core::ParallelRows(area.kFirst, area.kLast, area.JCount(), [&](int32_t k) {
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) visit(j, k);
  });
}

// A sum over the points of the area in the order of ForEachPoint, split over the run's processes:
// each adds the points of the rows it owns to what the processes before it passed on, so that the
// result is that of one process summing every point, bit for bit. visit(state, j, k) adds one
// point; every process returns the whole sum.
template <typename State, typename Visit>
State OrderedSum(const IndexRange& area, State state, Visit visit) {
  state = core::ReceiveCarried(state);
  ForEachPoint(core::OwnedRows(area), [&](int32_t j, int32_t k) { visit(state, j, k); });
  core::PassOn(state);
  return core::Final(state);
}

// Indices of the four neighbours of a point: j−1, j+1, k−1, k+1.
struct Neighbours {
  int32_t jm, jp, km, kp;
};

// Neighbours clamped to the subarea, so that a border point is its own outer neighbour.
Neighbours ClampedNeighbours(const IndexRange& area, int32_t j, int32_t k);

// Clamped neighbours, then turned back by the internal boundary lines (breakwaters, groynes): on a
// line along j (kf_bnd = kl_bnd) at row k, jf_bnd <= j <= jl_bnd, land on the low side
// (land_position −1) makes the point its own lower neighbour km = k, land on the high side (1)
// makes it its own upper neighbour kp = k; a line along k (jf_bnd = jl_bnd) does the same with jm
// and jp. The opposite neighbour is the clamped one again, so a line on the subarea's border never
// points outside it. The direction of a line follows from its end points as the input checks
// classify it.
Neighbours BedNeighbours(const setup::RunSpec& spec, int32_t j, int32_t k);

// Land never changes: a bed level at or above the land value of the hydrodynamic file (m).
inline bool IsLand(float z, float landValue) { return z >= landValue; }
// A point with erodible sediment; a NaN grain size counts as none.
inline bool HasSediment(float d50) { return d50 > kNoSediment; }
// Wet and erodible: depth above the drying depth hdry (m) and sediment present. NaN fails.
inline bool IsWetSediment(float h, float d50, float hdry) { return h > hdry && HasSediment(d50); }

}  // namespace vavaz::morphology
