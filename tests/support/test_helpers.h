// Small helpers shared by the run-control and setup tests: a scratch folder, file reading and
// writing, environment settings restored at the end of a test, and running the engine as a process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/error_stop.h"
#include "core/run_log.h"

namespace vavaz::testing {

// Runs a call that is expected to stop the run and hands back the stop it raised.
template <typename Call>
std::optional<core::StopRequest> CaughtStop(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const core::StopRequest& stop) {
    return stop;
  }
  return std::nullopt;
}

// The same, with the stop reported as the top of the program reports it (log line, console,
// completion line): for tests of what a stop shows.
template <typename Call>
std::optional<core::StopRequest> ReportedStop(Call&& call) {
  auto stop = CaughtStop(std::forward<Call>(call));
  if (stop) core::ReportStop(*stop);
  return stop;
}

// A fresh folder below the system's temporary folder, removed at the end of the scope.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vavaz-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = mkdtemp(buffer.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The run log of a test: opened at `path` and handed to the error stop, as the entry does, and
// closed again with the error stop's channel cleared at the end of the scope.
class ScopedRunLog {
 public:
  explicit ScopedRunLog(const std::string& path) : open_(core::OpenRunLog(path)) {
    core::SetErrorLog(core::RunLogChannel());
  }
  ~ScopedRunLog() {
    core::SetErrorLog(-1);
    core::CloseRunLog();
  }
  ScopedRunLog(const ScopedRunLog&) = delete;
  ScopedRunLog& operator=(const ScopedRunLog&) = delete;
  bool Open() const { return open_; }

 private:
  bool open_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets (or with nullopt unsets) environment variables for the lifetime of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(
      std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vavaz::testing
