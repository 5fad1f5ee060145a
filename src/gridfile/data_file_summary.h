// The data file summary: one block in the run log per grid data file the engine inspects or
// writes, telling the user what the file holds. Written from the record; the file is not read.
#pragma once

#include <string>
#include <vector>

#include "gridfile/grid_file.h"

namespace vavaz::gridfile {

// The lines of the block.
std::vector<std::string> DataFileSummaryLines(const GridFile& record);
// Writes the block to the run log; nothing when the log is off. Callers pass option 0.
void WriteDataFileSummary(const GridFile& record, int option = 0);

}  // namespace vavaz::gridfile
