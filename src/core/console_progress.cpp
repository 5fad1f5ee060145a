/*
 * Drives one process-wide progress display. ConsoleProgressStart resets the state and records the
 * mode and the total number of points. ConsoleProgressUpdate is then called for each row. On a
 * terminal it redraws a single carriage-return line, at most every 0.25 s or whenever a new set
 * starts. Elsewhere it writes the previous set's line when the set number changes.
 * ConsoleProgressFinish writes the last set's line and deactivates the display.
 * ConsoleProgressText and DurationText build the text. The lineOpen flag lets
 * ConsoleProgressEndLine, which signal handlers may call, know whether a redrawn line still needs
 * its newline.
 */
#include "core/console_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "platform/os.h"

namespace vavaz::core {

namespace {

constexpr double kRedrawSeconds = 0.25;  // a terminal line is redrawn at most 4 times a second

bool active = false;
bool onTerminal = false;
int64_t allPoints = 0;
int shownSet = 0;        // set of the last update
double lastDraw = -1.0;  // elapsed seconds of the last redraw
size_t drawnLength = 0;  // length of the redrawn line, to blank out a longer old one
// This flag is volatile sig_atomic_t because ConsoleProgressEndLine reads and clears it from
// signal handlers.
volatile std::sig_atomic_t lineOpen = 0;

void Draw(const ConsoleFigures& figures) {
  std::string text = " " + ConsoleProgressText(figures, allPoints);
  const size_t length = text.size();
  if (length < drawnLength) text.append(drawnLength - length, ' ');
  drawnLength = length;
  // Flushing stdio first makes any buffered output appear before this raw write rather than after
  // it.
  std::fflush(stdout);
  platform::WriteAll(STDOUT_FILENO, "\r" + text);
  lineOpen = 1;
}

void WriteLine(const ConsoleFigures& figures) {
  std::fflush(stdout);
  platform::WriteAll(STDOUT_FILENO, " " + ConsoleProgressText(figures, allPoints) + "\n");
}

}  // namespace

std::string DurationText(double seconds) {
  // Negative durations clamp to zero and fractions round up. Examples: 6.2 s gives "0:07" and 3723
  // s gives "1:02:03".
  const auto whole = static_cast<int64_t>(std::ceil(std::max(seconds, 0.0)));
  char buffer[48];
  if (whole >= 3600)
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
  else
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
  return buffer;
}

std::string ConsoleProgressText(const ConsoleFigures& figures, int64_t totalPoints) {
  const double fraction = std::clamp(figures.fraction, 0.0, 1.0);
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "Set %d of %d: %5.1f %% of all points", figures.set,
                figures.sets, 100.0 * fraction);
  std::string text = buffer;
  const double done = fraction * static_cast<double>(totalPoints);
  // A speed needs some points and some time behind it.
  if (figures.elapsed > 0.0 && done > 0.0) {
    // Example: 1000000 points, fraction 0.25 and 10 s elapsed. That gives 250000 points done,
    // 25000 points/s, and 750000 / 25000 = 30 s, shown as "0:30 left".
    const double rate = done / figures.elapsed;  // points/s
    std::snprintf(buffer, sizeof buffer, ", %.0f points/s, ", rate);
    text += buffer;
    text += DurationText((static_cast<double>(totalPoints) - done) / rate) + " left";
  } else {
    text += ", -- points/s, --:-- left";
  }
  return text;
}

void ConsoleProgressStart(bool terminal, int64_t totalPoints) {
  ResetConsoleProgress();
  active = true;
  onTerminal = terminal;
  allPoints = totalPoints;
}

void ConsoleProgressUpdate(int set, int sets, int64_t pointsDone, double elapsed) {
  // Returning when sets is zero or negative keeps the division for perSet from running on zero.
  if (!active || sets <= 0) return;
  const double perSet = 1.0 / sets;
  if (!onTerminal) {
    // A set is done when the next one begins.
    if (set != shownSet && shownSet > 0) WriteLine({shownSet, sets, shownSet * perSet, elapsed});
    shownSet = set;
    return;
  }
  const bool newSet = set != shownSet;
  shownSet = set;
  if (!newSet && elapsed - lastDraw < kRedrawSeconds) return;
  lastDraw = elapsed;
  // The sweep counts the rows of this set; the sets before it are done whole.
  double fraction = (set - 1) * perSet;
  if (allPoints > 0)
    fraction = std::clamp(static_cast<double>(pointsDone) / static_cast<double>(allPoints),
                          fraction, set * perSet);
  Draw({set, sets, fraction, elapsed});
}

void ConsoleProgressFinish(int sets, double elapsed) {
  // If no update has been seen, there is no line to finish. A sets value of zero or negative shows
  // a fraction of 1.0.
  if (!active || shownSet == 0) return;
  ConsoleFigures last{shownSet, sets, sets > 0 ? static_cast<double>(shownSet) / sets : 1.0,
                      elapsed};
  if (onTerminal) {
    Draw(last);
    ConsoleProgressEndLine();
  } else {
    WriteLine(last);
  }
  active = false;
}

void ConsoleProgressEndLine() {
  if (!lineOpen) return;
  // Clearing the flag before writing means a second call writes no further newline.
  lineOpen = 0;
  platform::WriteAll(STDOUT_FILENO, "\n");
}

void ResetConsoleProgress() {
  active = false;
  onTerminal = false;
  allPoints = 0;
  shownSet = 0;
  lastDraw = -1.0;
  drawnLength = 0;
  lineOpen = 0;
}

}  // namespace vavaz::core
