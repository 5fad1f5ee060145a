// Writes the small grid data files that vavaz-gridinfo is checked on (check_gridinfo.py), each
// with what a report can get wrong: missing values and a NaN, static items of their own sizes and
// units, every axis kind, text that JSON must escape, an item whose values are all missing, a
// time axis with bounds around a step that is not at zero, georeferences in the southern
// hemisphere, in geographic coordinates, from a PROJ string and one that names no CRS, and a file
// another tool wrote.
// Usage: write_gridinfo_fixtures FOLDER
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "gridfile/grid_file.h"
#include "support/grid_fixtures.h"

using namespace vavaz;
namespace ts = vavaz::testsupport;

namespace {

// A calendar hydrodynamic file on a rotated grid in UTM zone 33 south: missing depths at two
// points of every step, a NaN flux in the second step, and a second static item in millimetres
// with a missing point.
void WriteHydro(const std::string& path) {
  ts::HydroFixture hydro;
  hydro.grid = {6, 5, 25.0f, 40.0f, "UTM-33S", 15.2, -33.9, -35.0};
  hydro.time.stepCount = 3;
  hydro.time.timeStep = 1800.0;
  hydro.time.start = "2019-12-31 23:00:00";
  hydro.h = [](int step, int j, int k) {
    return (j == 0 && k == 4) || (j == 5 && k == 0) ? gridfile::kUndefinedFloat
                                                    : 1.0f + 0.25f * float(j * k + step);
  };
  hydro.p = [](int step, int j, int k) {
    return step == 1 && j == 2 && k == 2 ? std::numeric_limits<float>::quiet_NaN()
                                         : 0.01f * float(j - 3 * k) - 0.5f * float(step);
  };
  hydro.extraStaticItems = {{100127, "d50", 1002, [](int, int j, int k) {
                               return j == 3 && k == 1 ? gridfile::kUndefinedFloat
                                                       : 0.2f + 0.015f * float(j + 2 * k);
                             }}};
  ts::WriteHydroFile(path, hydro);
}

// Three dimensions on a relative axis, deflated, without a georeference; the static item has the
// three dimensions too.
void WriteRelative3d(const std::string& path) {
  ts::FixtureFile file;
  file.title = "layered concentrations";
  file.dimension = 3;
  file.zCount = 3;
  file.compressed = true;
  file.grid.jCount = 4;
  file.grid.kCount = 3;
  file.grid.dx = file.grid.dy = 5.0f;
  file.time = {4, 600.0, "", false};
  file.dynamicItems = {{999, "concentration", 0, [](int step, int j, int k) {
                          return (j + k + step) % 7 == 0 ? gridfile::kUndefinedFloat
                                                         : 1e-4f * float(j + 10 * k + 100 * step);
                        }}};
  file.staticItems = {{100011, "layer top", 1000,
                       [](int, int j, int k) { return -0.5f * float(k) - 0.01f * float(j); }}};
  ts::WriteFixtureFile(path, file);
}

// One dimension with a delete value of its own: one item missing everywhere, one not; a row
// placed in UTM zone 31, whose corners are its two ends.
void WriteLine(const std::string& path) {
  ts::FixtureFile file;
  file.title = "profile";
  file.dimension = 1;
  file.deleteValue = -999.0f;
  file.grid = {7, 1, 12.5f, 1.0f, "UTM-31", 3.2, 53.1, 60.0};
  file.time = {2, 3600.0, "2021-06-01 00:00:00", true};
  file.dynamicItems = {{999, "empty", 0, [](int, int, int) { return -999.0f; }},
                       {100001, "depth", 1000,
                        [](int step, int j, int) { return 3.0f + 0.5f * float(j) + float(step); }}};
  ts::WriteFixtureFile(path, file);
}

// Geographic coordinates, and text that JSON must escape: quotes, a backslash, a tab, a newline
// and characters beyond ASCII.
void WriteStrings(const std::string& path) {
  ts::FixtureFile file;
  file.title = "Tidal \"flats\" \\ Wadden\tSea\nsecond line: \xC3\x98resund \xC2\xB5m";
  file.grid = {5, 4, 200.0f, 150.0f, "LONG/LAT", 4.5, 52.0, 12.5};
  file.time = {1, 60.0, "2022-02-02 02:02:02", true};
  file.dynamicItems = {{999, "u \"depth-mean\" \\ speed", 2000,
                        [](int, int j, int k) { return 0.1f * float(j) - 0.2f * float(k); }}};
  file.staticItems = {{999, "\xC3\x98 bed \"level\"", 1000,
                       [](int, int j, int k) { return -1.0f - float(j + k); }}};
  ts::WriteFixtureFile(path, file);
}

// A relative axis that starts at 900 s, each step standing for the half hour around it, a
// transport per year, and a transverse Mercator projection given as a PROJ string; written
// through the grid-file layer directly (the fixtures start relative axes at zero).
void WriteBounds(const std::string& path) {
  gridfile::GridFile record;
  gridfile::CreateGridFileHeader(record, "means around their times", 1, 2,
                                 {.applicationTitle = "vavaz test fixtures"});
  gridfile::SetDataType(record, 4);
  gridfile::SetTimeAxis(record, 1800.0, 900.0);
  gridfile::SetTimeBounds(record, -900.0, 900.0);
  gridfile::SetAxis(record, 1, 50.0f, 1000.0f, 8);
  gridfile::SetAxis(record, 2, 30.0f, -60.0f, 6);
  gridfile::SetItem(record, 1, 110045, "avrg. Ps", 4701);
  gridfile::SetProjection(
      record, "+proj=tmerc +lat_0=0 +lon_0=3 +k=0.9996 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m",
      3.7, 51.3, 90.0);
  gridfile::CreateGridFile(record, path);
  std::vector<float> bed(48), transport(48);
  for (size_t i = 0; i < bed.size(); ++i) bed[i] = -2.0f - 0.125f * float(i);
  gridfile::WriteStaticItem(record, bed, {100011, "bed", 1000});
  for (int step = 0; step < 2; ++step) {
    for (size_t i = 0; i < transport.size(); ++i)
      transport[i] = 35.5f * std::sin(0.3f * float(i)) + 10.0f * float(step);
    gridfile::WriteItemTimeStep(record, transport);
  }
  gridfile::CloseGridFile(record);
}

// A file as another tool writes it: times in hours with bounds, coordinates named x and y, a unit
// the engine's table does not know, a fill value and a missing value, a value left at the
// library's default fill, no statistics attributes.
void WriteOtherTool(const std::string& path) {
  const std::string written = ts::WriteCdlFile("gridinfo_other_tool.nc", R"(netcdf other {
dimensions: time = UNLIMITED ; nv = 2 ; y = 3 ; x = 4 ;
variables:
  double time(time) ; time:units = "hours since 2020-01-01 00:00:00" ; time:bounds = "time_bnds" ;
  double time_bnds(time, nv) ;
  double y(y) ; y:units = "m" ;
  double x(x) ; x:units = "m" ;
  float precip(time, y, x) ; precip:units = "kg m-2 s-1" ; precip:long_name = "precipitation" ;
    precip:_FillValue = -9999.f ; precip:missing_value = -8888.f ;
  float depth(y, x) ; depth:units = "m" ;
  :title = "written by another tool" ;
data:
  time = 0, 6, 12 ;
  time_bnds = -3, 3, 3, 9, 9, 15 ;
  y = 100, 150, 200 ;
  x = 0, 10, 20, 30 ;
  precip = 1.5, 2.5, -9999, 3.25, 0, 0.5, 0.75, 1, 1.25, -8888, 2, 4,
           2.5, 2.5, 2.5, 2.5, -9999, -9999, 5.5, 6, 0.125, 0.25, 0.375, -0.5,
           9.75, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -8888 ;
  depth = 5, 6, 7, 8, 5.5, 6.5, 7.5, 8.5, 6, 7, 8, _ ;
}
)");
  std::filesystem::copy_file(written, path, std::filesystem::copy_options::overwrite_existing);
}

