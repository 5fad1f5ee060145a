// Progress of the set loop for a person at the console ("KORVA_PROGRESS" = "STDOUT"). On a
// terminal one line is redrawn in place, at most a few times a second, and ended with a newline
// when the loop ends; on a pipe or a file one line is written per set once the set is done. Both
// show the set, the share of all points done, the speed and the time left.
//
// The state is process-wide and not locked: callers from a parallel loop serialise their calls.
#pragma once

#include <cstdint>
#include <string>

namespace vavaz::core {

// What one progress line shows.
struct ConsoleFigures {
  int set = 0;            // set being computed (or just done), 1..sets
  int sets = 0;           // sets of the run
  double fraction = 0.0;  // share of all points done, 0..1
  double elapsed = 0.0;   // wall-clock seconds since the loop started
};

// "Set 3 of 12: 25.0 % of all points, 41200 points/s, 0:07 left" for totalPoints points in all.
// Speed and time left show "--" until some time has passed.
std::string ConsoleProgressText(const ConsoleFigures& figures, int64_t totalPoints);
// Hours, minutes and seconds of a duration, rounded up to whole seconds: "0:07", "12:30",
// "1:02:03".
std::string DurationText(double seconds);

// Starts the console display; terminal chooses the redrawn line.
void ConsoleProgressStart(bool terminal, int64_t totalPoints);
// Called before each row of the sweep with the set number (1..sets) and the points done so far.
void ConsoleProgressUpdate(int set, int sets, int64_t pointsDone, double elapsed);
// The loop is over: the last set's line, and the newline on a terminal.
void ConsoleProgressFinish(int sets, double elapsed);
// Ends a redrawn line that is still open, so that a message that follows starts on a line of its
// own. Uses write(2) only: signal handlers call it.
void ConsoleProgressEndLine();
void ResetConsoleProgress();

}  // namespace vavaz::core
