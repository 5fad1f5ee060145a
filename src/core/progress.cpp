/*
 * Keeps one set of file-scope state for the progress channel: the descriptor (-1 off, 0 console,
 * above 0 the message file), whether the console shows the progress line as well, the base name, a
 * sticky stop flag and the clocks. ProgressStart first resets that state, then picks the channel
 * from KORVA_PROGRESS, opens the message file and deletes a stale stop file. ProgressStep is
 * called with set 0 to start the clock, then once per set to write status records and poll the
 * stop file. ProgressMessageRaw builds no string, so the error stop can use it. ResetProgress
 * closes the file and restores the starting state.
 */
#include "core/progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/console_progress.h"
#include "core/error_stop.h"
#include "core/text.h"
#include "platform/os.h"

namespace vavaz::core {

namespace {

int channel = -1;
bool personWatching = false;  // the console shows the progress line too, beside the message file
std::string baseName;
bool stopSeen = false;
double clockStart = 0.0;
double runStart = 0.0;  // wall clock when the channel was opened
int64_t pointsDone = 0;
ProgressRun runInfo;

// Ten characters wide with leading blanks: 42 becomes eight blanks then "42".
std::string RightAligned(int64_t value) { return Formatted("%10lld", value); }

// A person started the engine at a terminal: standard output is one, and nothing says a host
// did (no "//" option, neither KORVA_PROGRESS nor HVX set).
bool StartedAtATerminal() {
  if (std::getenv("KORVA_PROGRESS") != nullptr || std::getenv("HVX") != nullptr) return false;
  // rfind at position 0 only tests for a prefix, so "//x" counts as a host option and "a//x" does
  // not.
  for (const std::string& argument : platform::CommandLine())
    if (argument.rfind("//", 0) == 0) return false;
  return platform::IsTerminal(STDOUT_FILENO);
}

}  // namespace

// Example: "run/case.inp.dat " loses its trailing blank, keeps the folder "run/", cuts
// "case.inp.dat" at its last dot to "case.inp", then at ".inp" to "case", giving "run/case". A
// name that starts with its only dot, such as ".hidden", keeps it because the dot must be past
// position 0.
std::string ProgressBaseNameOf(std::string_view parameterFileName) {
  std::string path(parameterFileName);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  // The cuts apply to the file's own name: a dot in a folder name belongs to the folder.
  size_t folderEnd = path.find_last_of("/\\");
  size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
  std::string name = path.substr(nameStart);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // Each candidate is one past the match, so 0 stands for "not found", and max keeps the later of
  // the two. A match at position 0 gives 1, which the test below leaves uncut.
  size_t cut = std::max(name.rfind(".log") == std::string::npos ? 0 : name.rfind(".log") + 1,
                        name.rfind(".inp") == std::string::npos ? 0 : name.rfind(".inp") + 1);
  if (cut > 1) name.resize(cut - 1);
  return path.substr(0, nameStart) + name;
}

namespace {
std::string ProgressMode() {
  std::string mode = platform::GetEnvironment("KORVA_PROGRESS");
  while (!mode.empty() && mode.back() == ' ') mode.pop_back();
  return mode;
}
}  // namespace

std::string ProgressMessageFileFor(const std::string& parameterFileName) {
  std::string mode = ProgressMode();
  // Same mode test as ProgressStart, so both agree on which runs have a message file.
  if (mode == "NONE" || mode == "STDOUT") return std::string();
  return ProgressBaseNameOf(parameterFileName) + "._spi_";
}

void ProgressStart(const std::string& parameterFileName) {
  ResetProgress();
  runStart = platform::WallSeconds();
  std::string mode = ProgressMode();
  if (mode == "NONE") {
    channel = -1;
    return;
  }
  // baseName stays empty on the console channel, so CancelRequested never looks for a stop file
  // and ProgressBaseName is blank.
  if (mode == "STDOUT") {
    channel = 0;
  } else {
    baseName = ProgressBaseNameOf(parameterFileName);
    std::string messageFile = baseName + "._spi_";
    int fd = ::open(messageFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      // ErrorStop throws, and channel is still -1 from ResetProgress; clearing the base name keeps
      // CancelRequested from polling a stop file for a channel that never opened.
      baseName.clear();
      ErrorStop("Unable to open QzTkr2 message file: " + messageFile + ": " +
                platform::SystemReason());
    }
    channel = fd;
    // Only set here, for the message-file channel, so personWatching and channel 0 never hold
    // together.
    personWatching = StartedAtATerminal();
    std::string stopFile = baseName + "._kill_";
    // A stop file left from an earlier run would otherwise stop this one at its first step.
    if (platform::FileExists(stopFile)) platform::DeleteFile(stopFile);
  }
  ProgressField("STALBL", "Simulation date and time [YYYY-MM-DD hh:mm:ss]");
}

int ProgressChannel() { return channel; }
bool ConsoleShowsProgress() { return channel == 0 || personWatching; }
const std::string& ProgressBaseName() { return baseName; }

// The text loses its trailing blanks. On the file channel every key is written; on the console
// only "MESSAG" records appear and the rest are dropped. stdout is flushed first so buffered
// output comes before the line.
void ProgressField(std::string_view key, std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  if (channel > 0) {
    std::string record(key);
    record += ' ';
    record += text;
    record += '\n';
    platform::WriteAll(channel, record);
  } else if (channel == 0 && key == "MESSAG") {
    ConsoleProgressEndLine();
    std::string line = " ";
    line += text;
    line += '\n';
    std::fflush(stdout);
    platform::WriteAll(STDOUT_FILENO, line);
  }
}

void ProgressMessageRaw(std::string_view message) {
  if (channel > 0) {
    platform::WriteAll(channel, "MESSAG ");
    platform::WriteAll(channel, message);
    platform::WriteAll(channel, "\n");
  } else if (channel == 0) {
    ConsoleProgressEndLine();
    platform::WriteAll(STDOUT_FILENO, " ");
    platform::WriteAll(STDOUT_FILENO, message);
    platform::WriteAll(STDOUT_FILENO, "\n");
  }
}

void SetProgressRun(const ProgressRun& run) { runInfo = run; }
int64_t& ProgressPointsDone() { return pointsDone; }

// Set n is dated start + (n - 1) × stepSeconds, so set 1 shows the start itself.
bool ProgressStep(int setNumber, int setsMinusOne) {
  if (setNumber == 0) {
    clockStart = platform::WallSeconds();
    if (ConsoleShowsProgress())
      ConsoleProgressStart(platform::IsTerminal(STDOUT_FILENO), runInfo.totalPoints);
    return false;
  }
  if (personWatching)
    ConsoleProgressUpdate(setNumber, setsMinusOne + 1, pointsDone,
                          platform::WallSeconds() - clockStart);
  // The console channel returns here, before the file records. personWatching is never set on it,
  // so the figures are not shown twice.
  if (channel == 0) {
    // A person reads the console: one line with the figures in place of a message per row.
    ConsoleProgressUpdate(setNumber, setsMinusOne + 1, pointsDone,
                          platform::WallSeconds() - clockStart);
    return CancelRequested();
  }
  Date now = runInfo.start;
  now.seconds += (setNumber - 1) * runInfo.stepSeconds;
  ProgressField("STATUS", DateText(now));
  std::string message;
  ReplacePercent(message, "Time step: % of %", setNumber);
  std::string second = message;
  ReplacePercent(message, second, setsMinusOne + 1);
  ProgressField("MESSAG", message);
  // Whole seconds, as the host's clock shows them: within the first second nothing more is done.
  auto elapsed = static_cast<int64_t>(platform::WallSeconds() - clockStart);
  // Skipping the first second also keeps COMSPD from dividing by zero.
  if (elapsed == 0) return false;
  ProgressField("COMSPD", RightAligned(pointsDone / elapsed));
  // PROGRE is in thousandths: 250 of 1000 points done gives 250.
  if (runInfo.totalPoints > 0)
    ProgressField("PROGRE", RightAligned(pointsDone * 1000 / runInfo.totalPoints));
  return CancelRequested();
}

void ProgressFinish(int sets) {
  if (ConsoleShowsProgress()) ConsoleProgressFinish(sets, platform::WallSeconds() - clockStart);
}

double RunWallSeconds() { return platform::WallSeconds() - runStart; }

bool CancelRequested() {
  // Once the file has been seen, the flag sticks and the file system is no longer checked.
  if (!stopSeen && !baseName.empty()) stopSeen = platform::FileExists(baseName + "._kill_");
  return stopSeen;
}

void ResetProgress() {
  // Only a message-file descriptor is closed; the console (0) is left open.
  if (channel > 0) ::close(channel);
  channel = -1;
  personWatching = false;
  baseName.clear();
  stopSeen = false;
  clockStart = 0.0;
  runStart = 0.0;
  ResetConsoleProgress();
  pointsDone = 0;
  runInfo = ProgressRun{};
}

}  // namespace vavaz::core
