#include "platform/os.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#define VAVAZ_HAVE_MXCSR 1
#endif

namespace vavaz::platform {

namespace {
std::vector<std::string> commandLine;
std::string programPath;
}  // namespace

std::string GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

void SetCommandLine(int argc, const char* const* argv) {
  commandLine.clear();
  programPath = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) commandLine.emplace_back(argv[i]);
}

const std::vector<std::string>& CommandLine() { return commandLine; }

std::string ProgramPath() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  return programPath;
}

std::string ProgramBaseName() { return std::filesystem::path(ProgramPath()).stem().string(); }

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

bool DeleteFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

LocalTime LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

double WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

bool SetFlushToZero() {
#ifdef VAVAZ_HAVE_MXCSR
  constexpr unsigned flushToZero = 0x8000;       // FTZ bit of MXCSR
  constexpr unsigned denormalsAreZero = 0x0040;  // DAZ bit of MXCSR
  _mm_setcsr(_mm_getcsr() | flushToZero | denormalsAreZero);
  return true;
#else
  return false;
#endif
}

std::string LastSystemError() { return std::strerror(errno); }

void WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace vavaz::platform
