// Cost of one transport evaluation at one face, per theory, for a typical sand case: h = 5 m,
// V = 1 m/s, d50 = 0.2 mm, Sg = 1.5, Chezy 50, and Bijker with 1 m, 8 s waves. The last case is a
// fast current over fine sand, where a small Rouse number made Simpson's rule for Einstein's first
// integral slow to converge near the surface. The "RunSediment" cases take what depends only on
// the sediment from the settings, as a run with uniform sediment does; the "Literal" cases evaluate
// Einstein's integrals by Simpson's rule and the size searches at every midpoint.
#include <benchmark/benchmark.h>

#include "transport/bijker.h"
#include "transport/current_transport.h"
#include "transport/sediment_constants.h"

namespace vavaz::transport {
namespace {

enum Variant { kFast, kRunSediment, kLiteral };

FormulaSettings SettingsFor(int32_t theory, Variant variant) {
  FormulaSettings settings;
  settings.theory = theory;
  settings.resistanceKind = 1;  // Chezy
  settings.literalEvaluation = variant == kLiteral;
  if (variant == kRunSediment) settings.runSediment = SedimentConstantsOf(2e-4f, 1.5f, settings);
  return settings;
}

void CurrentTheory(benchmark::State& state, int32_t theory, Variant variant = kFast) {
  const FormulaSettings settings = SettingsFor(theory, variant);
  for (auto _ : state) {
    const CurrentTransportResult q =
        CurrentTransport(1.0f, 5.0f, 50.0f, 2e-4f, 1.5f, 0.3f, 0.0f, 0.0f, settings);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK_CAPTURE(CurrentTheory, EngelundHansen, kEngelundHansen);
BENCHMARK_CAPTURE(CurrentTheory, EngelundFredsoe, kEngelundFredsoe);
BENCHMARK_CAPTURE(CurrentTheory, ZysermanFredsoe, kZysermanFredsoe);
BENCHMARK_CAPTURE(CurrentTheory, MeyerPeterMuller, kMeyerPeterMuller);
BENCHMARK_CAPTURE(CurrentTheory, AckersWhite, kAckersWhite);
BENCHMARK_CAPTURE(CurrentTheory, EngelundFredsoeRunSediment, kEngelundFredsoe, kRunSediment);
BENCHMARK_CAPTURE(CurrentTheory, AckersWhiteRunSediment, kAckersWhite, kRunSediment);
BENCHMARK_CAPTURE(CurrentTheory, EngelundFredsoeLiteral, kEngelundFredsoe, kLiteral)
    ->Unit(benchmark::kMicrosecond);

void BijkerWithWaves(benchmark::State& state, Variant variant) {
  const FormulaSettings settings = SettingsFor(kEngelundHansen, variant);
  for (auto _ : state) {
    const float q = BijkerTransport(1.0f, 5.0f, 50.0f, 2e-4f, 1.5f, 5.0f, 1.0f, 8.0f, settings);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK_CAPTURE(BijkerWithWaves, Fast, kFast);
BENCHMARK_CAPTURE(BijkerWithWaves, RunSediment, kRunSediment);
BENCHMARK_CAPTURE(BijkerWithWaves, Literal, kLiteral)->Unit(benchmark::kMicrosecond);

void EngelundFredsoeLowRouseNumber(benchmark::State& state) {
  FormulaSettings settings;
  settings.theory = kEngelundFredsoe;
  settings.resistanceKind = 0;  // Manning 40
  for (auto _ : state) {
    const CurrentTransportResult q =
        CurrentTransport(3.0f, 1.0f, 40.0f, 1e-4f, 1.3f, 0.3f, 0.0f, 0.0f, settings);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(EngelundFredsoeLowRouseNumber)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vavaz::transport

BENCHMARK_MAIN();
