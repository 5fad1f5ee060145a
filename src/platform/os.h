// Operating-system services used by the engine: environment, command line, files, clock and the
// processor's floating-point mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vavaz::platform {

// Value of an environment variable; empty when unset.
std::string GetEnvironment(const char* name);

// The command line as the process received it (arguments after the program name).
void SetCommandLine(int argc, const char* const* argv);
const std::vector<std::string>& CommandLine();

// Version of the engine: the project version, and the source revision when the build was
// configured from a git checkout ("0.1.0" or "0.1.0 (git 4dc1265)").
std::string ProgramVersion();

// File name of the running program, as the process was started.
std::string ProgramPath();
// Base name of the running program without folder and extension ("vavaz").
std::string ProgramBaseName();

bool FileExists(const std::string& path);
// Why the file at path cannot be opened for reading, in the system's words ("No such file or
// directory", "Is a directory"); empty when it can.
std::string ReadFailure(const std::string& path);
bool DeleteFile(const std::string& path);

struct LocalTime {
  int year, month, day, hour, minute, second;
};
// Current local date and time to whole seconds.
LocalTime LocalNow();
// Wall-clock seconds since an arbitrary fixed origin.
double WallSeconds();
// CPU time used by the process, seconds.
double CpuSeconds();

// Threads of the parallel sweeps that wait for work should sleep at once: the OpenMP runtime's
// default lets them spin first, and on a machine busy with other work the spinning threads take
// the cores from the ones that work (a run on two threads took five times as long as on one). The
// runtime reads OMP_WAIT_POLICY only when it is loaded, so when the variable is unset this sets it
// to "passive" and starts the program again with the same arguments (argv as main received it).
// A value the user set is kept, and a process of one thread (OMP_NUM_THREADS=1, or a single
// processor) is not started again. Returns only when the program is not started again.
void PreferPassiveThreadWait(char** argv);

// Sends standard output and standard error to /dev/null (processes that do not speak for the run).
void SilenceConsole();

// The heap gives freed memory back to the system as soon as 64 KiB are free at its top, and large
// blocks (128 KiB and more) are always mapped apart and unmapped when freed: a run's memory then
// stays near what it holds, not near what it once held. By default the allocator raises both bars
// each time a large block is freed, so that after the first large temporary every later one stays
// in the heap and the heap keeps its highest size.
void KeepHeapSmall();

// Denormal inputs read as zero and denormal results flushed to zero for the calling thread.
// Returns false where the processor has no such mode.
bool SetFlushToZero();

// Writes the whole buffer to a file descriptor; safe inside a signal handler. False (errno set)
// when the system refuses part of it.
bool WriteAll(int fd, std::string_view text);

// --- Files a run writes -------------------------------------------------------------------------

// What makes a file the same file on disk. An existing file is its device and inode; a file that
// does not exist yet is the device and inode of its folder plus its own name (or, when the folder
// does not exist either, its absolute path), so that "./a.nc", "a.nc" and a hard link all compare
// equal.
struct FileIdentity {
  bool exists = false;
  uint64_t device = 0, inode = 0;
  std::string name;  // file that does not exist yet: its name in the folder, or its whole path
};
FileIdentity IdentityOf(const std::string& path);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The system's text for the last failed call ("No space left on device").
std::string SystemReason();

// Locks a file for this process, creating it empty when it is missing; an existing file is
// neither truncated nor changed. kRunLog takes a flock(2) lock; kWriting an open-file-description
// record lock, which leaves flock(2) to the NetCDF library that writes the file. The lock holds
// until ReleaseLock or the end of the process.
enum class LockKind { kRunLog, kWriting };
enum class LockStatus { kLocked, kHeld, kFailed };
struct FileLock {
  LockStatus status = LockStatus::kFailed;
  int fd = -1;
  bool created = false;  // the file did not exist before
  std::string reason;    // kFailed: why
};
FileLock LockFile(const std::string& path, LockKind kind);

// Creates the temporary file of a result, new and locked (kWriting) for this process, marked as
// written for `owner` (an extended attribute holding, say, the parameter file's path). A file
// already at the name is never followed: a symbolic link or anything but a regular file is left
// as it is (kNotRegular); a regular file is removed and created anew only when it is not locked
// and carries the same owner mark, that is when an earlier run of the same owner left it
// (kNotOurs otherwise; kInUse when another process holds it).
enum class ClaimStatus { kClaimed, kInUse, kNotRegular, kNotOurs, kFailed };
struct TemporaryClaim {
  ClaimStatus status = ClaimStatus::kFailed;
  FileLock lock;       // kClaimed: the new file, locked
  std::string reason;  // why it was not claimed ("a symbolic link", "File name too long")
};
TemporaryClaim ClaimTemporary(const std::string& path, const std::string& owner);
// Whether `path` still names the file that `lock` holds: the same regular file, not a link.
bool StillNames(const FileLock& lock, const std::string& path);
// Whether the name is a folder (a link to one counts).
bool IsFolder(const std::string& path);
// The absolute path of a file with links and "." or ".." resolved as far as they exist.
std::string CanonicalPath(const std::string& path);
void ReleaseLock(FileLock& lock);
// Whether another process holds a lock of this kind on an existing file (nothing is created).
bool LockedByAnother(const std::string& path, LockKind kind);

// Forces the data of a locked file to the disk; false (with SystemReason) on failure.
bool SyncFile(const FileLock& lock);
// Renames within one file system, replacing the target atomically.
bool RenameFile(const std::string& from, const std::string& to);
// Writes a small text file whole; false (with SystemReason) when any step fails. A link at the
// name is not followed.
bool WriteTextFile(const std::string& path, std::string_view text);

// Files that this run removes when it ends before they are complete (error stop, user stop,
// signal). RemoveTemporaries is safe inside a signal handler and returns how many it removed.
constexpr int kMaxTemporaries = 16;
bool RegisterTemporary(const std::string& path);
void ForgetTemporary(const std::string& path);
bool IsTemporary(const std::string& path);
int RemoveTemporaries();

// Ends the process at once with the status, after flushing the standard streams; no exit
// handlers run (a library that failed to close a file cannot shut down cleanly).
[[noreturn]] void QuickExit(int status);

}  // namespace vavaz::platform

namespace vavaz::platform {

// Whether the file descriptor is a terminal (a person watching), not a pipe or a file.
bool IsTerminal(int fd);

}  // namespace vavaz::platform
