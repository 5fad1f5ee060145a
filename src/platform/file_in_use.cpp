/*
 * Keeps one process-wide slot for a path and the id of the thread that marked it. A constructor
 * claims the slot with a compare-exchange from 0, so only one thread's mark exists, and
 * FileBeingRead returns it only to that thread.
 */
#include "platform/file_in_use.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace vavaz::platform {

namespace {

char filePath[PATH_MAX];
// The thread that marked filePath; 0: none, -1: being written.
std::atomic<pid_t> reader{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

}  // namespace

ReadingFile::ReadingFile(const std::string& path) {
  pid_t none = 0;
  if (path.empty() || !reader.compare_exchange_strong(none, -1))
    return;  // marked already, here or elsewhere
  const size_t length = std::min(path.size(), sizeof filePath - 1);
  std::memcpy(filePath, path.data(), length);
  filePath[length] = '\0';
  reader.store(gettid());
  marked_ = true;
}

ReadingFile::~ReadingFile() {
  if (marked_) reader.store(0);
}

const char* FileBeingRead() { return reader.load() == gettid() ? filePath : nullptr; }

}  // namespace vavaz::platform
