// Reader of the wave fields: wave height, period and mean direction on the wave grid at the time of
// a hydrodynamic set, from the wave file of section Wave_Input_Data. The wave grid has the
// hydrodynamic grid's orientation and is finer by the integer ratios waveRatioJ and waveRatioK;
// its points are waveAreaJFirst..waveAreaJLast × waveAreaKFirst..waveAreaKLast, j fastest, in the
// wave file's own layout.
#pragma once

#include <cstdint>
#include <span>

#include "gridfile/grid_file.h"
#include "setup/run_spec.h"

namespace vavaz::forcing {

// The wave fields of one time, each over the whole wave grid.
struct WaveState {
  // After ReadWaves; ReadWaveStep leaves the file's own quantities and units.
  std::span<float> Hwave;  // m, RMS wave height
  std::span<float> Twave;  // s, peak wave period
  std::span<float> Dwave;  // rad, mean wave direction
};

// Fills the wave fields for hydrodynamic step `setStep` (numbered from 0 at the hydrodynamic
// file's first step). The set's time in the wave file's clock selects the nearest earlier wave
// step, or, with Interpolate, the blend of the two steps around it: heights and periods linearly,
// directions along the shorter arc (350° and 10° give 0° half-way). A file with one step serves
// every time. Significant heights become RMS heights (÷√2), mean periods peak periods (×1.2106538,
// the constant Wave_period as well) and directions radians. Opens and closes the file on every
// call; any failure stops the run.
//
// With a window of wave grid rows k (waveAreaKFirst..waveAreaKLast, the rows of the wave file
// from its first), the fields hold jCount × rowCount values of those rows only; a window outside
// the wave grid stops the run (error 109 of the file layer).
void ReadWaves(const setup::RunSpec& spec, int32_t setStep, WaveState waves,
               gridfile::RowWindow rows = {});

// Reads the items of the time step at the record's position: height, period and direction into
// their fields as they stand in the file (no conversion), other items skipped, then the rest of
// the step skipped so that the record stands at the next step. Without a period item the period
// field holds Wave_period. The fields hold the rows of the record's window. A failing read or skip
// writes the item's message to the run log and returns false, leaving the caller to stop the run
// with the step it was reading.
bool ReadWaveStep(const setup::RunSpec& spec, gridfile::GridFile& record, WaveState waves);

}  // namespace vavaz::forcing
