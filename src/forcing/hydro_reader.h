// Reader of the hydrodynamic result file: its grid is the computation grid, its time axis the
// run's clock, each of its time steps one hydrodynamic set (H total depth, P flux along j, Q flux
// along k), and its first static item the bathymetry.
#pragma once

#include <cstdint>
#include <span>

#include "gridfile/grid_file.h"
#include "setup/run_spec.h"

namespace vavaz::forcing {

// The fields of one hydrodynamic set, jCount × kCount values each, j fastest.
struct HydroState {
  std::span<float> H;  // m, total water depth
  std::span<float> P;  // m²/s, flux along j
  std::span<float> Q;  // m²/s, flux along k
};

// Every reader takes the rows of the grid it reads: all of them, or a window of rows k (from 0),
// when the fields hold jCount × rowCount values of those rows only. A window the grid does not
// hold stops the run (error 109 of the file layer); a bad value is named by its grid point.

// Reads the first static item of the hydrodynamic file (the bed level).
void ReadBathymetry(const setup::RunSpec& spec, std::span<float> values,
                    gridfile::RowWindow rows = {});

// Reads H, P and Q of hydrodynamic step `step` (numbered from 0). Skipping earlier steps costs
// nothing.
void ReadHydroSet(const setup::RunSpec& spec, int32_t step, HydroState state,
                  gridfile::RowWindow rows = {});

}  // namespace vavaz::forcing
