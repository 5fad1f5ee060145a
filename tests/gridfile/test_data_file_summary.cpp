// The data file summary block: labels, order of lines, the time row and undefined statistics.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/run_log.h"
#include "core/text.h"
#include "gridfile/data_file_summary.h"
#include "support/grid_fixtures.h"

namespace vavaz::gridfile {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(DataFileSummary, HydrodynamicFileBlock) {
  testsupport::HydroFixture hydro;
  hydro.time.stepCount = 5;
  hydro.h = [](int step, int j, int k) { return j == 0 && k == 0 ? -1e-30f : float(step + j); };
  std::string path = testsupport::ScratchPath("summary_hydro.nc");
  testsupport::WriteHydroFile(path, hydro);
  GridFile record;
  ASSERT_TRUE(OpenGridFile(path, record));
  std::vector<std::string> lines = DataFileSummaryLines(record);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], std::string(27, '-') + " Data File Summary " + std::string(27, '-'));
  EXPECT_EQ(lines[0].size(), 73u);
  EXPECT_EQ(lines[1], "  Data origin: vavaz test fixtures");
  EXPECT_EQ(lines[2], "  Title  : hydrodynamic test file");
  EXPECT_EQ(lines[3], "  Delete : " + core::FormatNumber(-1e-30, 12));
  EXPECT_EQ(Words(lines[4]),
            (std::vector<std::string>{"Axis", "Sets", "Interval", "Axis", "origin", "Unit"}));
  EXPECT_TRUE(StartsWith(lines[4], "  Axis  "));
  EXPECT_EQ(Words(lines[5]), (std::vector<std::string>{"time", "5", "3600", "0", "sec"}));
  EXPECT_EQ(Words(lines[6]), (std::vector<std::string>{"x", "4", "10", "0", "meter"}));
  EXPECT_EQ(Words(lines[7]), (std::vector<std::string>{"y", "3", "20", "0", "meter"}));
  EXPECT_TRUE(StartsWith(lines[8], "Item name           "));
  EXPECT_NE(lines[8].find("Item type           "), std::string::npos);
  EXPECT_EQ(Words(lines[8]), (std::vector<std::string>{"Item", "name", "Item", "type", "Minimum",
                                                       "Maximum", "Missing", "Unit"}));
  // H: values step + j over steps 0..4 and j 0..3, one missing point per step.
  EXPECT_EQ(Words(lines[9]),
            (std::vector<std::string>{"H", "Water", "Depth", "0", "7", "5", "meter"}));
  EXPECT_TRUE(StartsWith(lines[10], "P "));
  EXPECT_TRUE(StartsWith(lines[11], "Q "));
}

// A file without statistics attributes: they come from the values, here two fill values, so the
// range stays undefined and both values count as missing.
TEST(DataFileSummary, SingleStepAndUndefinedStatistics) {
  std::string path = testsupport::WriteCdlFile("summary_foreign.nc", R"(netcdf f {
dimensions: time = 1 ; x = 2 ;
variables: double time(time) ; time:units = "seconds" ; double grid_x(x) ;
  float a(time, x) ; a:krv_item_type = 123456 ;
data: time = 0 ; grid_x = 0, 1 ;
}
)");
  GridFile record;
  ASSERT_TRUE(OpenGridFile(path, record));
  std::vector<std::string> lines = DataFileSummaryLines(record);
  ASSERT_EQ(lines.size(), 8u);  // no time row
  EXPECT_EQ(Words(lines[5])[0], "x");
  std::string undefined = core::FormatNumber(-1e-30, 12);
  EXPECT_EQ(Words(lines[7]),
            (std::vector<std::string>{"a", "123456", undefined, undefined, "2", "undefined"}));
}

// A file another tool wrote from one of ours keeps its actual_range and missing count, but they
// no longer describe the values (here the history shows the rewrite): the summary shows the data's.
TEST(DataFileSummary, StaleStatisticsAttributesGiveWayToTheValues) {
  std::string path = testsupport::WriteCdlFile("summary_stale.nc", R"(netcdf f {
dimensions: time = 2 ; x = 3 ;
variables: double time(time) ; time:units = "seconds" ; double grid_x(x) ;
  float a(time, x) ; a:actual_range = -50.f, 100.f ; a:krv_missing_count = 0LL ;
  a:krv_statistics_values = 6LL ; a:_FillValue = -1.e-30f ;
  :history = "ncra mean.nc\nvavaz run.spc" ; :krv_statistics_history = "vavaz run.spc" ;
data: time = 0, 60 ; grid_x = 0, 1, 2 ; a = 1.5, -1.e-30, 2.5, 3, 4, 5.25 ;
}
)");
  GridFile record;
  ASSERT_TRUE(OpenGridFile(path, record));
  std::vector<std::string> lines = DataFileSummaryLines(record);
  ASSERT_EQ(lines.size(), 9u);  // the time row and one axis
  EXPECT_EQ(Words(lines[8]),
            (std::vector<std::string>{"a", "999", "1.5", "5.25", "1", "undefined"}));
}

TEST(DataFileSummary, GoesToTheRunLogOnlyWhenItIsOpen) {
  std::string path = testsupport::ScratchPath("summary_map.nc");
  testsupport::WriteMapFile(path, {});
  GridFile record;
  ASSERT_TRUE(OpenGridFile(path, record));
  core::CloseRunLog();
  WriteDataFileSummary(record, 0);  // no log: nothing, no failure
  std::string logPath = testsupport::ScratchPath("summary.log");
  ASSERT_TRUE(core::OpenRunLog(logPath));
  WriteDataFileSummary(record, 0);
  core::CloseRunLog();
  std::ifstream log(logPath);
  std::vector<std::string> logged;
  for (std::string line; std::getline(log, line);) logged.push_back(line);
  EXPECT_EQ(logged, DataFileSummaryLines(record));
}

}  // namespace
}  // namespace vavaz::gridfile
