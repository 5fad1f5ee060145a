// The MPI module: every call of the engine into MPI. Waits never block inside MPI: they test their
// requests, look for failure reports (process 0) or for a stop request of the engine (the other
// processes), and pause briefly, for the other processes may share the core.
#include "platform/mpi_module.h"

#include <mpi.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Above the engine's tags (0..999), so a failure report never matches a transfer's receive.
constexpr int kFailureTag = 1000;
int rank = 0;
VavazWaitHooks hooks{};

// The first 199 calls of a wait return at once; each later call sleeps 50 µs, giving the core to
// processes that share it.
void Pause(int& spins) {
  if (++spins < 200) return;
  timespec pause{0, 50000};  // 50 µs
  nanosleep(&pause, nullptr);
}

// MPI counts are int, so larger transfers throw instead of wrapping.
int CountOf(size_t bytes) {
  if (bytes > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("message between processes too long");
  return static_cast<int>(bytes);
}

// A report is the int exit code followed by the message bytes; one shorter than an int keeps code
// 1 and an empty message.
void CheckFailureReports() {
  int found = 0;
  MPI_Status status;
  MPI_Iprobe(MPI_ANY_SOURCE, kFailureTag, MPI_COMM_WORLD, &found, &status);
  if (!found) return;
  int size = 0;
  MPI_Get_count(&status, MPI_CHAR, &size);
  std::vector<char> report(static_cast<size_t>(size));
  MPI_Recv(report.data(), size, MPI_CHAR, status.MPI_SOURCE, kFailureTag, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  int code = 1;
  if (report.size() >= sizeof code) std::memcpy(&code, report.data(), sizeof code);
  const size_t offset = std::min(report.size(), sizeof code);
  hooks.failure(code, report.data() + offset, report.size() - offset);
}

void Wait(MPI_Request& request) {
  int spins = 0;
  for (;;) {
    int code = 0;
    const char* message = nullptr;
    // A pending stop on a process other than 0 becomes a failure report, which never returns.
    if (rank != 0 && hooks.pendingStop(&code, &message))
      vavaz_mpi_report_failure_and_wait(code, message, std::strlen(message));
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    // Process 0 looks for reports on every pass, so a failure elsewhere ends the run even while
    // this transfer never completes.
    if (rank == 0) CheckFailureReports();
    Pause(spins);
  }
}

}  // namespace

extern "C" {

int vavaz_mpi_start(int* argc, char*** argv, int* rankOut, int* count, VavazWaitHooks waitHooks) {
  hooks = waitHooks;
  int provided = 0;
  // FUNNELED: only the main thread calls MPI, as the callers' rules require.
  int error = MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  if (error != MPI_SUCCESS) return error;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, count);
  *rankOut = rank;
  return 0;
}

void vavaz_mpi_end(void) { MPI_Finalize(); }

void vavaz_mpi_abort(int code) { MPI_Abort(MPI_COMM_WORLD, code); }

void vavaz_mpi_exchange(const VavazTransfer* transfers, size_t count) {
  std::vector<MPI_Request> requests(count, MPI_REQUEST_NULL);
  for (size_t i = 0; i < count; ++i) {
    const VavazTransfer& t = transfers[i];
    if (t.send)
      MPI_Isend(t.data, CountOf(t.size), MPI_BYTE, t.peer, t.tag, MPI_COMM_WORLD, &requests[i]);
    else
      MPI_Irecv(t.data, CountOf(t.size), MPI_BYTE, t.peer, t.tag, MPI_COMM_WORLD, &requests[i]);
  }
  // All requests are posted before any wait, so sends and receives between two processes cannot
  // block each other.
  for (MPI_Request& request : requests) Wait(request);
}

void vavaz_mpi_report_failure_and_wait(int code, const char* message, size_t size) {
  std::vector<char> report(sizeof code);
  std::memcpy(report.data(), &code, sizeof code);
  report.insert(report.end(), message, message + size);
  MPI_Request request;
  MPI_Isend(report.data(), CountOf(report.size()), MPI_CHAR, 0, kFailureTag, MPI_COMM_WORLD,
            &request);
  // Process 0 ends the run; until then keep the transfer going.
  int spins = 0;
  // Never leaves; report stays alive for the open send until process 0 aborts the run.
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    Pause(spins);
  }
}

}  // extern "C"
