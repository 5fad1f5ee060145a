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

// Threads of the parallel sweeps that wait for work should sleep at once: the OpenMP runtime's
// default lets them spin first, and on a machine busy with other work the spinning threads take
// the cores from the ones that work (a run on two threads took five times as long as on one). The
// runtime reads OMP_WAIT_POLICY only when it is loaded, so when the variable is unset this sets it
// to "passive" and starts the program again with the same arguments (argv as main received it).
// A value the user set is kept. Returns only when the program is not started again.
void PreferPassiveThreadWait(char** argv);

// Denormal inputs read as zero and denormal results flushed to zero for the calling thread.
// Returns false where the processor has no such mode.
bool SetFlushToZero();

// Writes the whole buffer to a file descriptor; safe inside a signal handler.
void WriteAll(int fd, std::string_view text);

}  // namespace vavaz::platform
