// The last look at a field before it goes into a result file: a value that is not finite would
// turn a run that went wrong into a run that seems to have succeeded.
#pragma once

#include <string_view>

#include "core/grid_field.h"

namespace vavaz::run {

// Stops the run when a value of the field over the area is NaN or infinite, naming the field and
// the first such grid point (k slowest, j fastest, as the files store them).
void CheckFiniteField(const core::GridField<float>& field, const core::IndexRange& area,
                      std::string_view name);

}  // namespace vavaz::run
