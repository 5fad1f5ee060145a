// Reading one hydrodynamic set costs the same whichever step it is: the first and the last step of
// a 300 × 200 file of 100 steps.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "forcing/hydro_reader.h"
#include "gridfile/grid_file.h"

namespace {

constexpr int32_t kJ = 300, kK = 200, kSteps = 100;

const vavaz::setup::RunSpec& Spec() {
  // The file is built only on the first call, through the static's initialiser. Later calls and
  // both benchmark arguments share the same path and spec.
  static vavaz::setup::RunSpec spec = [] {
    namespace gf = vavaz::gridfile;
    std::string path = (std::filesystem::temp_directory_path() / "vavaz-bench-hydro.nc").string();
    gf::GridFile record;
    gf::CreateGridFileHeader(record, "benchmark", 3, 2);
    gf::SetDataType(record, 1);
    gf::SetCalendarAxis(record, 600.0, "2020-01-01 00:00:00");
    gf::SetAxis(record, 1, 20.0f, 0.0f, kJ);
    gf::SetAxis(record, 2, 20.0f, 0.0f, kK);
    gf::SetItem(record, 1, 100001, "H", 1000);
    gf::SetItem(record, 2, 100050, "P", 4700);
    gf::SetItem(record, 3, 100050, "Q", 4700);
    gf::CreateGridFile(record, path);
    // One field of 300 × 200 = 60000 values, all 1.0. It is reused for the static item and for
    // every dynamic item.
    std::vector<float> field(static_cast<size_t>(kJ * kK), 1.0f);
    gf::WriteStaticItem(record, field);
    for (int step = 0; step < kSteps; ++step)
      for (int item = 0; item < 3; ++item) gf::WriteItemTimeStep(record, field);
    gf::CloseGridFile(record);
    vavaz::setup::RunSpec s;
    s.hdInput.File_Name = path;
    // These counts must match what was written: one static item and three items per step.
    s.hydro.staticItemCount = 1;
    s.hydro.dynamicItemCount = 3;
    return s;
  }();
  return spec;
}

void ReadSet(benchmark::State& state) {
  const auto& spec = Spec();
  std::vector<float> h(static_cast<size_t>(kJ * kK)), p(h.size()), q(h.size());
  // The buffers are allocated once, outside the timed loop, so only the read is measured.
  for (auto _ : state) vavaz::forcing::ReadHydroSet(spec, static_cast<int32_t>(state.range(0)), {h, p, q});
  state.SetLabel("step " + std::to_string(state.range(0)));
}
// The two arguments are the first step (0) and the last step (99).
BENCHMARK(ReadSet)->Arg(0)->Arg(kSteps - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
