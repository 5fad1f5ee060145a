/*
 * Holds one log file descriptor and its path in file-level state, set by OpenRunLog and cleared by
 * CloseRunLog. LogText and LogLine send text to the calling thread's capture buffer when one is
 * set, otherwise write it straight to the descriptor, and drop it when no log is open. A failed
 * write closes the log and stops the run.
 */
#include "core/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/error_stop.h"
#include "platform/os.h"

namespace vavaz::core {

namespace {
int logFd = -1;
std::string logPath;
// Being thread_local, a capture set by one thread leaves the text of every other thread going to
// the file.
thread_local std::string* capture = nullptr;

// A run whose record cannot be written stops, with the reason on standard error.
void Write(std::string_view text) {
  if (platform::WriteAll(logFd, text)) return;
  // Both are copied first because CloseRunLog clears logPath, and the stop message must still name
  // the file.
  const std::string reason = platform::SystemReason(), path = logPath;
  // The error channel stops pointing at this descriptor before it is closed.
  if (ErrorLogChannel() == logFd) SetErrorLog(-1);
  CloseRunLog();
  StandardErrorStop("ERR: Unable to write the run log " + path + ": " + reason);
}
}  // namespace

bool OpenRunLog(const std::string& path) {
  // Any earlier log is closed first; on failure logFd stays -1 and logPath empty.
  CloseRunLog();
  logFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (logFd >= 0) logPath = path;
  return logFd >= 0;
}

void CloseRunLog() {
  if (logFd >= 0) ::close(logFd);
  logFd = -1;
  logPath.clear();
}

bool RunLogIsOpen() { return logFd >= 0; }
int RunLogChannel() { return logFd; }
const std::string& RunLogPath() { return logPath; }

void LogText(std::string_view text) {
  // The capture is checked before logFd, so captured text is kept even when no log is open.
  if (capture) {
    capture->append(text);
    return;
  }
  if (logFd >= 0) Write(text);
}

void LogLine(std::string_view text) {
  if (capture) {
    capture->append(text);
    capture->push_back('\n');
    return;
  }
  if (logFd < 0) return;
  std::string line(text);
  line += '\n';
  Write(line);
}

void CaptureLog(std::string* buffer) { capture = buffer; }

}  // namespace vavaz::core
