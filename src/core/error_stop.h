// How a run stops on a failure: any layer throws a StopRequest (through ErrorStop), carrying the
// message and the exit status, and writes nothing itself; the top of the program reports it once
// (ReportStop: log line, console or progress host, temporary files removed, completion line) and
// turns it into the exit status. A normal end is a return, closed by ReportNormalEnd. Signal
// handlers follow the same output rules and end the process directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vavaz::core {

// The error of a run. Deliberately not a std::exception, so that no generic handler swallows it.
struct StopRequest {
  int code = 1;                // exit status
  std::string message;         // what was found and expected, naming the file, keyword or point
  bool standardError = false;  // shown on standard error whatever BUILDMODE and HVX say
  // Lines of the run log that say where the stop arose (a grid point, the value and its limit),
  // written to the log before the message; empty for most stops.
  std::string where;
};

// Stops the run with the message (trailing blanks removed) and the code (absent means 1): throws
// the StopRequest that the top of the program reports.
[[noreturn]] void ErrorStop(std::string_view message, std::optional<int> code = std::nullopt);
// The same for a run that has no log to show the message in (the log itself could not be made or
// written): the message goes to standard error whatever BUILDMODE and HVX say.
[[noreturn]] void StandardErrorStop(std::string_view message, int code = 1);

// Reports a stop once: where it arose and the message to the log (when handed over), to the console
// or progress host (or to standard error), the temporary files removed, then "Successful
// completion" (code 0) or "Abnormal completion" to the log.
void ReportStop(const StopRequest& stop);
// Closes a run that returned normally: the console's progress line ended, temporary files left by
// a user stop removed, and the completion line.
void ReportNormalEnd(int code = 0);

// Removes the files of this run that are not complete (the temporary files of its outputs) and,
// when there were any, writes "No result file was written" to the log. The error stop, the signal
// handlers and the normal end call it, the time loop after a user stop. Safe in a signal handler.
void AbandonResults();
// The results of this run are all in place under their final names: a stop after this point
// says so in the log instead of "No result file was written".
void MarkResultsInPlace();

// While held, an interrupt or termination request (SIGINT, SIGTERM) is only noted; releasing
// handles a noted one then. A sequence that must not be cut half-way (the renames of the results)
// runs held, so that a request leaves all of it done or none.
void HoldStopSignals();
void ReleaseStopSignals();

// Hands the run log (its channel, -1 for none) to the error stop.
void SetErrorLog(int channel);
int ErrorLogChannel();

// Handlers for abort, illegal instruction, interrupt, segmentation fault, bus error, termination
// and floating-point exceptions; each ends the run like ErrorStop with the signal's number. A fault
// (all but interrupt and termination) on a thread that has a library reading an input file
// (platform::ReadingFile) names the file: "ERR: <file> looks damaged: the NetCDF library failed
// while reading it (Illegal storage access)".
void InstallSignalHandlers();

// Message and exit status of a signal handler; fpeCode is the siginfo code of a SIGFPE.
// An empty message with status 0 means the run goes on (floating-point underflow).
struct SignalStop {
  const char* message;
  int status;
};
SignalStop SignalStopFor(int signalNumber, int fpeCode);

}  // namespace vavaz::core
