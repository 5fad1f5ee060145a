// Faults at the moment a run puts its results in place, for the tests of the engine that run it
// under LD_PRELOAD. Each variable names a call by its number in the process, counting from 1:
//   VAVAZ_FAULT_PAUSE_RENAME=n  the n-th rename(2) first creates the file VAVAZ_FAULT_MARK and
//                               waits (at most 3 s, less when a signal arrives), then renames;
//   VAVAZ_FAULT_PAUSE_FSYNC=n   the same for the n-th fsync(2);
//   VAVAZ_FAULT_FAIL_RENAME=n   the n-th rename(2) fails with EIO and renames nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<int> renames{0}, syncs{0};

bool Is(const char* variable, int call) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::atoi(value) == call;
}

// Tells the test that the call is reached, then gives it time to send a signal.
void Pause() {
  if (const char* mark = std::getenv("VAVAZ_FAULT_MARK")) {
    int fd = ::open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  timespec left{3, 0};
  // A signal ends the wait: its handler has run when nanosleep returns.
  ::nanosleep(&left, &left);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int call = ++renames;
  if (Is("VAVAZ_FAULT_FAIL_RENAME", call)) {
    errno = EIO;
    return -1;
  }
  if (Is("VAVAZ_FAULT_PAUSE_RENAME", call)) Pause();
  return next(from, to);
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  if (Is("VAVAZ_FAULT_PAUSE_FSYNC", ++syncs)) Pause();
  return next(fd);
}
