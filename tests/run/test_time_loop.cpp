// The whole run: transport of every set, means, morphology and result files, in this process for
// the values and as a real process for the user stop and signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "../setup/spec_harness.h"
#include "core/progress.h"
#include "core/run_log.h"
#include "gridfile/grid_file.h"
#include "platform/os.h"
#include "run/run_fields.h"
#include "run/time_loop.h"
#include "run_harness.h"
#include "support/grid_fixtures.h"
#include "support/process.h"

namespace vavaz::run {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::PureCurrentSpec;
using vavaz::testing::ReadSpec;
using vavaz::testing::ReadText;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using vavaz::testing::SpecText;
using vavaz::testing::WriteText;
namespace ts = vavaz::testsupport;

using namespace harness;

// A uniform flow carries the same transport everywhere, so Ps matches the formula at every point,
// Qs is zero and the bed stays as it was. The formula gives m²/s per metre; kYear turns that into
// the m³/year per metre of the result file.
TEST_F(TimeLoop, UniformFlowGivesTheFormulaEverywhereAndNoBedChange) {
  ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.0f}));
  Run(ChezySpec());
  ResultFile r = ReadResult(dir / "result.nc");
  ASSERT_EQ(r.items, 4);
  const double expected = EngelundHansen(1.0, 50.0) * kYear;  // m³/year per metre
  for (size_t i = 0; i < r.ps.size(); ++i) {
    EXPECT_NEAR(r.ps[i], expected, 1e-5 * expected) << i;
    EXPECT_EQ(r.qs[i], 0.0f) << i;
  }
  // Only j from 1 to 4 and k from 1 to 3 are checked, indexed as k * 6 + j, which reads the result
  // file as rows of six values.
  for (int k = 1; k < 4; ++k)
    for (int j = 1; j < 5; ++j) {
      size_t i = static_cast<size_t>(k * 6 + j);
      EXPECT_NEAR(r.dzdt[i], 0.0f, 1e-9f) << j << "," << k;
      EXPECT_FLOAT_EQ(r.znew[i], -2.0f);
      EXPECT_FLOAT_EQ(r.bed[i], -2.0f);
    }
}

// Each case reruns the engine in the same folder over a freshly written hd.nc with five sets of
// rising speed.
TEST_F(TimeLoop, PassesAndMeansFollowTheTimeWindow) {
  const std::vector<float> speeds = {0.6f, 0.8f, 1.0f, 1.2f, 1.4f};
  struct Case {
    int start, end, stride;
    std::vector<int> sets;  // the sets whose mean is expected
  };
  // For Case{0, 4, 2} the passes are sets 0, 2 and 4, so Ps is (EH(0.6) + EH(1.0) + EH(1.4)) / 3
  // in a year.
  for (const Case& c :
       {Case{3, 3, 1, {3}}, Case{0, 4, 2, {0, 2, 4}}, Case{1, 4, 1, {1, 2, 3, 4}}}) {
    ts::WriteHydroFile(dir / "hd.nc", UniformFlow(speeds));
    SpecText text = ChezySpec();
    text.Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = " + std::to_string(c.start))
        .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = " + std::to_string(c.end))
        .Set("Miscellaneous_Options",
             "HD_Time_Steps_per_Sediment_Calc = " + std::to_string(c.stride));
    Run(text);
    double expected = 0.0;
    for (int s : c.sets) expected += EngelundHansen(speeds[static_cast<size_t>(s)], 50.0);
    expected = expected / static_cast<double>(c.sets.size()) * kYear;
    ResultFile r = ReadResult(dir / "result.nc");
    // Index 7 is one point of the grid; with uniform flow any point gives the same mean.
    EXPECT_NEAR(r.ps[7], expected, 1e-5 * expected)
        << c.start << ".." << c.end << " by " << c.stride;
    std::string log = ReadText(dir / "loop.log");
    // The log has one "Timestep =" line per pass, so the count equals the number of sets used.
    EXPECT_EQ(CountLinesStartingWith(Lines(log), "   Timestep ="), static_cast<int>(c.sets.size()));
  }
}

