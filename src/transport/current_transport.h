// Transport of non-cohesive sediment by a steady current at one point, by one of five closed-form
// theories, with the optional correction for the bed slope.
#pragma once

#include <cstdint>

#include "transport/formula_settings.h"

namespace vavaz::transport {

struct CurrentTransportResult {
  float qs;  // m²/s, solid volume, pores excluded, along the flow, times stFactor
  float qn;  // m²/s, across the flow, positive towards phi + 90°, from the bed slope only
};

// Transport at one face for current speed V (m/s, > 0), depth h (m), bed resistance R (Manning
// m^⅓/s or Chezy m^½/s, per settings.resistanceKind), median grain size d50 (m), geometric standard
// deviation Sg (-, ≤ 1 for uniform sediment), flow direction phi (rad from the grid x axis) and the
// bathymetry gradient (Sx, Sy) = (dD/dx, dD/dy) (-), used only with the bed-slope effect.
// Theories 1 to 3 give exactly 0 when the Shields parameter does not exceed thetaCrit.
CurrentTransportResult CurrentTransport(float V, float h, float R, float d50, float Sg, float phi,
                                        float Sx, float Sy, const FormulaSettings& settings);
// The same, keeping the suspension range of a sediment other than the run's in memo for the next
// call (theories 1 and 2); a sweep gives each thread its own.
CurrentTransportResult CurrentTransport(float V, float h, float R, float d50, float Sg, float phi,
                                        float Sx, float Sy, const FormulaSettings& settings,
                                        SuspensionRangeMemo& memo);

struct AckersWhiteCoefficients {
  float n;   // -, transition exponent
  float m;   // -, exponent of the transport function
  float A;   // -, mobility at initial motion
  float Cw;  // -, coefficient of the transport function
};

// Ackers & White (1973) coefficients for the dimensionless grain size Dgr (-): fine grains below 1,
// coarse above 60, transitional between, both ends included.
AckersWhiteCoefficients AckersWhiteCoefficientsFor(float Dgr);

// The run log's note, once per run, that the transport is the bed load alone (a face of a sweep
// took it so: SuspensionRangeMemo::bedLoadOnly, SweepOutcome::bedLoadOnly).
inline constexpr const char* kBedLoadOnlyNote = "***** NOTE ! Qsed = Qbedload ONLY ";

}  // namespace vavaz::transport
