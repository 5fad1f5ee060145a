// The input summary: the user's record in the run log of what the run will do, after every
// default and derived value has been applied.
#pragma once

#include "setup/run_spec.h"

namespace vavaz::setup {

void WriteInputSummary(const RunSpec& spec);

}  // namespace vavaz::setup
