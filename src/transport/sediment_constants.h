// The parts of the transport formulas that depend only on the sediment, the water temperature and
// the grain density, worked out once for a run's uniform sediment instead of at every face.
#pragma once

#include "transport/formula_settings.h"

namespace vavaz::transport {

// Every constant of a sediment of median d50 (m) and geometric standard deviation Sg (-, ≤ 1 for
// uniform sediment), for the water temperature and relative density of the settings.
SedimentConstants SedimentConstantsOf(float d50, float Sg, const FormulaSettings& settings);

// The run's constants when d50 and Sg are those of the run's uniform sediment, else null.
inline const SedimentConstants* RunSedimentAt(float d50, float Sg,
                                              const FormulaSettings& settings) {
  const SedimentConstants& run = settings.runSediment;
  return d50 == run.d50 && Sg == run.Sg ? &run : nullptr;
}

}  // namespace vavaz::transport
