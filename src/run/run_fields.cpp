#include "run/run_fields.h"

#include <new>

#include "core/error_stop.h"

namespace vavaz::run {

core::IndexRange SubareaRange(const setup::RunSpec& spec) {
  return {spec.J_first, spec.J_last, spec.K_first, spec.K_last};
}

core::IndexRange HydroRange(const setup::RunSpec& spec) {
  return {0, spec.hydro.grid.jCount - 1, 0, spec.hydro.grid.kCount - 1};
}

core::IndexRange WaveRange(const setup::RunSpec& spec) {
  return {spec.waveAreaJFirst, spec.waveAreaJLast, spec.waveAreaKFirst, spec.waveAreaKLast};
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
  const core::IndexRange area = SubareaRange(spec), grid = HydroRange(spec),
                         waves = WaveRange(spec);
  for (auto* field : {&f.cx, &f.cy}) allocate(*field, area);
  for (auto* field : {&f.sumCx, &f.sumCy}) allocate(*field, area);
  for (auto* field :
       {&f.work, &f.Ax, &f.Ay, &f.Znew, &f.dzdt, &f.dDdx, &f.dDdy, &f.Fx, &f.Fy, &f.qx, &f.qy})
    allocate(*field, area);
  for (auto* field : {&f.sumQx, &f.sumQy}) allocate(*field, area);
  allocate(f.initialBed, area);
  allocate(f.readBuffer, grid);
  for (auto& field : f.wave) allocate(field, waves);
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
