// What the run takes from the hydrodynamic result file before any set is read: the computation
// grid, the clock, the drying depth and the georeference.
#pragma once

#include "setup/run_spec.h"

namespace vavaz::setup {

// Message of a hydrodynamic file that cannot be opened; the file name follows it.
inline constexpr const char* kHydroOpenError = "Error opening CURRENT input file :";

// Inspects spec.hdInput.File_Name and fixes spec.hydro: grid, clock, drying depth, custom value 4,
// georeference and cartography. Writes the file's summary to the log.
void InspectHydroFile(RunSpec& spec);

}  // namespace vavaz::setup
