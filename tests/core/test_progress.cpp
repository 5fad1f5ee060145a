#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "core/console_progress.h"
#include "core/error_stop.h"
#include "core/progress.h"
#include "platform/os.h"
#include "support/test_helpers.h"

namespace vavaz::core {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using vavaz::testing::WriteText;

class ProgressTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProgress(); }
  ScratchDir dir;
};

TEST(ProgressBaseName, ExtensionAndLogOrInpPartCut) {
  EXPECT_EQ(ProgressBaseNameOf("run.spc"), "run");
  EXPECT_EQ(ProgressBaseNameOf("run.log.spc"), "run");
  EXPECT_EQ(ProgressBaseNameOf("case.inp.v2.spc"), "case");
  // Only the file's own name is cut: a dot in a folder name is not an extension.
  EXPECT_EQ(ProgressBaseNameOf("dir.d/run"), "dir.d/run");
  EXPECT_EQ(ProgressBaseNameOf("v1.2/run.log.spc"), "v1.2/run");
  EXPECT_EQ(ProgressBaseNameOf("run   "), "run");
}

TEST_F(ProgressTest, NoneCreatesNothingAndNeverStops) {
  ScopedEnvironment env({{"KORVA_PROGRESS", "NONE"}});
  WriteText(dir / "._kill_", "");  // what a blank base name would find
  ProgressStart(dir / "run.spc");
  EXPECT_EQ(ProgressChannel(), -1);
  EXPECT_FALSE(platform::FileExists(dir / "run._spi_"));
  EXPECT_FALSE(CancelRequested());
}

TEST_F(ProgressTest, ConsoleShowsOnlyMessages) {
  ScopedEnvironment env({{"KORVA_PROGRESS", "STDOUT"}});
  ::testing::internal::CaptureStdout();
  ProgressStart(dir / "run.spc");
  ProgressField("STATUS", "2020-01-01 00:00:00");
  ProgressField("MESSAG", "Time step: 1 of 3   ");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Time step: 1 of 3\n");
  EXPECT_FALSE(platform::FileExists(dir / "run._spi_"));
}

TEST_F(ProgressTest, MessageFileRecordsAndStaleStopFileRemoved) {
  ScopedEnvironment env({{"KORVA_PROGRESS", std::nullopt}});
  WriteText(dir / "run._kill_", "");
  ProgressStart(dir / "run.log.spc");
  EXPECT_FALSE(platform::FileExists(dir / "run._kill_"));
  EXPECT_FALSE(CancelRequested());
  ProgressField("MESSAG", "hello");
  EXPECT_EQ(ReadText(dir / "run._spi_"),
            "STALBL Simulation date and time [YYYY-MM-DD hh:mm:ss]\nMESSAG hello\n");
}

TEST_F(ProgressTest, UnwritableMessageFileStops) {
  ScopedEnvironment env({{"KORVA_PROGRESS", std::nullopt}, {"BUILDMODE", "NIGHT"}});
  try {
    ProgressStart(dir / "no-such-folder/run.spc");
    FAIL() << "ProgressStart went on";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.message, "Unable to open QzTkr2 message file: " +
                                (dir / "no-such-folder/run._spi_") + ": No such file or directory");
  }
}

// Speed, progress and the stop test only start after the first whole second of the set loop.
TEST_F(ProgressTest, StepRecordsAndStopFile) {
  ScopedEnvironment env({{"KORVA_PROGRESS", std::nullopt}});
  ProgressStart(dir / "run.spc");
  int status = 0;
  SetProgressRun({ParseDate("2020-01-01 00:00:00", status), 3600.0, 4000});
  EXPECT_FALSE(ProgressStep(0, 3));
  ProgressPointsDone() = 100;
  EXPECT_FALSE(ProgressStep(2, 3));
  auto records = Lines(ReadText(dir / "run._spi_"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1], "STATUS 2020-01-01 01:00:00");
  EXPECT_EQ(records[2], "MESSAG Time step: 2 of 4");

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteText(dir / "run._kill_", "");
  ProgressPointsDone() = 2000;
  EXPECT_TRUE(ProgressStep(3, 3));
  records = Lines(ReadText(dir / "run._spi_"));
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[5].substr(0, 7), "COMSPD ");
  EXPECT_EQ(records[6], "PROGRE        500");
  EXPECT_TRUE(platform::FileExists(dir / "run._kill_"));  // only tested, never deleted
  EXPECT_TRUE(CancelRequested());
}

}  // namespace
}  // namespace vavaz::core

