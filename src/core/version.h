// The program version that --version prints: the project version, and the source revision when
// the build was configured from a git checkout.
#pragma once

#include <string>
#include <string_view>

namespace vavaz::core {

// "0.1.0" or "0.1.0 (git 4dc1265)".
std::string VersionText();
// One line for --version: the program name and VersionText().
std::string VersionLine(std::string_view program);

}  // namespace vavaz::core
