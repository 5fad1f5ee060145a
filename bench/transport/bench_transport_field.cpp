// One transport sweep over a 300 × 300 all-wet grid for each pure-current theory and for the two
// waves-plus-current theories (Bijker, table interpolation): time per set and points per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/grid_field.h"
#include "transport/transport_field.h"

namespace {

using vavaz::core::GridField;
using vavaz::core::IndexRange;

constexpr int32_t kSize = 300;

// Theories: 0-4 pure current, 5 Bijker, 6 tables.
void Sweep(benchmark::State& state) {
  const auto theory = static_cast<int32_t>(state.range(0));
  vavaz::setup::RunSpec spec;
  spec.pureCurrent = theory < 5;
  spec.withWaves = theory >= 5;
  spec.wavesCurrent.Transport_Theory = theory == 5 ? 1 : 0;
  spec.waveAreaJLast = spec.waveAreaKLast = kSize - 1;
  spec.hydro.grid.jCount = spec.hydro.grid.kCount = kSize;
  spec.hydro.grid.dx = spec.hydro.grid.dy = 20.0f;
  spec.hydro.depthThreshold = 0.0003f;
  spec.J_last = spec.K_last = kSize - 1;
  spec.sedimentStepCount = 1;
  spec.pureCurrentCase.Transport_Theory = theory < 5 ? theory : 1;
  spec.resistance.Bed_Resistance_Descr = 1;
  spec.sediment.Sediment_Size_d50 = 0.2f;  // mm, uniform over the grid
  spec.sediment.Geometric_Deviation_Sg = 1.5f;
  vavaz::transport::FormulaSettings settings = vavaz::transport::FormulaSettingsOf(spec);

  const IndexRange grid{0, kSize - 1, 0, kSize - 1};
  // A sloping bed under a current that varies over the grid: depth 3..8 m, speed 0.6..1.2 m/s.
  GridField<float> H(grid), P(grid), Q(grid), d50(grid, 0.001f * spec.sediment.Sediment_Size_d50),
      Sg(grid, spec.sediment.Geometric_Deviation_Sg), R(grid, 50.0f), B(grid, 5.0f), D(grid),
      dDdx(grid), dDdy(grid), qx(grid), qy(grid), cx(grid), cy(grid);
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
  // Waves of 1 m (RMS), 8 s, from 250°; a table covering every face's conditions.
  GridField<float> Hw(grid, 1.0f), Tw(grid, 8.0f), Dw(grid, 250.0f * 3.14159265f / 180.0f);
  vavaz::setup::TableAxes axes;
  axes.origin = {-0.2f, 0.05f, 0.5f, 4.0f, 1.0f, std::log(0.0001f), 0.0f, 0.0f, 0.0f};
  axes.step = {0.2f, 0.05f, 0.5f, 2.0f, 0.5f, std::log(2.0f), 0.01f, 0.01f, 15.0f};
  axes.count = {12, 10, 4, 5, 3, 4, 1, 1, 7};
  size_t size = 1;
  for (int n : axes.count) size *= static_cast<size_t>(n);
  std::vector<float> table(size);
  for (size_t i = 0; i < size; ++i) table[i] = 1e-5f * static_cast<float>(i % 97);
  for (auto _ : state) {
    state.PauseTiming();
    fill();
    state.ResumeTiming();
    vavaz::transport::TransportField(
        spec, settings, {H, P, Q, dDdx, dDdy, d50, Sg, R, B, &Hw, &Tw, &Dw, table, {}, &axes},
        {qx, qy, cx, cy}, 1);
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(kSize * kSize),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  static const char* const kNames[] = {
      "Engelund & Hansen", "Engelund & Fredsoe", "Zyserman & Fredsoe", "Meyer-Peter & Muller",
      "Ackers & White",    "waves: Bijker",      "waves: tables"};
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(Sweep)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
