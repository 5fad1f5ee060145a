// vavaz: sediment transport and initial bed change from stored hydrodynamic results.
#include <exception>
#include <new>

#include "core/error_stop.h"
#include "platform/netcdf_storage.h"
#include "platform/os.h"
#include "run/entry.h"

int main(int argc, char** argv) {
  vavaz::platform::PreferPassiveThreadWait(argv);
  vavaz::platform::SetCommandLine(argc, argv);
  try {
    try {
      vavaz::run::RunEngine();
    } catch (const std::bad_alloc&) {
      vavaz::core::ErrorStop("ERR: Unable to allocate space");
    } catch (const std::exception& error) {
      vavaz::core::ErrorStop(std::string("ERR: ") + error.what());
    }
  } catch (const vavaz::core::StopRequest& stop) {
    // After a fault of the disk the NetCDF library cannot shut down cleanly.
    if (vavaz::platform::StorageLeftBroken()) vavaz::platform::QuickExit(stop.code);
    return stop.code;
  }
  return 0;
}
