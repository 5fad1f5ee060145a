// The one way a run ends: ErrorStop for failures, NormalStop for the normal end. Both write the
// log line, show the message, write the completion line and then leave by throwing a StopRequest,
// which only the program's main catches and turns into the exit status. Signal handlers follow the
// same output rules and end the process directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vavaz::core {

// Thrown by ErrorStop and NormalStop; deliberately not a std::exception so that no generic handler
// swallows it.
struct StopRequest {
  int code;
  std::string message;  // trimmed message; empty for NormalStop
};

// Stops the run: message to the log (when handed over), to the console or progress host, then
// "Successful completion" (code 0) or "Abnormal completion" to the log. Code absent means 1.
[[noreturn]] void ErrorStop(std::string_view message, std::optional<int> code = std::nullopt);
// Stops a run that has no log to show the message in (the log itself could not be made): the
// message goes to standard error whatever BUILDMODE and HVX say.
[[noreturn]] void StandardErrorStop(std::string_view message, int code = 1);
// Ends the run with the completion line only.
[[noreturn]] void NormalStop(int code = 0);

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
// While deferred, ErrorStop on the calling thread writes and shows nothing and only throws its
// StopRequest; a parallel sweep stops with the first of its errors afterwards. Returns the setting
// it replaces.
bool DeferErrorOutput(bool deferred);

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
