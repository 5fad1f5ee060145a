// Fuzz harness of the grid data file reader on NetCDF bytes: open through the input-file layer,
// query the header, read every item of every time step within a bounded size.
#include <vector>

#include "fuzz_support.h"
#include "gridfile/grid_file.h"
#include "gridfile/input_file.h"

namespace {
constexpr int64_t kMaxValues = int64_t{1} << 20;  // keeps one input's memory small
constexpr int32_t kMaxSteps = 64;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vavaz::fuzz::QuietStops();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace gf = vavaz::gridfile;
  const vavaz::fuzz::InputFile input(data, size);
  const std::string& path = input.Path();
  vavaz::fuzz::Guarded([&] {
    gf::GridFile record;
    if (!gf::TryOpenInputFile(path, record)) return;
    double originX = 0.0, originY = 0.0, orientation = 0.0;
    gf::GetProjection(record, originX, originY, orientation);
    gf::GridGeometryOf(record);
    gf::GetTimeAxis(record);
    int32_t status = 0;
    for (int32_t item = 1; item <= record.staticItemCount; ++item) {
      const gf::GridItem& info = record.staticItems[static_cast<size_t>(item - 1)];
      if (info.valueCount < 0 || info.valueCount > kMaxValues) break;
      std::vector<float> values(static_cast<size_t>(info.valueCount));
      if (!gf::ReadStaticItem(record, values, &status)) break;
    }
    int32_t steps = record.timeStepCount > 0 ? std::min(record.timeStepCount, kMaxSteps) : 1;
    for (int32_t step = 0; step < steps && status == 0; ++step)
      for (const gf::GridItem& info : record.dynamicItems) {
        if (info.valueCount < 0 || info.valueCount > kMaxValues) {
          status = -1;
          break;
        }
        std::vector<float> values(static_cast<size_t>(info.valueCount));
        if (!gf::ReadItemTimeStep(record, values, &status)) break;
      }
    gf::CloseGridFile(record);
  });
  return 0;
}
