// The forcing of each hydrodynamic set: depth and fluxes, wave fields and bed resistance. With two
// threads or more the next set is read while the transport of this one is swept, by one of the
// sweep's threads (the others sweep on), into buffers of its own. What that reading logs and the
// error it stops with are held back until the set's turn comes, so that the log is that of a run
// that reads each set when it gets to it. The files are read by one thread at a time: the sweep
// itself reads none.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/grid_field.h"
#include "core/parallel.h"
#include "run/run_fields.h"
#include "setup/run_spec.h"

namespace vavaz::run {

// A set read ahead.
struct SetAhead {
  const setup::RunSpec* spec = nullptr;
  int32_t step = -1;  // hydrodynamic step in the buffers; -1 none
  core::GridField<float> H, P, Q, R, Hwave, Twave, Dwave;
  std::string log;             // what the reading logged
  std::exception_ptr failure;  // what it stopped with
};

// Brings set `step` into the run's fields (H, P, Q, the wave height, period and direction, R): from `ahead`
// when it holds that step (its log text goes to the log now, its error stops the run now), else
// read now.
void TakeSet(const setup::RunSpec& spec, int32_t step, SetAhead& ahead, RunFields& f);

// The job that reads set `step` into `ahead` beside the sweep of the set before; none with one
// thread (the set is then read when its turn comes).
core::SideJob ReadAhead(const setup::RunSpec& spec, int32_t step, SetAhead& ahead,
                        const RunFields& f);

}  // namespace vavaz::run