// A point's mean depth counts only the sets in which it is wet.
TEST_F(TimeLoop, PointWetInSomeSetsOnly) {
  auto hydro = UniformFlow({1.0f, 1.0f, 1.0f, 1.0f});
  // Point (2, 2) is dry in the first set and 3 m deep in the others (same speed).
  hydro.h = [](int step, int j, int k) {
    return j == 2 && k == 2 ? (step == 0 ? 0.0f : 3.0f) : 2.0f;
  };
  hydro.p = [](int step, int j, int k) {
    return j == 2 && k == 2 ? (step == 0 ? 0.0f : 3.0f) : 2.0f;
  };
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  Run(ChezySpec());
  // With the dry set excluded the mean is (3 + 3 + 3) / 3 = 3, not (0 + 3 + 3 + 3) / 4 = 2.25.
  EXPECT_FLOAT_EQ(fields.H(2, 2), 3.0f);  // the mean over its three wet sets
  EXPECT_FLOAT_EQ(fields.H(3, 2), 2.0f);
}

// A point that is never wet keeps depth zero, and no value of dz/dt or the new bed turns NaN or
// infinite from it.
TEST_F(TimeLoop, PointDryInEverySetHasDepthZero) {
  auto hydro = UniformFlow({1.0f, 1.0f});
  hydro.h = [](int, int j, int k) { return j == 4 && k == 3 ? 0.0f : 2.0f; };
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  Run(ChezySpec());
  EXPECT_EQ(fields.H(4, 3), 0.0f);
  ResultFile r = ReadResult(dir / "result.nc");
  for (float v : r.dzdt) EXPECT_TRUE(std::isfinite(v));
  for (float v : r.znew) EXPECT_TRUE(std::isfinite(v));
}

// The series file stores each set in turn rather than a mean, in m²/s with no yearly factor.
TEST_F(TimeLoop, TimeSeriesHoldsEverySet) {
  const std::vector<float> speeds = {0.6f, 1.0f, 1.4f};
  ts::WriteHydroFile(dir / "hd.nc", UniformFlow(speeds));
  SpecText text = ChezySpec();
  text.Set("Output_Specification", "Save_Timeseries = 1")
      .Set("Output_Specification", "File_Name_TS = |series.nc|");
  Run(text);
  gridfile::GridFile record;
  ASSERT_TRUE(gridfile::OpenGridFile(dir / "series.nc", record));
  EXPECT_EQ(record.timeStepCount, 3);
  std::vector<float> ps(30), qs(30);
  // Each set holds Ps then Qs, read one after the other; Qs is read only so that the next Ps read
  // lands on the next set.
  for (float speed : speeds) {
    gridfile::ReadItemTimeStep(record, ps);
    gridfile::ReadItemTimeStep(record, qs);
    double expected = EngelundHansen(speed, 50.0);  // m²/s in the series
    EXPECT_NEAR(ps[7], expected, 1e-5 * expected);
  }
  gridfile::CloseGridFile(record);
  std::string log = ReadText(dir / "loop.log");
  EXPECT_NE(log.find("Output file for sediment time series:"), std::string::npos);
}

// xarray (Debian's Python) opens both result files of a georeferenced run as CF files.
TEST_F(TimeLoop, XarrayOpensTheResultAndTimeSeriesFiles) {
  auto hydro = UniformFlow({0.8f, 1.0f, 1.2f});
  hydro.grid.projection = "UTM-32";
  hydro.grid.originLongitude = 8.3;
  hydro.grid.originLatitude = 55.4;
  hydro.grid.orientation = 20.0;
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  SpecText text = ChezySpec();
  text.Set("Output_Specification", "Save_Timeseries = 1")
      .Set("Output_Specification", "File_Name_TS = |series.nc|");
  // J_first and K_last narrow the subarea, so the result holds fewer points than the hydrodynamic
  // grid.
  text.Set("Subarea", "J_first = 1").Set("Subarea", "K_last = 3");
  Run(text);
  const std::string script = R"(
import sys, numpy as np, xarray as xr
result = xr.open_dataset(sys.argv[1])
names = {v.attrs["long_name"]: v for v in result.data_vars.values()
         if "time" in v.dims and "krv_item_type" in v.attrs}
assert sorted(names) == ["avrg. Ps", "avrg. Qs", "init. dz/dt", "new bathy"], sorted(names)
ps = names["avrg. Ps"]
assert ps.dims == ("time", "y", "x") and ps.shape == (1, 4, 5), ps.shape
assert str(result.time.values[0]).startswith("2020-01-01T00:00"), result.time.values
assert "lon" in ps.coords and "lat" in ps.coords
assert 8.2 < float(result.lon.min()) < float(result.lon.max()) < 8.4
series = xr.open_dataset(sys.argv[2])
assert series.sizes["time"] == 3, series.sizes
assert [str(t)[:16] for t in series.time.values] == ["2020-01-01T00:00", "2020-01-01T01:00", "2020-01-01T02:00"]
ps = series["Ps"].values
assert np.all(np.diff(ps[:, 1, 1]) > 0), ps[:, 1, 1]   # the transport grows with the speed
print("ok")
)";
  vavaz::testing::WriteText(dir / "check.py", script);
  std::string command = "/usr/bin/python3 " + (dir / "check.py") + " " + (dir / "result.nc") + " " +
                        (dir / "series.nc");
  // The script exits with a nonzero status when any assert fails or Python cannot load xarray.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// --- The engine as a process ---------------------------------------------------------------

