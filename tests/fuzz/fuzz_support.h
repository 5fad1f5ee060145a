// Shared by the fuzz harnesses: the engine's stops are quiet and caught, and the input bytes are
// handed to readers that take a file name as a file of their own.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error_stop.h"

namespace vavaz::fuzz {

// Error stops write to a log channel that leads nowhere and show nothing on the console.
inline void QuietStops() {
  setenv("BUILDMODE", "NIGHT", 1);
  static const int sink = open("/dev/null", O_WRONLY);
  core::SetErrorLog(sink);
}

// The input as a file for one run of a reader: an anonymous file in memory (memfd), named by its
// /proc/self/fd path, gone with the object, and never on disk, so that nothing is left behind
// even when a run ends in a crash. Each input is a new file: a library that keeps a file it
// failed to close open never meets its inode again with other bytes.
class InputFile {
 public:
  InputFile(const uint8_t* data, size_t size)
      : fd_(memfd_create("vavaz_fuzz", MFD_CLOEXEC)),
        path_("/proc/self/fd/" + std::to_string(fd_)) {
    if (fd_ < 0) std::abort();
    for (size_t done = 0; done < size;) {
      const ssize_t written = write(fd_, data + done, size - done);
      if (written <= 0) std::abort();
      done += static_cast<size_t>(written);
    }
  }
  ~InputFile() { close(fd_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// Runs the reader; a stop of the engine is an expected outcome for a bad input.
template <typename Reader>
void Guarded(Reader&& reader) {
  try {
    reader();
  } catch (const core::StopRequest&) {
  }
}

}  // namespace vavaz::fuzz
