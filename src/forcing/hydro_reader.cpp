#include "forcing/hydro_reader.h"

#include <algorithm>
#include <string>

#include "forcing/input_file.h"
#include "gridfile/data_file_summary.h"
#include "run/error_stop.h"
#include "run/run_log.h"

namespace vavaz::forcing {

using gridfile::GridFile;

namespace {

void OpenHydroFile(const setup::RunSpec& spec, GridFile& record) {
  OpenInputFile(spec.hdInput.File_Name, record, "Error opening CURRENT input file :");
}

}  // namespace

void InspectHydroFile(setup::RunSpec& spec) {
  GridFile record;
  OpenHydroFile(spec, record);
  gridfile::WriteDataFileSummary(record);
  if (gridfile::GetDimension(record) != 2) run::ErrorStop("ERR: invalid dimension for HD file");
  if (gridfile::GetDataType(record) != 1) run::ErrorStop("ERR: not darid results");
  if (gridfile::GetDynamicItemCount(record) != 3) run::ErrorStop("ERR: requires also P and Q");

  setup::HydroFileInfo& hydro = spec.hydro;
  hydro.grid = gridfile::GridGeometryOf(record);
  hydro.staticItemCount = gridfile::GetStaticItemCount(record);
  hydro.dynamicItemCount = gridfile::GetDynamicItemCount(record);

  if (gridfile::GetTimeAxisType(record) != gridfile::kEquidistantCalendar)
    run::ErrorStop("Eq. Time Axis not implemented yet (1)");
  gridfile::TimeAxisInfo axis = gridfile::GetTimeAxis(record);
  hydro.stepCount = axis.stepCount;
  hydro.dt = static_cast<float>(axis.timeStep);  // taken as seconds whatever the unit code says
  int status = 0;
  hydro.startTime = run::ParseDate(axis.startDateTime, status);

  float drying = gridfile::kUndefinedFloat;
  gridfile::GetCustomValue(record, 2, drying);
  hydro.depthThreshold = 1.5f * std::max(0.0002f, drying);
  gridfile::GetCustomValue(record, 4, hydro.customValue4);

  double originX = gridfile::kUndefinedDouble, originY = gridfile::kUndefinedDouble;
  double orientation = gridfile::kUndefinedDouble;
  std::string projection = gridfile::GetProjection(record, originX, originY, orientation);
  if (projection == "LONG/LAT") {
    run::LogLine("WARNING: RIR-file is in a LONG/LAT projection.");
    run::LogLine("But VAVAZ is NOT designed to support LONG/LAT projections.");
  }
  if (projection.find_first_not_of(' ') == std::string::npos) projection = "UTM";
  hydro.grid.projection = projection;
  hydro.grid.projectionOriginX = originX;
  hydro.grid.projectionOriginY = originY;
  hydro.grid.orientation = orientation;
  hydro.cartography =
      std::make_shared<const platform::Cartography>(projection, originX, originY, orientation);
  gridfile::CloseGridFile(record);
}

void ReadBathymetry(const setup::RunSpec& spec, std::span<float> values) {
  GridFile record;
  OpenHydroFile(spec, record);
  int32_t status = 0;
  if (!gridfile::ReadStaticItem(record, values, &status))
    run::ErrorStop("ERR: Reading Bathymetry from HD-data");
  gridfile::CloseGridFile(record);
}

void ReadHydroSet(const setup::RunSpec& spec, int32_t step, HydroState state) {
  GridFile record;
  OpenHydroFile(spec, record);
  int32_t status = 0;
  // The first dynamic read passes over the static items, and skipping costs nothing in the file
  // layer: reading a set does not grow dearer with its step number.
  for (int64_t i = 0; i < static_cast<int64_t>(step) * spec.hydro.dynamicItemCount; ++i)
    if (!gridfile::SkipItem(record, &status)) run::ErrorStop("ERR: Reading Item 1 from HD-data");
  if (!gridfile::ReadItemTimeStep(record, state.H, &status))
    run::ErrorStop("ERR: Reading Item 1 from HD-data");
  if (!gridfile::ReadItemTimeStep(record, state.P, &status))
    run::ErrorStop("ERR: Reading Item 2 from HD-data");
  if (!gridfile::ReadItemTimeStep(record, state.Q, &status))
    run::ErrorStop("ERR: Reading Item 3 from HD-data");
  gridfile::CloseGridFile(record);
}

}  // namespace vavaz::forcing
