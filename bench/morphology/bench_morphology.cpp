// Cost of the morphological step on a 300 × 300 all-wet grid with a wavy bed and a non-uniform
// flow: the time step, and one bed update per scheme, with the default filter and with the slope
// correction; the sediment budget of such an update (it replays the update once per option).
// Reported per point of the subarea.
#include <benchmark/benchmark.h>

#include <cmath>

#include "morphology/bed_update.h"
#include "morphology/morph_time_step.h"
#include "morphology/sediment_budget.h"

namespace vavaz::morphology {
namespace {

constexpr int32_t kPoints = 300;

struct Case {
  setup::RunSpec spec;
  GridField<float> D, H, d50, qx, qy, cx, cy, Ax, Ay, Fx, Fy, dzdt, Znew;

  Case() {
    spec.hydro.grid.jCount = spec.hydro.grid.kCount = kPoints;
    spec.hydro.grid.dx = spec.hydro.grid.dy = 20.0f;
    spec.hydro.depthThreshold = 0.01f;
    spec.hydro.customValue4 = 100.0f;
    spec.J_last = spec.K_last = kPoints - 1;
    const core::IndexRange all{0, kPoints - 1, 0, kPoints - 1};
    for (auto* field : {&D, &H, &d50, &qx, &qy, &cx, &cy, &Ax, &Ay, &Fx, &Fy, &dzdt, &Znew})
      *field = GridField<float>(all);
    ForEachPoint(all, [&](int32_t j, int32_t k) {
      const float x = static_cast<float>(j), y = static_cast<float>(k);
      D(j, k) = -6.0f + 0.5f * std::sin(0.1f * x) * std::cos(0.07f * y);
      H(j, k) = -D(j, k);
      d50(j, k) = 2e-4f;
      qx(j, k) = 2e-5f * (1.0f + 0.3f * std::sin(0.05f * x + 0.02f * y));
      qy(j, k) = 1e-5f * std::cos(0.04f * x - 0.03f * y);
      cx(j, k) = 3e-6f * (1.0f + 0.2f * std::sin(0.05f * x));
      cy(j, k) = 1e-6f * std::cos(0.03f * y);
    });
  }
};

void TimeStep(benchmark::State& state) {
  Case c;
  for (auto _ : state) {
    const float dt = MorphTimeStep(c.spec, c.H, c.d50, c.cx, c.cy, c.Ax, c.Ay, c.Fx, c.Fy);
    benchmark::DoNotOptimize(dt);
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kPoints);
}
BENCHMARK(TimeStep)->Unit(benchmark::kMillisecond);

// Arguments: scheme, filter, slope correction.
void Update(benchmark::State& state) {
  Case c;
  c.spec.morph.Morph_Scheme = static_cast<int32_t>(state.range(0));
  c.spec.morph.Incl_Filter = static_cast<int32_t>(state.range(1));
  c.spec.morph.Incl_slope = static_cast<int32_t>(state.range(2));
  const float dtC = MorphTimeStep(c.spec, c.H, c.d50, c.cx, c.cy, c.Ax, c.Ay, c.Fx, c.Fy);
  for (auto _ : state) {
    float dt = dtC;
    BedUpdate(c.spec, c.D, c.H, c.d50, c.qx, c.qy, c.Ax, c.Ay, dt, c.dzdt, c.Znew);
    benchmark::DoNotOptimize(c.Znew.Values().data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kPoints);
}
BENCHMARK(Update)
    ->ArgNames({"scheme", "filter", "slope"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({3, 0, 0})
    ->Args({4, 0, 0})
    ->Args({4, 3, 0})
    ->Args({4, 3, 1})
    ->Unit(benchmark::kMillisecond);

// The budget after an update, same arguments as Update: to be set against its time.
void Budget(benchmark::State& state) {
  Case c;
  c.spec.morph.Morph_Scheme = static_cast<int32_t>(state.range(0));
  c.spec.morph.Incl_Filter = static_cast<int32_t>(state.range(1));
  c.spec.morph.Incl_slope = static_cast<int32_t>(state.range(2));
  float dt = MorphTimeStep(c.spec, c.H, c.d50, c.cx, c.cy, c.Ax, c.Ay, c.Fx, c.Fy);
  BedUpdate(c.spec, c.D, c.H, c.d50, c.qx, c.qy, c.Ax, c.Ay, dt, c.dzdt, c.Znew);
  for (auto _ : state) {
    SedimentBudget budget =
        BudgetOfBedUpdate(c.spec, c.D, c.H, c.d50, c.qx, c.qy, c.Ax, c.Ay, dt, c.Znew);
    CloseBudget(c.spec, c.D, c.dzdt, c.Znew, budget);
    benchmark::DoNotOptimize(budget.residual);
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kPoints);
}
BENCHMARK(Budget)
    ->ArgNames({"scheme", "filter", "slope"})
    ->Args({0, 0, 0})
    ->Args({4, 3, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vavaz::morphology

BENCHMARK_MAIN();
