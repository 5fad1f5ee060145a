// vavaz-gridinfo FILE: prints the data file summary of a grid data file (the block the run log
// gets), followed by its georeference when it has one.
#include <cstdio>
#include <string>

#include "core/text.h"
#include "core/version.h"
#include "gridfile/data_file_summary.h"

using namespace vavaz;

namespace {

constexpr const char* kHelp = R"(vavaz-gridinfo: what a grid data file holds.

Usage: vavaz-gridinfo FILE
       vavaz-gridinfo --help | -h
       vavaz-gridinfo --version

Prints the data file summary of FILE (the block the vavaz run log shows for its inputs and
results: title, grid, time axis, items with their ranges) and, when the file is georeferenced,
its projection, origin and orientation. Reads NetCDF-4/CF grid data files, the engine's own and
those of other tools.

Exit status: 0 when the file was read, 1 when it cannot be opened, 2 for a wrong command line.
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::fputs(core::VersionLine("vavaz-gridinfo").c_str(), stdout);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: vavaz-gridinfo FILE (vavaz-gridinfo --help tells more)\n");
    return 2;
  }
  gridfile::GridFile record;
  int32_t status = 0;
  if (!gridfile::OpenGridFile(argv[1], record, &status)) {
    std::fprintf(stderr, "Error opening %s: %s\n", argv[1],
                 gridfile::GridFileErrorText(status).c_str());
    return 1;
  }
  for (const std::string& line : gridfile::DataFileSummaryLines(record))
    std::printf("%s\n", line.c_str());
  double longitude = 0, latitude = 0, orientation = 0;
  std::string projection = gridfile::GetProjection(record, longitude, latitude, orientation);
  if (!projection.empty()) {
    std::printf("  Projection : %s\n", projection.c_str());
    std::printf("  Origin     : longitude %s, latitude %s\n",
                core::FormatNumber(longitude, 14).c_str(),
                core::FormatNumber(latitude, 14).c_str());
    std::printf("  Orientation: %s\n", core::FormatNumber(orientation, 14).c_str());
  }
  gridfile::CloseGridFile(record);
  return 0;
}
