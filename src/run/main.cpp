// vavaz: sediment transport and initial bed change from stored hydrodynamic results.
#include <exception>
#include <new>

#include "platform/os.h"
#include "run/entry.h"
#include "run/error_stop.h"

int main(int argc, char** argv) {
  vavaz::platform::SetCommandLine(argc, argv);
  try {
    try {
      vavaz::run::RunEngine();
    } catch (const std::bad_alloc&) {
      vavaz::run::ErrorStop("ERR: Unable to allocate space");
    } catch (const std::exception& error) {
      vavaz::run::ErrorStop(std::string("ERR: ") + error.what());
    }
  } catch (const vavaz::run::StopRequest& stop) {
    return stop.code;
  }
  return 0;
}
