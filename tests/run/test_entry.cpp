// The engine as a process: command line, parameter file and log, target, signals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/os.h"
#include "run/entry.h"
#include "support/grid_fixtures.h"
#include "support/process.h"
#include "support/test_helpers.h"

namespace vavaz::run {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::RunProcess;
using vavaz::testing::ScratchDir;
using vavaz::testing::WriteText;

// The engine binary that every EngineProcess test runs, taken from the VAVAZ_BINARY build
// definition.
const std::string kEngine = VAVAZ_BINARY;
// The whole standard output expected when no parameter file is given, compared byte for byte, with
// its leading blank and final newline.
const char* const kUsage = " Usage: vavaz.exe [//tkr] [options] spc-file\n";
// A complete pure-current parameter file over hd.nc, written beside it by WriteMinimalCase.
const char* const kMinimal = R"([KORVA_SEDIMENT_TRANSPORT]
  [Type_of_Simulation]
    Incl_Waves = 0
  EndSect
  [HD_Input_Data]
    File_Name = |hd.nc|
  EndSect
  [Case_Pure_Current]
  EndSect
  [Bed_Resistance]
  EndSect
  [Sediment_Description]
  EndSect
  [Subarea]
  EndSect
  [Miscellaneous_Options]
  EndSect
  [Output_Specification]
    File_Name = |result.nc|
  EndSect
EndSect
)";

// Arguments starting with // are skipped, and the count includes the program name: vavaz, -x,
// a.spc and b.spc make 4. So index 3 is b.spc, and index 4 is past the end, giving an empty string
// and status -1.
TEST(Arguments, HostOptionsNeverNameTheFile) {
  const char* argv[] = {"vavaz", "//tkr", "-x", "a.spc", "//other", "b.spc"};
  platform::SetCommandLine(6, argv);
  EXPECT_EQ(ArgumentCount(), 4);
  int status = 0;
  EXPECT_EQ(NthArgument(3, status), "b.spc");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(NthArgument(4, status), "");
  EXPECT_EQ(status, -1);
}

// Argument positions 1 to 100 are all //x except position 100, which is seen.spc, and position 101
// holds late.spc. The expected count of 2 (the program name and seen.spc) shows that position 101
// is never looked at.
TEST(Arguments, OnlyTheFirstHundredPositions) {
  std::vector<std::string> storage(101, "//x");
  storage[99] = "seen.spc";   // position 100
  storage[100] = "late.spc";  // position 101
  std::vector<const char*> argv{"vavaz"};
  for (const auto& s : storage) argv.push_back(s.c_str());
  platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(ArgumentCount(), 2);
  int status = 0;
  EXPECT_EQ(NthArgument(1, status), "seen.spc");
}

class EngineProcess : public ::testing::Test {
 protected:
  void SetUp() override { vavaz::testsupport::WriteHydroFile(dir / "hd.nc", {}); }
  vavaz::testing::ProcessResult Run(const std::vector<std::string>& arguments,
                                    std::map<std::string, std::string> environment = {}) {
    // emplace keeps any value the test passes in, so these only fill gaps. For example,
    // BUILDMODE=NIGHT from TargetFoundEndsSuccessfullyAndNightIsSilent survives.
    environment.emplace("KORVA_PROGRESS", "NONE");
    environment.emplace("BUILDMODE", "");
    environment.emplace("HVX", "");
    return RunProcess(kEngine, arguments, dir.path().string(), environment);
  }
  ScratchDir dir;
};

TEST_F(EngineProcess, UsageWithoutAParameterFile) {
  // Neither no arguments nor a lone host option names a parameter file; both end with status 1 and
  // the usage line.
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"//tkr"}}) {
    auto result = Run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, kUsage);
  }
}

// A parameter file that cannot be opened ends the run before any log named after it is created.
TEST_F(EngineProcess, MissingFileWritesNoLog) {
  auto result = Run({"missing.spc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, " vavaz: Unable to open missing.spc\n");
  EXPECT_FALSE(platform::FileExists(dir / "missing.log"));
}

TEST_F(EngineProcess, GrammarErrorNamesTheLine) {
  WriteText(dir / "bad.spc",
            "[KORVA_SEDIMENT_TRANSPORT]\n  [Section]\n    Porosity 0.4\n  EndSect\nEndSect\n");
  auto result = Run({"bad.spc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            " vavaz: Unable to open bad.spc: line 3: expected = after keyword Porosity\n");
  EXPECT_FALSE(platform::FileExists(dir / "bad.log"));
}

// The parameter file is the last argument that is not a host option, so -x and earlier plain names
// are ignored. Once the order is reversed, b.spc is chosen, which has no target: status 1, and its
// log is still written.
TEST_F(EngineProcess, LastPlainArgumentIsTheFile) {
  WriteText(dir / "a.spc", kMinimal);
  WriteText(dir / "b.spc", "[OTHER]\nEndSect\n");
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"-x", "a.spc"}, {"a.spc", "//tkr"}, {"//tkr", "a.spc"}, {"b.spc", "a.spc"}}) {
    auto result = Run(arguments);
    EXPECT_EQ(result.status, 0) << arguments.front();
  }
  auto result = Run({"a.spc", "b.spc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(platform::FileExists(dir / "b.log"));
}

// Arguments that name neither the parameter file nor a host option change nothing, and say so.
TEST_F(EngineProcess, ArgumentsWithoutEffectAreNamed) {
  WriteText(dir / "a.spc", kMinimal);
  const std::string warning =
      "WARNING: arguments without effect: -q --threads 4 (the parameter file is a.spc; vavaz "
      "--help lists the options)";
  // Here -q, --threads and 4 name neither the parameter file nor a host option.
  auto result = Run({"-q", "//tkr", "--threads", "4", "a.spc"});
  EXPECT_EQ(result.status, 0) << result.output;
  // The warning must open standard output (position 0) and also appear as a line of its own in the
  // log.
  EXPECT_EQ(result.output.find(warning + "\n"), 0u) << result.output;
  EXPECT_NE(ReadText(dir / "a.log").find("\n" + warning + "\n"), std::string::npos);
  // The parameter file alone, or with host options only: no warning.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"a.spc"}, {"//tkr", "a.spc", "//x"}}) {
    result = Run(arguments);
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
  }
}

// A parameter file without the KORVA_SEDIMENT_TRANSPORT section still gets a log. Standard output
// carries the message with a leading blank, while the log has it without.
TEST_F(EngineProcess, MissingTargetLog) {
  WriteText(dir / "run.spc", "[OTHER]\nEndSect\n");
  auto result = Run({"run.spc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, " SPC target: KORVA_SEDIMENT_TRANSPORT not found\n");
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].substr(0, 60), std::string(60, ' '));
  EXPECT_EQ(lines[0].size(), 68u);  // ccyymmdd
  EXPECT_EQ(lines[1].size(), 66u);  // hhmmss
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], std::string(70, '='));
  EXPECT_EQ(lines[5], "Target: KORVA_SEDIMENT_TRANSPORT");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "SPC target: KORVA_SEDIMENT_TRANSPORT not found");
  EXPECT_EQ(lines[8], "Abnormal completion");
}

