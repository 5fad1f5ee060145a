/*
 * Builds the result grid files: the item lists of the map and time-series files, and a creation
 * path that sets the header, a calendar time axis, area axes offset into the hydrodynamic grid,
 * the items, the georeference and custom values, and only then creates the file. CreateResultFile
 * then writes the whole bathymetry at once, while StartResultFile leaves it to
 * WriteBathymetryRows. Write and create failures stop the run, with the system's reason appended
 * when one was recorded.
 */
#include "gridfile/result_file.h"

#include "core/error_stop.h"
#include "platform/cartography.h"
#include "platform/netcdf_storage.h"

namespace vavaz::gridfile {

std::vector<ItemDefinition> ResultMapItems(bool withNewBed) {
  std::vector<ItemDefinition> items = {{110045, "avrg. Ps", 4701, true},
                                       {110045, "avrg. Qs", 4701, true},
                                       {110032, "init. dz/dt", 2006}};
  // The new-bed item is appended last, so withNewBed adds a fourth item without renumbering the
  // first three.
  if (withNewBed) items.push_back({100011, "new bathy", 1000});
  return items;
}

std::vector<ItemDefinition> TimeSeriesItems() {
  return {{100083, "Ps", 4700}, {100083, "Qs", 4700}};
}

namespace {

// A failure of the disk adds the system's reason to a message.
std::string Reason(const std::string& prefix) {
  const std::string& why = platform::LastWriteFailure();
  // An empty reason gives an empty suffix, so the prefix with the file name appears only when the
  // system reported a cause.
  return why.empty() ? std::string() : prefix + why;
}

void StopWritingBathymetry(const GridFile& record) {
  core::ErrorStop("Err: Writing bathymetry" + Reason(": " + record.fileName + ": "));
}

}  // namespace

void StartResultFile(GridFile& record, std::string_view title, const std::string& fileName,
                     std::span<const ItemDefinition> items, double timeStep,
                     std::string_view startText, const ResultArea& area,
                     const GridGeometry& hydroGrid, std::optional<float> customValue4,
                     std::optional<MeanInterval> meanOver) {
  constexpr int32_t kResultDataType = 4;
  constexpr float kCustomValue3 = -900.0f;
  // The item count comes from the span, and the 2 matches the two axes set below.
  CreateGridFileHeader(record, title, static_cast<int32_t>(items.size()), 2,
                       {.deleteValue = kUndefinedFloat});
  SetDataType(record, kResultDataType);
  SetCalendarAxis(record, timeStep, startText, kSecond);
  // The area's points keep the coordinates they have in the hydrodynamic file, so that the two
  // files line up in tools that align on coordinates.
  SetAxis(record, 1, hydroGrid.dx, hydroGrid.originX + float(area.jFirst) * hydroGrid.dx,
          area.jCount, kMetre);
  // Example: originY 1000, dy 50 and kFirst 4 put the first k coordinate at 1200, followed by
  // kCount points.
  SetAxis(record, 2, hydroGrid.dy, hydroGrid.originY + float(area.kFirst) * hydroGrid.dy,
          area.kCount, kMetre);
  // Time bounds are written only with a mean interval; items marked mean get their cell method
  // either way.
  if (meanOver) SetTimeBounds(record, meanOver->first, meanOver->last);
  for (size_t i = 0; i < items.size(); ++i) {
    int32_t status;
    // Items are numbered from 1 in span order, which is the number an error names.
    int32_t number = static_cast<int32_t>(i + 1);
    if (!SetItem(record, number, items[i].typeCode, items[i].name, items[i].unitCode, &status))
      core::ErrorStop("Error setting variable number " + std::to_string(number));
    if (items[i].mean) SetItemCellMethods(record, number, "time: mean");
  }

  // The area's first point carries the file's georeference. A blank or "UTM" projection is
  // pinned to the zone of the hydrodynamic grid: the area may start in the next zone.
  platform::Cartography cartography(hydroGrid.projection, hydroGrid.projectionOriginX,
                                    hydroGrid.projectionOriginY, hydroGrid.orientation);
  // Offsets of the area's first point from the hydrodynamic grid origin in metres, in double,
  // without the originX/originY added to the axis starts.
  double x = area.jFirst * double(hydroGrid.dx), y = area.kFirst * double(hydroGrid.dy);
  double longitude, latitude, trueNorth;
  if (!cartography.Xy2Geo(x, y, longitude, latitude)) core::ErrorStop("Bad call to ViDodiXy2Geo");
  if (!cartography.GetTrueNorth(x, y, trueNorth)) core::ErrorStop("Bad call to ViDodiGetTrueNorth");
  // Longitude, latitude and true north are computed and checked even when no projection is
  // written.
  if (cartography.IsGeoreferenced())
    SetProjection(record,
                  platform::ExplicitProjection(hydroGrid.projection, hydroGrid.projectionOriginX,
                                               hydroGrid.projectionOriginY),
                  longitude, latitude, trueNorth);

  SetCustomValue(record, 3, kCustomValue3);
  // Custom value 1 holds the true north angle at the area's first point whether or not the grid is
  // georeferenced.
  SetCustomValue(record, 1, static_cast<float>(trueNorth));
  if (customValue4) SetCustomValue(record, 4, *customValue4);
  int32_t status;
  // Creation comes after every header setting above, so the file is opened with the complete
  // header.
  if (!CreateGridFile(record, fileName, &status))
    core::ErrorStop("Unable to open " + fileName + Reason(": "));
}

void CreateResultFile(GridFile& record, std::string_view title, const std::string& fileName,
                      std::span<const ItemDefinition> items, double timeStep,
                      std::string_view startText, const ResultArea& area,
                      const GridGeometry& hydroGrid, std::optional<float> customValue4,
                      std::span<const float> bathymetry, std::optional<MeanInterval> meanOver) {
  StartResultFile(record, title, fileName, items, timeStep, startText, area, hydroGrid,
                  customValue4, meanOver);
  int32_t status;
  // The bathymetry becomes the static item right after creation, before any time step is written.
  if (!WriteStaticItem(record, bathymetry, {}, &status)) StopWritingBathymetry(record);
}

void WriteBathymetryRows(GridFile& record, int32_t firstRow, std::span<const float> rows) {
  int32_t status;
  // Failures here stop the run with the same message as a whole-field bathymetry write.
  if (!WriteStaticItemRows(record, firstRow, rows, {}, &status)) StopWritingBathymetry(record);
}

}  // namespace vavaz::gridfile
