#include "core/version.h"

#include "version_info.h"

namespace vavaz::core {

std::string VersionText() {
  std::string text = VAVAZ_VERSION;
  const std::string_view revision = VAVAZ_GIT_REVISION;
  if (!revision.empty()) text += " (git " + std::string(revision) + ")";
  return text;
}

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + VersionText() + "\n";
}

}  // namespace vavaz::core
