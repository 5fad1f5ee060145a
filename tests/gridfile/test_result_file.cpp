// Creation of the result files: content, georeference of the computation area and the messages
// of a failed creation.
#include <gtest/gtest.h>

#include "core/error_stop.h"
#include "gridfile/result_file.h"
#include "platform/cartography.h"
#include "support/grid_fixtures.h"

namespace vavaz::gridfile {
namespace {

GridGeometry HydroGrid(const std::string& projection, double longitude, double latitude) {
  GridGeometry grid;
  grid.jCount = 30;
  grid.kCount = 20;
  grid.dx = 250.0f;
  grid.dy = 125.0f;
  grid.projection = projection;
  grid.projectionOriginX = longitude;
  grid.projectionOriginY = latitude;
  grid.orientation = longitude == kUndefinedDouble ? kUndefinedDouble : -20.0;
  return grid;
}

struct ResultCase {
  const char* name;
  bool withNewBed;
  ResultArea area;
};

// Each case writes a result file, closes it, reopens it and checks the header, the item list, the
// axes placed on the area, the time axis, the custom values and the bathymetry stored as the
// static item.
TEST(ResultFile, MapFileContent) {
  const ResultCase cases[] = {{"three_items", false, {2, 3, 5, 4}},
                              {"four_items", true, {0, 0, 30, 20}},
                              {"one_point", false, {7, 9, 1, 1}}};
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = testsupport::ScratchPath(std::string("result_") + c.name + ".nc");
    auto items = ResultMapItems(c.withNewBed);
    // The area's point count, for example 5 * 4 = 20 for "three_items"; the bathymetry and every
    // item field need this many values.
    size_t points = static_cast<size_t>(c.area.jCount * c.area.kCount);
    std::vector<float> bathymetry(points);
    // Values 0, -1, -2 and so on are all distinct, so a read-back in the wrong order or shifted
    // would fail the comparison.
    for (size_t i = 0; i < points; ++i) bathymetry[i] = -float(i);
    GridFile record;
    CreateResultFile(record, "result title", path, items, 7200.0, "2022-05-06 07:08:09", c.area,
                     HydroGrid("", kUndefinedDouble, kUndefinedDouble), 12.5f, bathymetry);
    std::vector<float> values(points, 0.25f);
    // One field per item makes up exactly one time step, which the step count of 1 below depends
    // on.
    for (size_t i = 0; i < items.size(); ++i) WriteItemTimeStep(record, values);
    CloseGridFile(record);
    EXPECT_EQ(record.timeStepCount, 1);
    // The statistics are on the record after closing and before reopening, and the constant 0.25
    // field makes 0.25 its minimum.
    EXPECT_EQ(record.dynamicItems[0].minimum, 0.25);

    // Reopening into the same record replaces it with what the file really holds.
    ASSERT_TRUE(OpenGridFile(path, record));
    EXPECT_EQ(record.title, "result title");
    EXPECT_EQ(record.dataType, 4);
    EXPECT_EQ(record.dimension, 2);
    EXPECT_EQ(record.deleteValue, -1e-30f);
    // The fourth item, "new bathy", is present only when the case asks for the new bed.
    ASSERT_EQ(record.dynamicItemCount, c.withNewBed ? 4 : 3);
    const char* names[] = {"avrg. Ps", "avrg. Qs", "init. dz/dt", "new bathy"};
    const int32_t types[] = {110045, 110045, 110032, 100011};
    const int32_t units[] = {4701, 4701, 2006, 1000};
    // The loop is bounded by the file's item count, so the fourth entry of each table is checked
    // only in "four_items".
    for (size_t i = 0; i < record.dynamicItems.size(); ++i) {
      EXPECT_EQ(record.dynamicItems[i].name, names[i]);
      EXPECT_EQ(record.dynamicItems[i].typeCode, types[i]);
      EXPECT_EQ(record.dynamicItems[i].storedUnit, units[i]);
    }
    EXPECT_EQ(record.axes[0].count, c.area.jCount);
    EXPECT_EQ(record.axes[1].count, c.area.kCount);
    EXPECT_EQ(record.axes[0].spacing, 250.0f);
    EXPECT_EQ(record.axes[1].spacing, 125.0f);
    // The area's points keep their coordinates of the hydrodynamic grid (origin 0 there).
    EXPECT_EQ(record.axes[0].origin, 250.0f * float(c.area.jFirst));
    EXPECT_EQ(record.axes[1].origin, 125.0f * float(c.area.kFirst));
    EXPECT_EQ(record.timeAxisType, kEquidistantCalendar);
    EXPECT_EQ(record.startDateTime, "2022-05-06 07:08:09");
    EXPECT_EQ(record.timeStep, 7200.0);
    // Without a georeference true north is the grid's y axis and the file has no projection.
    EXPECT_EQ(record.customValues[0], 0.0f);
    EXPECT_EQ(record.customValues[2], -900.0f);
    // The 12.5 passed to CreateResultFile lands in custom value 3, and custom value 1 holds the
    // delete value.
    EXPECT_EQ(record.customValues[3], 12.5f);
    EXPECT_EQ(record.customValues[1], -1e-30f);
    EXPECT_EQ(record.projection, "");
    // The bathymetry is the file's single static item.
    ASSERT_EQ(record.staticItemCount, 1);
    EXPECT_EQ(record.staticItems[0].name, "Static item");
    EXPECT_EQ(record.staticItems[0].typeCode, 999);
    std::vector<float> read(points);
    ASSERT_TRUE(ReadStaticItem(record, read));
    EXPECT_EQ(read, bathymetry);
  }
}

// Passing std::nullopt instead of a value leaves custom value 3 at the delete value, and with no
// item writes the file ends with zero time steps.
TEST(ResultFile, TimeSeriesItemsWithoutCustomValue4) {
  std::string path = testsupport::ScratchPath("time_series.nc");
  GridFile record;
  auto items = TimeSeriesItems();
  // Area {0, 0, 2, 2} has 4 points, matching the 4 bathymetry values.
  CreateResultFile(record, "series", path, items, 3600.0, "2022-01-01 00:00:00", {0, 0, 2, 2},
                   HydroGrid("", kUndefinedDouble, kUndefinedDouble), std::nullopt,
                   std::vector<float>(4, 1.0f));
  CloseGridFile(record);
  ASSERT_TRUE(OpenGridFile(path, record));
  ASSERT_EQ(record.dynamicItemCount, 2);
  EXPECT_EQ(record.dynamicItems[1].name, "Qs");
  EXPECT_EQ(record.dynamicItems[1].typeCode, 100083);
  EXPECT_EQ(record.dynamicItems[1].storedUnit, 4700);
  EXPECT_EQ(record.customValues[3], -1e-30f);
  EXPECT_EQ(record.timeStepCount, 0);
}

// The area's first point carries the georeference, and a "UTM" projection stays in the zone of
// the hydrodynamic grid even where the area starts in the next zone.
TEST(ResultFile, GeoreferenceOfTheArea) {
  GridGeometry hydro = HydroGrid("UTM", 17.99, 45.0);  // zone 33, 1 km west of zone 34
  ResultArea area{10, 4, 3, 2};                        // starts 2.5 km east: in zone 34
  std::string path = testsupport::ScratchPath("result_georeferenced.nc");
  GridFile record;
  CreateResultFile(record, "geo", path, ResultMapItems(false), 60.0, "2022-01-01 00:00:00", area,
                   hydro, 0.0f, std::vector<float>(6, 0.0f));
  CloseGridFile(record);
  ASSERT_TRUE(OpenGridFile(path, record));
  double longitude = 0, latitude = 0, orientation = 0;
  // The zone suffix comes from the hydrodynamic grid's origin, which is in zone 33, and not from
  // the area's first point.
  EXPECT_EQ(GetProjection(record, longitude, latitude, orientation), "UTM-33");
  // This is the reference cartography of the hydrodynamic grid. The area's first point in its
  // coordinates is (10 * 250, 4 * 125) = (2500, 500).
  platform::Cartography cartography("UTM", 17.99, 45.0, -20.0);
  double expectedLongitude, expectedLatitude, expectedNorth;
  ASSERT_TRUE(cartography.Xy2Geo(2500.0, 500.0, expectedLongitude, expectedLatitude));
  ASSERT_TRUE(cartography.GetTrueNorth(2500.0, 500.0, expectedNorth));
  // This proves the area's first point really lies past 18 degrees, in the next zone, while the
  // name above stays "UTM-33".
  EXPECT_GT(longitude, 18.0);
  EXPECT_DOUBLE_EQ(longitude, expectedLongitude);
  EXPECT_DOUBLE_EQ(latitude, expectedLatitude);
  EXPECT_DOUBLE_EQ(orientation, expectedNorth);
  EXPECT_FLOAT_EQ(record.customValues[0], float(expectedNorth));
  // The file's own cartography puts its point (0, 0) where the hydrodynamic grid has it.
  platform::Cartography own(record.projection, longitude, latitude, orientation);
  double ownLongitude, ownLatitude;
  // Own point (250, 125) is one cell from the area's first point, which is (2500 + 250, 500 + 125)
  // = (2750, 625) in the hydrodynamic grid.
  ASSERT_TRUE(own.Xy2Geo(250.0, 125.0, ownLongitude, ownLatitude));
  ASSERT_TRUE(cartography.Xy2Geo(2750.0, 625.0, expectedLongitude, expectedLatitude));
  // The tolerance absorbs rounding between two cartographies with different origins.
  EXPECT_NEAR(ownLongitude, expectedLongitude, 1e-9);
  EXPECT_NEAR(ownLatitude, expectedLatitude, 1e-9);
}

// A failed creation does not return an error: it throws core::StopRequest, whose message is
// compared exactly.
TEST(ResultFile, FailedCreationStopsTheRun) {
  struct Case {
    const char* name;
    std::string path;
    GridGeometry hydro;
    std::string message;
  };
  // The folder does not exist, so opening fails and the system's error text ends the message.
  std::string unreachable = testsupport::ScratchPath("no_such_folder/result.nc");
  // Both projection cases fail in the georeference conversion and give the same message.
  const Case cases[] = {
      {"unwritable", unreachable, HydroGrid("", kUndefinedDouble, kUndefinedDouble),
       "Unable to open " + unreachable + ": No such file or directory"},
      {"bad projection", testsupport::ScratchPath("bad_projection.nc"),
       HydroGrid("NOT-A-PROJECTION", 5.0, 50.0), "Bad call to ViDodiXy2Geo"},
      {"bad zone", testsupport::ScratchPath("bad_zone.nc"), HydroGrid("UTM-61", 5.0, 50.0),
       "Bad call to ViDodiXy2Geo"},
  };
  for (const Case& c : cases) {
    GridFile record;
    try {
      CreateResultFile(record, "t", c.path, ResultMapItems(false), 60.0, "2022-01-01 00:00:00",
                       {0, 0, 2, 2}, c.hydro, 0.0f, std::vector<float>(4, 0.0f));
      // Reached only when CreateResultFile returned without throwing.
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const core::StopRequest& stop) {
      EXPECT_EQ(stop.message, c.message) << c.name;
    }
  }
  GridFile record;
  try {
    // Only 3 bathymetry values are given for the 4 points of a 2 by 2 area, so the bathymetry
    // write fails.
    CreateResultFile(record, "t", testsupport::ScratchPath("short_bathymetry.nc"),
                     ResultMapItems(false), 60.0, "2022-01-01 00:00:00", {0, 0, 2, 2},
                     HydroGrid("", kUndefinedDouble, kUndefinedDouble), 0.0f,
                     std::vector<float>(3, 0.0f));
    ADD_FAILURE() << "no stop";
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "Err: Writing bathymetry");
  }
}

}  // namespace
}  // namespace vavaz::gridfile
