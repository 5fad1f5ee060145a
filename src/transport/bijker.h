// Sediment transport by waves and a current together, after Bijker (1967, 1971).
#pragma once

#include "transport/formula_settings.h"

namespace vavaz::transport {

// Total load (m²/s, solid volume, pores excluded) along a current of speed V (m/s) in depth h (m)
// with bed resistance R (Manning m^⅓/s or Chezy m^½/s, per settings.resistanceKind), over sediment
// of median d50 (m) and geometric standard deviation Sg (-, ≤ 1 uniform), with bed-load
// coefficient B (-) and waves of RMS height H (m) and period T (s); a period of 1e-10 s or less
// means no waves. Water temperature and relative density come from the settings. The waves stir the
// bed through the combined friction velocity (Swart 1974 friction factor); the current carries the
// suspended load over an Einstein (1950) profile. Speeds below 1 mm/s carry nothing.
float BijkerTransport(float V, float h, float R, float d50, float Sg, float B, float H, float T,
                      const FormulaSettings& settings);

}  // namespace vavaz::transport
