/*
 * Fills the constants of one sediment, using the water viscosity from the run's temperature and
 * the run's relative density: its suspension range, then its D35 and D90 bed sizes.
 */
#include "transport/sediment_constants.h"

#include "transport/suspended_load.h"
#include "transport/transport_math.h"

namespace vavaz::transport {

SedimentConstants SedimentConstantsOf(float d50, float Sg, const FormulaSettings& settings) {
  const float nu = WaterViscosity(settings.waterTemperature);
  const bool literal = settings.literalEvaluation;
  SedimentConstants c;
  c.d50 = d50;
  c.Sg = Sg;
  c.suspension = SuspensionRangeOf(d50, Sg, nu, settings.relativeDensity);
  // The settings' literalEvaluation flag also chooses how the size searches for D35 and D90 are
  // evaluated.
  c.D35 = BedGrainSize(d50, Sg, 0.35f, literal);
  c.D90 = BedGrainSize(d50, Sg, 0.9f, literal);
  return c;
}

}  // namespace vavaz::transport
