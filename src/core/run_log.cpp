#include "core/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/os.h"

namespace vavaz::core {

namespace {
int logFd = -1;
std::string logPath;
thread_local std::string* capture = nullptr;
}  // namespace

bool OpenRunLog(const std::string& path) {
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
  if (capture) {
    capture->append(text);
    return;
  }
  if (logFd >= 0) platform::WriteAll(logFd, text);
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
  platform::WriteAll(logFd, line);
}

void CaptureLog(std::string* buffer) { capture = buffer; }

}  // namespace vavaz::core
