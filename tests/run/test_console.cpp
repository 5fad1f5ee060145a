// What a person at the console sees: --help and --version of every program, error messages on
// standard error, the progress of the set loop through a pipe and on a terminal, and the closing
// summary. The real programs run as child processes.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "run/closing_summary.h"
#include "run_harness.h"
#include "support/process.h"
#include "support/test_helpers.h"

namespace vavaz::run {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScratchDir;
using vavaz::testing::WriteText;
using namespace harness;

const std::string kEngine = VAVAZ_BINARY;
const std::string kGridinfo = VAVAZ_GRIDINFO;
const std::string kExample = VAVAZ_EXAMPLE;
const std::string kTable = VAVAZ_TABLE;

struct Streams {
  int status = -1;
  std::string out, err;
};

// Runs a command line in folder with standard output and standard error kept apart; the two go
// to files in a folder of their own, so that folder sees only what the program creates.
Streams RunSplit(const std::string& folder, const std::string& commandLine) {
  static ScratchDir capture;
  const std::string out = capture / "out", err = capture / "err";
  std::string command = "cd '" + folder + "' && env -u KORVA_PROGRESS -u BUILDMODE -u HVX " +
                        commandLine + " >'" + out + "' 2>'" + err + "'";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

bool IsEmptyFolder(const std::filesystem::path& folder) {
  return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST(InformationOptions, HelpAndVersionOfEveryProgramTouchNoFile) {
  const std::string version = std::string(" ") + VAVAZ_PROJECT_VERSION;
  struct Case {
    std::string program, arguments;
    std::vector<std::string> expected;  // parts of standard output
  };
  const std::vector<Case> cases = {
      {kEngine,
       "--help",
       {"Usage: vavaz [//tkr] [options] run.spc", "KORVA_PROGRESS", "KRVUTIL_LOG_NOPATH",
        "BUILDMODE", "HVX", "OMP_NUM_THREADS", "Exit status:", "share/doc/vavaz", "man vavaz"}},
      {kEngine, "-h", {"Usage: vavaz [//tkr] [options] run.spc"}},
      {kEngine, "run.spc --help", {"Usage: vavaz"}},
      {kEngine, "--version", {"vavaz" + version}},
      {kGridinfo, "--help", {"Usage: vavaz-gridinfo FILE", "Exit status"}},
      {kGridinfo, "-h", {"Usage: vavaz-gridinfo FILE"}},
      {kGridinfo, "--version", {"vavaz-gridinfo" + version}},
      {kExample, "--help", {"usage: vavaz-example", "--size NJxNK", "Exit status"}},
      {kExample, "--version", {"vavaz-example" + version}},
      {kTable, "--help", {"--version"}},
      {kTable, "--version", {"vavaz-table" + version}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Streams result = RunSplit(dir.path().string(), c.program + " " + c.arguments);
    const std::string name = c.program + " " + c.arguments;
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.err, "") << name;
    for (const std::string& part : c.expected)
      EXPECT_NE(result.out.find(part), std::string::npos) << name << " lacks " << part;
    EXPECT_TRUE(IsEmptyFolder(dir.path())) << name << " created a file";
  }
  // The version line: the project version, and the revision when the build knows it.
  Streams result = RunSplit(".", kEngine + " --version");
  EXPECT_TRUE(std::regex_match(result.out, std::regex("vavaz [0-9]+\\.[0-9]+\\.[0-9]+( \\(git "
                                                      "[0-9a-f]+\\))?\n")))
      << result.out;
}

TEST(InformationOptions, WrongCommandLinesAnswerOnStandardError) {
  struct Case {
    std::string program, arguments;
    int status;
    std::string message;  // part of standard error
  };
  const std::vector<Case> cases = {
      {kEngine, "", 1, " Usage: vavaz.exe [//tkr] [options] spc-file\n"},
      {kEngine, "--frobnicate", 1, "vavaz: unknown option --frobnicate (vavaz --help"},
      {kEngine, "run.spc -q", 1, "vavaz: unknown option -q"},
      {kGridinfo, "", 2, "usage: vavaz-gridinfo FILE"},
      {kGridinfo, "missing.nc", 1,
       "vavaz-gridinfo: Unable to open missing.nc: No such file or directory\n"},
      {kExample, "--sets 0", 2, "vavaz-example: --sets wants a count from 1 to 200"},
      {kTable, "--bogus 1 base", 2, "vavaz-table: "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Streams result = RunSplit(dir.path().string(), c.program + " " + c.arguments);
    const std::string name = c.program + " " + c.arguments;
    EXPECT_EQ(result.status, c.status) << name;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << name << ": " << result.err;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_TRUE(IsEmptyFolder(dir.path())) << name << " created a file";
  }
  // An engine error after the start goes to standard error too (and its log).
  ScratchDir dir;
  Streams result = RunSplit(dir.path().string(), "env KORVA_PROGRESS=NONE " + kEngine + " a.spc");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, " vavaz: Unable to open a.spc\n");
  EXPECT_EQ(result.out, "");
}

// Threads waiting for work sleep at once unless the user chose otherwise: the engine starts again
// with the passive policy, and the OpenMP runtime shows the spin count it took when it was loaded
// (0 for passive), once for each start. A run of one thread has no thread that waits and starts
// once.
TEST(InformationOptions, WaitingThreadsSleepUnlessTheUserChoseOtherwise) {
  ScratchDir dir;
  auto display = [&](const std::string& settings) {
    Streams result =
        RunSplit(dir.path().string(), "env -u OMP_WAIT_POLICY -u OMP_NUM_THREADS " + settings +
                                          " OMP_DISPLAY_ENV=verbose " + kEngine + " --version");
    EXPECT_EQ(result.status, 0) << settings;
    return result.err;
  };
  auto starts = [](const std::string& text) {
    size_t count = 0;
    for (size_t at = text.find("DISPLAY ENVIRONMENT BEGIN"); at != std::string::npos;
         at = text.find("DISPLAY ENVIRONMENT BEGIN", at + 1))
      ++count;
    return count;
  };
  const std::string unset = display("OMP_NUM_THREADS=2");
  EXPECT_EQ(starts(unset), 2u) << unset;
  EXPECT_NE(unset.find("GOMP_SPINCOUNT = '0'"), std::string::npos) << unset;
  const std::string active = display("OMP_NUM_THREADS=2 OMP_WAIT_POLICY=active");
  EXPECT_EQ(starts(active), 1u) << active;
  EXPECT_NE(active.find("OMP_WAIT_POLICY = 'ACTIVE'"), std::string::npos) << active;
  EXPECT_EQ(active.find("GOMP_SPINCOUNT = '0'"), std::string::npos) << active;
  const std::string one = display("OMP_NUM_THREADS=1");
  EXPECT_EQ(starts(one), 1u) << one;
}

TEST(ClosingSummary, LinesOfTheSummary) {
  ClosingSummary summary{
      {"/data/r.nc", "/data/ts.nc"}, 16395.4f, -0.1035f, 0.0834f, {"Budget line"}};
  EXPECT_EQ(ClosingSummaryLines(summary, 0.42),
            (std::vector<std::string>{
                " Result files written:", "   /data/r.nc", "   /data/ts.nc",
                " Wall-clock time         : 0.42 s", " Morphological time step : 16395.4 s (4.6 h)",
                " dz/dt over the area     : -0.1035 to 0.0834 m/day", " Budget line"}));
  summary = {{"/data/r.nc"}, 30.0f, 0.0f, 0.0f, {}};
  auto lines = ClosingSummaryLines(summary, 125.0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], " Result file written:");
  EXPECT_EQ(lines[2], " Wall-clock time         : 2.1 min");
  EXPECT_EQ(lines[3], " Morphological time step : 30.0 s");
  EXPECT_EQ(lines[4], " dz/dt over the area     : 0 to 0 m/day");
  EXPECT_EQ(ClosingSummaryLines({{"r.nc"}, 31557600.0f, 0, 0, {}}, 7200.0)[3],
            " Morphological time step : 31557600.0 s (365.2 days)");
}

// A run of four sets on the console channel.
class ConsoleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A current that speeds up along j, so that the bed erodes and dz/dt has a range.
    auto hydro = UniformFlow({1.0f, 1.1f, 1.2f, 1.3f}, 30, 20);
    hydro.p = [](int step, int j, int) {
      return 2.0f * (1.0f + 0.1f * float(step) + 0.01f * float(j));
    };
    ts::WriteHydroFile(dir / "hd.nc", hydro);
    SpecText text = ChezySpec();
    WriteText(dir / "run.spc", text.Text());
  }
  ScratchDir dir;
};

