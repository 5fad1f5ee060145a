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

// Filled once from the run's settings and read-only afterwards. CurrentTransport reads every
// field; BijkerTransport reads resistanceKind, waterTemperature and relativeDensity.
struct FormulaSettings {
  int32_t theory = kEngelundHansen;  // Transport_Theory of Case_Pure_Current; others give 0
  int32_t resistanceKind = 0;        // Bed_Resistance_Descr: 0 R is Manning (m^⅓/s), else Chezy
  float thetaCrit = 0.045f;          // -, Critical_Shields_Parameter on a flat bed
  float waterTemperature = 10.0f;    // °C, Water_Temperature
  float relativeDensity = 2.65f;     // -, s, Sediment_Density: grain density over water density
  bool bedSlopeEffect = false;       // Include_Bed_Slope_Effect
  int32_t bedLoadOnly = 0;           // Bed_Load_Only: 1 leaves out the suspended load (theory 1)
  float stFactor = 1.0f;             // -, ST_factor, on the transport along the flow
};

}  // namespace vavaz::transport
