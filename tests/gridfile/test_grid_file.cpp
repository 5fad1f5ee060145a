// The grid data file layer: files written through it read back identical, the sequential
// position rules, the error table, unit conversion and files of other tools.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "core/error_stop.h"
#include "gridfile/grid_file.h"
#include "platform/netcdf_storage.h"
#include "platform/os.h"
#include "support/grid_fixtures.h"

namespace vavaz::gridfile {
namespace {

using testsupport::FieldValues;
using testsupport::FixtureFile;
using testsupport::FixtureItem;
using testsupport::ScratchPath;
using testsupport::WriteCdlFile;

// The library's undefined float. Every comparison with it is exact, because missing points are
// written and read back as this very value.
constexpr float kMissing = kUndefinedFloat;

// A field with missing points where (j + k + step) is a multiple of 5.
float Gappy(int step, int j, int k) {
  // Worked cases: step 0, j 2, k 3 sums to 5, so the point is missing. Step 0, j 2, k 1 gives 3 −
  // 0.25 = 2.75.
  return (j + k + step) % 5 == 0 ? kMissing : 1.5f * float(j) - 0.25f * float(k) + float(step);
}

// Minimum, maximum and missing count of an item over all steps, from the fixture's function.
ItemStats Expected(const FixtureItem& item, int steps, int32_t j, int32_t k, int32_t z) {
  // Starts at the extremes, so the first defined value replaces both bounds. If every value is
  // missing, the bounds stay at the extremes and only missingCount grows.
  ItemStats stats{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 0};
  for (int step = 0; step < steps; ++step)
    for (float value : FieldValues(item.value, step, j, k, z)) {
      if (value == kMissing) {
        stats.missingCount += 1;
        continue;
      }
      stats.minimum = std::min(stats.minimum, double(value));
      stats.maximum = std::max(stats.maximum, double(value));
    }
  return stats;
}

// One file layout per case: 1 to 3 axes, compressed or not, a calendar or a relative time axis,
// and with or without a projection.
struct RoundTripCase {
  const char* name;
  int32_t dimension;
  bool compressed;
  bool calendar;
  bool georeferenced;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes two dynamic and two static items on a 5 × 3 (× 2) grid over 3 steps. Reads the file back
// through the query calls, then reads every value in file order and compares it bit for bit with
// the fixture functions.
TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  FixtureFile file;
  file.title = "round trip";
  file.dataType = 4;
  file.dimension = c.dimension;
  file.compressed = c.compressed;
  file.zCount = 2;
  // Counts 5 and 3 along j and k, spacings 12.5 and 7.5, then an empty projection with undefined
  // origin coordinates and orientation 0.
  file.grid = {5, 3, 12.5f, 7.5f, "", kUndefinedDouble, kUndefinedDouble, 0.0};
  if (c.georeferenced) {
    file.grid.projection = "UTM-32";
    file.grid.originLongitude = 9.1;
    file.grid.originLatitude = 54.3;
    file.grid.orientation = 12.0;
  }
  // 3 steps of 1800 s. The start text only counts for a calendar axis: a relative axis reads back
  // an empty start.
  file.time = {3, 1800.0, "2019-12-31 23:00:00", c.calendar};
  // Seven custom values, one of them missing, must come back equal, missing slot included.
  file.customValues = {1.0f, 2.0f, kMissing, 4.0f, 5.0f, 6.0f, 7.0f};
  file.dynamicItems = {{110045, "avrg. Ps", 4701, Gappy},
                       {110032, "init. dz/dt", 2006,
                        [](int step, int j, int k) { return 0.001f * float(j * k + step); }}};
  file.staticItems = {{999, "Static item", 0, [](int, int j, int k) { return float(j - k); }},
                      {100011, "second static", 1000, Gappy}};
  std::string path = ScratchPath(std::string("round_trip_") + c.name + ".nc");
  testsupport::WriteFixtureFile(path, file);

