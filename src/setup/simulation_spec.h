// Reading of the whole parameter file into RunSpec, section by section in a fixed order, with
// every default set before its keyword is read and every check made as soon as its values are
// known.
#pragma once

#include "platform/parameter_file.h"
#include "setup/run_spec.h"

namespace vavaz::setup {

// Reads every section under the target into spec. Opens and inspects the hydrodynamic file and
// the other input files on the way; returns only when every value has passed its checks.
void ReadSimulationSpecification(const platform::Section* target, RunSpec& spec);

}  // namespace vavaz::setup
