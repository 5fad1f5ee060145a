// Interpolation in a sediment transport table of a usual size: time per call with the bed-slope
// axes pinned (2⁷ corners) and with them spanning cells (2⁹ corners).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "transport/table_interpolation.h"

namespace {

using namespace vavaz::transport;
namespace setup = vavaz::setup;

void Interpolate(benchmark::State& state) {
  setup::TableAxes axes;
  axes.origin = {0.0f, 0.1f, 0.25f, 4.0f, 1.0f, std::log(0.0001f), -0.02f, -0.02f, 0.0f};
  axes.step = {0.2f, 0.1f, 0.25f, 2.0f, 0.4f, std::log(1.5f), 0.01f, 0.01f, 30.0f};
  axes.count = {9, 8, 8, 6, 3, 5, 5, 5, 4};
  size_t size = 1;
  for (int n : axes.count) size *= static_cast<size_t>(n);
  std::vector<float> table(size);
  for (size_t i = 0; i < size; ++i) table[i] = 1e-5f * static_cast<float>(i % 977);
  TableLimits limits;
  limits.bedSlopeEffect = state.range(0) != 0;

  // Face conditions spread over the table, cycled.
  std::vector<std::array<float, setup::kTableAxes>> points(4096);
  for (size_t p = 0; p < points.size(); ++p) {
    float f = static_cast<float>(p) / static_cast<float>(points.size());
    points[p] = {1.5f * f,           0.1f + 0.6f * f,   0.25f + 1.7f * (1.0f - f),
                 4.0f + 9.0f * f,    1.0f + 0.7f * f,   std::log(0.0001f + 0.0004f * f),
                 -0.02f + 0.03f * f, 0.02f - 0.03f * f, 1.5f * f};
  }
  size_t p = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TableInterpolate(1, 1, points[p], axes, table, limits));
    p = (p + 1) % points.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Interpolate)->Arg(0)->Arg(1)->ArgName("slopes");

}  // namespace

BENCHMARK_MAIN();
