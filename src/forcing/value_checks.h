// Physical bounds of the values the readers take from grid files. The file layer already refuses
// values that are not finite; these bounds keep finite but absurd values (a depth of 1e30 m, a
// grain size of 1e-30 mm) from overflowing the formulas into results that look computed.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "gridfile/grid_file.h"

namespace vavaz::forcing {

struct ValueBounds {
  double low, high;
  const char* allowed;  // for the message: "a depth within ±100000 m"
  // Values at or above this are markers (land, no sediment) and pass; +inf: none.
  double markerFrom = std::numeric_limits<double>::infinity();
  // Values at or below this are markers and pass; -inf: none.
  double markerTo = -std::numeric_limits<double>::infinity();
};

// Levels and depths, m: beyond any sea.
constexpr ValueBounds kLevelBounds{-1e5, 1e5, "a level or depth within +-100000 m"};
// Discharges per width, m²/s.
constexpr ValueBounds kFluxBounds{-1e6, 1e6, "a flux within +-1000000 m2/s"};
// Wave heights (m), periods (s) and directions (degrees) all stay far below this.
constexpr ValueBounds kWaveBounds{-1e4, 1e4, "a wave value within +-10000"};
// Manning or Chezy numbers, B coefficients: positive.
constexpr ValueBounds kPositiveBounds{1e-6, 1e6, "a value of 1e-6 to 1e6"};

// Stops the run at the first value outside the bounds (the file's delete value and markers pass),
// naming the file, the item, the set and the grid point of the file. The values are those a read
// of the record delivers (the rows of its window, j fastest over jCount points) from value
// firstValue on.
void CheckValues(const gridfile::GridFile& record, std::span<const float> values,
                 std::string_view item, int32_t set, const ValueBounds& bounds,
                 size_t firstValue = 0);

}  // namespace vavaz::forcing
