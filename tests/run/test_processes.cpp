// The example case with waves run as one process and under mpirun as 1, 2 and 3 processes (more
// than the machine's cores: the launcher oversubscribes): every value of the result, time-series
// and lightweight files and every line of the run log but the run-time figures are the same, bit
// for bit. An error met by one process stops the whole run with its message.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "run_harness.h"
#include "same_outputs.h"
#include "support/grid_fixtures.h"

namespace vavaz::run {
namespace {

const std::string kLauncher = VAVAZ_MPI_LAUNCHER;

// mpirun refuses to run as root unless told, and to start more processes than cores.
std::vector<std::string> LauncherArguments(int processes) {
  std::vector<std::string> arguments = {"--oversubscribe", "-n", std::to_string(processes)};
  if (geteuid() == 0) arguments.insert(arguments.begin(), "--allow-run-as-root");
  arguments.push_back(kEngine);
  arguments.push_back("run.spc");
  return arguments;
}

// The MPI library keeps some memory to the end of the process, which a sanitizer build would
// report as leaks.
const std::map<std::string, std::string> kQuiet = {{"OMP_NUM_THREADS", "1"},
                                                   {"KORVA_PROGRESS", "NONE"},
                                                   {"KRVUTIL_LOG_NOPATH", "1"},
                                                   {"BUILDMODE", "NIGHT"},
                                                   {"ASAN_OPTIONS", "detect_leaks=0"}};

// A sediment map on the example's grid: grain sizes and gradations that vary from point to point,
// and a patch without erodible sediment.
void WriteSedimentMap(const std::string& folder) {
  gridfile::GridFile hydro;
  ASSERT_TRUE(gridfile::OpenGridFile(folder + "/generated/estuary_hd.nc", hydro));
  vavaz::testsupport::FixtureFile map;
  map.grid.jCount = hydro.axes[0].count;
  map.grid.kCount = hydro.axes[1].count;
  map.grid.dx = hydro.axes[0].spacing;
  map.grid.dy = hydro.axes[1].spacing;
  gridfile::CloseGridFile(hydro);
  map.time.stepCount = 1;
  map.dynamicItems = {{100127, "d50", 1002,
                       [](int, int j, int k) {
                         if (j >= 30 && j < 36 && k >= 20 && k < 26) return -99.0f;
                         return 0.15f + 0.01f * static_cast<float>((7 * j + 3 * k) % 11);
                       }},
                      {999, "Sg", 0, [](int, int j, int k) {
                         return 1.2f + 0.05f * static_cast<float>((j + 2 * k) % 5);
                       }}};
  vavaz::testsupport::WriteFixtureFile(folder + "/generated/sediment.nc", map);
}

// Every option that reads neighbours or carries values from row to row, with a sediment map and
// internal boundary lines along both axes, one of them across the rows where bands meet.
SpecText EveryOption(SpecText text) {
  text.Set("Sediment_Description", "Sediment_Size_Format = 1")
      .Set("Sediment_Description", "Sediment_Map = |../generated/sediment.nc|")
      .Set("Option_Parameters", "No_of_intern_bnd = 2")
      .Set("Option_Parameters", "jf_bnd = 10, 40")
      .Set("Option_Parameters", "jl_bnd = 30, 40")
      .Set("Option_Parameters", "kf_bnd = 30, 10")
      .Set("Option_Parameters", "kl_bnd = 30, 50")
      .Set("Option_Parameters", "land_position = -1, 1");
  return text;
}

class ProcessCounts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>();
    MakeExampleInputs(dir_->path().string());
    WriteSedimentMap(dir_->path().string());
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Runs the case in its own folder: alone (processes 0) or under the launcher.
  vavaz::testing::ProcessResult Run(const SpecText& text, const std::string& folder,
                                    int processes) {
    const std::string path = *dir_ / folder;
    std::filesystem::create_directories(path);
    WriteText(path + "/run.spc", text.Text());
    if (processes == 0) return vavaz::testing::RunProcess(kEngine, {"run.spc"}, path, kQuiet);
    return vavaz::testing::RunProcess(kLauncher, LauncherArguments(processes), path, kQuiet);
  }

