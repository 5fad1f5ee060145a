#include "core/error_stop.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include "core/console_progress.h"
#include "core/progress.h"
#include "platform/file_in_use.h"
#include "platform/message_passing.h"
#include "platform/os.h"

namespace vavaz::core {

namespace {

int errorLogChannel = -1;
// Read by the signal handlers, on whichever thread a signal arrives.
std::atomic<bool> stopSignalsHeld{false};
std::atomic<int> heldStopSignal{0};
std::atomic<bool> resultsInPlace{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

std::string_view TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Environment values are compared as the host sets them; a value with trailing blanks counts the
// same as without.
bool EnvironmentIs(const char* name, std::string_view value) {
  const char* found = std::getenv(name);
  return found && TrimRight(found) == value;
}

// Shows the message to whoever runs the engine. Uses only write(2) so that signal handlers can
// share it. A message that neither the run log nor the console or progress host would show goes
// to standard error: no error passes without a word.
void ShowMessage(std::string_view message) {
  bool shown = errorLogChannel > 0;
  if (EnvironmentIs("BUILDMODE", "NIGHT")) {
    // Batch runs show nothing on the console.
  } else if (EnvironmentIs("HVX", "TKR")) {
    ConsoleProgressEndLine();
    // The progress host shows it; on the console channel that is the console itself.
    ProgressMessageRaw(message);
    shown = shown || ProgressChannel() >= 0;
  } else {
    ConsoleProgressEndLine();
    // Without a message box on this platform, "WIN" falls back to the console as well. Errors go
    // to standard error, apart from what the run prints.
    platform::WriteAll(STDERR_FILENO, " ");
    platform::WriteAll(STDERR_FILENO, message);
    platform::WriteAll(STDERR_FILENO, "\n");
    shown = true;
  }
  if (!shown) {
    platform::WriteAll(STDERR_FILENO, message);
    platform::WriteAll(STDERR_FILENO, "\n");
  }
}

void WriteCompletion(int code) {
  if (errorLogChannel <= 0) return;
  platform::WriteAll(errorLogChannel,
                     code == 0 ? "Successful completion\n" : "Abnormal completion\n");
}

void WriteLogMessage(std::string_view message) {
  if (errorLogChannel <= 0) return;
  platform::WriteAll(errorLogChannel, message);
  platform::WriteAll(errorLogChannel, "\n");
}

// A fault of the process itself, as opposed to a request to end it.
bool IsFault(int signalNumber) {
  return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGABRT ||
         signalNumber == SIGFPE || signalNumber == SIGILL;
}

// "ERR: <file> looks damaged: the NetCDF library failed while reading it (<signal's message>)",
// put together in fixed storage.
std::string_view DamagedFileMessage(const char* file, const char* signalMessage) {
  static char text[PATH_MAX + 160];
  size_t length = 0;
  for (const char* part :
       {"ERR: ", file, " looks damaged: the NetCDF library failed while reading it (",
        signalMessage, ")"}) {
    const size_t partLength = std::min(std::strlen(part), sizeof text - length);
    std::memcpy(text + length, part, partLength);
    length += partLength;
  }
  return std::string_view(text, length);
}

extern "C" void HandleSignal(int signalNumber, siginfo_t* info, void*) {
  if ((signalNumber == SIGTERM || signalNumber == SIGINT) && stopSignalsHeld.load()) {
    heldStopSignal.store(signalNumber);
    return;
  }
  SignalStop stop = SignalStopFor(signalNumber, info ? info->si_code : 0);
  if (stop.message == nullptr) return;  // underflow: the run goes on
  // In a run of several processes, process 0 ends the run for a stop request the others receive.
  if ((signalNumber == SIGTERM || signalNumber == SIGINT) && platform::SeveralProcesses() &&
      platform::ProcessRank() != 0) {
    platform::ReportFailureAtNextTransfer(stop.status, stop.message);
    return;
  }
  std::string_view message(stop.message);
  // A fault while a library reads an input file is taken for damage in the file, and names it.
  const char* file = IsFault(signalNumber) ? platform::FileBeingRead() : nullptr;
  if (file) message = DamagedFileMessage(file, stop.message);
  WriteLogMessage(message);
  AbandonResults();
  ShowMessage(message);
  WriteCompletion(stop.status);
  _exit(stop.status);
}

}  // namespace

void AbandonResults() {
  if (platform::RemoveTemporaries() > 0)
    WriteLogMessage("No result file was written");
  else if (resultsInPlace.load())  // a stop after the last rename
    WriteLogMessage("All result files were written");
}

void MarkResultsInPlace() { resultsInPlace.store(true); }

void HoldStopSignals() { stopSignalsHeld.store(true); }

void ReleaseStopSignals() {
  stopSignalsHeld.store(false);
  if (int signalNumber = heldStopSignal.exchange(0); signalNumber != 0) std::raise(signalNumber);
}

void SetErrorLog(int channel) { errorLogChannel = channel; }
int ErrorLogChannel() { return errorLogChannel; }

void ErrorStop(std::string_view message, std::optional<int> code) {
  throw StopRequest{code.value_or(1), std::string(TrimRight(message)), false, {}};
}

void StandardErrorStop(std::string_view message, int code) {
  throw StopRequest{code, std::string(TrimRight(message)), true, {}};
}

void ReportStop(const StopRequest& stop) {
  std::fflush(stdout);
  if (stop.standardError) {
    platform::WriteAll(STDERR_FILENO, stop.message);
    platform::WriteAll(STDERR_FILENO, "\n");
  }
  if (!stop.where.empty()) WriteLogMessage(stop.where);
  WriteLogMessage(stop.message);
  AbandonResults();
  if (!stop.standardError) ShowMessage(stop.message);
  WriteCompletion(stop.code);
}

void ReportNormalEnd(int code) {
  std::fflush(stdout);
  ConsoleProgressEndLine();
  // The normal end of a complete run has nothing to say about its results here.
  if (platform::RemoveTemporaries() > 0) WriteLogMessage("No result file was written");
  WriteCompletion(code);
}

SignalStop SignalStopFor(int signalNumber, int fpeCode) {
  switch (signalNumber) {
    case SIGABRT:
      return {"Abnormal termination", 22};
    case SIGILL:
      return {"Illegal instruction", 4};
    case SIGINT:
      return {"Control-C send", 2};
    case SIGSEGV:
      return {"Illegal storage access", 11};
    case SIGBUS:
      return {"Bus error", 7};
    case SIGTERM:
      return {"Termination request", 15};
    case SIGFPE:
      switch (fpeCode) {
        case FPE_FLTINV:
          return {"Floating point exception: Invalid number", 8};
        case FPE_FLTDIV:
          return {"Floating point exception: Zero divide", 8};
        case FPE_FLTOVF:
          return {"Floating point exception: Overflow", 8};
        case FPE_FLTUND:
          return {nullptr, 0};
        case FPE_FLTRES:
          return {"Floating point exception: Inexact precision", 8};
        default:
          return {"Floating point exception: Non-IEEE type", 8};
      }
    default:
      return {"Abnormal termination", signalNumber};
  }
}

void InstallSignalHandlers() {
  for (int signalNumber : {SIGABRT, SIGILL, SIGINT, SIGSEGV, SIGBUS, SIGTERM, SIGFPE}) {
    struct sigaction action {};
    action.sa_sigaction = HandleSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace vavaz::core
