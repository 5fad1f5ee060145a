// Run constants read by the transport formulas.
#pragma once

#include <cstdint>

namespace vavaz::transport {

// Pure-current theories, numbered as the parameter file numbers them.
enum TransportTheory : int32_t {
  kEngelundHansen = 0,    // total load, Engelund & Hansen (1967)
  kEngelundFredsoe = 1,   // bed + suspended load, deterministic Cb, Engelund & Fredsoe (1976)
  kZysermanFredsoe = 2,   // bed + suspended load, empirical Cb, Zyserman & Fredsoe (1994)
  kMeyerPeterMuller = 3,  // bed load, Meyer-Peter & Muller (1948)
  kAckersWhite = 4,       // total load, Ackers & White (1973)
};

// What SuspendedLoadEF needs of a sediment that does not depend on the flow.
struct SuspensionRange {
  float dmin = 0.0f, dmax = 0.0f;    // m, d50/Sg³ and d50·Sg³; d50 for uniform sediment
  float Fmin = 0.0f;                 // -, fraction finer than dmin; 0.001 for uniform sediment
  float wMin = 0.0f, wMax = 0.0f;    // m/s, fall velocities of dmin and dmax
  double log10Sg = 0.0, lnSg = 0.0;  // -, of Sg, for the searches over the sizes
};

// The suspension range last worked out (SuspensionRangeOf), kept for the next face of the same
// sediment, water and grain density: along a row of a sediment map neighbouring faces mostly share
// it, and each face asks twice. One per thread; the key holds the bits of d50, Sg, nu and s.
struct SuspensionRangeMemo {
  // A face of the caller's took the bed load alone (Engelund & Fredsoe with Bed_Load_Only): the
  // run log says so once, written by the run, not by the formula.
  bool bedLoadOnly = false;
  bool held = false;
  uint32_t key[4] = {0, 0, 0, 0};
  SuspensionRange range;
};

// What depends only on the sediment, the water temperature and the relative density, worked out
// once for the run's uniform sediment (SedimentConstantsOf). A face with this d50 and Sg takes
// them from here; any other face works them out itself, to the same values.
struct SedimentConstants {
  float d50 = -1.0f;  // m; the default matches no face
  float Sg = 0.0f;    // -
  SuspensionRange suspension;
  float D35 = 0.0f;  // m, 35 % finer (Ackers & White)
  float D90 = 0.0f;  // m, 90 % finer (Bijker)
};

// Filled once from the run's settings and read-only afterwards. CurrentTransport reads every
// field; BijkerTransport reads resistanceKind, waterTemperature, relativeDensity,
// literalEvaluation and runSediment.
struct FormulaSettings {
  int32_t theory = kEngelundHansen;  // Transport_Theory of Case_Pure_Current; others give 0
  int32_t resistanceKind = 0;        // Bed_Resistance_Descr: 0 R is Manning (m^⅓/s), else Chezy
  float thetaCrit = 0.045f;          // -, Critical_Shields_Parameter on a flat bed
  float waterTemperature = 10.0f;    // °C, Water_Temperature
  float relativeDensity = 2.65f;     // -, s, Sediment_Density: grain density over water density
  bool bedSlopeEffect = false;       // Include_Bed_Slope_Effect
  int32_t bedLoadOnly = 0;           // Bed_Load_Only: 1 leaves out the suspended load (theory 1)
  float stFactor = 1.0f;             // -, ST_factor, on the transport along the flow
  // Einstein's integrals by Simpson's rule and the size searches evaluated at every midpoint: the
  // literal evaluation, which the tests hold the fast one to.
  bool literalEvaluation = false;
  SedimentConstants runSediment;  // of the run's uniform sediment, if any
};

}  // namespace vavaz::transport