  GridFile record;
  int32_t status = -1;
  ASSERT_TRUE(OpenGridFile(path, record, &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(record.mode, kModeRead);
  EXPECT_EQ(record.title, "round trip");
  EXPECT_EQ(record.applicationTitle, "vavaz test fixtures");
  EXPECT_EQ(record.applicationVersion, 1);
  EXPECT_EQ(record.dataType, 4);
  EXPECT_EQ(record.deleteValue, kMissing);
  EXPECT_EQ(record.compressed, c.compressed);
  EXPECT_EQ(record.customValues, file.customValues);
  EXPECT_EQ(GetDimension(record), c.dimension);
  EXPECT_EQ(GetDynamicItemCount(record), 2);
  EXPECT_EQ(GetStaticItemCount(record), 2);

  // Axis 3 reads back spacing 1.0 and count 2. Only the first c.dimension axes are queried, and
  // each has origin 0 and unit code 1000.
  int32_t counts[3] = {5, 3, 2};
  float spacings[3] = {12.5f, 7.5f, 1.0f};
  for (int32_t axis = 1; axis <= c.dimension; ++axis) {
    GridAxis info;
    ASSERT_TRUE(GetAxis(record, axis, info, &status));
    EXPECT_EQ(info.count, counts[axis - 1]);
    EXPECT_EQ(info.spacing, spacings[axis - 1]);
    EXPECT_EQ(info.origin, 0.0f);
    EXPECT_EQ(info.unitCode, 1000);
  }

  TimeAxisInfo time = GetTimeAxis(record);
  EXPECT_EQ(GetTimeAxisType(record), c.calendar ? kEquidistantCalendar : kEquidistantTime);
  EXPECT_EQ(time.timeStep, 1800.0);
  EXPECT_EQ(time.stepCount, 3);
  EXPECT_EQ(time.unitCode, 1400);
  EXPECT_EQ(time.startDateTime, c.calendar ? "2019-12-31 23:00:00" : "");

  // The −7 values show whether GetProjection writes its outputs. Without a projection it returns
  // an empty name and leaves them as they were.
  double x = -7, y = -7, orientation = -7;
  std::string projection = GetProjection(record, x, y, orientation);
  if (c.georeferenced) {
    EXPECT_EQ(projection, "UTM-32");
    EXPECT_EQ(x, 9.1);
    EXPECT_EQ(y, 54.3);
    EXPECT_EQ(orientation, 12.0);
  } else {
    EXPECT_EQ(projection, "");
    EXPECT_EQ(x, -7);  // untouched
    EXPECT_EQ(orientation, -7);
  }

  // Missing axes count as 1: a 1-D file holds 5 values per item, 2-D holds 15 and 3-D holds 30.
  int32_t kCount = c.dimension >= 2 ? 3 : 1, zCount = c.dimension == 3 ? 2 : 1;
  for (int32_t item = 1; item <= 2; ++item) {
    const FixtureItem& written = file.dynamicItems[static_cast<size_t>(item - 1)];
    ItemInfo info;
    ASSERT_TRUE(GetItemInfo(record, item, info, &status));
    EXPECT_EQ(info.typeCode, written.typeCode);
    EXPECT_EQ(info.name, written.name);
    EXPECT_EQ(info.unitCode, written.unitCode);
    // Statistics cover all 3 steps, so the expected values come from the same fixture function
    // over 3 steps.
    ItemStats stats, expected = Expected(written, 3, 5, kCount, zCount);
    ASSERT_TRUE(GetItemStats(record, item, stats, &status));
    EXPECT_FLOAT_EQ(float(stats.minimum), float(expected.minimum)) << written.name;
    EXPECT_FLOAT_EQ(float(stats.maximum), float(expected.maximum)) << written.name;
    EXPECT_EQ(stats.missingCount, expected.missingCount) << written.name;
  }
  ItemInfo info;
  // A negative item number addresses the static items: −2 is the second static item.
  ASSERT_TRUE(GetItemInfo(record, -2, info, &status));
  EXPECT_EQ(info.name, "second static");
  EXPECT_EQ(info.typeCode, 100011);

  // One buffer sized to a whole field serves every read.
  std::vector<float> values(static_cast<size_t>(5 * kCount * zCount));
  // The read calls take no item or step number. The record's position picks the next item: first
  // the static items in order, then, step by step, each dynamic item in turn.
  for (const FixtureItem& item : file.staticItems) {
    ASSERT_TRUE(ReadStaticItem(record, values, &status));
    EXPECT_EQ(values, FieldValues(item.value, 0, 5, kCount, zCount)) << item.name;
  }
  for (int step = 0; step < 3; ++step)
    for (const FixtureItem& item : file.dynamicItems) {
      ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
      EXPECT_EQ(values, FieldValues(item.value, step, 5, kCount, zCount)) << item.name << step;
    }
  CloseGridFile(record);
  EXPECT_EQ(record.mode, kModeClosed);
}

INSTANTIATE_TEST_SUITE_P(
    GridFile, RoundTrip,
    ::testing::Values(RoundTripCase{"plane_2d", 2, false, true, false},
                      RoundTripCase{"georeferenced_compressed", 2, true, true, true},
                      RoundTripCase{"relative_time_1d", 1, false, false, false},
                      RoundTripCase{"three_axes", 3, false, true, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A fresh record holds the undefined markers before any open: −91863 for integers and −1e-30 for
// reals. Axes default to meter (1000) and time to sec (1400).
TEST(GridFile, RecordStartsWithTheUndefinedMarkers) {
  GridFile record;
  // The application title defaults to the first 40 characters of the program path.
  EXPECT_EQ(record.applicationTitle, platform::ProgramPath().substr(0, 40));
  EXPECT_EQ(record.dynamicItemCount, 1);
  EXPECT_EQ(record.deleteValue, -1e-30f);
  for (const GridAxis& axis : record.axes) {
    EXPECT_EQ(axis.count, -91863);
    EXPECT_EQ(axis.spacing, -1e-30f);
    EXPECT_EQ(axis.unitCode, 1000);
    EXPECT_EQ(axis.unitName, "meter");
  }
  EXPECT_EQ(record.timeAxisType, -91863);
  EXPECT_EQ(record.timeUnitCode, 1400);
  EXPECT_EQ(record.timeUnitName, "sec");
  EXPECT_EQ(record.timeStep, -1e-30);
  for (float value : record.customValues) EXPECT_EQ(value, -1e-30f);
  EXPECT_EQ(record.position, -91863);
  EXPECT_EQ(record.mode, 0);
}

// A hydrodynamic file with two static items and three steps: the position rules.
class Sequential : public ::testing::Test {
 protected:
  // The fixture is extended by one static item, roughness, whose value is j. Right after the open
  // the position is −1.
  void SetUp() override {
    hydro.time.stepCount = 3;
    hydro.extraStaticItems = {{999, "roughness", 0, [](int, int j, int) { return float(j); }}};
    path = ScratchPath("sequential.nc");
    testsupport::WriteHydroFile(path, hydro);
    ASSERT_TRUE(OpenGridFile(path, record, &status));
    EXPECT_EQ(record.position, -1);
  }
  std::vector<float> Field(const testsupport::FieldFunction& f, int step) {
    return FieldValues(f, step, hydro.grid.jCount, hydro.grid.kCount);
  }
  testsupport::HydroFixture hydro;
  std::string path;
  GridFile record;
  int32_t status = -1;
  std::vector<float> values = std::vector<float>(12);
};

// The first dynamic read passes over the unread static items. A static read after it is refused
// with 201, and the code is also kept in lastError.
TEST_F(Sequential, FirstDynamicReadPassesOverUnreadStaticItems) {
  ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
  EXPECT_EQ(values, Field(hydro.h, 0));
  EXPECT_FALSE(ReadStaticItem(record, values, &status));
  EXPECT_EQ(status, 201);
  EXPECT_EQ(record.lastError, 201);
}

// After the first static read the position is −2. The test then shows that seven skips leave the
// next read at p of the last step, and q of that step follows.
TEST_F(Sequential, SkippingWholeStepsReachesTheLastStep) {
  ASSERT_TRUE(ReadStaticItem(record, values, &status));
  EXPECT_EQ(values, Field(hydro.bathymetry, 0));
  EXPECT_EQ(record.position, -2);
  for (int i = 0; i < 2 * 3 + 1; ++i) ASSERT_TRUE(SkipItem(record, &status));
  ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
  EXPECT_EQ(values, Field(hydro.p, 2));
  ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
  EXPECT_EQ(values, Field(hydro.q, 2));
  // Past the last item of the last step, a read fails with 202 and a skip fails with 204.
  EXPECT_FALSE(ReadItemTimeStep(record, values, &status));
  EXPECT_EQ(status, 202);
  EXPECT_FALSE(SkipItem(record, &status));
  EXPECT_EQ(status, 204);
}

// A 5-value buffer is shorter than the 12-value field. It is refused with the code of the read's
// kind: 201 for a static read, 202 for a dynamic read.
TEST_F(Sequential, TooSmallArrayIsRefused) {
  std::vector<float> small(5);
  EXPECT_FALSE(ReadStaticItem(record, small, &status));
  EXPECT_EQ(status, 201);
  EXPECT_FALSE(ReadItemTimeStep(record, small, &status));
  EXPECT_EQ(status, 202);
}

// --- Errors that a file provokes ---------------------------------------------------------------

std::string Cdl(const std::string& globals, const std::string& variables,
                const std::string& data = "") {
  // Builds CDL with an unlimited time axis of two steps at 0 and 1 h, x at 0, 5, 10 and y at 0, 5.
  // The caller's variables come before the globals, and its data lines come last.
  return "netcdf f {\ndimensions:\n time = UNLIMITED ; y = 2 ; x = 3 ;\nvariables:\n"
         " double time(time) ; time:units = \"hours since 2020-01-01\" ;\n"
         " double grid_x(x) ; double grid_y(y) ;\n" +
         variables + "\n" + globals +
         "\ndata:\n time = 0, 1 ;\n grid_x = 0, 5, 10 ;\n grid_y = 0, 5 ;\n" + data + "}\n";
}

struct FileErrorCase {
  const char* name;
  std::string cdl;
  int32_t code;
};

// Descriptors this process holds open on `path`.
int OpenDescriptorsOf(const std::string& path) {
  // Compares each /proc/self/fd link with the canonical path. A link that fails to read yields an
  // empty path, which never matches.
  const std::filesystem::path target = std::filesystem::canonical(path);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == target) ++count;
  }
  return count;
}

// A file read again while files are kept open is not opened again, unless it was replaced or
// rewritten since; turning the keeping off closes it.
TEST(GridFileKeptOpen, SameFileIsKeptAChangedFileIsReadAfresh) {
  const std::string path = ScratchPath("kept.nc");
  testsupport::HydroFixture hydro;
  testsupport::WriteHydroFile(path, hydro);
  // Each call opens, reads the first dynamic item of step 0, and closes. Whether a descriptor
  // stays open after that depends only on the keep-open setting.
  auto firstDepths = [&path] {
    GridFile record;
    int32_t status = 0;
    std::vector<float> depths(12);
    EXPECT_TRUE(OpenGridFile(path, record, &status)) << status;
    EXPECT_TRUE(ReadItemTimeStep(record, depths, &status)) << status;
    CloseGridFile(record);
    return depths;
  };
  auto depthsWith = [&hydro](float offset) {
    return FieldValues([&](int step, int j, int k) { return hydro.h(step, j, k) + offset; }, 0,
                       hydro.grid.jCount, hydro.grid.kCount);
  };

  EXPECT_EQ(firstDepths(), depthsWith(0.0f));
  // With keeping off, closing the record leaves no descriptor on the file.
  EXPECT_EQ(OpenDescriptorsOf(path), 0);  // not kept unless asked
  platform::KeepFilesOpen(true);
  EXPECT_EQ(firstDepths(), depthsWith(0.0f));
  // The count is taken after the first kept open. A later open of the unchanged file must reuse
  // that descriptor rather than add one.
  const int kept = OpenDescriptorsOf(path);
  EXPECT_GE(kept, 1);
  EXPECT_EQ(firstDepths(), depthsWith(0.0f));
  EXPECT_EQ(OpenDescriptorsOf(path), kept);

  // Replaced by another file (a new inode).
  testsupport::HydroFixture other = hydro;
  other.h = [&hydro](int step, int j, int k) { return hydro.h(step, j, k) + 1.0f; };
  testsupport::WriteHydroFile(path + ".new", other);
  // The rename puts a new inode under the path. Depths offset by 1 show that the kept descriptor
  // was not reused.
  std::filesystem::rename(path + ".new", path);
  EXPECT_EQ(firstDepths(), depthsWith(1.0f));
  // Written again under its own name.
  other.h = [&hydro](int step, int j, int k) { return hydro.h(step, j, k) + 2.0f; };
  // Rewritten in place under the same name, the file is still read afresh, giving depths offset by
  // 2.
  testsupport::WriteHydroFile(path, other);
  EXPECT_EQ(firstDepths(), depthsWith(2.0f));

  // Switching keeping off closes the descriptors already kept.
  platform::KeepFilesOpen(false);
  EXPECT_EQ(OpenDescriptorsOf(path), 0);
}

// Each file is refused at open with its own code: 102 for the file type, 103 for no dynamic item,
// 105 for mixed or misordered dimensions, 106 for an uneven axis and 107 for a time axis problem.
// The status and lastError agree, and the record keeps no storage.
TEST(GridFileErrors, FilesAreRefusedWithTheirCode) {
  const std::string a = " float a(time, y, x) ;";
  const FileErrorCase cases[] = {
      {"wrong_type", Cdl(":krv_file_type = 2 ;", a), 102},
      {"no_dynamic_item", Cdl("", " float s(y, x) ;"), 103},
      {"second_item_1d", Cdl("", a + " float b(time, x) ;"), 105},
      {"dimensions_out_of_order", Cdl("", " float a(time, x, y) ;"), 105},
      {"uneven_x", Cdl("", a, "grid_x = 0, 5, 11 ;\n"), 106},
      {"uneven_time",
       "netcdf f {\ndimensions: time = 3 ; x = 2 ;\nvariables: double time(time) ;"
       " time:units = \"days since 2020-01-01\" ; double grid_x(x) ; float a(time, x) ;\n"
       "data: time = 0, 1, 3 ; grid_x = 0, 1 ;\n}\n",
       107},
      {"unknown_time_kind", Cdl("", a + " time:krv_time_axis = \"tidal\" ;"), 107},
      {"time_unit_unknown", Cdl("", a + " time:units = \"fortnights\" ;"), 107},
  };
  for (const FileErrorCase& c : cases) {
    std::string path = WriteCdlFile(std::string(c.name) + ".nc", c.cdl);
    GridFile record;
    int32_t status = 0;
    EXPECT_FALSE(OpenGridFile(path, record, &status)) << c.name;
    EXPECT_EQ(status, c.code) << c.name;
    EXPECT_EQ(record.lastError, c.code) << c.name;
    EXPECT_FALSE(record.storage) << c.name;
  }
}

// File type 4 makes the file compressed. There a 1-D item beside a 2-D one is accepted, unlike the
// second_item_1d case, and the reported dimension is 2.
TEST(GridFileErrors, CompressedFileMayMixDimensions) {
  std::string path =
      WriteCdlFile("compressed_mixed.nc",
                   Cdl(":krv_file_type = 4 ;", " float a(time, y, x) ; float b(time, x) ;"));
  GridFile record;
  int32_t status = -1;
  EXPECT_TRUE(OpenGridFile(path, record, &status));
  EXPECT_TRUE(record.compressed);
  EXPECT_EQ(record.dimension, 2);
}

// With a status pointer, a missing file returns code 101. Without one, the open stops the run with
// code 1. The message names the path without the trailing blanks: missing + "   " is reported as
// missing.
TEST(GridFileErrors, WithoutStatusTheRunStopsNamingTheFile) {
  GridFile record;
  std::string missing = ScratchPath("does_not_exist.nc");
  int32_t status = 0;
  EXPECT_FALSE(OpenGridFile(missing, record, &status));
  EXPECT_EQ(status, 101);
  try {
    OpenGridFile(missing + "   ", record);
    FAIL() << "no stop";
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "LYR open error on " + missing);
    EXPECT_EQ(stop.code, 1);
  }
  std::string wrongType =
      WriteCdlFile("wrong_type_stop.nc", Cdl(":krv_file_type = 7 ;", " float a(time, y, x) ;"));
  try {
    OpenGridFile(wrongType, record);
    FAIL() << "no stop";
  } catch (const core::StopRequest& stop) {
    // The stop message is the error text, then " file: ", then the path.
    EXPECT_EQ(stop.message, "KRVLYR Error: Invalid type of LYR file file: " + wrongType);
  }
}

// On the default hydrodynamic file, items 0 and 4 and static item −2 are refused with 103, as are
// statistics for −1. Axes 0 and 3 are refused with 106.
TEST(GridFileErrors, CallsOutsideTheirRange) {
  std::string path = ScratchPath("calls.nc");
  testsupport::WriteHydroFile(path, {});
  GridFile record;
  ASSERT_TRUE(OpenGridFile(path, record));
  int32_t status = 0;
  ItemInfo info;
  ItemStats stats;
  GridAxis axis;
  EXPECT_FALSE(GetItemInfo(record, 0, info, &status));
  EXPECT_EQ(status, 103);
  EXPECT_FALSE(GetItemInfo(record, 4, info, &status));
  EXPECT_EQ(status, 103);
  EXPECT_FALSE(GetItemInfo(record, -2, info, &status));
  EXPECT_EQ(status, 103);
  EXPECT_FALSE(GetItemStats(record, -1, stats, &status));
  EXPECT_EQ(status, 103);
  EXPECT_FALSE(GetAxis(record, 3, axis, &status));
  EXPECT_EQ(status, 106);
  EXPECT_FALSE(GetAxis(record, 0, axis, &status));
  EXPECT_EQ(status, 106);
  float value = 42.0f;
  // Slot 8 is out of range and leaves the output untouched. Slot 4 reads 10.0 from the fixture
  // file.
  GetCustomValue(record, 8, value);
  EXPECT_EQ(value, 42.0f);
  GetCustomValue(record, 4, value);
  EXPECT_EQ(value, 10.0f);
  try {
    GetItemInfo(record, 0, info);
    FAIL() << "no stop";
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "KRVLYR Error: Invalid item number file: " + path);
  }
}

TEST(GridFileErrors, WritingOutOfOrder) {
  GridFile record;
  int32_t status = 0;
  ASSERT_TRUE(CreateGridFileHeader(record, "order", 1, 2, {}, &status));
  // Item numbers 0 and 2 are refused with 103, so 1 is the only item number accepted here.
  EXPECT_FALSE(SetItem(record, 0, 999, "zero", 0, &status));
  EXPECT_EQ(status, 103);
  EXPECT_FALSE(SetItem(record, 2, 999, "two", 0, &status));
  EXPECT_EQ(status, 103);
  // Slots 8 and 0 lie outside the custom value range and are ignored, so every slot stays missing.
  SetCustomValue(record, 8, 3.0f);
  SetCustomValue(record, 0, 3.0f);
  for (float value : record.customValues) EXPECT_EQ(value, kMissing);
  SetAxis(record, 1, 1.0f, 0.0f, 2);
  SetAxis(record, 2, 1.0f, 0.0f, 2);
  // No time axis has been set yet, so creation fails with 107 before the file is touched.
  EXPECT_FALSE(CreateGridFile(record, ScratchPath("no_time_axis.nc"), &status));
  EXPECT_EQ(status, 107);
  SetCalendarAxis(record, 60.0, "2020-01-01 00:00:00");
  std::string unreachable = ScratchPath("missing_folder/file.nc");
  // Creating into an absent folder fails with 302. Without a status the stop appends the system's
  // error text to the path.
  EXPECT_FALSE(CreateGridFile(record, unreachable, &status));
  EXPECT_EQ(status, 302);
  try {
    CreateGridFile(record, unreachable);
    FAIL() << "no stop";
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "KRVLYR Error: Unable to create file for " + unreachable +
                                ": No such file or directory");
  }
  ASSERT_TRUE(CreateGridFile(record, ScratchPath("order.nc"), &status));
  std::vector<float> values(4, 1.0f);
  // A static write is allowed before the first dynamic write. Once a dynamic step has been
  // written, a static write is refused with 403.
  ASSERT_TRUE(WriteStaticItem(record, values, {}, &status));
  ASSERT_TRUE(WriteItemTimeStep(record, values, &status));
  EXPECT_FALSE(WriteStaticItem(record, values, {}, &status));
  EXPECT_EQ(status, 403);
  CloseGridFile(record);
  // Closing the file counts the one step written, and the item's missing count ends at 0.
  EXPECT_EQ(record.timeStepCount, 1);
  EXPECT_EQ(record.dynamicItems[0].missingCount, 0.0);
}

// An axis with count 0 is refused at creation with 106.
TEST(GridFileErrors, ZeroAxisCountCannotBeCreated) {
  GridFile record;
  int32_t status = 0;
  CreateGridFileHeader(record, "empty", 1, 2);
  SetCalendarAxis(record, 60.0, "2020-01-01 00:00:00");
  SetAxis(record, 1, 1.0f, 0.0f, 0);
  SetAxis(record, 2, 1.0f, 0.0f, 2);
  EXPECT_FALSE(CreateGridFile(record, ScratchPath("zero_axis.nc"), &status));
  EXPECT_EQ(status, 106);
}

// Any code without a text, 0 and negative codes included, gives "Unknown error: " followed by the
// number.
TEST(GridFile, ErrorTexts) {
  EXPECT_EQ(GridFileErrorText(101), "KRVLYR Error: Unable to open LYR file");
  EXPECT_EQ(GridFileErrorText(403), "KRVLYR Error: Static write call after dynamic");
  EXPECT_EQ(GridFileErrorText(502), "KRVLYR Error: Unable to locate dynamic block");
  EXPECT_EQ(GridFileErrorText(0), "KRVLYR Error: Unknown error: 0");
  EXPECT_EQ(GridFileErrorText(-7), "KRVLYR Error: Unknown error: -7");
}

// --- Units --------------------------------------------------------------------------------------

TEST(GridFileUnits, ConvertedOpenDeliversTheAskedUnit) {
  std::string path = ScratchPath("waves_radian.nc");
  testsupport::WaveFixture wave;
  // The directions are stored in unit 2400. The converted open below asks for 2401, and the stored
  // unit is kept beside the delivered one.
  wave.directionUnit = 2400;
  wave.direction = [](int, int j, int) { return j == 1 ? kMissing : 0.5f * float(j); };
  testsupport::WriteWaveFile(path, wave);

  const int32_t types[] = {100095}, units[] = {2401};
  GridFile record;
  int32_t status = -1;
  ASSERT_TRUE(OpenGridFileConverted(path, types, units, record, &status));
  EXPECT_EQ(record.dynamicItems[2].storedUnit, 2400);
  EXPECT_EQ(record.dynamicItems[2].unitCode, 2401);
  std::vector<float> values(12);
  // Three reads take height, period and direction of step 0; only the direction is checked.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) {
      // Worked case for j = 2: 1.0 stored becomes 180/π ≈ 57.2958. Missing points stay missing
      // rather than being converted.
      float expected = j == 1 ? kMissing : float(0.5 * j * 180.0 / M_PI);
      EXPECT_FLOAT_EQ(values[size_t(k * 4 + j)], expected) << j << "," << k;
    }
  // Statistics follow: the maximum 1.5 rad is about 85.94 degrees.
  EXPECT_NEAR(record.dynamicItems[2].maximum, 1.5 * 180.0 / M_PI, 1e-4);