// The figures of one progress line.
struct ProgressLine {
  int set = 0, sets = 0;
  double percent = 0.0;
  std::string left;
};

std::vector<ProgressLine> ProgressLines(const std::string& text) {
  static const std::regex line(
      " Set ([0-9]+) of ([0-9]+): +([0-9.]+) % of all points, (?:[0-9]+|--) points/s, "
      "([0-9:]+|--:--) left");
  std::vector<ProgressLine> lines;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    lines.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stod((*it)[3]), (*it)[4]});
  return lines;
}

TEST_F(ConsoleRun, PipeGetsOneLinePerSetAndTheSummary) {
  auto result = vavaz::testing::RunProcess(kEngine, {"run.spc"}, dir.path().string(),
                                           {{"KORVA_PROGRESS", "STDOUT"}, {"BUILDMODE", ""}});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find('\r'), std::string::npos);
  EXPECT_EQ(result.output.find("Time step:"), std::string::npos);
  auto lines = ProgressLines(result.output);
  ASSERT_EQ(lines.size(), 4u) << result.output;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].set, static_cast<int>(i) + 1);
    EXPECT_EQ(lines[i].sets, 4);
    EXPECT_DOUBLE_EQ(lines[i].percent, 25.0 * static_cast<double>(i + 1));
  }
  EXPECT_EQ(lines.back().left, "0:00");
  // Every progress line is a whole line of its own.
  int wholeLines = 0;
  for (const std::string& line : Lines(result.output))
    wholeLines += !ProgressLines(line).empty() && line.rfind(" Set ", 0) == 0;
  EXPECT_EQ(wholeLines, 4);

  // The closing summary: the file, the step and the range of dz/dt as the result file has it.
  const std::string& out = result.output;
  EXPECT_NE(out.find(" Result file written:\n   " + (dir / "result.nc") + "\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find(" Wall-clock time         : "), std::string::npos);
  std::smatch step, range;
  ASSERT_TRUE(
      std::regex_search(out, step, std::regex(" Morphological time step : ([-0-9.eE+]+) s")));
  ASSERT_TRUE(std::regex_search(
      out, range, std::regex(" dz/dt over the area     : ([-0-9.eE+]+) to ([-0-9.eE+]+) m/day")));
  ResultFile file = ReadResult(dir / "result.nc");
  EXPECT_NEAR(std::stod(step[1]), file.timeStep, 0.05);  // printed with one decimal
  auto [low, high] = std::minmax_element(file.dzdt.begin(), file.dzdt.end());
  EXPECT_NEAR(std::stod(range[1]), *low, 1e-6 + 1e-5 * std::fabs(*low));
  EXPECT_NEAR(std::stod(range[2]), *high, 1e-6 + 1e-5 * std::fabs(*high));
  EXPECT_LT(*low, -1e-6);  // the accelerating current erodes

  // The summary is for the console only: a host's message file gets its records as before.
  auto hosted = vavaz::testing::RunProcess(kEngine, {"run.spc"}, dir.path().string(),
                                           {{"KORVA_PROGRESS", ""}, {"BUILDMODE", ""}});
  EXPECT_EQ(hosted.status, 0);
  EXPECT_EQ(hosted.output, "");
  auto records = Lines(ReadText(dir / "run._spi_"));
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[2], "MESSAG Time step: 1 of 4");
}

