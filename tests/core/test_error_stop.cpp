/*
 * Tests how ErrorStop and the signal handlers end a run. ErrorStop throws a StopRequest, and
 * ReportStop then writes the message and a completion line to the run log. The environment
 * variables BUILDMODE and HVX decide whether the message also reaches the console, standard output
 * or the host's progress file. For signals, the tests check the message and exit status of each
 * one, and that a fault names an input file only while that file is being read on the faulting
 * thread.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

#include "core/error_stop.h"
#include "core/progress.h"
#include "core/run_log.h"
#include "platform/file_in_use.h"
#include "support/test_helpers.h"

namespace vavaz::core {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;

class ErrorStopTest : public ::testing::Test {
 protected:
  // Every fixture test writes to a fresh run log in its own scratch directory.
  void SetUp() override { ASSERT_TRUE(runLog.Open()); }
  // Progress state is left over from ProgressStart in the display test, so it is reset here for
  // the tests that follow.
  void TearDown() override { ResetProgress(); }
  // Runs ErrorStop, reports the stop it throws as the top of the program does, and returns it with
  // what reached standard error (console) and standard output (printed).
  StopRequest Stop(std::string_view message, std::optional<int> code, std::string& console) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // An optional, so that an ErrorStop that returns instead of throwing is caught as a failure
    // below.
    std::optional<StopRequest> caught;
    try {
      ErrorStop(message, code);
    } catch (const StopRequest& stop) {
      caught = stop;
      ReportStop(stop);
    }
    console = ::testing::internal::GetCapturedStderr();
    printed = ::testing::internal::GetCapturedStdout();
    if (!caught) ADD_FAILURE() << "ErrorStop returned";
    return caught.value_or(StopRequest{});
  }
  std::string printed;
  ScratchDir dir;
  vavaz::testing::ScopedRunLog runLog{dir / "run.log"};
};

TEST_F(ErrorStopTest, LogMessageThenCompletionAndExitCode) {
  // With neither variable set, the message is shown on the console.
  ScopedEnvironment env({{"BUILDMODE", std::nullopt}, {"HVX", std::nullopt}});
  std::string console;
  // The trailing spaces are trimmed from the message. Without a code the stop gets 1, and the
  // console copy starts with a space.
  StopRequest stop = Stop("ERR: Invalid Porosity   ", std::nullopt, console);
  EXPECT_EQ(stop.code, 1);
  EXPECT_EQ(stop.message, "ERR: Invalid Porosity");
  EXPECT_EQ(console, " ERR: Invalid Porosity\n");
  EXPECT_EQ(ReadText(dir / "run.log"), "ERR: Invalid Porosity\nAbnormal completion\n");
}

TEST_F(ErrorStopTest, CodesDecideTheCompletionLine) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  std::string console;
  // The log gets the message and then a completion line: "Abnormal" for a nonzero code,
  // "Successful" for 0.
  EXPECT_EQ(Stop("three", 3, console).code, 3);
  EXPECT_EQ(Stop("zero", 0, console).code, 0);
  EXPECT_EQ(ReadText(dir / "run.log"), "three\nAbnormal completion\nzero\nSuccessful completion\n");
  // ReportNormalEnd also ends the log with the success line.
  ReportNormalEnd();
  EXPECT_EQ(Lines(ReadText(dir / "run.log")).back(), "Successful completion");
}

TEST_F(ErrorStopTest, DisplayFollowsBuildModeAndHost) {
  std::string console;
  {
    // Under BUILDMODE NIGHT nothing reaches the console.
    ScopedEnvironment env({{"BUILDMODE", "NIGHT"}, {"HVX", std::nullopt}});
    Stop("night", std::nullopt, console);
    EXPECT_EQ(console, "");
  }
  {
    ScopedEnvironment env({{"BUILDMODE", std::nullopt}, {"HVX", "WIN"}});
    Stop("window", std::nullopt, console);
    EXPECT_EQ(console, " window\n");  // no message box on this platform: the console shows it
  }
  {
    // Under host TKR the message goes to the progress file, as a MESSAG record in host._spi_
    // beside the host.spc passed to ProgressStart. It appears on neither stream.
    ScopedEnvironment env(
        {{"BUILDMODE", std::nullopt}, {"HVX", "TKR"}, {"KORVA_PROGRESS", std::nullopt}});
    ProgressStart(dir / "host.spc");
    Stop("to the host", std::nullopt, console);
    EXPECT_EQ(console, "");
    EXPECT_EQ(printed, "");
    auto records = Lines(ReadText(dir / "host._spi_"));
    EXPECT_EQ(records.back(), "MESSAG to the host");
  }
  {
    // With KORVA_PROGRESS set to STDOUT, the host's records go to standard output instead.
    ScopedEnvironment env(
        {{"BUILDMODE", std::nullopt}, {"HVX", "TKR"}, {"KORVA_PROGRESS", "STDOUT"}});
    ProgressStart(dir / "host.spc");
    Stop("host on the console", std::nullopt, console);
    EXPECT_EQ(console, "");
    EXPECT_EQ(printed, " host on the console\n");  // the host's channel is standard output
  }
}

TEST(ErrorStopWithoutLog, NoCompletionLineBeforeTheLogIsHandedOver) {
  ScratchDir dir;
  ASSERT_TRUE(OpenRunLog(dir / "run.log"));
  // After SetErrorLog(-1), nothing, not even the message, reaches the open log.
  SetErrorLog(-1);
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  try {
    ErrorStop("early");
  } catch (const StopRequest& stop) {
    ReportStop(stop);
  }
  EXPECT_EQ(ReadText(dir / "run.log"), "");
  CloseRunLog();
}

TEST(SignalStop, MessagesAndStatusesOfEverySignal) {
  struct Case {
    int signalNumber, code;
    const char* message;
    int status;
  };
  // Every signal has its own status except SIGFPE, which is always 8. For SIGFPE the code only
  // picks the message.
  const Case cases[] = {
      {SIGABRT, 0, "Abnormal termination", 22},
      {SIGILL, 0, "Illegal instruction", 4},
      {SIGINT, 0, "Control-C send", 2},
      {SIGSEGV, 0, "Illegal storage access", 11},
      {SIGBUS, 0, "Bus error", 7},
      {SIGTERM, 0, "Termination request", 15},
      {SIGFPE, FPE_FLTINV, "Floating point exception: Invalid number", 8},
      {SIGFPE, FPE_FLTDIV, "Floating point exception: Zero divide", 8},
      {SIGFPE, FPE_FLTOVF, "Floating point exception: Overflow", 8},
      {SIGFPE, FPE_FLTRES, "Floating point exception: Inexact precision", 8},
      {SIGFPE, FPE_INTDIV, "Floating point exception: Non-IEEE type", 8},
  };
  for (const auto& c : cases) {
    SignalStop stop = SignalStopFor(c.signalNumber, c.code);
    ASSERT_NE(stop.message, nullptr) << c.signalNumber;
    EXPECT_STREQ(stop.message, c.message);
    EXPECT_EQ(stop.status, c.status) << c.message;
  }
  // A null message means the handler lets the run continue.
  EXPECT_EQ(SignalStopFor(SIGFPE, FPE_FLTUND).message, nullptr);  // underflow: the run goes on
}

TEST(SignalHandlers, WriteLogThenEndWithTheSignalNumber) {
  ScratchDir dir;
  const std::string log = dir / "run.log";
  // EXPECT_EXIT runs the block in a child process, so the environment and the handlers set inside
  // it do not leak into this process. The log is read afterwards from the parent.
  EXPECT_EXIT(
      {
        setenv("BUILDMODE", "NIGHT", 1);
        vavaz::testing::ScopedRunLog runLog(log);
        LogLine("VAVAZ: Execution started");
        InstallSignalHandlers();
        raise(SIGTERM);
      },
      ::testing::ExitedWithCode(15), "");
  EXPECT_EQ(ReadText(log), "VAVAZ: Execution started\nTermination request\nAbnormal completion\n");

  EXPECT_EXIT(
      {
        setenv("BUILDMODE", "NIGHT", 1);
        vavaz::testing::ScopedRunLog runLog(log);
        InstallSignalHandlers();
        raise(SIGABRT);
      },
      ::testing::ExitedWithCode(22), "");
  EXPECT_EQ(ReadText(log), "Abnormal termination\nAbnormal completion\n");
}

// A fault while a library reads an input file on the faulting thread names the file, in the log
// and on the console, and ends the run with the signal's status.
TEST(SignalHandlers, FaultWhileAFileIsReadNamesTheFile) {
  ScratchDir dir;
  const std::string log = dir / "run.log";
  const struct {
    int signalNumber, status;
    std::string message;
  } faults[] = {
      {SIGSEGV, 11, "Illegal storage access"},
      {SIGBUS, 7, "Bus error"},
      {SIGABRT, 22, "Abnormal termination"},
      {SIGILL, 4, "Illegal instruction"},
      {SIGFPE, 8, "Floating point exception: Non-IEEE type"},  // raised, not computed
  };
  for (const auto& fault : faults) {
    // The file's path is put into the message together with the signal's usual text.
    const std::string message =
        "ERR: /data/waves.nc looks damaged: the NetCDF library failed "
        "while reading it (" +
        fault.message + ")";
    // The pattern is matched against the child's standard error. That output is expected only
    // because BUILDMODE and HVX are unset.
    EXPECT_EXIT(
        {
          unsetenv("BUILDMODE");
          unsetenv("HVX");
          vavaz::testing::ScopedRunLog runLog(log);
          InstallSignalHandlers();
          platform::ReadingFile reading("/data/waves.nc");
          raise(fault.signalNumber);
        },
        ::testing::ExitedWithCode(fault.status), "ERR: /data/waves.nc looks damaged");
    EXPECT_EQ(ReadText(log), message + "\nAbnormal completion\n") << fault.message;
  }
}

// The file is named only for a fault on the thread that reads it, while it reads it; a request to
// end the run is no fault.
TEST(SignalHandlers, OtherSignalsAndThreadsNameNoFile) {
  ScratchDir dir;
  const std::string log = dir / "run.log";
  auto run = [&](const std::function<void()>& raising) {
    setenv("BUILDMODE", "NIGHT", 1);
    vavaz::testing::ScopedRunLog runLog(log);
    InstallSignalHandlers();
    raising();
  };
  // A fault raised on another thread names no file, even while this thread is still reading one.
  EXPECT_EXIT(run([] {
                platform::ReadingFile reading("/data/waves.nc");
                std::thread([] { raise(SIGSEGV); }).join();
              }),
              ::testing::ExitedWithCode(11), "");
  EXPECT_EQ(ReadText(log), "Illegal storage access\nAbnormal completion\n");
  // Once the ReadingFile scope has closed, a fault on the same thread names no file either.
  EXPECT_EXIT(run([] {
                { platform::ReadingFile reading("/data/waves.nc"); }
                raise(SIGSEGV);
              }),
              ::testing::ExitedWithCode(11), "");
  EXPECT_EQ(ReadText(log), "Illegal storage access\nAbnormal completion\n");
  // SIGTERM keeps its own message even while a file is being read.
  EXPECT_EXIT(run([] {
                platform::ReadingFile reading("/data/waves.nc");
                raise(SIGTERM);
              }),
              ::testing::ExitedWithCode(15), "");
  EXPECT_EQ(ReadText(log), "Termination request\nAbnormal completion\n");
}

}  // namespace
}  // namespace vavaz::core
