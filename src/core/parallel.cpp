#include "core/parallel.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <exception>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "core/run_log.h"

namespace vavaz::core {

namespace {

// Set on a thread while it runs a line, so that a sweep inside a line runs on that thread.
thread_local int linesDepth = 0;

// What a line leaves behind: its log text and, when it failed, what it threw.
struct LineRecord {
  std::string log;
  std::exception_ptr failure;
};

void LowerTo(std::atomic<int32_t>& value, int32_t candidate) {
  int32_t current = value.load();
  while (candidate < current && !value.compare_exchange_weak(current, candidate)) {
  }
}

}  // namespace

int32_t ThreadCount() { return omp_get_max_threads(); }

bool ParallelLines(int32_t first, int32_t last, int64_t pointsPerLine, LineWork work,
                   LineSchedule schedule, SideJob side) {
  const int64_t points = (static_cast<int64_t>(last) - first + 1) * pointsPerLine;
  if (last < first || linesDepth > 0 || points < kParallelPoints || ThreadCount() < 2) {
    bool stop = false;
    for (int32_t k = first; k <= last && !stop; ++k) stop = work.call(work.context, k);
    if (side.call) side.call(side.context);
    return stop;
  }
  std::vector<LineRecord> records(static_cast<size_t>(last - first) + 1);
  std::atomic<int32_t> failed{last + 1};  // the lowest failing line so far
  std::atomic<bool> stopped{false};
  // Flush-to-zero and rounding are per thread: the workers take the caller's.
  std::fenv_t environment;
  std::fegetenv(&environment);

  // Lines above a failed one are not needed: the run stops at the lowest failure. Lines below it
  // are, for one of them may fail first.
  auto runLine = [&](int32_t k) {
    if (stopped.load(std::memory_order_relaxed) || k > failed.load(std::memory_order_relaxed))
      return;
    LineRecord& record = records[static_cast<size_t>(k - first)];
    CaptureLog(&record.log);
    try {
      if (work.call(work.context, k)) stopped.store(true);
    } catch (...) {
      record.failure = std::current_exception();
      LowerTo(failed, k);
    }
    CaptureLog(nullptr);
  };

#pragma omp parallel
  {
    std::fesetenv(&environment);
    ++linesDepth;
    // The calling thread takes the side job: libraries keep some settings per thread (HDF5 its
    // error reporting), made on that thread.
    if (side.call && omp_get_thread_num() == 0) side.call(side.context);
    if (schedule == LineSchedule::kBlocks) {
#pragma omp for schedule(static)
      for (int32_t k = first; k <= last; ++k) runLine(k);
    } else {
#pragma omp for schedule(dynamic, 1)
      for (int32_t k = first; k <= last; ++k) runLine(k);
    }
    --linesDepth;
  }

  const int32_t lowestFailure = failed.load();
  for (int32_t k = first; k <= std::min(lowestFailure, last); ++k)
    LogText(records[static_cast<size_t>(k - first)].log);
  if (lowestFailure <= last)
    std::rethrow_exception(records[static_cast<size_t>(lowestFailure - first)].failure);
  return stopped.load();
}

}  // namespace vavaz::core
