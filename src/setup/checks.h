// Consistency checks of the inputs against each other: every input file must fit the hydrodynamic
// grid and the simulated period. Each check opens the files it inspects, writes their summaries to
// the log and stops the run at the first failure.
#pragma once

#include "setup/run_spec.h"

namespace vavaz::setup {

// Median grain sizes, mm: from fine silt to boulders.
constexpr double kMinGrainSize = 0.001, kMaxGrainSize = 1000.0;
constexpr const char* kGrainSizeRange = "a grain size of 0.001 to 1000 mm";
// Geometric standard deviation of the grain sizes: 1 for a uniform sediment.
constexpr double kMaxSortingSg = 100.0;
constexpr const char* kSortingRange = "1 to 100";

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
