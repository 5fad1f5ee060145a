// The input file that a library is reading on the calling thread, for the signal handlers: a
// fault inside libnetcdf or libhdf5 while it reads a damaged file then names the file. The path is
// kept in fixed storage, marked before the library is called and cleared after, so that a handler
// reads it without allocating.
#pragma once

#include <string>

namespace vavaz::platform {

// Marks path as the file being read by the calling thread for the lifetime of the object. Marks
// nest: an inner one leaves the outer one's file in place. Another thread's mark is never
// replaced (one thread calls the library at a time; a second one is not named). An empty path marks
// nothing; a path longer than the storage is kept cut.
class ReadingFile {
 public:
  explicit ReadingFile(const std::string& path);
  ~ReadingFile();
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;

 private:
  bool marked_ = false;
};

// The file marked by the calling thread, or null. Safe inside a signal handler.
const char* FileBeingRead();

}  // namespace vavaz::platform
