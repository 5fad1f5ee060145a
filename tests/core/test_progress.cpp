#include <gtest/gtest.h>

#include <thread>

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
    EXPECT_EQ(stop.message,
              "Unable to open QzTkr2 message file: " + (dir / "no-such-folder/run._spi_"));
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
