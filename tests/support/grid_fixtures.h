// Grid data files for tests: hydrodynamic files (H, P, Q and a bathymetry), wave files and maps of
// chosen sizes and values, written through the engine's own grid data file layer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gridfile/grid_file.h"

namespace vavaz::testsupport {

// Value of a field at grid point (j, k) of time step `step` (static items get step 0).
using FieldFunction = std::function<float(int step, int j, int k)>;

struct FixtureGrid {
  int32_t jCount = 4, kCount = 3;
  float dx = 10.0f, dy = 20.0f;  // m
  // Georeference: none unless the origin is set.
  std::string projection;
  double originLongitude = gridfile::kUndefinedDouble;  // degrees
  double originLatitude = gridfile::kUndefinedDouble;   // degrees
  double orientation = 0.0;                             // degrees from true north
};

struct FixtureTime {
  int32_t stepCount = 2;
  double timeStep = 3600.0;  // s
  std::string start = "2020-01-01 00:00:00";
  bool calendar = true;  // false: equidistant relative axis starting at 0
};

struct FixtureItem {
  int32_t typeCode = 999;
  std::string name;
  int32_t unitCode = 0;
  FieldFunction value;
};

struct FixtureFile {
  std::string title = "test file";
  int32_t dataType = 0;
  int32_t dimension = 2;  // 1: only j; 3: a third axis of count zCount
  int32_t zCount = 2;
  bool compressed = false;
  // > 0: every field of a two-dimensional file written in blocks of this many rows (the last
  // block what is left), as a writer that never holds a whole field writes it.
  int32_t blockRows = 0;
  float deleteValue = gridfile::kUndefinedFloat;
  FixtureGrid grid;
  FixtureTime time;
  std::vector<FixtureItem> dynamicItems;
  std::vector<FixtureItem> staticItems;
  std::array<float, 7> customValues = {gridfile::kUndefinedFloat, gridfile::kUndefinedFloat,
                                       gridfile::kUndefinedFloat, gridfile::kUndefinedFloat,
                                       gridfile::kUndefinedFloat, gridfile::kUndefinedFloat,
                                       gridfile::kUndefinedFloat};
};

// Writes any file: every static item, then every time step's dynamic items.
void WriteFixtureFile(const std::string& path, const FixtureFile& file);
// Values of one field, j fastest (a third axis slowest).
std::vector<float> FieldValues(const FieldFunction& value, int step, int32_t jCount, int32_t kCount,
                               int32_t zCount = 1);

// A hydrodynamic result file: data type 1, items H (m), P and Q (m²/s), bathymetry (m) as the
// first static item.
struct HydroFixture {
  FixtureGrid grid;
  FixtureTime time;
  FieldFunction h = [](int step, int j, int k) { return 2.0f + 0.1f * float(j + k + step); };
  FieldFunction p = [](int step, int j, int k) { return 0.5f + 0.01f * float(j - k + step); };
  FieldFunction q = [](int step, int j, int k) { return -0.2f + 0.01f * float(k + step + 2 * j); };
  FieldFunction bathymetry = [](int, int j, int k) { return -2.0f - 0.1f * float(j + k); };
  std::array<float, 7> customValues = {gridfile::kUndefinedFloat, 0.01f,
                                       gridfile::kUndefinedFloat, 10.0f,
                                       gridfile::kUndefinedFloat, gridfile::kUndefinedFloat,
                                       gridfile::kUndefinedFloat};
  int32_t dataType = 1;
  std::vector<FixtureItem> extraDynamicItems;  // after H, P, Q
  std::vector<FixtureItem> extraStaticItems;   // after the bathymetry
};
FixtureFile HydroFile(const HydroFixture& hydro);
void WriteHydroFile(const std::string& path, const HydroFixture& hydro);

// A wave file: RMS wave height (m), period (s), mean direction (degrees, or directionUnit).
struct WaveFixture {
  FixtureGrid grid;
  FixtureTime time;
  FieldFunction height = [](int step, int j, int) { return 0.5f + 0.1f * float(j + step); };
  FieldFunction period = [](int, int, int k) { return 6.0f + 0.5f * float(k); };
  FieldFunction direction = [](int step, int j, int k) { return 270.0f + float(j - k + step); };
  int32_t directionUnit = 2401;
};
void WriteWaveFile(const std::string& path, const WaveFixture& wave);

// A map (sediment, resistance, coefficient, fixed bed): one item over one or more time steps.
struct MapFixture {
  FixtureGrid grid;
  FixtureTime time{.stepCount = 1};
  FixtureItem item{999, "map", 0, [](int, int j, int k) { return float(j + 10 * k); }};
};
void WriteMapFile(const std::string& path, const MapFixture& map);

// A file as another tool would write it: NetCDF text (CDL) made a file by ncgen (netcdf-bin).
// Returns the path; the test fails when ncgen does.
std::string WriteCdlFile(const std::string& name, const std::string& cdl);

// A path in a scratch folder of this test process.
std::string ScratchPath(const std::string& name);

}  // namespace vavaz::testsupport
