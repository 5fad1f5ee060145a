#include "run/run_fields.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "core/row_bands.h"
#include "forcing/hydro_reader.h"

namespace vavaz::run {

core::IndexRange SubareaRange(const setup::RunSpec& spec) {
  return {spec.J_first, spec.J_last, spec.K_first, spec.K_last};
}

gridfile::RowWindow HeldWindow(const core::GridField<float>& field) {
  const core::IndexRange& held = field.Range();
  return core::Distributed() ? gridfile::RowWindow{held.kFirst, held.KCount()}
                             : gridfile::RowWindow{};
}

core::IndexRange HydroRange(const setup::RunSpec& spec) {
  return {0, spec.hydro.grid.jCount - 1, 0, spec.hydro.grid.kCount - 1};
}

core::IndexRange WaveRange(const setup::RunSpec& spec) {
  return {spec.waveAreaJFirst, spec.waveAreaJLast, spec.waveAreaKFirst, spec.waveAreaKLast};
}

core::IndexRange HeldWaveRows(const setup::RunSpec& spec) {
  core::IndexRange waves = WaveRange(spec);
  if (!core::Distributed()) return waves;
  // Hydrodynamic row k takes its waves from wave row waveRatioK·k.
  // The first and the last band also read the wave rows beyond, as their hydrodynamic rows.
  const core::RowBand& band = core::OwnBand();
  const bool firstBand = &band == &core::RowBands().front();
  const bool lastBand = &band == &core::RowBands().back();
  if (!firstBand)
    waves.kFirst = std::max(waves.kFirst, std::min(spec.waveRatioK * band.heldFirst, waves.kLast));
  if (!lastBand)
    waves.kLast = std::min(waves.kLast, std::max(spec.waveRatioK * band.heldLast, waves.kFirst));
  return waves;
}

void SplitArea(const setup::RunSpec& spec) {
  const core::IndexRange area = SubareaRange(spec), grid = HydroRange(spec);
  const int processes = platform::ProcessCount();
  if (processes > area.KCount())
    core::ErrorStop("ERR: " + std::to_string(processes) + " processes for " +
                    std::to_string(area.KCount()) +
                    " rows of the computation area: at most one process per row");
  // Wet points per row of the area in the first set, read a block of rows at a time.
  std::vector<int64_t> wet(static_cast<size_t>(area.KCount()), 0);
  constexpr int32_t kBlockRows = 64;
  const size_t nj = static_cast<size_t>(grid.JCount());
  std::vector<float> H, P, Q;
  for (int32_t k0 = area.kFirst; k0 <= area.kLast; k0 += kBlockRows) {
    const int32_t rows = std::min(kBlockRows, area.kLast - k0 + 1);
    for (auto* values : {&H, &P, &Q}) values->resize(nj * static_cast<size_t>(rows));
    forcing::ReadHydroSet(spec, spec.Start_Time_of_Sediment_Calc, {H, P, Q},
                          gridfile::RowWindow{k0, rows});
    for (int32_t k = k0; k < k0 + rows; ++k)
      for (int32_t j = area.jFirst; j <= area.jLast; ++j)
        if (H[static_cast<size_t>(k - k0) * nj + static_cast<size_t>(j)] >
            spec.hydro.depthThreshold)
          ++wet[static_cast<size_t>(k - area.kFirst)];
  }
  std::vector<core::RowBand> bands = core::SplitRows(area.kFirst, area.kLast, wet, processes,
                                                     core::kHaloRows, grid.kFirst, grid.kLast);
  // The grid's rows outside the area belong to the first and the last band: every value of the
  // files is read and checked by some process, as a single process checks them all.
  bands.front().heldFirst = grid.kFirst;
  bands.back().heldLast = grid.kLast;
  core::SetRowBands(std::move(bands));
}

setup::RunSpec BandSpecOf(const setup::RunSpec& spec) {
  setup::RunSpec band = spec;
  const core::IndexRange held = core::HeldRows(SubareaRange(spec));
  band.K_first = held.kFirst;
  band.K_last = held.kLast;
  return band;
}

void AllocateRunFields(const setup::RunSpec& spec, RunFields& f) {
  bool failed = false;
  // Every allocation is attempted, in order, before a failure is reported.
  auto allocate = [&failed](auto& field, const core::IndexRange& range) {
    try {
      field = std::remove_reference_t<decltype(field)>(range);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  const core::IndexRange area = core::HeldRows(SubareaRange(spec)),
                         grid = core::HeldRows(HydroRange(spec)), waves = HeldWaveRows(spec);
  for (auto* field : {&f.cx, &f.cy}) allocate(*field, area);
  for (auto* field : {&f.sumCx, &f.sumCy}) allocate(*field, area);
  for (auto* field : {&f.Ax, &f.Ay, &f.Znew, &f.dzdt, &f.dDdx, &f.dDdy, &f.Fx, &f.Fy, &f.qx, &f.qy})
    allocate(*field, area);
  for (auto* field : {&f.sumQx, &f.sumQy}) allocate(*field, area);
  allocate(f.initialBed, area);
  for (auto* field : {&f.waveHeight, &f.wavePeriod, &f.waveDirection}) allocate(*field, waves);
  for (auto* field : {&f.H, &f.P, &f.Q, &f.D, &f.d50, &f.Sg, &f.R, &f.fixedBed, &f.B})
    allocate(*field, grid);
  std::size_t tableSize = spec.tableUsed ? spec.tableHeader.Size() : 0;
  for (auto* table : {&f.table1, &f.table2}) {
    try {
      table->assign(tableSize, 0.0f);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  }
  if (failed) core::ErrorStop("ERR: Unable to allocate space", 1);
}

}  // namespace vavaz::run
