// One transport sweep over a 300 × 300 all-wet grid for each pure-current theory: time per set and
// points per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "run/grid_field.h"
#include "transport/transport_field.h"

namespace {

using vavaz::run::GridField;
using vavaz::run::IndexRange;

constexpr int32_t kSize = 300;

void Sweep(benchmark::State& state) {
  vavaz::setup::RunSpec spec;
  spec.pureCurrent = true;
  spec.hydro.grid.jCount = spec.hydro.grid.kCount = kSize;
  spec.hydro.grid.dx = spec.hydro.grid.dy = 20.0f;
  spec.hydro.depthThreshold = 0.0003f;
  spec.J_last = spec.K_last = kSize - 1;
  spec.sedimentStepCount = 1;
  spec.pureCurrentCase.Transport_Theory = static_cast<int32_t>(state.range(0));
  spec.resistance.Bed_Resistance_Descr = 1;
  vavaz::transport::FormulaSettings settings = vavaz::transport::FormulaSettingsOf(spec);

  const IndexRange grid{0, kSize - 1, 0, kSize - 1};
  // A sloping bed under a current that varies over the grid: depth 3..8 m, speed 0.6..1.2 m/s.
  GridField<float> H(grid), P(grid), Q(grid), d50(grid, 0.0002f), Sg(grid, 1.5f), R(grid, 50.0f),
      B(grid, 5.0f), D(grid), dDdx(grid), dDdy(grid), qx(grid), qy(grid), cx(grid), cy(grid);
  auto fill = [&] {
    for (int32_t k = 0; k < kSize; ++k)
      for (int32_t j = 0; j < kSize; ++j) {
        float h = 3.0f + 5.0f * static_cast<float>(j) / kSize;
        H(j, k) = h;
        D(j, k) = -h;
        float speed = 0.6f + 0.6f * static_cast<float>(k) / kSize;
        P(j, k) = h * speed * std::cos(0.3f);
        Q(j, k) = h * speed * std::sin(0.3f);
      }
  };
  fill();
  vavaz::transport::DepthGradients(spec, H, D, dDdx, dDdy);
  for (auto _ : state) {
    state.PauseTiming();
    fill();
    state.ResumeTiming();
    vavaz::transport::TransportField(spec, settings, {H, P, Q, dDdx, dDdy, d50, Sg, R, B},
                                     {qx, qy, cx, cy}, 1);
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(kSize * kSize),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  static const char* const kNames[] = {"Engelund & Hansen", "Engelund & Fredsoe",
                                       "Zyserman & Fredsoe", "Meyer-Peter & Muller",
                                       "Ackers & White"};
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(Sweep)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