  void ExpectTheSameForEveryProcessCount(const SpecText& text, const std::string& name) {
    const std::string alone = (*dir_ / (name + "0")) + "/";
    auto first = Run(text, name + "0", 0);
    ASSERT_EQ(first.status, 0) << first.output << ReadText(alone + "run.log");
    for (int processes : {1, 2, 3}) {
      const std::string other = (*dir_ / (name + std::to_string(processes))) + "/";
      auto run = Run(text, name + std::to_string(processes), processes);
      ASSERT_EQ(run.status, 0) << run.output << ReadText(other + "run.log");
      ExpectSameRuns(alone, other, std::to_string(processes) + " processes");
      EXPECT_NE(ReadText(other + "run.log")
                    .find(" Processes used                       :             " +
                          std::to_string(processes)),
                std::string::npos);
    }
  }

  static std::unique_ptr<ScratchDir> dir_;
};

std::unique_ptr<ScratchDir> ProcessCounts::dir_;

TEST_F(ProcessCounts, BijkerWithEveryOptionGivesTheSameFiles) {
  ExpectTheSameForEveryProcessCount(EveryOption(ExampleWithWaves()), "waves");
}

TEST_F(ProcessCounts, CorrectedWavesAndFixedBedGiveTheSameFiles) {
  ExpectTheSameForEveryProcessCount(EveryOption(ExampleWithCorrectedWaves()), "corrected");
}

TEST_F(ProcessCounts, TableTheoryGivesTheSameFiles) {
  ExpectTheSameForEveryProcessCount(ExampleWithTable(), "table");
}

// A bad depth in the last rows of the area, which only the last of three processes reads: the
// whole run stops with the message and the exit status a single process gives, and no result.
TEST_F(ProcessCounts, BadValueInOneBandStopsEveryProcess) {
  const std::string folder = *dir_ / "bad";
  std::filesystem::create_directories(folder);
  auto edited = vavaz::testing::RunProcess(
      "/usr/bin/ncap2", {"-O", "-s", "H(1,57,40)=1e30f", "../generated/estuary_hd.nc", "hd.nc"},
      folder);
  ASSERT_EQ(edited.status, 0) << edited.output;
  SpecText text = ExampleWithWaves();
  text.Set("HD_Input_Data", "File_Name = |../bad/hd.nc|");
  auto alone = Run(text, "bad0", 0);
  auto split = Run(text, "bad3", 3);
  EXPECT_EQ(alone.status, 1) << alone.output;
  EXPECT_EQ(split.status, alone.status) << split.output;
  const std::vector<std::string> a = Lines(ReadText(*dir_ / "bad0/run.log")),
                                 b = Lines(ReadText(*dir_ / "bad3/run.log"));
  ASSERT_GE(a.size(), 3u);
  ASSERT_GE(b.size(), 3u);
  EXPECT_NE(a[a.size() - 3].find("grid point j=40, k=57"), std::string::npos) << a[a.size() - 3];
  // The message, "No result file was written" and "Abnormal completion".
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(a[a.size() - i], b[b.size() - i]);
  EXPECT_EQ(b.back(), "Abnormal completion");
  for (const char* file : {"result.nc", "series.nc", "lite.nc", "result.nc.part", "series.nc.part"})
    EXPECT_FALSE(std::filesystem::exists(*dir_ / (std::string("bad3/") + file))) << file;
}

// Bands of one row each work; more processes than rows stop with a message that says so.
TEST_F(ProcessCounts, AsManyProcessesAsRowsAndMore) {
  SpecText three = ExampleWithTable();
  three.Set("Subarea", "K_first = 20").Set("Subarea", "K_last = 22");
  auto alone = Run(three, "rows0", 0);
  ASSERT_EQ(alone.status, 0) << alone.output;
  auto split = Run(three, "rows3", 3);
  ASSERT_EQ(split.status, 0) << split.output;
  EXPECT_TRUE(
      SameBits(StoredValues(*dir_ / "rows0/result.nc"), StoredValues(*dir_ / "rows3/result.nc")));
  SpecText two = three;
  two.Set("Subarea", "K_last = 21");
  auto tooMany = Run(two, "rows2", 3);
  EXPECT_EQ(tooMany.status, 1);
  EXPECT_NE(ReadText(*dir_ / "rows2/run.log")
                .find("ERR: 3 processes for 2 rows of the computation area: at most one process "
                      "per row"),
            std::string::npos);
}

// Sends a signal to the processes the launcher started.
void SignalEngines(pid_t launcher, int signal) {
  vavaz::testing::RunProcess("/usr/bin/pkill",
                             {"-" + std::to_string(signal), "-P", std::to_string(launcher)}, ".");
}

// Engelund & Fredsoe on a 360 × 360 grid, sixteen sets: a run of several seconds, longer than
// the launcher takes to pass a signal on.
class RunningProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<float> speeds;
    for (int set = 0; set < 16; ++set) speeds.push_back(1.0f + 0.05f * static_cast<float>(set));
    vavaz::testsupport::WriteHydroFile(dir / "hd.nc", harness::UniformFlow(speeds, 360, 360));
    SpecText text = harness::ChezySpec();
    text.Set("Case_Pure_Current", "Transport_Theory = 1");
    WriteText(dir / "run.spc", text.Text());
  }
  vavaz::testing::Process Start(const std::map<std::string, std::string>& environment) {
    return vavaz::testing::StartProcess(kLauncher, LauncherArguments(2), dir.path().string(),
                                        environment);
  }
  ScratchDir dir;
};