TEST_F(EngineProcess, TargetFoundEndsSuccessfullyAndNightIsSilent) {
  WriteText(dir / "run.spc", kMinimal);
  // BUILDMODE=NIGHT leaves standard output empty both on success and, below, on failure.
  // Everything still goes to the log.
  auto result = Run({"run.spc"}, {{"BUILDMODE", "NIGHT"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  std::string log = ReadText(dir / "run.log");
  for (const char* expected :
       {"Section: Type_of_Simulation ", "    Incl_Waves : 0\n", "    Porosity : 0.4 (default)\n",
        " Data File Summary ", "  Input data: \n", "S.T. formulation: Engelund & Hansen\n",
        "\nVAVAZ: Execution started\n", "\nVAVAZ: Execution finished\nSuccessful completion\n"})
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  // The input data summary must be logged before execution starts.
  EXPECT_LT(log.find("  Input data: "), log.find("VAVAZ: Execution started"));

  WriteText(dir / "other.spc", "[OTHER]\nEndSect\n");
  result = Run({"other.spc"}, {{"BUILDMODE", "NIGHT"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Lines(ReadText(dir / "other.log")).back(), "Abnormal completion");
}

TEST_F(EngineProcess, ProgressFilesNamedAfterTheParameterFile) {
  // From run.log.spc only the last extension is dropped, so the progress files are run._spi_ and
  // run._kill_, not run.log.*.
  WriteText(dir / "run.log.spc", kMinimal);
  // A stop file already present before the run neither stops it (status is 0) nor survives it.
  WriteText(dir / "run._kill_", "");
  auto result = Run({"run.log.spc"}, {{"KORVA_PROGRESS", "x"}});
  EXPECT_EQ(result.status, 0);
  auto records = Lines(ReadText(dir / "run._spi_"));
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[0], "STALBL Simulation date and time [YYYY-MM-DD hh:mm:ss]");
  EXPECT_EQ(records[1], "STATUS 2020-01-01 00:00:00");
  EXPECT_EQ(records[2], "MESSAG Time step: 1 of 2");
  EXPECT_FALSE(platform::FileExists(dir / "run._kill_"));
}

// Whether the process has a handler for the signal, from the caught-signal mask in /proc.
bool WaitUntilCaught(pid_t pid, int signalNumber) {
  // Polls up to 500 times, 10 ms apart, which is about 5 s in all.
  for (int attempt = 0; attempt < 500; ++attempt) {
    for (const auto& line : Lines(ReadText("/proc/" + std::to_string(pid) + "/status"))) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      // SigCgt is a hex mask in which signal n is bit n−1. SIGINT (2) is 0x2 and SIGTERM (15) is
      // 0x4000.
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      if (mask & (1ull << (signalNumber - 1))) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The engine blocks opening a FIFO as its hydrodynamic file until the signal arrives (a FIFO as
// the parameter file is refused before anything is read).
TEST_F(EngineProcess, SignalsEndARealProcess) {
  struct Case {
    int signalNumber;
    const char* output;
    int status;
  };
  for (const Case& c :
       {Case{SIGINT, " Control-C send\n", 2}, Case{SIGTERM, " Termination request\n", 15}}) {
    const std::string fifo = dir / "hd.nc";
    // Removes the FIFO left by the previous case, since mkfifo fails on an existing name. A
    // missing file is ignored.
    std::remove(fifo.c_str());
    // With no writer ever opening the FIFO, the engine's open of hd.nc blocks until the signal
    // arrives.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteText(dir / "blocked.spc", kMinimal);
    auto process =
        vavaz::testing::StartProcess(kEngine, {"blocked.spc"}, dir.path().string(),
                                     {{"KORVA_PROGRESS", "NONE"}, {"BUILDMODE", ""}, {"HVX", ""}});
    // Wait until the engine catches the signal (its handlers are installed before it opens the
    // parameter file), then send it.
    ASSERT_TRUE(WaitUntilCaught(process.pid, c.signalNumber));
    // The engine exits with the signal's number as its status (2 or 15) and prints a matching
    // message.
    kill(process.pid, c.signalNumber);
    auto result = vavaz::testing::FinishProcess(process);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
}

}  // namespace
}  // namespace vavaz::run
