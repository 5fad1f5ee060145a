/*
 * Picks the four neighbour indices of a grid point. They are first clamped to the run's subarea,
 * then turned back onto the point itself where an internal boundary line with land on one side
 * passes through it.
 */
#include "morphology/bed_grid.h"

#include <algorithm>
#include <cstddef>

namespace vavaz::morphology {

IndexRange Subarea(const setup::RunSpec& spec) {
  return {spec.J_first, spec.J_last, spec.K_first, spec.K_last};
}

Neighbours ClampedNeighbours(const IndexRange& area, int32_t j, int32_t k) {
  // Example: with j in 1..10, j = 10 gives jm 9 and jp 10, so the border point is its own outer
  // neighbour.
  return {std::max(j - 1, area.jFirst), std::min(j + 1, area.jLast), std::max(k - 1, area.kFirst),
          std::min(k + 1, area.kLast)};
}

Neighbours BedNeighbours(const setup::RunSpec& spec, int32_t j, int32_t k) {
  const IndexRange area = Subarea(spec);
  Neighbours n = ClampedNeighbours(area, j, k);
  const auto& o = spec.options;
  // At most three internal boundaries are examined, in order, and a later line that covers the
  // same point overrides an earlier one.
  for (int32_t b = 0; b < std::min(o.No_of_intern_bnd, 3); ++b) {
    const auto i = static_cast<std::size_t>(b);
    const int32_t side = o.land_position[i];
    // Any land position other than −1 or 1 leaves the clamped neighbours.
    if (side != -1 && side != 1) continue;
    if (o.kf_bnd[i] == o.kl_bnd[i]) {
      if (k != o.kf_bnd[i] || j < o.jf_bnd[i] || j > o.jl_bnd[i]) continue;
      // Each branch resets the opposite neighbour to its clamped value, so only the last matching
      // line's turning survives.
      n.km = side == -1 ? k : std::max(k - 1, area.kFirst);
      n.kp = side == -1 ? std::min(k + 1, area.kLast) : k;
    } else if (o.jf_bnd[i] == o.jl_bnd[i]) {
      if (j != o.jf_bnd[i] || k < o.kf_bnd[i] || k > o.kl_bnd[i]) continue;
      n.jm = side == -1 ? j : std::max(j - 1, area.jFirst);
      n.jp = side == -1 ? std::min(j + 1, area.jLast) : j;
    }
  }
  return n;
}

}  // namespace vavaz::morphology
