/*
 * Reads the bed level and the hydrodynamic sets from the file named in the run spec. Each call
 * opens the file afresh with its row window, reads, checks the values against bounds and closes
 * the file, so calls keep no state between them. A set is reached by skipping every dynamic item
 * of the earlier steps and then reading H, P and Q in that order.
 */
#include "forcing/hydro_reader.h"

#include <algorithm>
#include <string>

#include "core/error_stop.h"
#include "forcing/value_checks.h"
#include "gridfile/input_file.h"
#include "setup/hydro_inspection.h"

namespace vavaz::forcing {

using gridfile::GridFile;

namespace {

void OpenHydroFile(const setup::RunSpec& spec, GridFile& record, gridfile::RowWindow rows) {
  gridfile::OpenInputFile(spec.hdInput.File_Name, record, setup::kHydroOpenError, {}, rows);
}

}  // namespace

void ReadBathymetry(const setup::RunSpec& spec, std::span<float> values, gridfile::RowWindow rows) {
  GridFile record;
  OpenHydroFile(spec, record, rows);
  int32_t status = 0;
  if (!gridfile::ReadStaticItem(record, values, &status))
    core::ErrorStop("ERR: Reading Bathymetry from HD-data");
  ValueBounds bed = kLevelBounds;
  // The bed keeps the level bounds but takes its land marker from customValue4.
  bed.markerFrom = spec.hydro.customValue4;  // land
  CheckValues(record, values, "bathymetry", 0, bed);
  gridfile::CloseGridFile(record);
}

void ReadHydroSet(const setup::RunSpec& spec, int32_t step, HydroState state,
                  gridfile::RowWindow rows) {
  GridFile record;
  OpenHydroFile(spec, record, rows);
  // Every read failure stops the run, so status is never inspected here.
  int32_t status = 0;
  // The first dynamic read passes over the static items, and skipping costs nothing in the file
  // layer: reading a set does not grow dearer with its step number.
  for (int64_t i = 0; i < static_cast<int64_t>(step) * spec.hydro.dynamicItemCount; ++i)
    if (!gridfile::SkipItem(record, &status)) core::ErrorStop("ERR: Reading Item 1 from HD-data");
  // H, P and Q must be the first three dynamic items of each step, in that order. For step 2 with
  // 3 items per step, 6 items are skipped before H.
  if (!gridfile::ReadItemTimeStep(record, state.H, &status))
    core::ErrorStop("ERR: Reading Item 1 from HD-data");
  if (!gridfile::ReadItemTimeStep(record, state.P, &status))
    core::ErrorStop("ERR: Reading Item 2 from HD-data");
  if (!gridfile::ReadItemTimeStep(record, state.Q, &status))
    core::ErrorStop("ERR: Reading Item 3 from HD-data");
  // Checks run only after all three reads, and a bad value is named by its item and step.
  CheckValues(record, state.H, "1 (H)", step, kLevelBounds);
  CheckValues(record, state.P, "2 (P)", step, kFluxBounds);
  CheckValues(record, state.Q, "3 (Q)", step, kFluxBounds);
  gridfile::CloseGridFile(record);
}

}  // namespace vavaz::forcing
