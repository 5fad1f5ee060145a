/*
 * Decides at start whether the process runs under an MPI launcher; in an MPI build it loads the
 * MPI module with dlopen and keeps its calls in module. Transfers go through Exchange into the
 * module, which calls back Failure and PendingStop while it waits. rank, count and started keep
 * their lone-process values of 0, 1 and false unless the module starts, and then most calls do
 * nothing special, but Exchange throws. StartMessagePassing comes first, and after
 * EndMessagePassing, AbortAllProcesses only exits.
 */
#include "platform/message_passing.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/mpi_module.h"
#include "platform/os.h"

namespace vavaz::platform {

namespace {

int rank = 0;
int count = 1;
bool started = false;
FailureHandler failureHandler = nullptr;
// Written by ReportFailureAtNextTransfer, possibly inside a signal handler; a non-null
// pendingMessage is the flag PendingStop tests.
volatile std::sig_atomic_t pendingCode = 0;
const char* volatile pendingMessage = nullptr;

// The module's calls, once it is loaded.
struct Module {
  decltype(&vavaz_mpi_start) start = nullptr;
  decltype(&vavaz_mpi_end) end = nullptr;
  decltype(&vavaz_mpi_abort) abort = nullptr;
  decltype(&vavaz_mpi_exchange) exchange = nullptr;
  decltype(&vavaz_mpi_report_failure_and_wait) reportFailureAndWait = nullptr;
} module;

// Launchers announce themselves in the environment: Open MPI's mpirun, PMI (MPICH, Slurm's srun)
// and PMIx. Without one of them the program was started by hand and runs alone.
bool StartedByLauncher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

[[noreturn]] void Refuse(const std::string& reason) {
  WriteAll(STDERR_FILENO, "ERR: Started by an MPI launcher, but " + reason + "\n");
  std::_Exit(1);
}

#ifdef VAVAZ_WITH_MPI
// The module beside the installed program, else the one of the build tree.
void LoadModule() {
  std::error_code error;
  // When /proc gives no program path, only the build-tree path is tried.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::vector<std::string> candidates;
  if (!error) candidates.push_back(program.parent_path() / VAVAZ_MPI_MODULE_INSTALLED);
  candidates.push_back(VAVAZ_MPI_MODULE_BUILT);
  std::string reasons;
  for (const std::string& path : candidates) {
    // A missing candidate is skipped; a present one that dlopen refuses adds its error to the
    // final message.
    if (!std::filesystem::exists(path, error)) continue;
    // Global, so that the components the MPI library loads itself find its symbols.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
      reasons += std::string(" ") + ::dlerror();
      continue;
    }
    // A library found but lacking any call ends the process at once, without trying the next
    // candidate.
    auto symbol = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(handle, name));
      if (call == nullptr) Refuse("the MPI module " + path + " has no " + name);
    };
    symbol(module.start, "vavaz_mpi_start");
    symbol(module.end, "vavaz_mpi_end");
    symbol(module.abort, "vavaz_mpi_abort");
    symbol(module.exchange, "vavaz_mpi_exchange");
    symbol(module.reportFailureAndWait, "vavaz_mpi_report_failure_and_wait");
    return;
  }
  // Without a program path the list holds only the build path, which is named twice.
  Refuse("its MPI module cannot be loaded (looked for " + candidates.front() + " and " +
         candidates.back() + ")" + reasons);
}
#endif

// What the module calls while it waits.
[[maybe_unused]] void Failure(int code, const char* message, size_t size) {
  // The handler is expected not to return; if it does, the abort after it still ends every
  // process.
  const std::string text(message, size);
  if (failureHandler) failureHandler(code, text);
  AbortAllProcesses(code);
}

[[maybe_unused]] int PendingStop(int* code, const char** message) {
  // Read once, so the test and the returned pointer agree even if a signal writes in between.
  const char* pending = pendingMessage;
  if (pending == nullptr) return 0;
  *code = static_cast<int>(pendingCode);
  *message = pending;
  return 1;
}

void TransferOne(const platform::Transfer& transfer) { Exchange({&transfer, 1}); }

}  // namespace

void StartMessagePassing(int* argc, char*** argv) {
  if (!StartedByLauncher()) return;
#ifdef VAVAZ_WITH_MPI
  LoadModule();
  // The module fills rank and count, and through the hooks its waits reach the failure handler and
  // a pending stop.
  const int error = module.start(argc, argv, &rank, &count, VavazWaitHooks{Failure, PendingStop});
  if (error != 0) Refuse("MPI could not start (error " + std::to_string(error) + ")");
  started = true;
#else
  (void)argc;
  (void)argv;
  // A launcher that starts several copies of a build without MPI would have each write the same
  // files as a whole run of its own.
  const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
  if (size == nullptr) size = std::getenv("PMI_SIZE");
  if (size != nullptr && std::atoi(size) > 1)
    Refuse("this build runs as one process only (built with -DVAVAZ_MPI=OFF)");
#endif
}

void EndMessagePassing() {
  // Resetting started keeps a later AbortAllProcesses from calling into MPI after it has been
  // finalized.
  if (started) module.end();
  started = false;
}

void AbortAllProcesses(int code) {
  if (started) module.abort(code);
  // Reached when MPI was never started or module.abort returns.
  std::_Exit(code);
}

int ProcessRank() { return rank; }
int ProcessCount() { return count; }

void SendBytes(int to, int tag, std::span<const std::byte> bytes) {
  TransferOne({to, tag, {const_cast<std::byte*>(bytes.data()), bytes.size()}, true});
}

void ReceiveBytes(int from, int tag, std::span<std::byte> bytes) {
  TransferOne({from, tag, bytes, false});
}

void Exchange(std::span<const Transfer> transfers) {
  if (transfers.empty()) return;
  // A lone process has no peer, so a transfer is a logic error rather than a wait that never ends.
  if (!started) throw std::logic_error("no other process to exchange with");
  std::vector<VavazTransfer> posted;
  posted.reserve(transfers.size());
  for (const platform::Transfer& t : transfers)
    posted.push_back({t.peer, t.tag, t.bytes.data(), t.bytes.size(), t.send ? 1 : 0});
  module.exchange(posted.data(), posted.size());
}

void ReportFailureAndWait(int code, std::string_view message) {
  // Process 0, or a lone process, has no one to report to and aborts directly.
  if (started && rank != 0) module.reportFailureAndWait(code, message.data(), message.size());
  AbortAllProcesses(code);
}

void ReportFailureAtNextTransfer(int code, const char* message) {
  pendingCode = code;
  // The code is stored before the message that PendingStop tests, so a message is seen only with
  // its code.
  pendingMessage = message;
}

void SetFailureHandler(FailureHandler handler) { failureHandler = handler; }

}  // namespace vavaz::platform
