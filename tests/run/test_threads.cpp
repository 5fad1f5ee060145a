// The example case with waves, on a coarse grid, run as a process with 1, 2 and 3 threads (Bijker
// and transport tables): every
// value of the result, time-series and lightweight files and every line of the run log but the
// run-time figures are the same, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "same_outputs.h"

namespace vavaz::run {
namespace {

class ThreadCounts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>();
    MakeExampleInputs(dir_->path().string());
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Runs the case in a folder of its own with `threads` threads.
  void RunWith(const SpecText& text, const std::string& folder, int threads) {
    const std::string path = *dir_ / folder;
    std::filesystem::create_directories(path);
    WriteText(path + "/run.spc", text.Text());
    auto run = vavaz::testing::RunProcess(kEngine, {"run.spc"}, path,
                                          {{"OMP_NUM_THREADS", std::to_string(threads)},
                                           {"KORVA_PROGRESS", "NONE"},
                                           {"KRVUTIL_LOG_NOPATH", "1"},
                                           {"BUILDMODE", "NIGHT"}});
    ASSERT_EQ(run.status, 0) << folder << "\n" << run.output << ReadText(path + "/run.log");
  }

  void ExpectTheSameForEveryThreadCount(const SpecText& text, const std::string& name) {
    for (int threads : {1, 2, 3}) RunWith(text, name + std::to_string(threads), threads);
    const std::string one = (*dir_ / (name + "1")) + "/";
    const std::string log = ReadText(one + "run.log");
    ASSERT_NE(log.find(" Threads used                         :             1"), std::string::npos)
        << log;
    for (int threads : {2, 3}) {
      const std::string other = (*dir_ / (name + std::to_string(threads))) + "/";
      ExpectSameRuns(one, other, std::to_string(threads) + " threads");
      EXPECT_NE(ReadText(other + "run.log")
                    .find(" Threads used                         :             " +
                          std::to_string(threads)),
                std::string::npos);
    }
  }

  static std::unique_ptr<ScratchDir> dir_;
};

std::unique_ptr<ScratchDir> ThreadCounts::dir_;

TEST_F(ThreadCounts, ExampleWithWavesGivesTheSameFiles) {
  ExpectTheSameForEveryThreadCount(ExampleWithWaves(), "waves");
}

TEST_F(ThreadCounts, TableTheoryGivesTheSameFiles) {
  ExpectTheSameForEveryThreadCount(ExampleWithTable(), "table");
  EXPECT_NE(ReadText(*dir_ / "table1/run.log").find("Data file for ST table = "),
            std::string::npos);
}

TEST_F(ThreadCounts, CorrectedWavesAndFixedBedGiveTheSameFiles) {
  ExpectTheSameForEveryThreadCount(ExampleWithCorrectedWaves(), "corrected");
}

// Engelund & Fredsoe with the bed load alone: its sweep runs on the threads like any other, and the
// log notes the bed load once, in the first set, whatever the threads.
TEST_F(ThreadCounts, BedLoadOnlyGivesTheSameFilesAndOneNote) {
  SpecText text = ExampleWithWaves();
  text.Set("Type_of_Simulation", "Incl_Waves = 0")
      .Set("Case_Pure_Current", "Transport_Theory = 1")
      .Set("Option_Parameters", "Bed_Load_Only = 1");
  ExpectTheSameForEveryThreadCount(text, "bedload");
  for (int threads : {1, 2, 3}) {
    const std::string log = ReadText(*dir_ / ("bedload" + std::to_string(threads) + "/run.log"));
    const std::string note = "\n***** NOTE ! Qsed = Qbedload ONLY \n";
    const size_t at = log.find(note);
    ASSERT_NE(at, std::string::npos) << threads;
    EXPECT_EQ(log.find(note, at + 1), std::string::npos) << threads;
    EXPECT_LT(at, log.find("   Timestep =    1")) << threads;
  }
}

// With more than one thread a set is read while the one before it is swept. A set that cannot be
// used still stops the run as with one thread: with the same message, after the log lines of the
// sets before it, and before those of the sets after it.
TEST_F(ThreadCounts, BadLaterSetStopsTheRunWhereOneThreadStopsIt) {
  const std::string root = dir_->path().string();
  // One depth of set 3 (the fourth) far out of range.
  ASSERT_EQ(std::system(("cd '" + root +
                         "' && ncap2 -O -s 'H(3,20,30)=5e6f' generated/estuary_hd.nc bad_hd.nc "
                         ">/dev/null 2>&1")
                            .c_str()),
            0);
  SpecText text = ExampleWithWaves();
  text.Set("HD_Input_Data", "File_Name = |../bad_hd.nc|")
      .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 5");
  std::vector<std::vector<std::string>> logs;
  for (int threads : {1, 2, 3}) {
    const std::string path = root + "/badset" + std::to_string(threads);
    std::filesystem::create_directories(path);
    WriteText(path + "/run.spc", text.Text());
    auto run = vavaz::testing::RunProcess(
        kEngine, {"run.spc"}, path,
        {{"OMP_NUM_THREADS", std::to_string(threads)}, {"KORVA_PROGRESS", "NONE"}});
    EXPECT_EQ(run.status, 1) << threads << "\n" << run.output;
    EXPECT_NE(run.output.find("item 1 (H), set 3, grid point j=30, k=20: value 5000000"),
              std::string::npos)
        << threads << "\n"
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(path + "/result.nc")) << threads;
    logs.push_back(LogWithoutRunTimes(path + "/run.log"));
  }
  auto has = [&](const std::string& line) {
    return std::find(logs[0].begin(), logs[0].end(), line) != logs[0].end();
  };
  EXPECT_TRUE(has("   Timestep =   3"));
  EXPECT_FALSE(has("   Timestep =   4"));
  for (size_t i : {1u, 2u}) EXPECT_TRUE(SameLines(logs[0], logs[i])) << i + 1 << " threads";
}

}  // namespace
}  // namespace vavaz::run
