/*
 * Wraps the Linux system calls the engine needs: environment and command line, clocks, console and
 * heap settings, the floating-point mode, file locks and temporary files. SetCommandLine stores
 * the arguments once, and ProgramPath prefers the kernel's link to the running executable over
 * argv[0]. LockFile and ClaimTemporary each open a path, take a lock without waiting, then check
 * that the name still leads to the locked inode, trying again up to eight times when another run
 * changes it in between. Temporary paths sit in fixed slots with atomic flags, so
 * RemoveTemporaries can unlink them without allocating, and QuickExit ends the process without its
 * exit handlers.
 */
#include "platform/os.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
// The SSE control register exists only on such processors; without it SetFlushToZero returns
// false.
#define VAVAZ_HAVE_MXCSR 1
#endif

#include "version_info.h"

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
  // argv[0] serves only as ProgramPath's fallback; argc 0 or a null argv[0] gives an empty path.
  programPath = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) commandLine.emplace_back(argv[i]);
}

const std::vector<std::string>& CommandLine() { return commandLine; }

std::string ProgramPath() {
  std::error_code ec;
  // /proc/self/exe names the running binary however it was started, even through a relative path
  // or a link.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  return programPath;
}

// stem drops the folder and the last extension, so "/opt/bin/vavaz.x" gives "vavaz".
std::string ProgramBaseName() { return std::filesystem::path(ProgramPath()).stem().string(); }

bool FileExists(const std::string& path) {
  std::error_code ec;
  // Both an empty path and a failed query count as not existing, and nothing is thrown.
  return !path.empty() && std::filesystem::exists(path, ec);
}

std::string ReadFailure(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Empty means readable. A folder opens read-only without error, so it gets its own check and is
  // reported with the EISDIR text.
  if (fd < 0) return std::strerror(errno);
  struct stat state {};
  const bool folder = ::fstat(fd, &state) == 0 && S_ISDIR(state.st_mode);
  ::close(fd);
  return folder ? std::strerror(EISDIR) : std::string();
}

bool DeleteFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

LocalTime LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  // localtime_r fills our own struct rather than a shared static one. tm_year counts from 1900 and
  // tm_mon from 0, hence the offsets below.
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

double WallSeconds() {
  timespec ts{};
  // The monotonic clock does not move when the system time is set, so differences measure elapsed
  // time.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

namespace {

// True when the OpenMP runtime will run one thread only: OMP_NUM_THREADS is 1, or unset on a
// process that may use one processor.
bool OneThreadOnly() {
  if (const char* count = std::getenv("OMP_NUM_THREADS")) {
    std::string_view text(count);
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    // Blanks and tabs around the value are ignored, so " 1\t" counts as one thread while "2",
    // "1,2" or a blank value do not. When the variable is set, affinity is never consulted.
    return first != std::string_view::npos && text.substr(first, last - first + 1) == "1";
  }
  cpu_set_t processors;
  CPU_ZERO(&processors);
  // If the affinity cannot be read, the process is not taken as one-processor.
  return sched_getaffinity(0, sizeof processors, &processors) == 0 && CPU_COUNT(&processors) == 1;
}

}  // namespace

void PreferPassiveThreadWait(char** argv) {
  // One thread has no other to wait for work: the start is not worth repeating.
  if (std::getenv("OMP_WAIT_POLICY") != nullptr || OneThreadOnly()) return;
  // The OpenMP runtime reads this when it starts, so the process is started again with it set. On
  // the new start the getenv check above returns at once, so there is no second restart.
  setenv("OMP_WAIT_POLICY", "passive", 1);
  // Started again under its own file name, so that ps and top show "vavaz" and not "exe".
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
    execv(path, argv);
  }
  // Reached only when readlink or the first execv failed; if this fails too, the function returns
  // and the run goes on in this process.
  execv("/proc/self/exe", argv);
}