const std::string kEngine = VAVAZ_BINARY;

class RunningEngine : public ::testing::Test {
 protected:
  // A run of a few seconds: Engelund & Fredsoe on a 360 × 360 grid, five sets, on two threads.
  void SetUp() override {
    auto hydro = UniformFlow({1.0f, 1.1f, 1.2f, 1.3f, 1.4f}, 360, 360);
    ts::WriteHydroFile(dir / "hd.nc", hydro);
    SpecText text = ChezySpec();
    text.Set("Case_Pure_Current", "Transport_Theory = 1");
    WriteText(dir / "run.spc", text.Text());
  }
  ScratchDir dir;
};

// Stopping by a stop file ends the run cleanly with status 0 but writes no result file.
TEST_F(RunningEngine, StopFileInTheThirdPass) {
  auto process = vavaz::testing::StartProcess(
      kEngine, {"run.spc"}, dir.path().string(),
      {{"KORVA_PROGRESS", ""}, {"BUILDMODE", "NIGHT"}, {"OMP_NUM_THREADS", "2"}});
  // Waiting for the second pass line means the third pass is under way when the stop file appears.
  ASSERT_TRUE(WaitForLogLines(dir / "run.log", "   Timestep =", 2));
  // Held while the stop file is made, so that a fast third pass cannot end before it is there,
  // and past the first second of the run, before which the stop file is not looked for.
  kill(process.pid, SIGSTOP);
  WriteText(dir / "run._kill_", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  kill(process.pid, SIGCONT);
  auto result = vavaz::testing::FinishProcess(process);
  EXPECT_EQ(result.status, 0);
  auto lines = Lines(ReadText(dir / "run.log"));
  // Only two pass lines: the pass running when the file appears never logs its Timestep line.
  EXPECT_EQ(CountLinesStartingWith(lines, "   Timestep ="), 2);
  // At least four lines must exist before the last four are indexed.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "  Program terminated by user");
  EXPECT_EQ(lines[lines.size() - 3], "No result file was written");
  EXPECT_EQ(lines[lines.size() - 2], "VAVAZ: Execution finished");
  EXPECT_EQ(lines.back(), "Successful completion");
  EXPECT_FALSE(platform::FileExists(dir / "result.nc"));
}

// SIGTERM during the set loop ends the run at once: status 15, the number of SIGTERM, and an
// abnormal completion in the log.
TEST_F(RunningEngine, TerminationDuringTheSetLoop) {
  auto process = vavaz::testing::StartProcess(
      kEngine, {"run.spc"}, dir.path().string(),
      {{"KORVA_PROGRESS", "NONE"}, {"BUILDMODE", ""}, {"OMP_NUM_THREADS", "2"}});
  // The signal is sent only after the first pass has been logged, so it lands inside the set loop
  // and not during setup.
  ASSERT_TRUE(WaitForLogLines(dir / "run.log", "   Timestep =", 1));
  kill(process.pid, SIGTERM);
  auto result = vavaz::testing::FinishProcess(process);
  EXPECT_EQ(result.status, 15);
  // The termination is reported on the process output as well as in the log.
  EXPECT_NE(result.output.find(" Termination request\n"), std::string::npos);
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Termination request");
  EXPECT_EQ(lines[lines.size() - 2], "No result file was written");
  EXPECT_EQ(lines.back(), "Abnormal completion");
}

}  // namespace
}  // namespace vavaz::run
