/*
 * Checks a field of values read from a grid file against physical bounds, and stops the run at the
 * first value outside them. The stop message turns the value's place in the read into the file's
 * grid point j and k.
 */
#include "forcing/value_checks.h"

#include <algorithm>
#include <string>

#include "core/error_stop.h"
#include "core/text.h"

namespace vavaz::forcing {

void CheckValues(const gridfile::GridFile& record, std::span<const float> values,
                 std::string_view item, int32_t set, const ValueBounds& bounds, size_t firstValue) {
  // At least 1, so the j and k arithmetic below never divides by zero when the first axis has no
  // count.
  const int64_t nj = std::max<int32_t>(record.axes[0].count, 1);
  for (size_t i = 0; i < values.size(); ++i) {
    const double value = values[i];
    if (values[i] == record.deleteValue || value >= bounds.markerFrom || value <= bounds.markerTo ||
        (value >= bounds.low && value <= bounds.high))
      continue;
    // The index counts from the first row of the window. With jCount 10, a window from row 3 and
    // firstValue + i = 25, the message names j=5, k=5.
    const int64_t index = static_cast<int64_t>(firstValue + i);
    core::ErrorStop("ERR: " + record.fileName + ": item " + std::string(item) + ", set " +
                    std::to_string(set) + ", grid point j=" + std::to_string(index % nj) +
                    ", k=" + std::to_string(record.window.firstRow + index / nj) + ": value " +
                    core::FormatNumber(value, 10) + ", expected " + bounds.allowed);
  }
}

}  // namespace vavaz::forcing
