// Bed load of Engelund & Fredsoe (1976) and its correction for a sloping bed.
#pragma once

namespace vavaz::transport {

// Probability p (-) that a surface grain moves, for grain Shields parameter thetaPrime above the
// critical value thetaCrit and dynamic friction coefficient mu (-).
float BedLoadProbability(float thetaPrime, float thetaCrit, float mu);

// Bed load (m²/s, solid volume) for transport scale phiS = √((s−1)·g·d50³) (m²/s); 0 when
// thetaPrime does not exceed thetaCrit.
float EngelundFredsoeBedLoad(float thetaPrime, float thetaCrit, float phiS, float mu);
// The same given the probability p = BedLoadProbability(thetaPrime, thetaCrit, mu), for a caller
// that needs p as well.
float EngelundFredsoeBedLoadOf(float thetaPrime, float thetaCrit, float phiS, float p);

struct SlopeCorrection {
  float thetaCritStar;  // -, critical Shields parameter on the sloping bed
  float m;              // m²/s, magnitude of the additional bed load
  float psi;            // rad, direction of the additional bed load from the flow direction
};

// Effect of a bed slope on the bed load qb (m²/s) of a current in direction phi (rad from the
// grid x axis). (a, b) is the slope vector, the negated bathymetry gradient (-); thetaPrime the
// grain Shields parameter, thetaCrit the critical one on a flat bed, phiS the transport scale
// (m²/s) and mu the friction coefficient (-). Gravity lowers the critical Shields parameter for
// flow down the slope and raises it for flow up the slope (Fredsoe & Deigaard 1992); a slope
// across the flow adds a transverse bed load qt = qb·γ/(1.6·√θ') along the slope vector.
// A slope vector shorter than 1.0001e-5 in both components leaves thetaCrit unchanged.
SlopeCorrection BedSlopeEffect(float a, float b, float thetaPrime, float thetaCrit, float phi,
                               float phiS, float mu, float qb);

}  // namespace vavaz::transport
