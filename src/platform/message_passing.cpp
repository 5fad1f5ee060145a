#include "platform/message_passing.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <vector>

#ifdef VAVAZ_WITH_MPI
#include <mpi.h>
#endif

namespace vavaz::platform {

namespace {

int rank = 0;
int count = 1;
[[maybe_unused]] bool started = false;
FailureHandler failureHandler = nullptr;
volatile std::sig_atomic_t pendingCode = 0;
const char* volatile pendingMessage = nullptr;

// Launchers announce themselves in the environment: Open MPI's mpirun, PMI (MPICH, Slurm's srun)
// and PMIx. Without one of them the program was started by hand and runs alone.
bool StartedByLauncher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

#ifdef VAVAZ_WITH_MPI
constexpr int kFailureTag = 1000;

// A short pause while a transfer is under way: the other processes may share this core.
void Pause(int& spins) {
  if (++spins < 200) return;
  timespec pause{0, 50000};  // 50 µs
  nanosleep(&pause, nullptr);
}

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
  const std::string message =
      report.size() > sizeof code ? std::string(report.begin() + sizeof code, report.end()) : "";
  if (failureHandler) failureHandler(code, message);
  AbortAllProcesses(code);
}

void Wait(MPI_Request& request) {
  int spins = 0;
  for (;;) {
    if (rank != 0 && pendingMessage != nullptr)
      ReportFailureAndWait(static_cast<int>(pendingCode), pendingMessage);
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    if (rank == 0) CheckFailureReports();
    Pause(spins);
  }
}

int CountOf(size_t bytes) {
  if (bytes > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("message between processes too long");
  return static_cast<int>(bytes);
}
#endif

}  // namespace

bool MessagePassingBuilt() {
#ifdef VAVAZ_WITH_MPI
  return true;
#else
  return false;
#endif
}

void StartMessagePassing(int* argc, char*** argv) {
#ifdef VAVAZ_WITH_MPI
  if (!StartedByLauncher()) return;
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &count);
  started = true;
#else
  (void)argc;
  (void)argv;
  (void)StartedByLauncher;
#endif
}

void EndMessagePassing() {
#ifdef VAVAZ_WITH_MPI
  if (started) MPI_Finalize();
  started = false;
#endif
}

void AbortAllProcesses(int code) {
#ifdef VAVAZ_WITH_MPI
  if (started) MPI_Abort(MPI_COMM_WORLD, code);
#endif
  std::_Exit(code);
}

int ProcessRank() { return rank; }
int ProcessCount() { return count; }

void SendBytes(int to, int tag, std::span<const std::byte> bytes) {
#ifdef VAVAZ_WITH_MPI
  MPI_Request request;
  MPI_Isend(bytes.data(), CountOf(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD, &request);
  Wait(request);
#else
  (void)to;
  (void)tag;
  (void)bytes;
  throw std::logic_error("no other process to send to");
#endif
}

void ReceiveBytes(int from, int tag, std::span<std::byte> bytes) {
#ifdef VAVAZ_WITH_MPI
  MPI_Request request;
  MPI_Irecv(bytes.data(), CountOf(bytes.size()), MPI_BYTE, from, tag, MPI_COMM_WORLD, &request);
  Wait(request);
#else
  (void)from;
  (void)tag;
  (void)bytes;
  throw std::logic_error("no other process to receive from");
#endif
}

void Exchange(std::span<const Transfer> transfers) {
#ifdef VAVAZ_WITH_MPI
  std::vector<MPI_Request> requests(transfers.size(), MPI_REQUEST_NULL);
  for (size_t i = 0; i < transfers.size(); ++i) {
    const Transfer& t = transfers[i];
    if (t.send)
      MPI_Isend(t.bytes.data(), CountOf(t.bytes.size()), MPI_BYTE, t.peer, t.tag, MPI_COMM_WORLD,
                &requests[i]);
    else
      MPI_Irecv(t.bytes.data(), CountOf(t.bytes.size()), MPI_BYTE, t.peer, t.tag, MPI_COMM_WORLD,
                &requests[i]);
  }
  for (MPI_Request& request : requests) Wait(request);
#else
  if (!transfers.empty()) throw std::logic_error("no other process to exchange with");
#endif
}

void ReportFailureAndWait(int code, std::string_view message) {
#ifdef VAVAZ_WITH_MPI
  if (started && rank != 0) {
    std::vector<char> report(sizeof code + message.size());
    std::memcpy(report.data(), &code, sizeof code);
    std::memcpy(report.data() + sizeof code, message.data(), message.size());
    MPI_Request request;
    MPI_Isend(report.data(), CountOf(report.size()), MPI_CHAR, 0, kFailureTag, MPI_COMM_WORLD,
              &request);
    // Process 0 ends the run; until then keep the transfer going.
    int spins = 0;
    for (;;) {
      int done = 0;
      MPI_Test(&request, &done, MPI_STATUS_IGNORE);
      Pause(spins);
    }
  }
#else
  (void)message;
#endif
  AbortAllProcesses(code);
}

void ReportFailureAtNextTransfer(int code, const char* message) {
  pendingCode = code;
  pendingMessage = message;
}

void SetFailureHandler(FailureHandler handler) { failureHandler = handler; }

}  // namespace vavaz::platform
