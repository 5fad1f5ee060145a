// Writes a result-like file for the checks by other tools (xarray, gdalinfo, ncdump): a rotated,
// georeferenced grid over a computation area, three calendar time steps, some missing values.
// Usage: write_client_file FILE
#include <cstdio>
#include <vector>

#include "core/error_stop.h"
#include "gridfile/result_file.h"

using namespace vavaz::gridfile;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_client_file FILE\n");
    return 2;
  }
  try {
    GridGeometry hydro;
    hydro.jCount = 20;
    hydro.kCount = 15;
    hydro.dx = 100.0f;
    hydro.dy = 50.0f;
    hydro.projection = "UTM-33";
    hydro.projectionOriginX = 15.5;
    hydro.projectionOriginY = 52.25;
    hydro.orientation = 30.0;
    ResultArea area{2, 3, 12, 8};
    std::vector<float> bathymetry(12 * 8, -5.0f);
    GridFile record;
    auto items = ResultMapItems(true);
    CreateResultFile(record, "client check", argv[1], items, 86400.0, "2021-03-04 06:00:00", area,
                     hydro, 10.0f, bathymetry);
    for (int step = 0; step < 3; ++step)
      for (size_t item = 0; item < items.size(); ++item) {
        std::vector<float> values(12 * 8);
        for (size_t i = 0; i < values.size(); ++i)
          values[i] = float(step * 100 + item * 10) + 0.5f * float(i);
        values[0] = kUndefinedFloat;  // j = 0, k = 0 is missing in every field
        WriteItemTimeStep(record, values);
      }
    CloseGridFile(record);
  } catch (const vavaz::core::StopRequest& stop) {
    return stop.code;
  }
  return 0;
}
