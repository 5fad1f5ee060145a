// Creation of the engine's result files (the result map file and the sediment time-series file):
// a two-dimensional file over the computation area with a calendar time axis, the bathymetry as
// static item and a georeference computed for the area.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gridfile/grid_file.h"

namespace vavaz::gridfile {

struct ItemDefinition {
  int32_t typeCode;
  std::string name;
  int32_t unitCode;
  bool mean = false;  // a mean over the hydrodynamic sets
};

// The sets a mean was taken over: from the first to the last set, seconds from the start of the
// sediment computation.
struct MeanInterval {
  double first = 0.0, last = 0.0;
};

// Items of the result map file: mean transport (per year) in j and k, initial bed change (per
// day) and, on request, the new bed level.
std::vector<ItemDefinition> ResultMapItems(bool withNewBed);
// Items of the time-series file: the transport of one hydrodynamic set in j and k.
std::vector<ItemDefinition> TimeSeriesItems();

// The computation area in grid indices of the hydrodynamic grid.
struct ResultArea {
  int32_t jFirst = 0, kFirst = 0;
  int32_t jCount = 1, kCount = 1;
};

// Creates a result file and writes the bathymetry of the area (jCount x kCount values, j
// fastest) as its static item; the caller then writes each time step with WriteItemTimeStep and
// closes it. startText is "yyyy-mm-dd hh:mm:ss", timeStep in seconds. The hydrodynamic grid gives
// dx, dy and the georeference; customValue4 (the hydrodynamic file's fourth custom value) is
// written when given. The axes carry the hydrodynamic grid's coordinates of the area's points.
// Items marked mean get the cell method "time: mean" and, with meanOver, the time step the
// interval of the sets. Every failure ends the run.
void CreateResultFile(GridFile& record, std::string_view title, const std::string& fileName,
                      std::span<const ItemDefinition> items, double timeStep,
                      std::string_view startText, const ResultArea& area,
                      const GridGeometry& hydroGrid, std::optional<float> customValue4,
                      std::span<const float> bathymetry,
                      std::optional<MeanInterval> meanOver = std::nullopt);

// The same without the bathymetry, for a writer that never holds a whole field: the caller writes
// the bathymetry with WriteBathymetryRows, all of it before the first time step, then each time
// step with WriteItemTimeStep or WriteItemTimeStepRows. The file is the same as CreateResultFile
// makes of the same values.
void StartResultFile(GridFile& record, std::string_view title, const std::string& fileName,
                     std::span<const ItemDefinition> items, double timeStep,
                     std::string_view startText, const ResultArea& area,
                     const GridGeometry& hydroGrid, std::optional<float> customValue4,
                     std::optional<MeanInterval> meanOver = std::nullopt);
// Writes rows firstRow.. of the area's bathymetry (whole rows of jCount values, j fastest), the
// blocks in row order from row 0 (see WriteStaticItemRows). A failure ends the run.
void WriteBathymetryRows(GridFile& record, int32_t firstRow, std::span<const float> rows);

}  // namespace vavaz::gridfile