// A georeference whose projection no CRS answers to: the file is read, the grid not placed.
void WriteUnknownProjection(const std::string& path) {
  const std::string written = ts::WriteCdlFile("gridinfo_unknown_projection.nc", R"(netcdf mars {
dimensions: time = 1 ; y = 2 ; x = 2 ;
variables:
  double time(time) ; time:units = "seconds" ;
  double grid_y(y) ; double grid_x(x) ;
  int crs ; crs:krv_projection = "Mars grid 7" ; crs:krv_origin_longitude = 137.4 ;
    crs:krv_origin_latitude = -4.6 ; crs:krv_orientation = 0. ;
  float dust(time, y, x) ; dust:grid_mapping = "crs" ;
data:
  time = 0 ; grid_y = 0, 1 ; grid_x = 0, 1 ; dust = 1, 2, 3, 4 ;
}
)");
  std::filesystem::copy_file(written, path, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_gridinfo_fixtures FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  try {
    WriteHydro(folder / "hydro_utm_south.nc");
    WriteRelative3d(folder / "relative_3d.nc");
    WriteLine(folder / "line_all_missing.nc");
    WriteStrings(folder / "strings_lonlat.nc");
    WriteBounds(folder / "bounds_proj_string.nc");
    WriteOtherTool(folder / "other_tool.nc");
    WriteUnknownProjection(folder / "unknown_projection.nc");
  } catch (const core::StopRequest& stop) {
    std::fprintf(stderr, "%s\n", stop.message.c_str());
    return stop.code == 0 ? 1 : stop.code;
  }
  return 0;
}
