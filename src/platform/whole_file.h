// Files read whole into memory (the parameter file, the transport tables): only a regular file of
// bounded size is read, so that a device, a pipe or a folder named in their place gives a reason
// instead of no end or no text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vavaz::platform {

// Reads the regular file at path, of at most maxBytes, into content. False when it does not:
// reason is then empty for a file that does not exist or cannot be opened, otherwise why it was
// not read: "not a regular file", "the file has N bytes, more than <whose> M" (whose: "a parameter
// file's"), "the file grows while it is read".
bool ReadWholeFile(const std::string& path, std::uintmax_t maxBytes, std::string_view whose,
                   std::string& content, std::string& reason);

}  // namespace vavaz::platform
