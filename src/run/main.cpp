// vavaz: sediment transport and initial bed change from stored hydrodynamic results.
#include <exception>
#include <new>

#include "core/error_stop.h"
#include "platform/message_passing.h"
#include "platform/netcdf_storage.h"
#include "platform/os.h"
#include "run/entry.h"

namespace {

// Process 0 stops the run with the error another process met.
void StopWithFailureOfOtherProcess(int code, const std::string& message) {
  vavaz::core::ErrorStop(message, code);
}

}  // namespace

int main(int argc, char** argv) {
  vavaz::platform::PreferPassiveThreadWait(argv);
  vavaz::platform::KeepHeapSmall();
  vavaz::platform::StartMessagePassing(&argc, &argv);
  vavaz::platform::SetCommandLine(argc, argv);
  const bool first = vavaz::platform::ProcessRank() == 0;
  // Process 0 speaks for the run: the others write no log, console or message file.
  if (!first) vavaz::platform::SilenceConsole();
  vavaz::platform::SetFailureHandler(StopWithFailureOfOtherProcess);
  int status = 0;
  try {
    try {
      status = vavaz::run::RunEngine();
      vavaz::core::ReportNormalEnd(status);
    } catch (const std::bad_alloc&) {
      vavaz::core::ErrorStop("ERR: Unable to allocate space");
    } catch (const std::exception& error) {
      vavaz::core::ErrorStop(std::string("ERR: ") + error.what());
    }
  } catch (const vavaz::core::StopRequest& stop) {
    // Reported here, once, whichever layer stopped the run.
    vavaz::core::ReportStop(stop);
    if (vavaz::platform::SeveralProcesses() && (stop.code != 0 || !stop.message.empty())) {
      if (!first) vavaz::platform::ReportFailureAndWait(stop.code, stop.message);
      vavaz::platform::AbortAllProcesses(stop.code);
    }
    // After a fault of the disk the NetCDF library cannot shut down cleanly.
    if (vavaz::platform::StorageLeftBroken()) vavaz::platform::QuickExit(stop.code);
    vavaz::platform::EndMessagePassing();
    return stop.code;
  }
  vavaz::platform::EndMessagePassing();
  return status;
}
