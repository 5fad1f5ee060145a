// vavaz-gridinfo [--json] FILE: what a grid data file holds (grid_report.h), as text for a person
// or as one JSON object for scripts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/version.h"
#include "grid_report.h"

using namespace vavaz;

namespace {

constexpr const char* kHelp = R"(vavaz-gridinfo: what a grid data file holds.

Usage: vavaz-gridinfo FILE
       vavaz-gridinfo --json FILE
       vavaz-gridinfo --help | -h
       vavaz-gridinfo --version

Prints what FILE holds: title, data origin and delete value; the spatial axes; the time axis
(its start, step and number of steps, and the interval a result file's mean stands for); every
item, the dynamic ones (numbered 1, 2, ...) and the static ones such as the bed (-1, -2, ...),
with its type, the range and the number of missing values of its values, in the unit the file
states; and, when the file is georeferenced, its projection, origin and orientation and the
longitude and latitude of the grid's four corners (the outer edges of the corner cells). Reads
NetCDF-4/CF grid data files, the engine's own and those of other tools.

  --json   the same as one JSON object on standard output (man vavaz-gridinfo lists its members)

Exit status: 0 when the file was read, 1 when it cannot be opened or read, 2 for a wrong command
line. Errors go to standard error.
)";

constexpr const char* kUsage =
    "usage: vavaz-gridinfo FILE, or vavaz-gridinfo --json FILE (vavaz-gridinfo --help tells more)";

}  // namespace

int main(int argc, char** argv) {
  // argv[1], or empty when there is none, so the tests below can compare it without checking argc
  // again.
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::fputs(core::VersionLine("vavaz-gridinfo").c_str(), stdout);
    return 0;
  }
  const bool json = first == "--json";
  // With --json first, the file is the second argument. "vavaz-gridinfo --json a.nc" gives argc 3
  // and fileArgument 2, which passes; "vavaz-gridinfo a.nc b.nc" gives argc 3 against 2 and exits
  // with 2.
  const int fileArgument = json ? 2 : 1;
  if (argc != fileArgument + 1) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const std::string path = argv[fileArgument];
  // A lone "-" passes as a file name. A longer word starting with '-', such as a mistyped "--jsn",
  // is refused as an option instead of being opened as a file.
  if (path.size() > 1 && path[0] == '-') {
    std::fprintf(stderr, "vavaz-gridinfo: unknown option %s\n%s\n", path.c_str(), kUsage);
    return 2;
  }
  gridinfo::GridReport report;
  std::string error;
  if (!gridinfo::ReadGridReport(path, report, error)) {
    std::fprintf(stderr, "vavaz-gridinfo: %s\n", error.c_str());
    return 1;
  }
  // The whole text is built before anything is written, so a file that fails to read leaves
  // standard output empty.
  const std::string text = json ? gridinfo::ReportJson(report) : gridinfo::ReportText(report);
  // The flush is checked as well as the write, because a buffered write error (a full disk, a
  // closed pipe) may only show up on the flush; either one exits with 1.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vavaz-gridinfo: Unable to write to standard output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return 0;
}
