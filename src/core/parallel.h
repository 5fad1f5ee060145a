// Work spread over the threads of the run. The threads come from OpenMP: OMP_NUM_THREADS sets how
// many, every core by default. Work is split into lines of the grid (rows, or columns where a
// sweep runs along k) whose results do not depend on each other, so that the fields come out the
// same, bit for bit, for any number of threads.
//
// A line may stop the run (ErrorStop) or write to the run log. Inside ParallelRows neither reaches
// the log or the console at once: each line's log text is kept, and an error stop only records
// its message. After the lines are done the kept text goes to the log in line order and, when a
// line failed, the error of the lowest failing line is stopped with again, now with its output.
// The log and the message are then those of a run that did the lines one after the other.
#pragma once

#include <cstdint>
#include <type_traits>

namespace vavaz::core {

// Threads a parallel sweep uses.
int32_t ThreadCount();

// How lines go to the threads: kBlocks hands each thread one block of neighbouring lines (sweeps
// of even cost per line, and sweeps along k, whose lines share cache lines); kInterleaved hands
// out one line at a time to whichever thread is free (the transport sweep, where dry and wet rows
// cost very different amounts).
enum class LineSchedule { kBlocks, kInterleaved };

// Sweeps of fewer points than this run on the calling thread: starting and joining the threads
// costs more than they save there, and far more on a machine busy with other work, where a thread
// may wait a whole time slice to be scheduled.
constexpr int64_t kParallelPoints = 4096;

// One line of a parallel sweep; returns true when the user asked to stop (no more lines are
// started then).
struct LineWork {
  bool (*call)(void* context, int32_t line);
  void* context;
};

// Work that one thread of a parallel sweep does beside the lines, while the other threads take
// them: reading the next set of data while this one is swept. It touches nothing the lines touch,
// calls no other thread's library, throws nothing and keeps its own log text and errors.
struct SideJob {
  void (*call)(void* context) = nullptr;
  void* context = nullptr;
};

// Runs `work` for lines first..last on the threads of the run, when the lines hold kParallelPoints
// or more points of `pointsPerLine` each (a line of dearer work may count its points more than
// once), else on the calling thread. Returns true when a line returned true (the other lines may
// then be partly done). A nested call runs its lines on the calling thread.
// A side job runs once in every case, always on the calling thread: before its share of the lines
// when they go to the threads, after the lines when they run on the calling thread alone (also
// when a line asked to stop).
bool ParallelLines(int32_t first, int32_t last, int64_t pointsPerLine, LineWork work,
                   LineSchedule schedule = LineSchedule::kBlocks, SideJob side = {});

// ParallelLines with any callable: line(k) returning bool (stop) or nothing.
template <typename Line>
bool ParallelRows(int32_t first, int32_t last, int64_t pointsPerLine, Line&& line,
                  LineSchedule schedule = LineSchedule::kBlocks, SideJob side = {}) {
  auto call = [](void* context, int32_t k) -> bool {
    Line& f = *static_cast<std::remove_reference_t<Line>*>(context);
    if constexpr (std::is_same_v<decltype(f(k)), bool>) {
      return f(k);
    } else {
      f(k);
      return false;
    }
  };
  return ParallelLines(first, last, pointsPerLine,
                       {call, const_cast<void*>(static_cast<const void*>(&line))}, schedule, side);
}

}  // namespace vavaz::core
