/*
 * Answers the command line's information options and checks the parameter file name. It supplies
 * the help text, prints the version line, stops the run for a name that looks like an option, and
 * builds a warning that lists the arguments without effect. AnswerInformationRequest is meant to
 * run before anything is created: it returns true after printing, and the run then ends.
 */
#include "run/command_line.h"

#include <cstdio>

#include "core/error_stop.h"
#include "core/version.h"

namespace vavaz::run {

std::string HelpText() {
  return R"(vavaz: non-cohesive sediment transport, the initial rate of bed change and a new bed,
computed from the stored results of a depth-averaged hydrodynamic model.

Usage: vavaz [//tkr] [options] run.spc
       vavaz --help | -h
       vavaz --version

The last argument that does not begin with "//" names the parameter file (target
KORVA_SEDIMENT_TRANSPORT); "//" host options and other options have no effect. The run log
run.log is written beside the parameter file; the result files are those its
Output_Specification names.

Environment:
  KORVA_PROGRESS      NONE: no progress; STDOUT: progress and a closing summary on the
                      console; otherwise records for a host in run._spi_ beside the parameter
                      file, and creating run._kill_ there stops the run
  KRVUTIL_LOG_NOPATH  when set, result files are logged by name only
  BUILDMODE           NIGHT: errors go to the run log only, nothing to the console
  HVX                 TKR: errors go to the progress host (the message file)
  OMP_NUM_THREADS     threads of the parallel sweeps, every core when unset (results do
                      not depend on it)
  OMP_WAIT_POLICY     when unset, vavaz restarts itself once with "passive": waiting
                      threads sleep instead of spinning

Exit status:
  0   success, also after a stop through the stop file
  1   an error (some errors give their own code); the message is in the run log
  n   the signal number after a signal (2 interrupt, 15 termination, 11 storage access)

Manual: share/doc/vavaz under the installation prefix (docs/manual in the source), man vavaz.
)";
}

bool AnswerInformationRequest(const std::vector<std::string>& arguments) {
  // Every argument is looked at, host options included, and the first information option met wins:
  // "-h --version" prints only the help.
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::fputs(HelpText().c_str(), stdout);
      return true;
    }
    if (argument == "--version") {
      std::fputs(core::VersionLine("vavaz").c_str(), stdout);
      return true;
    }
  }
  return false;
}

void RefuseUnknownOption(const std::string& parameterFileName) {
  // An empty name or one not starting with "-" passes; only the first character is tested, so
  // "-x.spc" is refused as well.
  if (parameterFileName.empty() || parameterFileName[0] != '-') return;
  core::ErrorStop("vavaz: unknown option " + parameterFileName +
                  " (vavaz --help lists the options); expected a parameter file");
}

std::string IgnoredArgumentsWarning(const std::vector<std::string>& arguments) {
  std::vector<const std::string*> plain;
  for (const std::string& argument : arguments)
    if (argument.rfind("//", 0) != 0) plain.push_back(&argument);
  // With one plain argument or none, that argument is the parameter file and nothing is ignored.
  if (plain.size() < 2) return {};
  std::string warning = "WARNING: arguments without effect:";
  // Every plain argument except the last is listed: for "-q a.spc b.spc" the warning names -q and
  // a.spc, and b.spc is the parameter file.
  for (size_t i = 0; i + 1 < plain.size(); ++i) warning += " " + *plain[i];
  return warning + " (the parameter file is " + *plain.back() + "; vavaz --help lists the options)";
}

}  // namespace vavaz::run
