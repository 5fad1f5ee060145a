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

// File name of the running program, as the process was started.
std::string ProgramPath();
// Base name of the running program without folder and extension ("vavaz").
std::string ProgramBaseName();

bool FileExists(const std::string& path);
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

// Denormal inputs read as zero and denormal results flushed to zero for the calling thread.
// Returns false where the processor has no such mode.
bool SetFlushToZero();

// Text of the last failed system call of this thread (errno).
std::string LastSystemError();

// Writes the whole buffer to a file descriptor; safe inside a signal handler.
void WriteAll(int fd, std::string_view text);

}  // namespace vavaz::platform
