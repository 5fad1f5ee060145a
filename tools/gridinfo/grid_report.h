// What vavaz-gridinfo tells about a grid data file: its header, every item (dynamic and static)
// in the unit the file states with the range and missing count of its values, the time axis,
// the georeference and the positions of the grid's corners. Read once, then printed as text or
// as JSON (docs/man/vavaz-gridinfo.1 describes both).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vavaz::gridinfo {

struct ReportAxis {
  std::string name;  // "x", "y", "z"
  int64_t count = 0;
  double spacing = 0.0, origin = 0.0;  // in the axis unit (metres for the engine's files)
  int32_t unitCode = 0;
};

struct ReportTime {
  bool calendar = false;  // dates; otherwise seconds from an arbitrary zero
  int64_t steps = 0;
  double step = 0.0;  // s
  // Time of the first and of the last step: seconds (relative axis) and, on a calendar axis, the
  // date "yyyy-mm-dd hh:mm:ss" (fractions of a second cut).
  double startSeconds = 0.0, endSeconds = 0.0;
  std::string start, end;
  // The interval the first step stands for (a result file's mean over the hydrodynamic sets):
  // seconds from that step's time, and the dates on a calendar axis.
  std::optional<std::array<double, 2>> bounds;
  std::array<std::string, 2> boundDates;
};

struct ReportItem {
  int32_t number = 0;  // the engine's item number: 1, 2, ... dynamic; -1, -2, ... static
  std::string name;
  int32_t typeCode = 999;
  int32_t unitCode = 0;  // the stored unit; the values are shown in it
  std::string units;     // the file's units attribute; blank when it has none
  int32_t dimension = 0;
  int64_t values = 0;  // values the statistics describe, every time step
  // Of the values that are not missing (4-byte floats, as the values are); none when every value
  // is missing.
  std::optional<float> minimum, maximum;
  int64_t missing = 0;
};

// A corner of the grid's outer cell edges, in grid indices (j, k) and degrees.
struct ReportCorner {
  double j = 0.0, k = 0.0;
  double longitude = 0.0, latitude = 0.0;
};

struct ReportGeoreference {
  std::string projection;
  double originLongitude = 0.0, originLatitude = 0.0;  // degrees, grid point (0, 0)
  double orientation = 0.0;  // degrees, grid y axis clockwise from true north at the origin
  std::vector<ReportCorner> corners;  // none when problem is set
  std::string problem;  // why the cartography cannot place the grid; blank when it can
};

struct GridReport {
  std::string file;  // as named on the command line
  std::string title, dataOrigin;
  int32_t dataType = 0;
  float deleteValue = 0.0f;
  bool compressed = false;
  int32_t dimension = 0;
  std::vector<ReportAxis> axes;
  ReportTime time;
  std::vector<ReportItem> items;  // dynamic items in order, then the static ones
  std::optional<ReportGeoreference> georeference;
};

// Reads the report of a file. False with `error` when the file cannot be opened or its values
// cannot be read: what failed and why, after the file's name ("x.nc: No such file or directory"),
// in the words of the engine.
bool ReadGridReport(const std::string& path, GridReport& report, std::string& error);

// The report for a person: aligned lines, each ending in a newline.
std::string ReportText(const GridReport& report);
// The report as one JSON object, members in a fixed order.
std::string ReportJson(const GridReport& report);

}  // namespace vavaz::gridinfo