void SilenceConsole() {
  // Flushing first sends output already buffered to the old console, not to /dev/null.
  std::fflush(stdout);
  std::fflush(stderr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

void KeepHeapSmall() {
  constexpr int kTrimThreshold = 64 * 1024;  // bytes
  // Free memory at the top of the heap beyond 64 KiB is handed back to the system when freed.
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

bool SetFlushToZero() {
#ifdef VAVAZ_HAVE_MXCSR
  constexpr unsigned flushToZero = 0x8000;       // FTZ bit of MXCSR
  constexpr unsigned denormalsAreZero = 0x0040;  // DAZ bit of MXCSR
  // FTZ turns subnormal results into zero and DAZ reads subnormal inputs as zero. MXCSR is a
  // per-thread register, so this sets the calling thread's mode.
  _mm_setcsr(_mm_getcsr() | flushToZero | denormalsAreZero);
  return true;
#else
  return false;
#endif
}

namespace {
// Writes the whole buffer; false (errno set) when the system refuses part of it.
bool WriteFully(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // Interrupted writes are retried and partial writes advance. A write of zero bytes is reported
    // as ENOSPC so that the caller has a reason.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool WriteAll(int fd, std::string_view text) { return WriteFully(fd, text); }

// --- Files a run writes -------------------------------------------------------------------------

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  // For an existing file, device and inode identify it whatever path spells it, and the name stays
  // empty.
  if (::stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    return identity;
  }
  std::filesystem::path file(path);
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  // For a file not yet created, its folder's inode plus its file name lets "out/a.nc" and
  // "./out/../out/a.nc" compare equal. A path with a trailing slash has no file name and falls
  // through.
  if (::stat(folder.c_str(), &info) == 0 && file.has_filename()) {
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.name = file.filename().string();
    return identity;
  }
  std::error_code ec;
  // Last resort: only a normalized absolute path, with device and inode left at zero.
  identity.name = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec)
                      .lexically_normal()
                      .string();
  return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  // An existing file never matches a planned one, because `exists` differs.
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

std::string SystemReason() { return std::strerror(errno); }

namespace {

// Takes the lock on an open descriptor without waiting.
bool TryLock(int fd, LockKind kind, bool exclusive) {
  // The run log uses flock and the other kinds use open-file-description record locks over the
  // whole file. On Linux the two kinds do not see each other, so each kind must always take the
  // same one. Both belong to the descriptor and conflict even within one process.
  if (kind == LockKind::kRunLog) return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  struct flock region {};
  region.l_type = exclusive ? F_WRLCK : F_RDLCK;
  region.l_whence = SEEK_SET;  // l_start = l_len = 0: the whole file
  return ::fcntl(fd, F_OFD_SETLK, &region) == 0;
}

// EACCES is included because a conflicting fcntl lock may be reported with it instead of EAGAIN.
bool HeldElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

}  // namespace

FileLock LockFile(const std::string& path, LockKind kind) {
  FileLock lock;
  // Another run may rename the file away between our open and our lock; the lock then holds an
  // inode that no longer has this name, and the attempt is repeated.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
      // O_EXCL makes exactly one of two racing runs create the file; the other gets EEXIST and
      // starts over by opening the existing file.
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) {
      lock.reason = SystemReason();
      return lock;
    }
    if (!TryLock(fd, kind, true)) {
      int error = errno;
      ::close(fd);
      // A lock held by someone else is kHeld; any other refusal is kFailed.
      lock.status = HeldElsewhere(error) ? LockStatus::kHeld : LockStatus::kFailed;
      lock.reason = std::strerror(error);
      return lock;
    }
    struct stat opened {
    }, named{};
    // The check comes after the lock because a rename before it would leave us holding an inode
    // that no longer has this name.
    if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      lock.status = LockStatus::kLocked;
      lock.fd = fd;
      lock.created = created;
      return lock;
    }
    ::close(fd);
  }
  lock.reason = "the file keeps changing";
  return lock;
}

namespace {

// Extended attribute that marks a temporary file with the run it was written for.
constexpr const char* kOwnerAttribute = "user.vavaz.owner";

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string OwnerMarkOf(int fd) {
  char mark[PATH_MAX + 1];
  // A missing attribute, a file system without them or a mark longer than the buffer all give an
  // empty mark, and an empty mark never matches (see the owner check below).
  const ssize_t length = ::fgetxattr(fd, kOwnerAttribute, mark, sizeof mark - 1);
  return length > 0 ? std::string(mark, static_cast<size_t>(length)) : std::string();
}

TemporaryClaim Refused(ClaimStatus status, std::string reason) {
  TemporaryClaim claim;
  claim.status = status;
  claim.reason = std::move(reason);
  return claim;
}

// The claim of a file whose lock was just refused (errno tells why); closes it.
TemporaryClaim NotLocked(int fd) {
  // errno is saved before close, which may change it.
  const int error = errno;
  ::close(fd);
  return Refused(HeldElsewhere(error) ? ClaimStatus::kInUse : ClaimStatus::kFailed,
                 std::strerror(error));
}

}  // namespace

TemporaryClaim ClaimTemporary(const std::string& path, const std::string& owner) {
  // Another run may take or remove the name between two steps; each attempt starts again from
  // what the name is then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0) {
      if (S_ISLNK(named.st_mode)) return Refused(ClaimStatus::kNotRegular, "a symbolic link");
      if (!S_ISREG(named.st_mode)) return Refused(ClaimStatus::kNotRegular, "not a regular file");
      // O_NOFOLLOW guards against a link that replaces the name after lstat, and fstat compares
      // inodes to catch any other replacement.
      const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;
      if (fd < 0) return Refused(ClaimStatus::kFailed, SystemReason());
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || !SameInode(opened, named)) {
        ::close(fd);
        continue;
      }
      if (!TryLock(fd, LockKind::kWriting, true)) return NotLocked(fd);
      const bool ours = !owner.empty() && OwnerMarkOf(fd) == owner;
      if (ours) ::unlink(path.c_str());  // still locked by us: nobody else took it meanwhile
      ::close(fd);
      // A locked file without our mark may belong to a live run or to another program, so it is
      // left alone.
      if (!ours) return Refused(ClaimStatus::kNotOurs, "left by another run or program");
      // The next attempt finds the name free and creates a fresh file.
      continue;
    }
    if (errno != ENOENT) return Refused(ClaimStatus::kFailed, SystemReason());
    // O_EXCL with O_NOFOLLOW fails on anything at the name, a symbolic link included.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Refused(ClaimStatus::kFailed, SystemReason());
    if (!TryLock(fd, LockKind::kWriting, true)) return NotLocked(fd);
    // A file system without extended attributes leaves the file unmarked: should the run be
    // killed, its leftover is then refused, not removed.
    if (!owner.empty()) ::fsetxattr(fd, kOwnerAttribute, owner.data(), owner.size(), 0);
    TemporaryClaim claim;
    claim.status = ClaimStatus::kClaimed;
    claim.lock.status = LockStatus::kLocked;
    claim.lock.fd = fd;
    claim.lock.created = true;
    return claim;
  }
  return Refused(ClaimStatus::kFailed, "the file keeps changing");
}

