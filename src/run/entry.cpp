#include "run/entry.h"

#include <unistd.h>

#include "core/error_stop.h"
#include "core/progress.h"
#include "core/row_bands.h"
#include "core/run_log.h"
#include "platform/os.h"
#include "run/command_line.h"
#include "run/output_files.h"
#include "run/run_fields.h"
#include "run/time_loop.h"
#include "setup/input_summary.h"
#include "setup/parameter_access.h"
#include "setup/simulation_spec.h"

namespace vavaz::run {

namespace {
constexpr size_t kArgumentPositions = 100;  // positions beyond this are never looked at

bool IsHostOption(const std::string& argument) { return argument.rfind("//", 0) == 0; }
}  // namespace

int ArgumentCount() {
  const auto& arguments = platform::CommandLine();
  int count = 1;
  for (size_t i = 0; i < arguments.size() && i < kArgumentPositions; ++i)
    if (!IsHostOption(arguments[i])) ++count;
  return count;
}

std::string NthArgument(int i, int& status) {
  const auto& arguments = platform::CommandLine();
  int seen = 0;
  for (size_t p = 0; p < arguments.size() && p < kArgumentPositions; ++p) {
    if (IsHostOption(arguments[p])) continue;
    if (++seen == i) {
      status = 0;
      return arguments[p];
    }
  }
  status = -1;
  return std::string();
}

int RunEngine() {
  if (AnswerInformationRequest(platform::CommandLine())) return 0;
  platform::SetFlushToZero();

  // The last argument that does not begin with "//" names the parameter file; the others are
  // options without effect.
  std::string name;
  int arguments = ArgumentCount() - 1;
  for (int i = 1; i <= arguments; ++i) {
    int status = 0;
    name = NthArgument(i, status);
  }
  if (name.find_first_not_of(' ') == std::string::npos)
    core::ErrorStop("Usage: vavaz.exe [//tkr] [options] spc-file");
  RefuseUnknownOption(name);
  const std::string ignored = IgnoredArgumentsWarning(platform::CommandLine());
  if (!ignored.empty()) platform::WriteAll(STDERR_FILENO, ignored + "\n");

  RefuseBlankEnds(name, "the parameter file on the command line");

  // The handlers come first: from the claim of the outputs on there are files to remove.
  // Process 0 alone claims the outputs, keeps the log and the progress channel. A parameter file
  // that cannot be read stops the run before any file is made.
  core::InstallSignalHandlers();
  const bool first = core::IsFirstProcess();
  auto unreadable = [&](const std::string& cause) {
    core::ErrorStop("vavaz: Unable to open " + name + (cause.empty() ? "" : ": " + cause));
  };
  if (first) {
    std::string cause;
    auto plan = PlanRunFiles(name, cause);
    if (!plan) unreadable(cause);
    CheckRunFiles(*plan);
    ClaimRunFiles(*plan);
    core::ProgressStart(name);
  }

  bool notFound = false;
  std::string cause;
  const setup::ParameterFile* file = setup::OpenParameterFile(name, first, &notFound, &cause);
  if (notFound) unreadable(cause);
  core::SetErrorLog(core::RunLogChannel());
  if (!ignored.empty()) core::LogLine(ignored);
  const setup::Section* target = setup::FindTarget(file, "KORVA_SEDIMENT_TRANSPORT");

  static setup::RunSpec spec;  // process-wide, read-only once filled
  setup::ReadSimulationSpecification(target, spec);
  RequireResultNames(spec);
  setup::CloseParameterFile(file);
  setup::WriteInputSummary(spec);

  if (core::Distributed()) SplitArea(spec);
  static RunFields fields;  // live until the process ends
  AllocateRunFields(spec, fields);
  core::LogLine("VAVAZ: Execution started");
  SimulationTimeLoop(spec, fields);
  core::LogLine("VAVAZ: Execution finished");
  return 0;
}

}  // namespace vavaz::run