namespace vavaz::core {
namespace {

// The figures of a console progress line, worked by hand: 250 of 1000 points in 10 s is 25
// points/s, and the 750 left take 30 s.
TEST(ConsoleProgressText, FiguresOfOneLine) {
  struct Case {
    ConsoleFigures figures;
    int64_t total;
    const char* text;
  };
  const Case cases[] = {
      {{3, 12, 0.25, 10.0}, 1000, "Set 3 of 12:  25.0 % of all points, 25 points/s, 0:30 left"},
      {{12, 12, 1.0, 42.0}, 4200, "Set 12 of 12: 100.0 % of all points, 100 points/s, 0:00 left"},
      {{1, 4, 0.0, 0.0}, 1000, "Set 1 of 4:   0.0 % of all points, -- points/s, --:-- left"},
      {{1, 2, 0.5, 0.0}, 1000, "Set 1 of 2:  50.0 % of all points, -- points/s, --:-- left"},
      {{2, 2, 0.001, 1.0}, 1000000, "Set 2 of 2:   0.1 % of all points, 1000 points/s, 16:39 left"},
      {{1, 9, 1.5, 1.0}, 10, "Set 1 of 9: 100.0 % of all points, 10 points/s, 0:00 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleProgressText(c.figures, c.total), c.text);
}

TEST(ConsoleProgressText, DurationsRoundUpToWholeSeconds) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0:00"},       {0.2, "0:01"},    {7.0, "0:07"},
      {59.5, "1:00"},      {750.0, "12:30"}, {3599.0, "59:59"},
      {3723.0, "1:02:03"}, {-5.0, "0:00"},   {90061.0, "25:01:01"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

// Through a pipe (not a terminal) one line per set, written when the set is done, and the last
// set's line at the end; nothing is redrawn.
TEST(ConsoleProgressDisplay, OneLinePerSetOffATerminal) {
  ::testing::internal::CaptureStdout();
  ConsoleProgressStart(false, 300);
  for (int set = 1; set <= 3; ++set)
    for (int row = 0; row < 5; ++row)
      ConsoleProgressUpdate(set, 3, (set - 1) * 100 + row * 20, set * 2.0);
  ConsoleProgressFinish(3, 6.0);
  ConsoleProgressEndLine();  // nothing open: no extra newline
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            " Set 1 of 3:  33.3 % of all points, 25 points/s, 0:08 left\n"
            " Set 2 of 3:  66.7 % of all points, 33 points/s, 0:03 left\n"
            " Set 3 of 3: 100.0 % of all points, 50 points/s, 0:00 left\n");
  ResetConsoleProgress();
}

// On a terminal: the first row of every set redraws; rows within a quarter second do not; the
// redrawn line is blanked to the length of a longer one before it and ended once.
TEST(ConsoleProgressDisplay, RedrawnInPlaceOnATerminal) {
  ::testing::internal::CaptureStdout();
  ConsoleProgressStart(true, 200);
  ConsoleProgressUpdate(1, 2, 0, 0.0);     // drawn: a new set
  ConsoleProgressUpdate(1, 2, 50, 0.1);    // too soon
  ConsoleProgressUpdate(1, 2, 90, 0.4);    // drawn
  ConsoleProgressUpdate(2, 2, 100, 0.45);  // drawn: a new set
  ConsoleProgressFinish(2, 1.0);
  ConsoleProgressEndLine();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string first = "\r Set 1 of 2:   0.0 % of all points, -- points/s, --:-- left";
  const std::string second = "\r Set 1 of 2:  45.0 % of all points, 225 points/s, 0:01 left";
  EXPECT_EQ(out.substr(0, first.size()), first);
  EXPECT_NE(out.find(second), std::string::npos) << out;
  EXPECT_NE(out.find("\r Set 2 of 2:  50.0 % of all points"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 4);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(out.substr(out.rfind('\r')),
            "\r Set 2 of 2: 100.0 % of all points, 200 points/s, 0:00 left\n");
  ResetConsoleProgress();
}

}  // namespace
}  // namespace vavaz::core