// Runs the engine on a pseudo-terminal without output processing, so the bytes arrive as written;
// `progress` is the value of KORVA_PROGRESS (none: unset), `hostOption` an argument like "//tkr".
std::string RunOnTerminal(const std::string& folder,
                          std::optional<std::string> progress = std::string("STDOUT"),
                          const char* hostOption = nullptr) {
  struct termios raw {};
  cfmakeraw(&raw);
  struct winsize size {};
  size.ws_col = 120;
  size.ws_row = 40;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &raw, &size);
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (progress)
      setenv("KORVA_PROGRESS", progress->c_str(), 1);
    else
      unsetenv("KORVA_PROGRESS");
    unsetenv("BUILDMODE");
    unsetenv("HVX");
    if (hostOption)
      execl(kEngine.c_str(), kEngine.c_str(), hostOption, "run.spc", static_cast<char*>(nullptr));
    else
      execl(kEngine.c_str(), kEngine.c_str(), "run.spc", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<size_t>(n));  // ends with EIO once the child has gone
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  return output;
}

TEST_F(ConsoleRun, TerminalLineIsRedrawnInPlaceAndEnded) {
  const std::string output = RunOnTerminal(dir.path().string());
  // Each set starts a redraw at least once; no progress line ends before the loop is over.
  auto lines = ProgressLines(output);
  ASSERT_GE(lines.size(), 4u) << output;
  for (int set = 1; set <= 4; ++set)
    EXPECT_NE(output.find("\r Set " + std::to_string(set) + " of 4: "), std::string::npos) << set;
  const size_t last = output.rfind("\r Set 4 of 4: 100.0 % of all points");
  ASSERT_NE(last, std::string::npos) << output;
  const size_t firstNewline = output.find('\n');
  EXPECT_GT(firstNewline, last);  // the progress line is ended once, after its last redraw
  EXPECT_EQ(output.find('\r', last + 1), std::string::npos);
  EXPECT_NE(output.find(" Result file written:", firstNewline), std::string::npos);
  EXPECT_EQ(output.back(), '\n');
}

// Typed at a terminal with nothing set, the engine shows the progress line and the summary beside
// the message file that hosts read; a run a host starts (its "//" option) shows neither.
TEST_F(ConsoleRun, TerminalWithoutSettingsShowsProgressBesideTheMessageFile) {
  const std::string output = RunOnTerminal(dir.path().string(), std::nullopt);
  EXPECT_GE(ProgressLines(output).size(), 4u) << output;
  EXPECT_NE(output.find("\r Set 4 of 4: 100.0 % of all points"), std::string::npos) << output;
  EXPECT_NE(output.find(" Result file written:"), std::string::npos) << output;
  auto records = Lines(ReadText(dir / "run._spi_"));
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[2], "MESSAG Time step: 1 of 4");

  const std::string hosted = RunOnTerminal(dir.path().string(), std::nullopt, "//tkr");
  EXPECT_TRUE(ProgressLines(hosted).empty()) << hosted;
  EXPECT_EQ(hosted.find(" Result file written:"), std::string::npos) << hosted;
}

}  // namespace
}  // namespace vavaz::run