bool StillNames(const FileLock& lock, const std::string& path) {
  struct stat held {
  }, named{};
  // lstat makes a symbolic link at the name count as no longer naming the held file.
  return lock.fd >= 0 && ::fstat(lock.fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         S_ISREG(named.st_mode) && SameInode(held, named);
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // Links in the existing part of the path are resolved and the rest is kept, then normalized, so
  // "/work/a/../b.nc" gives "/work/b.nc" when no link is involved. If absolute fails, the path
  // comes back unchanged.
  return std::filesystem::weakly_canonical(absolute, ec).lexically_normal().string();
}

void ReleaseLock(FileLock& lock) {
  // Closing the descriptor drops either kind of lock. Afterwards the lock reads as not held, and a
  // repeated call only resets the fields.
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = -1;
  lock.status = LockStatus::kFailed;
}

bool LockedByAnother(const std::string& path, LockKind kind) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A shared attempt fails only against an exclusive holder, including one held through another
  // descriptor of this process. The probe lock it may take goes with the close.
  bool held = !TryLock(fd, kind, false) && HeldElsewhere(errno);
  ::close(fd);
  return held;
}

bool SyncFile(const FileLock& lock) { return lock.fd >= 0 && ::fsync(lock.fd) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool WriteTextFile(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  if (!WriteFully(fd, text)) {
    int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  // The result of close counts, because some file systems report write errors only there.
  return ::close(fd) == 0;
}

namespace {

// The paths live in fixed storage so that a signal handler can walk them without allocating; a
// slot is filled before it is marked used and unmarked before it is reused.
char temporaryPaths[kMaxTemporaries][PATH_MAX];
std::atomic<int> temporaryUsed[kMaxTemporaries];
// Only lock-free atomics may be used from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

bool RegisterTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  // A path already registered takes no second slot; a full table returns false.
  if (IsTemporary(path)) return true;
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (temporaryUsed[i].load()) continue;
    std::memcpy(temporaryPaths[i], path.c_str(), path.size() + 1);
    temporaryUsed[i].store(1);
    return true;
  }
  return false;
}

void ForgetTemporary(const std::string& path) {
  // Every slot holding the path is cleared.
  for (int i = 0; i < kMaxTemporaries; ++i)
    if (temporaryUsed[i].load() && path == temporaryPaths[i]) temporaryUsed[i].store(0);
}

bool IsTemporary(const std::string& path) {
  for (int i = 0; i < kMaxTemporaries; ++i)
    if (temporaryUsed[i].load() && path == temporaryPaths[i]) return true;
  return false;
}

int RemoveTemporaries() {
  int removed = 0;
  for (int i = 0; i < kMaxTemporaries; ++i) {
    // exchange clears the flag and reports whether it was set, so each slot is unlinked at most
    // once. The count is of unlink attempts, not of successes.
    if (!temporaryUsed[i].exchange(0)) continue;
    ::unlink(temporaryPaths[i]);
    ++removed;
  }
  return removed;
}

void QuickExit(int status) {
  // _exit runs no exit handlers and no static destructors, and it does not flush C streams, so
  // they are flushed here first.
  std::fflush(nullptr);
  ::_exit(status);
}

std::string ProgramVersion() {
  std::string text = VAVAZ_VERSION;
  const std::string_view revision = VAVAZ_GIT_REVISION;
  // Without a revision the text is the version alone; otherwise " (git <revision>)" follows it.
  if (!revision.empty()) text += " (git " + std::string(revision) + ")";
  return text;
}

}  // namespace vavaz::platform

namespace vavaz::platform {

// isatty returns 1 only for a terminal; any other result reads as false.
bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace vavaz::platform
