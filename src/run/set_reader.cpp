/*
 * Brings each hydrodynamic set into the run's fields, either read directly or taken from a
 * SetAhead that ReadAhead filled during the previous sweep. ReadAhead sizes the buffers like the
 * run's fields, records the step and returns ReadAheadNow as a side job. That job holds back the
 * set's log text and any error. TakeSet then replays the log, rethrows the error, and swaps the
 * buffers in.
 */
#include "run/set_reader.h"

#include <utility>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "forcing/hydro_reader.h"
#include "forcing/static_maps.h"
#include "forcing/wave_reader.h"

namespace vavaz::run {

namespace {

// Without a resistance map the resistance is one value for every set: the run's field holds it
// from the first set on, and a set read ahead needs none (R null).
void ReadSet(const setup::RunSpec& spec, int32_t step, core::GridField<float>& H,
             core::GridField<float>& P, core::GridField<float>& Q, core::GridField<float>* R,
             core::GridField<float>& Hwave, core::GridField<float>& Twave,
             core::GridField<float>& Dwave) {
  forcing::ReadHydroSet(spec, step, {H.Values(), P.Values(), Q.Values()}, HeldWindow(H));
  if (spec.withWaves)
    forcing::ReadWaves(spec, step, {Hwave.Values(), Twave.Values(), Dwave.Values()},
                       HeldWindow(Hwave));
  if (R) forcing::ReadResistance(spec, step, R->Values(), HeldWindow(*R));
}

// Runs on one sweep thread; capturing the log and the exception keeps this set's messages and
// failure out of the run until TakeSet reaches the step.
void ReadAheadNow(void* context) {
  SetAhead& a = *static_cast<SetAhead*>(context);
  a.log.clear();
  a.failure = nullptr;
  core::CaptureLog(&a.log);
  try {
    ReadSet(*a.spec, a.step, a.H, a.P, a.Q, a.spec->resistanceFromMap ? &a.R : nullptr, a.Hwave,
            a.Twave, a.Dwave);
  } catch (...) {
    a.failure = std::current_exception();
  }
  core::CaptureLog(nullptr);
}

// Reallocates only on a size mismatch, so buffers swapped back from the run's fields are reused
// from set to set.
void AllocateLike(core::GridField<float>& buffer, const core::GridField<float>& field) {
  if (buffer.Values().size() != field.Values().size())
    buffer = core::GridField<float>(field.Range());
}

}  // namespace

void TakeSet(const setup::RunSpec& spec, int32_t step, SetAhead& ahead, RunFields& f) {
  // Also the path with one thread, where ahead.step stays -1.
  if (ahead.step != step) {
    ReadSet(spec, step, f.H, f.P, f.Q, &f.R, f.waveHeight, f.wavePeriod, f.waveDirection);
    return;
  }
  // Cleared first so a rethrown failure cannot leave the step marked as buffered.
  ahead.step = -1;
  core::LogText(ahead.log);
  if (ahead.failure) std::rethrow_exception(std::exchange(ahead.failure, nullptr));
  // Swapping, not copying, hands the run's previous fields back as the next read-ahead buffers.
  std::swap(f.H, ahead.H);
  std::swap(f.P, ahead.P);
  std::swap(f.Q, ahead.Q);
  if (spec.resistanceFromMap) std::swap(f.R, ahead.R);
  if (spec.withWaves) {
    std::swap(f.waveHeight, ahead.Hwave);
    std::swap(f.wavePeriod, ahead.Twave);
    std::swap(f.waveDirection, ahead.Dwave);
  }
}

core::SideJob ReadAhead(const setup::RunSpec& spec, int32_t step, SetAhead& ahead,
                        const RunFields& f) {
  if (core::ThreadCount() < 2) return {};
  AllocateLike(ahead.H, f.H);
  AllocateLike(ahead.P, f.P);
  AllocateLike(ahead.Q, f.Q);
  if (spec.resistanceFromMap) AllocateLike(ahead.R, f.R);
  if (spec.withWaves) {
    AllocateLike(ahead.Hwave, f.waveHeight);
    AllocateLike(ahead.Twave, f.wavePeriod);
    AllocateLike(ahead.Dwave, f.waveDirection);
  }
  ahead.spec = &spec;
  ahead.step = step;
  return {ReadAheadNow, &ahead};
}

}  // namespace vavaz::run
