/*
 * Reads the header of the hydrodynamic result file once into spec.hydro, then closes the file. The
 * file must be 2D, of data type 1, with exactly three dynamic items. Its equidistant calendar time
 * axis gives the set count, step and start date; custom value 2 gives the drying depth, and custom
 * value 4 is kept as read. The projection, origin and orientation build a shared Cartography, and
 * an unknown projection stops the run.
 */
#include "setup/hydro_inspection.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "core/text.h"
#include "gridfile/data_file_summary.h"
#include "gridfile/input_file.h"

namespace vavaz::setup {

using gridfile::GridFile;

void InspectHydroFile(RunSpec& spec) {
  GridFile record;
  gridfile::OpenInputFile(spec.hdInput.File_Name, record, kHydroOpenError);
  gridfile::WriteDataFileSummary(record);
  if (gridfile::GetDimension(record) != 2) core::ErrorStop("ERR: invalid dimension for HD file");
  if (gridfile::GetDataType(record) != 1) core::ErrorStop("ERR: not darid results");
  if (gridfile::GetDynamicItemCount(record) != 3) core::ErrorStop("ERR: requires also P and Q");

  HydroFileInfo& hydro = spec.hydro;
  hydro.grid = gridfile::GridGeometryOf(record);
  hydro.staticItemCount = gridfile::GetStaticItemCount(record);
  hydro.dynamicItemCount = gridfile::GetDynamicItemCount(record);

  if (gridfile::GetTimeAxisType(record) != gridfile::kEquidistantCalendar)
    core::ErrorStop("Eq. Time Axis not implemented yet (1)");
  gridfile::TimeAxisInfo axis = gridfile::GetTimeAxis(record);
  hydro.stepCount = axis.stepCount;
  hydro.dt = static_cast<float>(axis.timeStep);  // taken as seconds whatever the unit code says
  int status = 0;
  hydro.startTime = core::ParseDate(axis.startDateTime, status);

  float drying = gridfile::kUndefinedFloat;
  gridfile::GetCustomValue(record, 2, drying);
  // The depth threshold is 1.5 times the drying depth, floored at 0.0002. For example, 0.01 gives
  // 0.015, and any drying depth below 0.0002 gives 0.0003.
  hydro.depthThreshold = 1.5f * std::max(0.0002f, drying);
  gridfile::GetCustomValue(record, 4, hydro.customValue4);

  double originX = gridfile::kUndefinedDouble, originY = gridfile::kUndefinedDouble;
  double orientation = gridfile::kUndefinedDouble;
  std::string projection = gridfile::GetProjection(record, originX, originY, orientation);
  if (projection == "LONG/LAT") {
    core::LogLine("WARNING: RIR-file is in a LONG/LAT projection.");
    core::LogLine("But VAVAZ is NOT designed to support LONG/LAT projections.");
  }
  // A blank projection is taken as UTM before the cartography is built. A LONG/LAT projection only
  // triggers the warning above and is kept.
  if (projection.find_first_not_of(' ') == std::string::npos) projection = "UTM";
  hydro.grid.projection = projection;
  hydro.grid.projectionOriginX = originX;
  hydro.grid.projectionOriginY = originY;
  hydro.grid.orientation = orientation;
  hydro.cartography =
      std::make_shared<const platform::Cartography>(projection, originX, originY, orientation);
  if (!hydro.cartography->IsValid())
    core::ErrorStop("ERR: Unknown projection in HD file " + spec.hdInput.File_Name + ": \"" +
                    projection + "\"");
  gridfile::CloseGridFile(record);
}

}  // namespace vavaz::setup
