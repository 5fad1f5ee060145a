#include "transport/current_transport.h"

#include <cmath>

#include "transport/bed_slope.h"
#include "transport/grain_shields.h"
#include "transport/sediment_constants.h"
#include "transport/suspended_load.h"
#include "transport/transport_math.h"

namespace vavaz::transport {

namespace {

constexpr float kPiOverSix = 0.5235988f;
constexpr float kZysermanThetaCrit = 0.045f;  // -, the value Zyserman & Fredsoe fitted with
constexpr float kSlopeFriction = 1.0f;        // -, mu of the bed-slope correction

// Engelund & Fredsoe (1976): bed-layer concentration from the fraction of the bed surface in
// motion, λ being the linear concentration of the moving grains. p is the probability of motion
// BedLoadProbability(thetaPrime, thetaCritStar, 1).
float ReferenceConcentrationEF(float thetaPrime, float thetaCritStar, float s, float p) {
  if (!(thetaPrime > thetaCritStar)) return 0.0f;
  const float lambda2 = (thetaPrime - thetaCritStar - kPiOverSix * p) / (0.027f * s * thetaPrime);
  if (!(lambda2 > 0.0f)) return 0.0f;
  const float spacing = 1.0f + 1.0f / std::sqrt(lambda2);
  return 0.65f / (spacing * spacing * spacing);
}

// Zyserman & Fredsoe (1994): empirical fit of the concentration at 2·d50,
// 0.331·X/(1 + X·0.331/0.46) with X = (θ' − θc)^1.75.
float ReferenceConcentrationZF(float thetaPrime, float thetaCritStar) {
  if (!(thetaPrime >= thetaCritStar)) return 0.0f;
  const float X = std::pow(thetaPrime - thetaCritStar, 1.75f);
  return 0.331f * X / (1.0f + 0.7195652f * X);
}

// Engelund & Fredsoe bed load plus, for theories 1 and 2, the suspended load. thetaCritBed is the
// critical value of the bed-load formula; theory 2 fixes it at 0.045.
CurrentTransportResult BedAndSuspendedLoad(float V, float h, float I, float Uf, float phiS,
                                           float d50, float Sg, float phi, float Sx, float Sy,
                                           float thetaCritBed, const FormulaSettings& settings,
                                           SuspensionRangeMemo& memo) {
  const bool bedLoadOnly = settings.theory == kEngelundFredsoe && settings.bedLoadOnly == 1;
  const GrainShields grain = tetapr(V, h, I, d50, settings.relativeDensity);
  if (bedLoadOnly) memo.bedLoadOnly = true;
  const bool moving = grain.thetaPrime > thetaCritBed;
  const float p = moving ? BedLoadProbability(grain.thetaPrime, thetaCritBed, 1.0f) : 0.0f;  // -
  const float qb = EngelundFredsoeBedLoadOf(grain.thetaPrime, thetaCritBed, phiS, p);
  SlopeCorrection slope{settings.thetaCrit, 0.0f, 0.0f};
  if (settings.bedSlopeEffect && qb > 0.0f) {
    slope = BedSlopeEffect(-Sx, -Sy, grain.thetaPrime, thetaCritBed, phi, phiS, kSlopeFriction, qb);
  }
  CurrentTransportResult q{qb + slope.m * std::cos(slope.psi), slope.m * std::sin(slope.psi)};
  if (bedLoadOnly) return q;

  const float Cb = settings.theory == kEngelundFredsoe
                       ? ReferenceConcentrationEF(
                             grain.thetaPrime, slope.thetaCritStar, settings.relativeDensity,
                             // unless the bed slope moved the critical value, the bed load's p
                             slope.thetaCritStar == thetaCritBed && moving
                                 ? p
                                 : BedLoadProbability(grain.thetaPrime, slope.thetaCritStar, 1.0f))
                       : ReferenceConcentrationZF(grain.thetaPrime, slope.thetaCritStar);
  const float s = settings.relativeDensity;
  const float nu = WaterViscosity(settings.waterTemperature);
  const SedimentConstants* run = RunSedimentAt(d50, Sg, settings);
  q.qs += SuspendedLoadEF(h, s, d50, Sg, nu, grain.UfPrime, Uf, Cb,
                          run ? run->suspension : SuspensionRangeOf(d50, Sg, nu, s, memo),
                          settings.literalEvaluation);
  return q;
}

float AckersWhite(float V, float h, float Uf, float d50, float Sg, float s, float nu,
                  const FormulaSettings& settings) {
  const SedimentConstants* run = RunSedimentAt(d50, Sg, settings);
  const float D = run ? run->D35 : BedGrainSize(d50, Sg, 0.35f, settings.literalEvaluation);  // m
  const float Dgr = D * std::cbrt(kGravity * (s - 1.0f) / (nu * nu));
  const AckersWhiteCoefficients c = AckersWhiteCoefficientsFor(Dgr);
  // Mobility: the shear of the whole flow for fine grains, of a rough-wall mean velocity for
  // coarse grains, mixed by n between them.
  const float roughWall = V / (5.656854f * std::log10(10.0f * h / D));
  const float Fgr =
      std::pow(Uf, c.n) * std::pow(roughWall, 1.0f - c.n) / std::sqrt(kGravity * D * (s - 1.0f));
  const float Ggr = Fgr > c.A ? c.Cw * std::pow(Fgr / c.A - 1.0f, c.m) : 0.0f;
  return V * D * Ggr * std::pow(V / Uf, c.n);
}

}  // namespace

AckersWhiteCoefficients AckersWhiteCoefficientsFor(float Dgr) {
  if (Dgr < 1.0f) return {1.0f, 11.0f, 0.37f, 0.000295f};
  if (Dgr > 60.0f) return {0.0f, 1.5f, 0.17f, 0.025f};
  const float L = std::log10(Dgr);
  return {1.0f - 0.56f * L, 9.66f / Dgr + 1.34f, 0.23f / std::sqrt(Dgr) + 0.14f,
          std::pow(10.0f, 2.86f * L - L * L - 3.53f)};
}

CurrentTransportResult CurrentTransport(float V, float h, float R, float d50, float Sg, float phi,
                                        float Sx, float Sy, const FormulaSettings& settings) {
  SuspensionRangeMemo memo;
  return CurrentTransport(V, h, R, d50, Sg, phi, Sx, Sy, settings, memo);
}

CurrentTransportResult CurrentTransport(float V, float h, float R, float d50, float Sg, float phi,
                                        float Sx, float Sy, const FormulaSettings& settings,
                                        SuspensionRangeMemo& memo) {
  const float s = settings.relativeDensity;
  const float Cz = ChezyNumber(R, settings.resistanceKind, h);  // m^½/s
  const float I = (V / Cz) * (V / Cz) / h;                      // -, energy slope
  const float Uf = std::sqrt(kGravity * h * I);                 // m/s, total friction velocity
  const float theta = Uf * Uf / ((s - 1.0f) * kGravity * d50);  // -, Shields parameter
  const float phiS = std::sqrt((s - 1.0f) * kGravity * d50 * d50 * d50);  // m²/s
  const float thetaCrit = settings.thetaCrit;

  CurrentTransportResult q{0.0f, 0.0f};
  switch (settings.theory) {
    case kEngelundHansen:
      q.qs = 0.05f * (Cz * Cz / kGravity) * std::pow(theta, 2.5f) * phiS;
      break;
    case kEngelundFredsoe:
    case kZysermanFredsoe:
      if (theta <= thetaCrit) return q;
      q = BedAndSuspendedLoad(V, h, I, Uf, phiS, d50, Sg, phi, Sx, Sy,
                              settings.theory == kEngelundFredsoe ? thetaCrit : kZysermanThetaCrit,
                              settings, memo);
      break;
    case kMeyerPeterMuller: {
      if (theta <= thetaCrit) return q;
      const float thetaPrime = tetapr(V, h, I, d50, s).thetaPrime;
      if (thetaPrime > thetaCrit) q.qs = 8.0f * std::pow(thetaPrime - thetaCrit, 1.5f) * phiS;
      break;
    }
    case kAckersWhite:
      q.qs = AckersWhite(V, h, Uf, d50, Sg, s, WaterViscosity(settings.waterTemperature), settings);
      break;
    default:
      break;
  }
  q.qs *= settings.stFactor;
  return q;
}

}  // namespace vavaz::transport
