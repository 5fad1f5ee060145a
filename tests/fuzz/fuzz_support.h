// Shared by the fuzz harnesses: the engine's stops are quiet and caught, and the input bytes are
// written to a file of this process when the reader under test takes a file name.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/error_stop.h"

namespace vavaz::fuzz {

// Error stops write to a log channel that leads nowhere and show nothing on the console.
inline void QuietStops() {
  setenv("BUILDMODE", "NIGHT", 1);
  static const int sink = open("/dev/null", O_WRONLY);
  core::SetErrorLog(sink);
}

// The input as a file of this process, rewritten on each call.
inline const std::string& WriteInput(const uint8_t* data, size_t size, const char* suffix) {
  static const std::string path = "/tmp/vavaz_fuzz_" + std::to_string(getpid()) + suffix;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// Runs the reader; a stop of the engine is an expected outcome for a bad input.
template <typename Reader>
void Guarded(Reader&& reader) {
  try {
    reader();
  } catch (const core::StopRequest&) {
  }
}

}  // namespace vavaz::fuzz
