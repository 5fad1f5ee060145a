// Opening the engine's input grid data files. Wave directions are delivered in degrees and grain
// diameters in millimetres, whatever unit the file stores them in.
#pragma once

#include <cstdint>
#include <string>

#include "gridfile/grid_file.h"

namespace vavaz::gridfile {

// The unit in which the items of one type are delivered; a type code of 0 asks for none.
struct Delivery {
  int32_t typeCode = 0;
  int32_t unitCode = 0;
};
constexpr Delivery kAsStored{};
constexpr Delivery kWaveDirectionsInDegrees{100095, 2401};
constexpr Delivery kGrainDiametersInMillimetres{100127, 1002};

// Opens a file for reading; false when it cannot be opened.
bool TryOpenInputFile(const std::string& name, gridfile::GridFile& record, Delivery delivery = {});
// Opens a file for reading; a failure stops the run with openError followed by the file name.
// Reads then deliver the rows of `window` only (SetRowWindow); a window the file's grid does not
// hold stops the run with error 109.
void OpenInputFile(const std::string& name, gridfile::GridFile& record,
                   const std::string& openError, Delivery delivery = {}, RowWindow window = {});

}  // namespace vavaz::gridfile
