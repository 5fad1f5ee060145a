/*
 * Reads a whole file into a string only after its status shows a regular file no larger than
 * maxBytes, then reads one byte past the measured size to see whether it grew. Each failure
 * returns false, with a reason only where the file itself is at fault.
 */
#include "platform/whole_file.h"

#include <filesystem>
#include <fstream>

namespace vavaz::platform {

bool ReadWholeFile(const std::string& path, std::uintmax_t maxBytes, std::string_view whose,
                   std::string& content, std::string& reason) {
  std::error_code ec;
  content.clear();
  reason.clear();
  auto status = std::filesystem::status(path, ec);
  // A missing file or a failed status gives false with reason left empty, as the header promises.
  if (ec || !std::filesystem::exists(status)) return false;
  if (!std::filesystem::is_regular_file(status)) {
    reason = "not a regular file";
    return false;
  }
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  if (size > maxBytes) {
    reason = "the file has " + std::to_string(size) + " bytes, more than " + std::string(whose) +
             " " + std::to_string(maxBytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // One byte more than the size: a file that grew since is seen to.
  content.assign(static_cast<size_t>(size) + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (in.bad()) return false;
  // gcount is the byte count actually read: a 10-byte file yields 10, so the spare byte is
  // trimmed, while 11 means it grew.
  content.resize(static_cast<size_t>(in.gcount()));
  if (content.size() > size) {
    reason = "the file grows while it is read";
    return false;
  }
  return true;
}

}  // namespace vavaz::platform
