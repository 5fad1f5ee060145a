#include "transport/bijker.h"

#include <cmath>

#include "transport/sediment_constants.h"
#include "transport/suspended_load.h"
#include "transport/transport_math.h"

namespace vavaz::transport {

float BijkerTransport(float V, float h, float R, float d50, float Sg, float B, float H, float T,
                      const FormulaSettings& settings) {
  constexpr float kNoTransport = 1e-10f;  // m²/s
  if (V < 0.001f) return 0.0f;
  const float Cz = ChezyNumber(R, settings.resistanceKind, h);  // m^½/s
  // Bed roughness height (m) that gives Cz in the rough-bed law Cz = 18·log10(12·h/r).
  const float r = 12.0f * h / std::pow(10.0f, Cz / 18.0f);
  const SedimentConstants* run = RunSedimentAt(d50, Sg, settings);
  const float D90 = run ? run->D90 : BedGrainSize(d50, Sg, 0.9f, settings.literalEvaluation);  // m
  const float s = settings.relativeDensity;
  const float Uf = std::sqrt(kGravity) * V / Cz;  // m/s, current alone

  float fw = 0.0f;  // -, wave friction factor
  float u0 = 0.0f;  // m/s, amplitude of the near-bed orbital velocity
  if (T > 1e-10f) {
    const float L = WAVELENGTH(h, T);
    u0 = kPi * H / (T * SinhLimited(kTwoPi * h / L));
    const float excursion = u0 * T / kTwoPi / r;  // -, orbital amplitude over roughness
    fw = excursion > 1.47f ? std::exp(5.213f * std::pow(excursion, -0.194f) - 5.977f) : 0.32f;
  }
  const float xi = Cz * std::sqrt(fw / (2.0f * kGravity));
  const float waveShare = xi * u0 / V;
  const float Ufwc = Uf * std::sqrt(1.0f + 0.5f * waveShare * waveShare);  // m/s, waves + current

  // Ripple factor: only the part of the bed shear that acts on the grains moves them.
  const float C90 = 18.0f * std::log10(12.0f * h / D90);  // m^½/s, grain Chezy number
  const float mur = std::pow(Cz / C90, 1.5f);
  const float qb =
      B * d50 * Uf * std::exp(-0.27f * (s - 1.0f) * d50 * kGravity / (mur * Ufwc * Ufwc));
  if (qb < kNoTransport) return 0.0f;

  // Suspended load over an Einstein profile from the bed-load layer at the roughness height r.
  const float w = FallVelocity(d50, WaterViscosity(settings.waterTemperature), s);
  const float A = r / h;
  if (!(A <= 1.0f)) return qb;
  const float z = w / (kVonKarman * Ufwc);
  const EinsteinPair integrals =
      (settings.literalEvaluation ? EinsteinIntegralsLiteral : EinsteinIntegrals)(A, z);
  const float q = qb * (1.0f + 1.83f * (integrals.I1 * std::log(33.0f * h / r) + integrals.I2));
  return q > kNoTransport ? q : 0.0f;
}

}  // namespace vavaz::transport
