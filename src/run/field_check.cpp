/*
 * Scans a field over the area, k outer and j inner, and stops the run at the first value that is
 * not finite. The message names the field and the grid point, and tells NaN apart from an infinity
 * of either sign.
 */
#include "run/field_check.h"

#include <cmath>
#include <string>

#include "core/error_stop.h"

namespace vavaz::run {

void CheckFiniteField(const core::GridField<float>& field, const core::IndexRange& area,
                      std::string_view name) {
  for (int32_t k = area.kFirst; k <= area.kLast; ++k)
    for (int32_t j = area.jFirst; j <= area.jLast; ++j)
      if (const float value = field(j, k); !std::isfinite(value))
        core::ErrorStop("ERR: Result " + std::string(name) + " is not finite (" +
                        (std::isnan(value) ? "NaN"
                         : value > 0.0f    ? "+Inf"
                                           : "-Inf") +
                        ") at grid point j=" + std::to_string(j) + ", k=" + std::to_string(k));
}

}  // namespace vavaz::run
