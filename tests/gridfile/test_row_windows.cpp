// Rows of a grid at a time: reads of a window of rows give exactly those rows of the whole read,
// and a file written in blocks of rows is the file written whole.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "gridfile/data_file_summary.h"
#include "gridfile/result_file.h"
#include "support/grid_fixtures.h"
#include "support/test_helpers.h"

namespace vavaz::gridfile {
namespace {

using testing::CaughtStop;
using testsupport::FieldValues;
using testsupport::FixtureFile;
using testsupport::ScratchPath;

constexpr float kMissing = kUndefinedFloat;
constexpr int32_t kGrainSize = 100127;  // item type of grain diameters
constexpr int32_t kMetres = 1000, kMillimetres = 1002;

// The bit patterns of values: equal patterns are the same floats, sign of zero included.
std::vector<uint32_t> Bits(const std::vector<float>& values) {
  std::vector<uint32_t> bits;
  for (float value : values) bits.push_back(std::bit_cast<uint32_t>(value));
  return bits;
}

// Rows first..first+count-1 of a whole field of jCount points a row.
std::vector<float> RowsOf(const std::vector<float>& whole, int32_t jCount, int32_t first,
                          int32_t count) {
  auto begin = whole.begin() + static_cast<ptrdiff_t>(first) * jCount;
  return {begin, begin + static_cast<ptrdiff_t>(count) * jCount};
}

// Grain sizes in metres with missing points, and a plain second item; a grain size as static
// item. Read with the grain sizes in millimetres, every value goes through a unit conversion.
FixtureFile GrainFile(int32_t kCount, bool compressed) {
  FixtureFile file;
  file.compressed = compressed;
  file.grid.jCount = 5;
  file.grid.kCount = kCount;
  file.time.stepCount = 3;
  auto grain = [](int step, int j, int k) {
    return (j + 2 * k + step) % 7 == 0 ? kMissing : 1e-4f * float(1 + j + 5 * k + 40 * step);
  };
  file.dynamicItems = {{kGrainSize, "d50", kMetres, grain},
                       {999, "plain", 0, [](int step, int j, int k) {
                          return 0.1f * float(j) - 3.0f * float(k) + 0.7f * float(step);
                        }}};
  file.staticItems = {{kGrainSize, "bed grain", kMetres, grain}};
  return file;
}

// Every field of a file in file order (static items, then each step's items), opened with grain
// sizes in millimetres and read under `window`.
std::vector<std::vector<float>> ReadAll(const std::string& path, RowWindow window) {
  const int32_t types[] = {kGrainSize}, units[] = {kMillimetres};
  GridFile record;
  int32_t status = 0;
  EXPECT_TRUE(OpenGridFileConverted(path, types, units, record, &status));
  EXPECT_TRUE(SetRowWindow(record, window, &status)) << status;
  const size_t rows = window.Whole() ? static_cast<size_t>(record.axes[1].count)
                                     : static_cast<size_t>(window.rowCount);
  const size_t size = static_cast<size_t>(record.axes[0].count) * rows;
  std::vector<std::vector<float>> fields;
  for (int32_t i = 0; i < record.staticItemCount; ++i) {
    fields.emplace_back(size);
    EXPECT_TRUE(ReadStaticItem(record, fields.back(), &status)) << status;
  }
  for (int32_t i = 0; i < record.timeStepCount * record.dynamicItemCount; ++i) {
    fields.emplace_back(size);
    EXPECT_TRUE(ReadItemTimeStep(record, fields.back(), &status)) << status;
  }
  CloseGridFile(record);
  return fields;
}

struct WindowCase {
  const char* name;
  int32_t kCount;  // rows of the grid
  RowWindow window;
};

TEST(RowWindow, ReadsTheRowsOfTheWholeRead) {
  const WindowCase cases[] = {{"first rows", 7, {0, 2}},    {"last rows", 7, {5, 2}},
                              {"single row", 7, {3, 1}},    {"inner rows", 7, {2, 4}},
                              {"whole grid", 7, {0, 7}},    {"one-row grid", 1, {0, 1}},
                              {"no window", 7, RowWindow{}}};
  for (bool compressed : {false, true}) {
    for (int32_t kCount : {7, 1}) {
      const std::string path =
          ScratchPath("window_" + std::to_string(kCount) + (compressed ? "_deflated" : "") + ".nc");
      testsupport::WriteFixtureFile(path, GrainFile(kCount, compressed));
      const auto whole = ReadAll(path, {});
      ASSERT_EQ(whole.size(), 7u);  // one static item, two items over three steps
      // The grain sizes came in millimetres.
      EXPECT_FLOAT_EQ(whole[1][1], 1e-4f * 2 * 1000);
      for (const WindowCase& c : cases) {
        if (c.kCount != kCount) continue;
        SCOPED_TRACE(std::string(c.name) + (compressed ? ", deflated" : ""));
        const auto windowed = ReadAll(path, c.window);
        ASSERT_EQ(windowed.size(), whole.size());
        const int32_t first = c.window.Whole() ? 0 : c.window.firstRow;
        const int32_t count = c.window.Whole() ? kCount : c.window.rowCount;
        for (size_t f = 0; f < whole.size(); ++f)
          EXPECT_EQ(Bits(windowed[f]), Bits(RowsOf(whole[f], 5, first, count))) << "field " << f;
      }
    }
  }
}

TEST(RowWindow, WindowOutsideTheGridIsRefused) {
  const std::string path = ScratchPath("window_refused.nc");
  testsupport::WriteFixtureFile(path, GrainFile(7, false));
  GridFile record;
  ASSERT_TRUE(OpenGridFile(path, record));
  const RowWindow refused[] = {{-1, 2}, {6, 2}, {7, 1}, {0, 8}, {0, 0}, {-3, 5}};
  int32_t status = 0;
  ASSERT_TRUE(SetRowWindow(record, {2, 3}, &status));
  for (const RowWindow& window : refused) {
    EXPECT_FALSE(SetRowWindow(record, window, &status))
        << window.firstRow << " " << window.rowCount;
    EXPECT_EQ(status, GridFileError::kInvalidRowWindow);
    EXPECT_EQ(record.window.firstRow, 2);  // the window stays as it was
    EXPECT_EQ(record.window.rowCount, 3);
  }
  auto stop = CaughtStop([&] { SetRowWindow(record, {6, 2}); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(
      stop->message,
      "KRVLYR Error: Invalid row window: rows 6 to 7, the grid has rows 0 to 6, file: " + path);
  // A field too small for the window's rows.
  std::vector<float> small(5 * 3 - 1);
  EXPECT_FALSE(ReadStaticItem(record, small, &status));
  EXPECT_EQ(status, GridFileError::kStaticRead);
  EXPECT_FALSE(ReadItemTimeStep(record, small, &status));
  EXPECT_EQ(status, GridFileError::kDynamicRead);
  CloseGridFile(record);

  // Files of one and three dimensions have no rows to choose.
  for (int32_t dimension : {1, 3}) {
    FixtureFile file = GrainFile(3, false);
    file.dimension = dimension;
    const std::string other = ScratchPath("window_" + std::to_string(dimension) + "d.nc");
    testsupport::WriteFixtureFile(other, file);
    ASSERT_TRUE(OpenGridFile(other, record));
    EXPECT_FALSE(SetRowWindow(record, {0, 1}, &status));
    EXPECT_EQ(status, GridFileError::kInvalidRowWindow);
    EXPECT_TRUE(SetRowWindow(record, {}, &status));  // every row: as without a window
    stop = CaughtStop([&] { SetRowWindow(record, {0, 1}); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message, "KRVLYR Error: Invalid row window: rows 0 to 0 of a " +
                                 std::to_string(dimension) +
                                 "-dimensional file, which has no rows, file: " + other);
    CloseGridFile(record);
  }
}

TEST(RowWindow, ValueNotFiniteIsNamedByItsGridPointInTheFile) {
  // Two infinities in step 1 of the plain item, at (3, 5) and (1, 6), one in the static item at
  // (4, 2).
  constexpr float kInf = std::numeric_limits<float>::infinity();
  FixtureFile file = GrainFile(7, false);
  file.dynamicItems[1].value = [](int step, int j, int k) {
    if (step == 1 && j == 3 && k == 5) return -kInf;
    if (step == 1 && j == 1 && k == 6) return kInf;
    return float(j + k);
  };
  file.staticItems[0].value = [](int, int j, int k) { return j == 4 && k == 2 ? kInf : 1e-3f; };
  const std::string path = ScratchPath("window_inf.nc");
  testsupport::WriteFixtureFile(path, file);

  struct Case {
    RowWindow window;
    std::string message;  // empty: every field reads
  };
  const std::string prefix = "ERR: " + path + ": item ";
  const Case cases[] = {
      {{0, 2}, ""},
      {{3, 2}, ""},
      {{2, 1}, prefix + "bed grain, static item, grid point j=4, k=2: value +Inf is not finite"},
      {{5, 2}, prefix + "plain, time step 1, grid point j=3, k=5: value -Inf is not finite"},
      {{6, 1}, prefix + "plain, time step 1, grid point j=1, k=6: value +Inf is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.firstRow);
    auto stop = CaughtStop([&] { ReadAll(path, c.window); });
    EXPECT_EQ(stop ? stop->message : "", c.message);
  }
}

// --- Writing in blocks of rows ------------------------------------------------------------------

constexpr int32_t kJ = 6, kK = 7;

// Values of item i at step s, with missing points and a negative zero.
std::vector<float> ResultValues(int i, int step) {
  return FieldValues(
      [=](int s, int j, int k) {
        if ((j + k + s + i) % 6 == 0) return kMissing;
        if (j == 1 && k == 1) return -0.0f;
        return float(i + 1) * (0.5f * float(j) - 0.25f * float(k * k) + float(s));
      },
      step, kJ, kK);
}

GridGeometry ResultGrid() {
  GridGeometry grid;
  grid.jCount = kJ;
  grid.kCount = kK;
  grid.dx = 25.0f;
  grid.dy = 50.0f;
  return grid;
}

// A result map file of three steps, written whole or, with blocks, in blocks of those numbers of
// rows (the bathymetry too).
void WriteResult(const std::string& path, const std::vector<int32_t>& blocks) {
  const auto items = ResultMapItems(true);
  const ResultArea area{0, 0, kJ, kK};
  const std::vector<float> bed = ResultValues(9, 0);
  GridFile record;
  // Writes a field in the blocks, each a separate copy of its rows.
  auto inBlocks = [&](const std::vector<float>& field, auto&& write) {
    int32_t row = 0;
    for (int32_t rows : blocks) {
      write(row, RowsOf(field, kJ, row, rows));
      row += rows;
    }
  };
  if (blocks.empty()) {
    CreateResultFile(record, "blocks", path, items, 3600.0, "2021-03-04 05:06:07", area,
                     ResultGrid(), 7.0f, bed);
  } else {
    StartResultFile(record, "blocks", path, items, 3600.0, "2021-03-04 05:06:07", area,
                    ResultGrid(), 7.0f);
    inBlocks(bed, [&](int32_t row, const std::vector<float>& rows) {
      WriteBathymetryRows(record, row, rows);
    });
  }
  for (int step = 0; step < 3; ++step)
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      const std::vector<float> field = ResultValues(i, step);
      if (blocks.empty()) {
        WriteItemTimeStep(record, field);
        continue;
      }
      inBlocks(field, [&](int32_t row, const std::vector<float>& rows) {
        WriteItemTimeStepRows(record, row, rows);
        // The record stays on the item until its last row is written.
        const bool last = row + static_cast<int32_t>(rows.size()) / kJ == kK;
        EXPECT_EQ(record.position, step * 4 + i + (last ? 1 : 0));
      });
    }
  CloseGridFile(record);
}

// The file at `path` holds the values of the one at `wholePath`, bit for bit, with the same
// items, time steps and item statistics (current, as the engine wrote them).
void ExpectSameFile(const std::string& path, const std::string& wholePath) {
  const auto whole = ReadAll(wholePath, {}), read = ReadAll(path, {});
  ASSERT_EQ(read.size(), whole.size());
  for (size_t f = 0; f < whole.size(); ++f)
    EXPECT_EQ(Bits(read[f]), Bits(whole[f])) << "field " << f;
  GridFile record, expected;
  ASSERT_TRUE(OpenGridFile(path, record));
  ASSERT_TRUE(OpenGridFile(wholePath, expected));
  EXPECT_EQ(record.compressed, expected.compressed);
  EXPECT_EQ(record.timeStepCount, expected.timeStepCount);
  ASSERT_EQ(record.staticItemCount, expected.staticItemCount);
  for (size_t i = 0; i < record.staticItems.size(); ++i) {
    EXPECT_EQ(record.staticItems[i].name, expected.staticItems[i].name);
    EXPECT_EQ(record.staticItems[i].typeCode, expected.staticItems[i].typeCode);
    EXPECT_EQ(record.staticItems[i].storedUnit, expected.staticItems[i].storedUnit);
  }
  ASSERT_EQ(record.dynamicItemCount, expected.dynamicItemCount);
  for (size_t i = 0; i < record.dynamicItems.size(); ++i) {
    const GridItem& item = record.dynamicItems[i];
    EXPECT_TRUE(item.statisticsCurrent) << i;
    EXPECT_EQ(item.minimum, expected.dynamicItems[i].minimum) << i;
    EXPECT_EQ(item.maximum, expected.dynamicItems[i].maximum) << i;
    EXPECT_EQ(item.missingCount, expected.dynamicItems[i].missingCount) << i;
  }
  // The summaries differ in the file's name only.
  auto lines = DataFileSummaryLines(record), expectedLines = DataFileSummaryLines(expected);
  for (auto* block : {&lines, &expectedLines})
    std::erase_if(*block, [](const std::string& line) { return line.find(".nc") != line.npos; });
  EXPECT_EQ(lines, expectedLines);
  CloseGridFile(record);
  CloseGridFile(expected);
}

TEST(RowBlocks, ResultFileWrittenInBlocksIsTheFileWrittenWhole) {
  const std::string wholePath = ScratchPath("blocks_whole.nc");
  WriteResult(wholePath, {});
  const std::vector<std::vector<int32_t>> blockings = {
      {1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 1}, {3, 4}, {6, 1}, {1, 5, 1}, {7}};
  for (const auto& blocks : blockings) {
    SCOPED_TRACE(::testing::PrintToString(blocks));
    const std::string path = ScratchPath("blocks.nc");
    WriteResult(path, blocks);
    ExpectSameFile(path, wholePath);
  }
  // The statistics of the whole file, from the values by hand.
  GridFile record;
  ASSERT_TRUE(OpenGridFile(wholePath, record));
  double missing = 0.0;
  for (int step = 0; step < 3; ++step)
    for (float value : ResultValues(0, step)) missing += value == kMissing ? 1.0 : 0.0;
  EXPECT_EQ(record.dynamicItems[0].missingCount, missing);
  EXPECT_EQ(record.timeStepCount, 3);
  ASSERT_EQ(record.staticItemCount, 1);
  CloseGridFile(record);
}

TEST(RowBlocks, PlainAndDeflatedFilesInBlocksOfAnySize) {
  for (bool compressed : {false, true}) {
    const std::string wholePath =
        ScratchPath(std::string("fixture_whole") + (compressed ? "_deflated" : "") + ".nc");
    testsupport::WriteFixtureFile(wholePath, GrainFile(7, compressed));
    for (int32_t blockRows : {1, 3, 7}) {
      SCOPED_TRACE(std::to_string(blockRows) + (compressed ? " deflated" : " plain"));
      FixtureFile file = GrainFile(7, compressed);
      file.blockRows = blockRows;
      const std::string path = ScratchPath("fixture_blocks.nc");
      testsupport::WriteFixtureFile(path, file);
      ExpectSameFile(path, wholePath);
    }
  }
}

TEST(RowBlocks, BlocksOutOfOrderAreRefused) {
  GridFile record;
  int32_t status = 0;
  CreateGridFileHeader(record, "order", 2, 2);
  SetCalendarAxis(record, 60.0, "2020-01-01 00:00:00");
  SetAxis(record, 1, 1.0f, 0.0f, 2);
  SetAxis(record, 2, 1.0f, 0.0f, 3);
  ASSERT_TRUE(CreateGridFile(record, ScratchPath("order_rows.nc"), &status));
  const std::vector<float> row(2, 1.0f), twoRows(4, 2.0f), field(6, 3.0f), partRow(3, 4.0f);
  // Static item: started, then everything but its next block is refused.
  EXPECT_FALSE(WriteStaticItemRows(record, 1, row, {}, &status));  // not from row 0
  EXPECT_EQ(status, GridFileError::kStaticWrite);
  ASSERT_TRUE(WriteStaticItemRows(record, 0, row, {}, &status));
  struct Refusal {
    const char* name;
    std::function<bool()> write;
    int32_t code;
  };
  const Refusal staticUnfinished[] = {
      {"gap", [&] { return WriteStaticItemRows(record, 2, row, {}, &status); }, 401},
      {"again", [&] { return WriteStaticItemRows(record, 0, row, {}, &status); }, 401},
      {"part of a row", [&] { return WriteStaticItemRows(record, 1, partRow, {}, &status); }, 401},
      {"no rows", [&] { return WriteStaticItemRows(record, 1, {}, {}, &status); }, 401},
      {"beyond the last row", [&] { return WriteStaticItemRows(record, 1, field, {}, &status); },
       401},
      {"whole static", [&] { return WriteStaticItem(record, field, {}, &status); }, 401},
      {"dynamic rows", [&] { return WriteItemTimeStepRows(record, 0, row, &status); }, 402},
      {"whole dynamic", [&] { return WriteItemTimeStep(record, field, &status); }, 402},
  };
  for (const Refusal& r : staticUnfinished) {
    EXPECT_FALSE(r.write()) << r.name;
    EXPECT_EQ(status, r.code) << r.name;
  }
  ASSERT_TRUE(WriteStaticItemRows(record, 1, twoRows, {}, &status));
  EXPECT_EQ(record.staticItemCount, 1);
  // Dynamic item 1 of step 0: started, then the same refusals.
  ASSERT_TRUE(WriteItemTimeStepRows(record, 0, twoRows, &status));
  const Refusal dynamicUnfinished[] = {
      {"gap", [&] { return WriteItemTimeStepRows(record, 0, row, &status); }, 402},
      {"beyond the last row", [&] { return WriteItemTimeStepRows(record, 2, twoRows, &status); },
       402},
      {"part of a row", [&] { return WriteItemTimeStepRows(record, 2, partRow, &status); }, 402},
      {"whole dynamic", [&] { return WriteItemTimeStep(record, field, &status); }, 402},
      {"static rows", [&] { return WriteStaticItemRows(record, 0, row, {}, &status); }, 401},
  };
  for (const Refusal& r : dynamicUnfinished) {
    EXPECT_FALSE(r.write()) << r.name;
    EXPECT_EQ(status, r.code) << r.name;
  }
  ASSERT_TRUE(WriteItemTimeStepRows(record, 2, row, &status));
  ASSERT_TRUE(WriteItemTimeStep(record, field, &status));  // item 2 whole
  EXPECT_FALSE(WriteStaticItemRows(record, 0, row, {}, &status));
  EXPECT_EQ(status, GridFileError::kStaticWriteAfterDynamic);
  auto stop = CaughtStop([&] { WriteItemTimeStepRows(record, 1, row); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->message,
            "KRVLYR Error: Unable to write dynamic item file: " + ScratchPath("order_rows.nc"));
  CloseGridFile(record);
  EXPECT_EQ(record.timeStepCount, 1);
  EXPECT_EQ(record.dynamicItems[0].minimum, 1.0);
  EXPECT_EQ(record.dynamicItems[0].maximum, 2.0);
  EXPECT_EQ(record.dynamicItems[0].missingCount, 0.0);
}

}  // namespace
}  // namespace vavaz::gridfile