TEST_F(RunningProcesses, StopFileEndsEveryProcess) {
  auto launcher = Start({{"KORVA_PROGRESS", ""},
                         {"BUILDMODE", "NIGHT"},
                         {"OMP_NUM_THREADS", "1"},
                         {"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(harness::WaitForLogLines(dir / "run.log", "   Timestep =", 2));
  // Held while the stop file is made and past the run's first second, as for a single process.
  SignalEngines(launcher.pid, SIGSTOP);
  WriteText(dir / "run._kill_", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  SignalEngines(launcher.pid, SIGCONT);
  auto result = vavaz::testing::FinishProcess(launcher);
  EXPECT_EQ(result.status, 0) << result.output;
  auto lines = Lines(ReadText(dir / "run.log"));
  EXPECT_EQ(harness::CountLinesStartingWith(lines, "   Timestep ="), 2);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "  Program terminated by user");
  EXPECT_EQ(lines[lines.size() - 3], "No result file was written");
  EXPECT_EQ(lines.back(), "Successful completion");
  EXPECT_FALSE(std::filesystem::exists(dir / "result.nc"));
  EXPECT_FALSE(std::filesystem::exists(dir / "result.nc.part"));
}

// SIGTERM to the launcher reaches every process; process 0 ends the run as a single process would
// (the launcher's own exit status is its own, not 0).
TEST_F(RunningProcesses, TerminationOfTheLauncher) {
  auto launcher = Start({{"KORVA_PROGRESS", "NONE"},
                         {"BUILDMODE", ""},
                         {"OMP_NUM_THREADS", "1"},
                         {"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(harness::WaitForLogLines(dir / "run.log", "   Timestep =", 1));
  kill(launcher.pid, SIGTERM);
  auto result = vavaz::testing::FinishProcess(launcher);
  EXPECT_NE(result.status, 0);
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Termination request");
  EXPECT_EQ(lines[lines.size() - 2], "No result file was written");
  EXPECT_EQ(lines.back(), "Abnormal completion");
  EXPECT_FALSE(std::filesystem::exists(dir / "result.nc.part"));
}

}  // namespace
}  // namespace vavaz::run
