// Interpolation in a nine-dimensional sediment transport table for combined waves and current:
// the face conditions are brought into the table's coordinates, optionally limited to its range,
// and the transport is the multilinear interpolant over the 2⁹ corners of the cell that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "setup/run_spec.h"
#include "setup/transport_table.h"

namespace vavaz::transport {

// How coordinates outside a table are treated, per axis in the table's axis order.
struct TableLimits {
  // Limit_min_*: a coordinate below the first node is taken a ten-thousandth of a step above it.
  std::array<bool, setup::kTableAxes> min{};
  // Limit_max_*: a coordinate above the last node is taken a ten-thousandth of a step below it.
  // The relative wave height is limited only in a table that reaches breaking (0.8495).
  std::array<bool, setup::kTableAxes> max{};
  // Include_Bed_Slope_Effect: off, the two slope axes take their first nodes whatever the slopes.
  bool bedSlopeEffect = false;
};

// The limits of a run: Option_Parameters and the bed-slope setting.
TableLimits TableLimitsOf(const setup::RunSpec& spec);

// Transport (the table's units, already scaled by ST_factor on loading) at the face conditions
// `coordinates`, in the table's axis order:
//   V     m/s  current speed
//   Hf/h  -    relative wave height, RMS height over depth; below the table it is lifted to the
//              first node
//   Hf    m    RMS wave height
//   Tf    s    wave period
//   Sg    -    geometric standard deviation of the sediment
//   ln d50     d50 in metres
//   Ss    -    depth gradient along the current
//   Sn    -    depth gradient across the current
//   Γ     rad  wave-current angle; taken in degrees into 0..360
// `table` holds the values over `axes` (first axis fastest). A coordinate less than one step below
// an axis is extrapolated linearly; one within a thousandth of a step beyond the last node counts
// as on it; an axis of one node needs the coordinate within 0.001 of the node. Any other
// coordinate outside the table, that the limits do not bring inside, stops the run: three lines to
// the run log (the grid point (j, k), the coordinate and the table's limit) and the message.
float TableInterpolate(int32_t j, int32_t k,
                       const std::array<float, setup::kTableAxes>& coordinates,
                       const setup::TableAxes& axes, std::span<const float> table,
                       const TableLimits& limits);

}  // namespace vavaz::transport
