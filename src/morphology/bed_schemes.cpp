#include "morphology/bed_schemes.h"

#include <algorithm>
#include <cmath>

namespace vavaz::morphology {

namespace {

// Values of 1e-10 and less in m/s² are rounding noise of a term that should vanish.
constexpr float kNegligibleTerm = 1e-10f;

float Dropped(float term) { return std::abs(term) <= kNegligibleTerm ? 0.0f : term; }

struct Gradient {
  float value = 0.0f;  // m/m
  bool present = false;
};

// Bed gradient at (j, k) along x (alongX) or y: central when both neighbours on that axis are
// open, one-sided towards the open one, absent when neither is.
template <typename Open>
Gradient GradientAt(const setup::RunSpec& spec, const GridField<float>& z, int32_t j, int32_t k,
                    bool alongX, Open open) {
  const Neighbours n = BedNeighbours(spec, j, k);
  const int32_t jLow = alongX ? n.jm : j, kLow = alongX ? k : n.km;
  const int32_t jHigh = alongX ? n.jp : j, kHigh = alongX ? k : n.kp;
  const float step = alongX ? spec.hydro.grid.dx : spec.hydro.grid.dy;
  const bool low = open(jLow, kLow), high = open(jHigh, kHigh);
  if (low && high) return {(z(jHigh, kHigh) - z(jLow, kLow)) * 0.5f / step, true};
  if (high) return {(z(jHigh, kHigh) - z(j, k)) / step, true};
  if (low) return {(z(j, k) - z(jLow, kLow)) / step, true};
  return {};
}

// Mean of the gradients that exist, 0 when none does.
float MeanGradient(Gradient a, Gradient b) {
  const int count = (a.present ? 1 : 0) + (b.present ? 1 : 0);
  return (a.value + b.value) / static_cast<float>(std::max(count, 1));
}

// Coefficients a point lends to the faces on one axis, of the normal and of the tangential bed
// gradient.
struct FaceWeights {
  float normal, tangential;
};

struct FluxDifference {
  float x, y;  // flux through the upper face less flux through the lower face
};

// Face fluxes of a diffusion-like operator around P = (j, k) in conservative form. A face towards a
// neighbour that does not count carries nothing; the tangential gradient of a face is the mean of
// those at P and at the neighbour.
template <typename Counts, typename Open, typename Weights>
FluxDifference FaceFluxes(const setup::RunSpec& spec, const GridField<float>& z, int32_t j,
                          int32_t k, Counts counts, Open open, Weights weights) {
  const Neighbours n = BedNeighbours(spec, j, k);
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  auto flux = [&](int32_t jn, int32_t kn, bool alongX, bool upper) {
    if (!counts(jn, kn)) return 0.0f;
    const float dz = upper ? z(jn, kn) - z(j, k) : z(j, k) - z(jn, kn);
    const float g = MeanGradient(GradientAt(spec, z, j, k, !alongX, open),
                                 GradientAt(spec, z, jn, kn, !alongX, open));
    const FaceWeights p = weights(j, k, alongX), q = weights(jn, kn, alongX);
    return 0.5f * (p.normal + q.normal) * (dz / (alongX ? dx : dy)) +
           0.5f * (p.tangential + q.tangential) * g;
  };
  return {flux(n.jp, k, true, true) - flux(n.jm, k, true, false),
          flux(j, n.kp, false, true) - flux(j, n.km, false, false)};
}

}  // namespace

Curvature BedCurvature(const setup::RunSpec& spec, const GridField<float>& H,
                       const GridField<float>& d50, const GridField<float>& z, int32_t j,
                       int32_t k) {
  const float hdry = spec.hydro.depthThreshold;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  auto wet = [&](int32_t jj, int32_t kk) { return IsWetSediment(H(jj, kk), d50(jj, kk), hdry); };
  Curvature c;
  if (!wet(j, k)) return c;
  const Neighbours n = BedNeighbours(spec, j, k);
  const bool firstOrLastColumn = j == spec.J_first || j == spec.J_last;
  const bool firstOrLastRow = k == spec.K_first || k == spec.K_last;
  const float zc = z(j, k);
  if (!firstOrLastColumn && wet(n.jm, k) && wet(n.jp, k))
    c.zxx = (z(n.jp, k) - 2.0f * zc + z(n.jm, k)) / (dx * dx);
  if (!firstOrLastRow && wet(j, n.km) && wet(j, n.kp))
    c.zyy = (z(j, n.kp) - 2.0f * zc + z(j, n.km)) / (dy * dy);
  // The mixed difference would reach past the border of the subarea on the first and last column
  // just as on the first and last row; without it a sloping plane would show curvature there.
  if (!firstOrLastRow && !firstOrLastColumn) {
    // The second difference along the diagonal holds zxx·dx² + 2·zxy·dx·dy + zyy·dy².
    const float zpp = wet(n.jp, n.kp) ? z(n.jp, n.kp) : zc;
    const float zmm = wet(n.jm, n.km) ? z(n.jm, n.km) : zc;
    c.zxy = 0.5f * (zpp - 2.0f * zc + zmm) / (dx * dy) - 0.5f * c.zxx * dx / dy -
            0.5f * c.zyy * dy / dx;
  }
  return c;
}

namespace {

// Face fluxes of the celerity terms around a wet point with sediment: a face towards a point that
// is dry or without sediment carries nothing; a tangential gradient takes the wet neighbours.
// `weights` turns the celerities (m/s) of a point into the weights of its faces on one axis.
template <typename Weights>
FluxDifference CelerityFaceFluxes(const setup::RunSpec& spec, const GridField<float>& H,
                                  const GridField<float>& d50, const GridField<float>& z,
                                  const GridField<float>& Ax, const GridField<float>& Ay, int32_t j,
                                  int32_t k, Weights weights) {
  const float hdry = spec.hydro.depthThreshold;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  return FaceFluxes(
      spec, z, j, k,
      [&](int32_t jn, int32_t kn) { return IsWetSediment(H(jn, kn), d50(jn, kn), hdry); },
      [&](int32_t jn, int32_t kn) { return H(jn, kn) > hdry; },
      [&](int32_t jn, int32_t kn, bool alongX) {
        return weights(Ax(jn, kn) * dx, Ay(jn, kn) * dy, alongX);
      });
}

}  // namespace

float CelerityFluxTerm(const setup::RunSpec& spec, const GridField<float>& H,
                       const GridField<float>& d50, const GridField<float>& z,
                       const GridField<float>& Ax, const GridField<float>& Ay, int32_t j,
                       int32_t k) {
  if (!IsWetSediment(H(j, k), d50(j, k), spec.hydro.depthThreshold)) return 0.0f;
  const FluxDifference f =
      CelerityFaceFluxes(spec, H, d50, z, Ax, Ay, j, k, [](float cx, float cy, bool alongX) {
        return alongX ? FaceWeights{cx, cy} : FaceWeights{cy, cx};
      });
  return Ax(j, k) * f.x + Ay(j, k) * f.y;
}

float FluxCurvature(const setup::RunSpec& spec, const GridField<float>& H,
                    const GridField<float>& d50, const GridField<float>& z,
                    const GridField<float>& Ax, const GridField<float>& Ay, int32_t j, int32_t k) {
  if (!IsWetSediment(H(j, k), d50(j, k), spec.hydro.depthThreshold)) return 0.0f;
  const FluxDifference f =
      CelerityFaceFluxes(spec, H, d50, z, Ax, Ay, j, k, [](float cx, float cy, bool alongX) {
        return alongX ? FaceWeights{cx * cx, cx * cy} : FaceWeights{cy * cy, cx * cy};
      });
  return f.x / spec.hydro.grid.dx + f.y / spec.hydro.grid.dy;
}

float SecondOrderTerm(const setup::RunSpec& spec, const GridField<float>& H,
                      const GridField<float>& d50, const GridField<float>& z,
                      const GridField<float>& Ax, const GridField<float>& Ay, int32_t j,
                      int32_t k) {
  switch (spec.morph.Morph_Scheme) {
    case 1:
    case 2: {
      const Curvature c = BedCurvature(spec, H, d50, z, j, k);
      const float a = Ax(j, k) * spec.hydro.grid.dx, b = Ay(j, k) * spec.hydro.grid.dy;  // m/s
      const float term = c.zxx * a * a + 2.0f * c.zxy * a * b + c.zyy * b * b;
      return spec.morph.Morph_Scheme == 1 ? Dropped(term) : term;
    }
    case 3:
      return Dropped(CelerityFluxTerm(spec, H, d50, z, Ax, Ay, j, k));
    case 4:
      return Dropped(FluxCurvature(spec, H, d50, z, Ax, Ay, j, k));
    default:
      return 0.0f;
  }
}

void SmoothBed(const setup::RunSpec& spec, const GridField<float>& H, const GridField<float>& d50,
               const GridField<float>& in, GridField<float>& out) {
  const float dx = spec.hydro.grid.dx;
  ForEachPointParallel(Subarea(spec), [&](int32_t j, int32_t k) {
    // A dry point or one without sediment has zero curvature and keeps its level.
    const Curvature c = BedCurvature(spec, H, d50, in, j, k);
    out(j, k) = in(j, k) + (c.zxx + c.zyy + 2.0f * c.zxy) * dx * dx / 8.0f;
  });
}

void SmoothBedWeighted(const setup::RunSpec& spec, const GridField<float>& H,
                       const GridField<float>& d50, const GridField<float>& in,
                       const GridField<float>& Ax, const GridField<float>& Ay,
                       GridField<float>& out) {
  constexpr float kMostWeight = 0.125f;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  ForEachPointParallel(Subarea(spec), [&](int32_t j, int32_t k) {
    const Curvature c = BedCurvature(spec, H, d50, in, j, k);
    const float a = Ax(j, k) * dx, b = Ay(j, k) * dy;
    out(j, k) = in(j, k) + c.zxx * dx * dx * std::min(kMostWeight, a * a) +
                c.zyy * dy * dy * std::min(kMostWeight, b * b) +
                2.0f * c.zxy * dx * dy * std::min(kMostWeight, a * b);
  });
}

void SlopeDiffusivity(const setup::RunSpec& spec, const GridField<float>& D,
                      const GridField<float>& d50, const GridField<float>& qx,
                      const GridField<float>& qy, SlopeDiffusion& diffusion) {
  constexpr float kPi = 3.1415927f;
  constexpr float kGravity = 9.81f;       // m/s²
  constexpr float kNoTransport = 1e-10f;  // m²/s
  const auto& o = spec.options;
  const float tanRepose = std::tan(o.Angle_of_repose * kPi / 180.0f);
  const float across = o.factor_lateral_slope / tanRepose;
  const float alongFactor = 1.5f * spec.morph.MPM_factor;
  const float reducedGravity = (spec.Sediment_Density - 1.0f) * kGravity;  // m/s²
  const float land = spec.hydro.customValue4;
  auto fixedPoint = [&](int32_t j, int32_t k) {
    return IsLand(D(j, k), land) || !HasSediment(d50(j, k));
  };
  ForEachPointParallel(Subarea(spec), [&](int32_t j, int32_t k) {
    float dxx = 0.0f, dyy = 0.0f, dxy = 0.0f;
    if (!fixedPoint(j, k)) {
      const Neighbours n = BedNeighbours(spec, j, k);
      const float qa = fixedPoint(n.jm, k) ? qx(j, k) : 0.5f * (qx(j, k) + qx(n.jm, k));
      const float qb = fixedPoint(j, n.km) ? qy(j, k) : 0.5f * (qy(j, k) + qy(j, n.km));
      const float q = std::sqrt(qa * qa + qb * qb);
      float along = 0.0f;
      if (q > kNoTransport) {
        // Meyer-Peter & Müller: q = 8·θ^1.5·√(g'·d50³), so 1/θ = (8·√(g'·d50³)/q)^⅔.
        const float grain = d50(j, k);
        const float inverseShields =
            std::pow(8.0f * std::sqrt(reducedGravity * grain * grain * grain) / q, 2.0f / 3.0f);
        along = std::max(o.elong_max, alongFactor * inverseShields);
      }
      const float angle = std::atan2(qb, qa);
      const float cs = std::cos(angle), sn = std::sin(angle);
      dxx = q * (along * cs * cs + across * sn * sn);
      dyy = q * (along * sn * sn + across * cs * cs);
      dxy = q * (along - across) * sn * cs;
    }
    diffusion.Dxx(j, k) = dxx;
    diffusion.Dyy(j, k) = dyy;
    diffusion.Dxy(j, k) = dxy;
  });
}

float SlopeFlux(const setup::RunSpec& spec, const GridField<float>& d50, const GridField<float>& z,
                const SlopeDiffusion& diffusion, int32_t j, int32_t k) {
  const float land = spec.hydro.customValue4;
  auto open = [&](int32_t jn, int32_t kn) { return !IsLand(z(jn, kn), land); };
  auto counts = [&](int32_t jn, int32_t kn) { return open(jn, kn) && HasSediment(d50(jn, kn)); };
  if (!counts(j, k)) return 0.0f;
  const FluxDifference f =
      FaceFluxes(spec, z, j, k, counts, open, [&](int32_t jn, int32_t kn, bool alongX) {
        const float dxy = diffusion.Dxy(jn, kn);
        return FaceWeights{alongX ? diffusion.Dxx(jn, kn) : diffusion.Dyy(jn, kn), dxy};
      });
  return f.x / spec.hydro.grid.dx + f.y / spec.hydro.grid.dy;
}

}  // namespace vavaz::morphology
