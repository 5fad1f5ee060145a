// The information options of the engine's command line (--help, -h, --version), answered before
// anything else is touched: no progress file, no run log.
#pragma once

#include <string>
#include <vector>

namespace vavaz::run {

// The text of vavaz --help.
std::string HelpText();

// When the arguments ask for help or the version, prints the answer on standard output and
// returns true; the run then ends with status 0.
bool AnswerInformationRequest(const std::vector<std::string>& arguments);

// A parameter file name that begins with "-" is an option the engine does not know (a file of
// that name would be read as one): stops the run with a message on standard error before any file
// is created.
void RefuseUnknownOption(const std::string& parameterFileName);
// The warning for the arguments that are neither host options ("//...") nor the parameter file
// (the last of the others), which have no effect: "WARNING: arguments without effect: -q
// --threads 4 (the parameter file is run.spc; vavaz --help lists the options)"; empty when there
// are none.
std::string IgnoredArgumentsWarning(const std::vector<std::string>& arguments);

}  // namespace vavaz::run