  // The plain open delivers each type in its first unit: degrees for a direction too.
  ASSERT_TRUE(OpenGridFile(path, record, &status));
  EXPECT_EQ(record.dynamicItems[2].unitCode, 2401);
}

TEST(GridFileUnits, UnconvertibleUnitIsAnInvalidItem) {
  testsupport::MapFixture map;
  map.item = {100127, "d50", 1400, [](int, int, int) { return 0.0002f; }};  // seconds
  std::string seconds = ScratchPath("d50_seconds.nc");
  testsupport::WriteMapFile(seconds, map);
  map.item.unitCode = 1000;
  std::string metres = ScratchPath("d50_metres.nc");
  testsupport::WriteMapFile(metres, map);

  // The types and units are paired by position. Type 100127 appears twice, and its later unit,
  // 1002, is the one applied.
  const int32_t types[] = {100127, 100127}, units[] = {2401, 1002};  // the last entry counts
  GridFile record;
  int32_t status = 0;
  EXPECT_FALSE(OpenGridFileConverted(seconds, types, units, record, &status));
  EXPECT_EQ(status, 105);
  ASSERT_TRUE(OpenGridFileConverted(metres, types, units, record, &status));
  std::vector<float> values(12);
  ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
  // From metres to unit 1002, 0.0002 becomes 0.2, a factor of 1000. The seconds file above has no
  // such conversion and fails with 105.
  EXPECT_FLOAT_EQ(values[0], 0.2f);
  // Read plainly the seconds file is taken as stored: nobody asked for a unit.
  ASSERT_TRUE(OpenGridFile(seconds, record, &status));
  EXPECT_EQ(record.dynamicItems[0].unitCode, 1400);
}

// A transport per year, as the lightweight morphology output stores it under the type whose first
// unit is per second: read as stored it stays per year, values and statistics alike, with the
// file's units text; the time bounds written come back for a step that is not at zero.
TEST(GridFileUnits, AsStoredOpenKeepsTheFilesUnitAndTimeBounds) {
  GridFile record;
  ASSERT_TRUE(CreateGridFileHeader(record, "per year", 1, 2));
  // A step of 1800 s with a start offset of 900 s. The bounds of −900 and 900 are read back below.
  SetTimeAxis(record, 1800.0, 900.0);
  SetTimeBounds(record, -900.0, 900.0);
  SetAxis(record, 1, 10.0f, 0.0f, 2);
  SetAxis(record, 2, 10.0f, 0.0f, 1);
  ASSERT_TRUE(SetItem(record, 1, 100083, "Ps", 4701));
  std::string path = ScratchPath("per_year.nc");
  ASSERT_TRUE(CreateGridFile(record, path));
  // 31557600 s is 365.25 × 86400, so −31557600 and 63115200 per year equal −1 and 2 per second.
  const std::vector<float> perYear = {-31557600.0f, 63115200.0f};  // m³/year per metre: -1, 2 m²/s
  ASSERT_TRUE(WriteStaticItem(record, perYear, {100083, "bed transport", 4701}));
  ASSERT_TRUE(WriteItemTimeStep(record, perYear));
  CloseGridFile(record);

  int32_t status = -1;
  ASSERT_TRUE(OpenGridFileAsStored(path, record, &status));
  EXPECT_EQ(record.dynamicItems[0].unitCode, 4701);
  EXPECT_EQ(record.dynamicItems[0].units, "m2/(365.25 day)");
  EXPECT_EQ(record.dynamicItems[0].minimum, -31557600.0);
  EXPECT_EQ(record.dynamicItems[0].maximum, 63115200.0);
  EXPECT_EQ(record.staticItems[0].unitCode, 4701);
  EXPECT_EQ(record.staticItems[0].maximum, 63115200.0);
  EXPECT_EQ(record.startOffset, 900.0);
  ASSERT_TRUE(record.timeBounds.has_value());
  EXPECT_EQ(*record.timeBounds, (std::array<double, 2>{-900.0, 900.0}));
  std::vector<float> values(2);
  ASSERT_TRUE(ReadStaticItem(record, values, &status));
  EXPECT_EQ(values, perYear);

  // The plain open delivers the type's first unit, m²/s.
  ASSERT_TRUE(OpenGridFile(path, record, &status));
  EXPECT_EQ(record.dynamicItems[0].unitCode, 4700);
  // The plain open divides by the year in seconds: 63115200 / 31557600 = 2.
  EXPECT_NEAR(record.dynamicItems[0].maximum, 2.0, 1e-6);
}

// --- Files of other tools -----------------------------------------------------------------------

// Another tool's file: time bounds in the unit of its times (hours), and a static item whose
// actual_range no longer describes its values (the history changed) gets the values' statistics.
TEST(GridFileForeign, TimeBoundsInHoursAndStaleStaticStatistics) {
  std::string path = WriteCdlFile("foreign_bounds.nc", R"(netcdf foreign {
dimensions: time = 2 ; nv = 2 ; x = 3 ;
variables:
  double time(time) ; time:units = "hours since 2020-01-01" ; time:bounds = "time_bnds" ;
  double time_bnds(time, nv) ;
  double grid_x(x) ;
  float a(time, x) ;
  float bed(x) ; bed:actual_range = -50.f, 100.f ; bed:krv_missing_count = 0LL ;
    bed:krv_statistics_values = 3LL ; bed:_FillValue = -1.e-30f ;
  :history = "ncks edit\nvavaz run.spc" ; :krv_statistics_history = "vavaz run.spc" ;
data:
  time = 1, 3 ; time_bnds = 0.5, 1.5, 2.5, 3.5 ; grid_x = 0, 1, 2 ; a = 1, 2, 3, 4, 5, 6 ;
  bed = -2.5, _, 7.25 ;
}
)");
  GridFile record;
  int32_t status = -1;
  ASSERT_TRUE(OpenGridFileAsStored(path, record, &status));
  ASSERT_TRUE(record.timeBounds.has_value());
  // Bounds are taken relative to the first time and converted to seconds. Worked case: (0.5 − 1) ×
  // 3600 = −1800 and (1.5 − 1) × 3600 = 1800.
  EXPECT_EQ(*record.timeBounds, (std::array<double, 2>{-1800.0, 1800.0}));
  ASSERT_EQ(record.staticItems.size(), 1u);
  // The file's history differs from krv_statistics_history, so the stored range is marked stale.
  // The refresh recomputes it from the values −2.5, fill and 7.25: minimum −2.5, maximum 7.25, one
  // missing.
  EXPECT_FALSE(record.staticItems[0].statisticsCurrent);
  RefreshItemStats(record);
  EXPECT_TRUE(record.staticItems[0].statisticsCurrent);
  EXPECT_EQ(record.staticItems[0].minimum, -2.5);
  EXPECT_EQ(record.staticItems[0].maximum, 7.25);
  EXPECT_EQ(record.staticItems[0].missingCount, 1.0);
}

