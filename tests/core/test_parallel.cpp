// Lines of a sweep on several threads: every line once, the log in line order, the first error of
// the lines exactly as one thread would give it, a user stop, and the caller's floating-point mode
// on every thread.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cfenv>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "core/parallel.h"
#include "core/run_log.h"
#include "platform/os.h"
#include "support/test_helpers.h"
#include "support/thread_count.h"

namespace vavaz::core {
namespace {

using vavaz::testing::CaughtStop;
using vavaz::testing::ReadText;
using vavaz::testing::ReportedStop;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;

constexpr int32_t kLines = 40;
constexpr int64_t kWide = kParallelPoints;  // points per line: every sweep goes parallel

// Runs the test body with 1, 2 and 3 threads and restores the thread count afterwards.
class ParallelLinesTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(runLog.Open()); }
  vavaz::testing::ScopedThreadCount threads{GetParam()};
  ScratchDir dir;
  vavaz::testing::ScopedRunLog runLog{dir / "run.log"};
};

TEST_P(ParallelLinesTest, EveryLineOnceAndTheLogInLineOrder) {
  EXPECT_EQ(ThreadCount(), GetParam());
  for (LineSchedule schedule : {LineSchedule::kBlocks, LineSchedule::kInterleaved}) {
    std::vector<std::atomic<int>> visits(kLines);
    std::atomic<int> threadsSeen{0};
    std::vector<char> seen(static_cast<size_t>(GetParam()), 0);
    bool stopped = ParallelRows(
        0, kLines - 1, kWide,
        [&](int32_t k) {
          ++visits[static_cast<size_t>(k)];
          LogLine("line " + std::to_string(k));
          LogText("text ");
          LogLine("of line " + std::to_string(k));
          char& mine = seen[static_cast<size_t>(omp_get_thread_num())];
          if (!mine) {
            mine = 1;
            ++threadsSeen;
          }
        },
        schedule);
    EXPECT_FALSE(stopped);
    for (int32_t k = 0; k < kLines; ++k) EXPECT_EQ(visits[static_cast<size_t>(k)], 1) << k;
    EXPECT_GE(threadsSeen.load(), 1);
  }
  // A sweep of fewer points stays on the calling thread.
  std::atomic<int> elsewhere{0};
  ParallelRows(0, kLines - 1, kParallelPoints / kLines - 1, [&](int32_t) {
    if (omp_in_parallel() || omp_get_thread_num() != 0) ++elsewhere;
  });
  EXPECT_EQ(elsewhere.load(), 0);
  std::string expected;
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t k = 0; k < kLines; ++k)
      expected += "line " + std::to_string(k) + "\ntext of line " + std::to_string(k) + "\n";
  EXPECT_EQ(ReadText(dir / "run.log"), expected);
}

// Lines 7, 19 and 31 fail, each after two log lines of its own (as a table range report does);
// whatever the threads, the run stops with line 7's message once, after the log of lines 0 to 7.
TEST_P(ParallelLinesTest, TheFirstFailingLineStopsTheRunOnce) {
  ScopedEnvironment env({{"BUILDMODE", std::nullopt}, {"HVX", std::nullopt}});
  ::testing::internal::CaptureStderr();
  auto stop = ReportedStop([&] {
    ParallelRows(
        0, kLines - 1, kWide,
        [&](int32_t k) {
          LogLine("line " + std::to_string(k));
          if (k % 12 == 7) {
            LogLine("   Gridpoint j =" + std::to_string(k));
            ErrorStop("ERR: line " + std::to_string(k) + " failed   ", 3);
          }
        },
        LineSchedule::kInterleaved);
  });
  const std::string console = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->code, 3);
  EXPECT_EQ(stop->message, "ERR: line 7 failed");
  EXPECT_EQ(console, " ERR: line 7 failed\n");
  std::string expected;
  for (int32_t k = 0; k <= 7; ++k) expected += "line " + std::to_string(k) + "\n";
  expected += "   Gridpoint j =7\nERR: line 7 failed\nAbnormal completion\n";
  EXPECT_EQ(ReadText(dir / "run.log"), expected);
}

TEST_P(ParallelLinesTest, ExceptionsOtherThanAStopLeaveTheSweep) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  EXPECT_THROW(ParallelRows(0, kLines - 1, kWide,
                            [&](int32_t k) {
                              if (k == 25) throw std::bad_alloc();
                            }),
               std::bad_alloc);
  // A sweep inside a line runs on that line's thread; its error is the outer sweep's.
  auto stop = ReportedStop([&] {
    ParallelRows(0, 3, kWide, [&](int32_t k) {
      ParallelRows(0, 3, kWide, [&](int32_t i) {
        if (k == 2 && i == 1) ErrorStop("ERR: inner");
      });
    });
  });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->message, "ERR: inner");
  EXPECT_EQ(ReadText(dir / "run.log"), "ERR: inner\nAbnormal completion\n");
}

TEST_P(ParallelLinesTest, AUserStopEndsTheSweep) {
  std::atomic<int> done{0};
  bool stopped = ParallelRows(
      0, kLines - 1, kWide,
      [&](int32_t k) {
        if (k == 3) return true;
        ++done;
        return false;
      },
      LineSchedule::kInterleaved);
  EXPECT_TRUE(stopped);
  if (GetParam() == 1) {
    EXPECT_EQ(done.load(), 3);  // lines 0 to 2
  }
  EXPECT_LT(done.load(), kLines - 1);
}

// With flush-to-zero on the calling thread, a result below the smallest normal number is 0 on
// every thread.
TEST_P(ParallelLinesTest, WorkersTakeTheCallersFloatingPointMode) {
  // The threads start before the mode is set, as the engine's may.
  ParallelRows(0, kLines - 1, kWide, [](int32_t) {});
  std::fenv_t saved;
  std::fegetenv(&saved);
  if (!platform::SetFlushToZero()) GTEST_SKIP() << "no flush-to-zero mode";
  volatile float small = 1e-20f;
  std::vector<float> values(kLines, -1.0f);
  ParallelRows(0, kLines - 1, kWide, [&](int32_t k) {
    values[static_cast<size_t>(k)] = small * small * static_cast<float>(k + 1) * 1e22f;
  });
  std::fesetenv(&saved);
  for (int32_t k = 0; k < kLines; ++k) EXPECT_EQ(values[static_cast<size_t>(k)], 0.0f) << k;
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelLinesTest, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace vavaz::core
