// Message passing between the processes of a run started by an MPI launcher (mpirun, srun). A run
// started without one is a single process and never touches MPI; neither does a build without MPI
// (-DVAVAZ_MPI=OFF), which always runs as a single process.
//
// Every call below is made by the program's main thread only, outside the parallel sweeps. The
// waits never block inside MPI: while one waits, process 0 also looks for failure reports of the
// other processes and hands them to the failure handler, so that an error met by any process ends
// the run with that error however far the others have got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vavaz::platform {

// Joins the run's processes when the launcher started several (or one) under MPI; otherwise the
// process runs alone. Called once, first thing in main.
void StartMessagePassing(int* argc, char*** argv);
// Leaves the run's processes after a normal end. Does nothing for a process that runs alone.
void EndMessagePassing();
// Ends every process of the run at once with exit status `code` (the launcher reports it).
[[noreturn]] void AbortAllProcesses(int code);

// This process's number (0 for the first) and the number of processes; 0 and 1 when alone.
int ProcessRank();
int ProcessCount();
inline bool SeveralProcesses() { return ProcessCount() > 1; }

// Point-to-point transfer of raw bytes with a tag of the caller's choosing (0..999). Both wait
// until the transfer is done, looking for failure reports while they wait (process 0).
void SendBytes(int to, int tag, std::span<const std::byte> bytes);
void ReceiveBytes(int from, int tag, std::span<std::byte> bytes);

template <typename T>
void SendValues(int to, int tag, std::span<const T> values) {
  SendBytes(to, tag, std::as_bytes(values));
}
template <typename T>
void ReceiveValues(int from, int tag, std::span<T> values) {
  ReceiveBytes(from, tag, std::as_writable_bytes(values));
}

// Several transfers at once, to and from any processes, waited for together: processes that send
// to each other cannot block one another.
struct Transfer {
  int peer;
  int tag;
  std::span<std::byte> bytes;  // sent from, or received into
  bool send;
};
void Exchange(std::span<const Transfer> transfers);

// A process other than 0 that fails sends process 0 its exit status and message, then waits to be
// ended. Process 0 finds the report in its next wait and calls the failure handler with it, which
// stops the run there (it does not return).
[[noreturn]] void ReportFailureAndWait(int code, std::string_view message);
// Safe in a signal handler: a process other than 0 that is asked to stop (a signal) reports it to
// process 0 at its next transfer instead of ending at once, so that process 0 ends the run with
// its log, its files and its exit status whichever process the signal reached first. `message`
// must outlive the process (a string literal).
void ReportFailureAtNextTransfer(int code, const char* message);
using FailureHandler = void (*)(int code, const std::string& message);
void SetFailureHandler(FailureHandler handler);

}  // namespace vavaz::platform
