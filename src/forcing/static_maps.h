// Readers of the spatial parameters on the hydrodynamic grid: sediment grain size and gradation,
// bed resistance, bed-load coefficient B and the level of a non-erodible bed. Each comes from a
// constant of the parameter file or from a map file. Fields are jCount × kCount, j fastest, or with
// a window of rows k (from 0) jCount × rowCount values of those rows: a map gives its rows, a
// constant fills the field. A window the map's grid does not hold stops the run (error 109 of the
// file layer); a bad value is named by its grid point in the map.
#pragma once

#include <cstdint>
#include <span>

#include "gridfile/grid_file.h"
#include "setup/run_spec.h"

namespace vavaz::forcing {

// d50 in metres (values of -99 or less mark points without erodible sediment and are kept as
// they are) and the geometric standard deviation Sg.
void ReadSedimentMaps(const setup::RunSpec& spec, std::span<float> d50, std::span<float> sg,
                      gridfile::RowWindow rows = {});
// Manning or Chezy number for hydrodynamic step `step`: the map step whose interval holds the
// set's time (no interpolation in time), or the constant.
void ReadResistance(const setup::RunSpec& spec, int32_t step, std::span<float> values,
                    gridfile::RowWindow rows = {});
// Bed-load transport coefficient B (Bijker).
void ReadBCoefficient(const setup::RunSpec& spec, std::span<float> values,
                      gridfile::RowWindow rows = {});
// Non-erodible bed level, m.
void ReadFixedBed(const setup::RunSpec& spec, std::span<float> values,
                  gridfile::RowWindow rows = {});

}  // namespace vavaz::forcing
