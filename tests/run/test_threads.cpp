// The example case with waves, on a coarse grid, run as a process with 1, 2 and 3 threads (Bijker
// and transport tables): every
// value of the result, time-series and lightweight files and every line of the run log but the
// run-time figures are the same, bit for bit.
#include <memory>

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

}  // namespace
}  // namespace vavaz::run