TEST(GridFileForeign, FallbacksOfTheFormat) {
  std::string path = WriteCdlFile("foreign.nc", R"(netcdf foreign {
dimensions: time = UNLIMITED ; y = 2 ; x = 3 ;
variables:
  double time(time) ; time:units = "minutes since 2020-02-28T23:30:00Z" ;
  double x(x) ; x:units = "m" ;
  double y(y) ;
  float depth(time, y, x) ; depth:units = "m" ; depth:_FillValue = NaNf ;
  float lon(y, x) ;
  double bed(y, x) ; bed:missing_value = -999. ; bed:long_name = "bed level" ;
  float time_bnds(time) ;
  :title = "from xarray" ;
data:
  time = 30, 90, 150 ;
  x = 100, 102.5, 105 ;
  y = -10, -5 ;
  depth = 1, 2, _, 4, 5, 6,  1, 2, 3, 4, 5, 6,  NaN, 2, 3, 4, 5, 6 ;
  bed = -1, -999, -3, -4, -5, -6 ;
}
)");
  GridFile record;
  int32_t status = -1;
  ASSERT_TRUE(OpenGridFile(path, record, &status));
  EXPECT_EQ(record.title, "from xarray");
  // NaN points and _ points of depth both read back as kMissing.
  EXPECT_EQ(record.deleteValue, kMissing);  // a NaN fill value gives the default delete value
  EXPECT_EQ(record.timeAxisType, kEquidistantCalendar);
  // Worked case: 30 minutes after 23:30 on 28 February 2020 is midnight on the 29th, a leap day.
  // Times 60 minutes apart give a step of 3600 s.
  EXPECT_EQ(record.startDateTime, "2020-02-29 00:00:00");
  EXPECT_EQ(record.timeStep, 3600.0);
  EXPECT_EQ(record.timeStepCount, 3);
  // Each origin is the first coordinate, and each spacing is the difference to the second: 102.5 −
  // 100 = 2.5 and −5 − (−10) = 5.
  EXPECT_EQ(record.axes[0].origin, 100.0f);
  EXPECT_EQ(record.axes[0].spacing, 2.5f);
  EXPECT_EQ(record.axes[1].origin, -10.0f);
  EXPECT_EQ(record.axes[1].spacing, 5.0f);
  ASSERT_EQ(record.dynamicItemCount, 1);  // time_bnds has no spatial axis; lon is coordinates
  ASSERT_EQ(record.staticItemCount, 1);
  EXPECT_EQ(record.dynamicItems[0].name, "depth");
  // The foreign item has no type attribute and reads with type 999 and stored unit 1000.
  EXPECT_EQ(record.dynamicItems[0].typeCode, 999);
  EXPECT_EQ(record.dynamicItems[0].storedUnit, 1000);
  // Without statistics attributes, the range and the missing count stay undefined after the open.
  EXPECT_EQ(record.dynamicItems[0].minimum, kUndefinedDouble);
  EXPECT_EQ(record.dynamicItems[0].missingCount, kUndefinedDouble);
  // The static item takes its name from long_name, and its missing_value of −999 reads as
  // kMissing.
  EXPECT_EQ(record.staticItems[0].name, "bed level");
  for (float value : record.customValues) EXPECT_EQ(value, kMissing);

  std::vector<float> values(6);
  ASSERT_TRUE(ReadStaticItem(record, values, &status));
  EXPECT_EQ(values, (std::vector<float>{-1, kMissing, -3, -4, -5, -6}));
  ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
  EXPECT_EQ(values, (std::vector<float>{1, 2, kMissing, 4, 5, 6}));
  // The skip passes over the depth of step 1, so the next read gives step 2, whose leading NaN
  // reads as missing.
  ASSERT_TRUE(SkipItem(record, &status));
  ASSERT_TRUE(ReadItemTimeStep(record, values, &status));
  EXPECT_EQ(values, (std::vector<float>{kMissing, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace vavaz::gridfile
