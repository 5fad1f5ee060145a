/*
 * Builds grid test files from fixture descriptions. The hydro, wave and map helpers fill a
 * FixtureFile with fixed item codes, names and units and hand it to WriteFixtureFile. That
 * function sets the header, axes, items, projection and custom values, creates the file, then
 * writes static items and, for each time step, every dynamic item, either whole or in blocks of
 * rows. Each field is sampled from a FieldFunction per step, column and row. CDL text is turned
 * into a NetCDF-4 file by running ncgen inside a scratch folder named for this process.
 */
#include "support/grid_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vavaz::testsupport {

using namespace gridfile;

// Values run j fastest, then k, then z, and z is folded into the row argument: with kCount 4,
// layer z 1 and row k 2, the function is asked for row 6.
std::vector<float> FieldValues(const FieldFunction& value, int step, int32_t jCount, int32_t kCount,
                               int32_t zCount) {
  std::vector<float> values;
  values.reserve(static_cast<size_t>(jCount) * static_cast<size_t>(kCount) *
                 static_cast<size_t>(zCount));
  for (int z = 0; z < zCount; ++z)
    for (int k = 0; k < kCount; ++k)
      for (int j = 0; j < jCount; ++j) values.push_back(value(step, j, k + z * kCount));
  return values;
}

void WriteFixtureFile(const std::string& path, const FixtureFile& file) {
  GridFile record;
  CreateGridFileHeader(record, file.title, static_cast<int32_t>(file.dynamicItems.size()),
                       file.dimension,
                       {.deleteValue = file.deleteValue,
                        .compressed = file.compressed ? 1 : 0,
                        .applicationTitle = "vavaz test fixtures",
                        .applicationVersion = 1});
  SetDataType(record, file.dataType);
  if (file.time.calendar)
    SetCalendarAxis(record, file.time.timeStep, file.time.start);
  else
    SetTimeAxis(record, file.time.timeStep, 0.0);
  const FixtureGrid& grid = file.grid;
  // A 1D file gets kCount 1 and a 2D file zCount 1, so FieldValues yields exactly jCount, or
  // jCount times kCount, values.
  int32_t kCount = file.dimension >= 2 ? grid.kCount : 1;
  int32_t zCount = file.dimension == 3 ? file.zCount : 1;
  SetAxis(record, 1, grid.dx, 0.0f, grid.jCount);
  if (file.dimension >= 2) SetAxis(record, 2, grid.dy, 0.0f, kCount);
  if (file.dimension == 3) SetAxis(record, 3, 1.0f, 0.0f, zCount);
  for (size_t i = 0; i < file.dynamicItems.size(); ++i) {
    const FixtureItem& item = file.dynamicItems[i];
    SetItem(record, static_cast<int32_t>(i + 1), item.typeCode, item.name, item.unitCode);
  }
  // A projection is written only when an origin longitude was given; kUndefinedDouble means none.
  if (grid.originLongitude != kUndefinedDouble)
    SetProjection(record, grid.projection, grid.originLongitude, grid.originLatitude,
                  grid.orientation);
  // Custom values 1 to 7 are always set, so customValues needs at least seven entries.
  for (int32_t i = 0; i < 7; ++i)
    SetCustomValue(record, i + 1, file.customValues[static_cast<size_t>(i)]);
  // The file is created only after every header setting; the writes below depend on it.
  CreateGridFile(record, path);
  // Writes a field whole or in blocks of rows.
  auto write = [&](const FieldFunction& value, int step, const auto& whole, const auto& rows) {
    const std::vector<float> values = FieldValues(value, step, grid.jCount, kCount, zCount);
    // With blockRows 0 or less the field goes out in one call; otherwise kCount 5 and blockRows 2
    // give blocks at rows 0, 2 and 4 of 2, 2 and 1 rows.
    if (file.blockRows <= 0) return whole(std::span<const float>(values));
    for (int32_t row = 0; row < kCount; row += file.blockRows)
      rows(row, std::span<const float>(values).subspan(
                    static_cast<size_t>(row) * static_cast<size_t>(grid.jCount),
                    static_cast<size_t>(std::min(file.blockRows, kCount - row)) *
                        static_cast<size_t>(grid.jCount)));
  };
  // Static items are written before any time step.
  for (const FixtureItem& item : file.staticItems) {
    const StaticItemOptions options{item.typeCode, item.name, item.unitCode};
    write(
        item.value, 0, [&](std::span<const float> v) { WriteStaticItem(record, v, options); },
        [&](int32_t row, std::span<const float> v) {
          WriteStaticItemRows(record, row, v, options);
        });
  }
  // Each step writes the dynamic items in the order SetItem numbered them, one field per item.
  for (int step = 0; step < file.time.stepCount; ++step)
    for (const FixtureItem& item : file.dynamicItems)
      write(
          item.value, step, [&](std::span<const float> v) { WriteItemTimeStep(record, v); },
          [&](int32_t row, std::span<const float> v) { WriteItemTimeStepRows(record, row, v); });
  CloseGridFile(record);
}

FixtureFile HydroFile(const HydroFixture& hydro) {
  FixtureFile file;
  file.title = "hydrodynamic test file";
  file.dataType = hydro.dataType;
  file.grid = hydro.grid;
  file.time = hydro.time;
  file.customValues = hydro.customValues;
  // H, P and Q are always items 1 to 3; extra dynamic items follow from item 4 on.
  file.dynamicItems = {
      {100001, "H", 1000, hydro.h}, {100050, "P", 4700, hydro.p}, {100050, "Q", 4700, hydro.q}};
  file.dynamicItems.insert(file.dynamicItems.end(), hydro.extraDynamicItems.begin(),
                           hydro.extraDynamicItems.end());
  // Bathymetry is always the first static item, ahead of any extras.
  file.staticItems = {{100011, "Bathymetry", 1000, hydro.bathymetry}};
  file.staticItems.insert(file.staticItems.end(), hydro.extraStaticItems.begin(),
                          hydro.extraStaticItems.end());
  return file;
}

void WriteHydroFile(const std::string& path, const HydroFixture& hydro) {
  WriteFixtureFile(path, HydroFile(hydro));
}

void WriteWaveFile(const std::string& path, const WaveFixture& wave) {
  FixtureFile file;
  file.title = "wave test file";
  file.grid = wave.grid;
  file.time = wave.time;
  file.dynamicItems = {{100090, "Wave height", 1000, wave.height},
                       {100091, "Wave period", 1400, wave.period},
                       {100095, "Wave direction", wave.directionUnit, wave.direction}};
  WriteFixtureFile(path, file);
}

void WriteMapFile(const std::string& path, const MapFixture& map) {
  FixtureFile file;
  file.title = "map test file";
  file.grid = map.grid;
  file.time = map.time;
  file.dynamicItems = {map.item};
  WriteFixtureFile(path, file);
}

std::string WriteCdlFile(const std::string& name, const std::string& cdl) {
  std::string path = ScratchPath(name);
  std::ofstream(path + ".cdl") << cdl;
  // The .cdl source sits next to the output, and a nonzero exit from ncgen throws.
  std::string command = "ncgen -4 -o '" + path + "' '" + path + ".cdl'";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("ncgen failed on " + path + ".cdl");
  return path;
}

std::string ScratchPath(const std::string& name) {
  // The process id keeps concurrent test processes in separate folders; the folder is created when
  // missing.
  auto folder =
      std::filesystem::temp_directory_path() / ("vavaz-tests-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

}  // namespace vavaz::testsupport
