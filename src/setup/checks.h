// Consistency checks of the inputs against each other: every input file must fit the hydrodynamic
// grid and the simulated period. Each check opens the files it inspects, writes their summaries to
// the log and stops the run at the first failure.
#pragma once

#include "setup/run_spec.h"

namespace vavaz::setup {

void CheckWaveFile(RunSpec& spec);
void CheckGammas(const RunSpec& spec);
void CheckWavesAndCurrentCase(RunSpec& spec);
void CheckTableGammas(const RunSpec& spec);
void CheckPureCurrentCase(RunSpec& spec);
void CheckResistance(RunSpec& spec);
void CheckFixedBed(const RunSpec& spec);
void CheckSediment(RunSpec& spec);
void CheckArea(const RunSpec& spec);
void CheckTimes(RunSpec& spec);
void CheckInternalBoundaries(RunSpec& spec);
void CheckWaveBox(const RunSpec& spec);

// The computation area allowed for the run: the whole grid without waves, the part covered by the
// wave grid with waves.
struct Area {
  int32_t jFirst, jLast, kFirst, kLast;
};
Area AllowedArea(const RunSpec& spec);

}  // namespace vavaz::setup
