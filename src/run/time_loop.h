// The engine's computing phase: the static inputs, the transport of every selected hydrodynamic
// set summed over the sets, then one morphological step from the mean transport, the result files
// and the run statistics.
#pragma once

#include "run/run_fields.h"
#include "setup/run_spec.h"

namespace vavaz::run {

// Returns after a complete run and after a user stop (which leaves "Program terminated by user"
// in the log and writes no result file).
void SimulationTimeLoop(const setup::RunSpec& spec, RunFields& fields);

}  // namespace vavaz::run
