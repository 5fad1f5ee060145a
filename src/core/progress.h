// Progress channel to a watching host and the user's stop request. The channel is a message file
// (base name + "._spi_") with records "KEY text", the console ("KORVA_PROGRESS" = "STDOUT": the
// "MESSAG" records, and the set loop's progress as a person reads it, core/console_progress.h) or
// off ("NONE"). A stop file (base name + "._kill_") asks the run to stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace vavaz::core {

// Opens the channel named after the parameter file and writes the status label. A stale stop file
// is deleted.
void ProgressStart(const std::string& parameterFileName);
// -1 off, 0 console, > 0 the message file's descriptor.
int ProgressChannel();
// Whether the console shows the progress line and the closing summary: on the console channel,
// and beside the message file when a person started the engine at a terminal (standard output is
// one, no "//" host option, KORVA_PROGRESS and HVX unset).
bool ConsoleShowsProgress();
// Parameter file name without extension and without a ".log"/".inp" part; blank when the channel
// is the console or off.
const std::string& ProgressBaseName();
// Base name rule on its own: name before the last ".", then cut at the last ".log" or ".inp".
std::string ProgressBaseNameOf(std::string_view parameterFileName);
// The message file that ProgressStart would create; empty when the channel is the console or off.
std::string ProgressMessageFileFor(const std::string& parameterFileName);

// Writes one record (keys are six characters: "STATUS", "STALBL", "MESSAG", "COMSPD", "PROGRE").
void ProgressField(std::string_view key, std::string_view text);
// A "MESSAG" record written with write(2) only; the error stop and signal handlers use it.
void ProgressMessageRaw(std::string_view message);

// What the progress records of the set loop need to know about the run.
struct ProgressRun {
  Date start;               // start of the sediment computation
  double stepSeconds = 0;   // time between two computed sets, s
  int64_t totalPoints = 0;  // sets × points of the computation area
};
void SetProgressRun(const ProgressRun& run);
// Points done so far, kept up to date by the transport sweep before each row.
int64_t& ProgressPointsDone();

// setNumber 0 starts the progress clock; setNumber n >= 1 writes the status records and returns
// whether the user asked to stop. setsMinusOne is the number of sets less one.
bool ProgressStep(int setNumber, int setsMinusOne);
// The set loop is over: ends the console's progress display (nothing on the other channels).
void ProgressFinish(int sets);
// Wall-clock seconds since ProgressStart: the run's duration so far.
double RunWallSeconds();
// Whether the stop file has been seen; once seen, always true.
bool CancelRequested();
// Restores the initial state (tests run many channels in one process).
void ResetProgress();

}  // namespace vavaz::core
