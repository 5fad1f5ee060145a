/*
 * Builds the --version line from the program name and the platform's version text.
 */
#include "core/version.h"

#include "platform/os.h"

namespace vavaz::core {

std::string VersionText() { return platform::ProgramVersion(); }

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + VersionText() + "\n";
}

}  // namespace vavaz::core
