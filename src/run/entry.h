// Program entry and run sequence.
#pragma once

#include <string>

namespace vavaz::run {

// Number of arguments among positions 1..100 that do not begin with "//", plus one.
int ArgumentCount();
// The i-th argument that does not begin with "//" (positions 1..100); status -1 and an empty
// text when there are fewer.
std::string NthArgument(int i, int& status);

// The whole run: command line, progress channel, signal handlers, parameter file and log, target,
// ... Returns the exit status of a run that ended normally (also after a user stop or an answered
// --help); a failure leaves it as a core::StopRequest.
int RunEngine();

}  // namespace vavaz::run
