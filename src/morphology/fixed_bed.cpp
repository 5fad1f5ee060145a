#include "morphology/fixed_bed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace vavaz::morphology {

namespace {

// The transport through the high face (m²/s, towards j+1 or k+1) and the low face of a point
// along one axis. A face is an outflow face when its transport leaves the point.
struct Faces {
  float high, low;
  bool HighOut() const { return high >= 0.0f; }
  bool LowOut() const { return low < 0.0f; }
};

// Scales the divergence of the axis by f: a single outflow face moves towards the other face,
// two outflow faces are both scaled.
Faces ScaleDivergence(Faces q, float f) {
  if (q.HighOut() && q.LowOut()) return {f * q.high, f * q.low};
  if (q.HighOut()) return {f * q.high + (1.0f - f) * q.low, q.low};
  return {q.high, f * q.low + (1.0f - f) * q.high};
}

// Adds `change` (m²/s) to high − low, the divergence of the axis times the spacing: through the
// single outflow face, or shared by two outflow faces in proportion to their transport. Two
// outflow faces carry transport in opposite directions, so high − low > 0.
Faces ShiftDivergence(Faces q, float change) {
  if (q.HighOut() && q.LowOut()) {
    const float scale = 1.0f + change / (q.high - q.low);
    return {scale * q.high, scale * q.low};
  }
  if (q.HighOut()) return {q.high + change, q.low};
  return {q.high, q.low - change};
}

// Direction code of a point: one decimal digit per sign, 1 for ≥ 0, in the order high x face,
// low x face, high y face, low y face, x divergence, y divergence.
int32_t DirectionCode(Faces x, Faces y, float Ex, float Ey) {
  return 100000 * (x.high >= 0.0f) + 10000 * (x.low >= 0.0f) + 1000 * (y.high >= 0.0f) +
         100 * (y.low >= 0.0f) + 10 * (Ex >= 0.0f) + (Ey >= 0.0f);
}

// The four sweeps over the subarea and the direction codes each handles. Each code has an outflow
// face on every axis it changes; the sweep goes the way its points' transport goes (sweep 1 with
// +x and +y, 2 with +x and −y, 3 with −x and +y, 4 with −x and −y), so that the reduced outflow of
// a point is in place when the point downstream is visited.
constexpr std::array<int32_t, 11> kCodes1 = {111111, 111110, 111101, 101111, 101110, 111011,
                                             111001, 101011, 110110, 100110, 11101};
constexpr std::array<int32_t, 7> kCodes2 = {110011, 110010, 110001, 100011, 100010, 10001, 11001};
constexpr std::array<int32_t, 6> kCodes3 = {1111, 1110, 1101, 1011, 1001, 110};
constexpr std::array<int32_t, 3> kCodes4 = {11, 10, 1};

struct Sweep {
  bool kUp, jUp;
  std::span<const int32_t> codes;
};

template <typename Visit>
void ForEachPointIn(const IndexRange& area, const Sweep& sweep, Visit visit) {
  for (int32_t kk = 0; kk < area.KCount(); ++kk) {
    const int32_t k = sweep.kUp ? area.kFirst + kk : area.kLast - kk;
    for (int32_t jj = 0; jj < area.JCount(); ++jj)
      visit(sweep.jUp ? area.jFirst + jj : area.jLast - jj, k);
  }
}

}  // namespace

void ApplyFixedBed(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
                   const GridField<float>& d50, GridField<float>& qx, GridField<float>& qy,
                   float dt, GridField<float>& dzdt, GridField<float>& Znew,
                   const GridField<float>& zf) {
  const IndexRange area = Subarea(spec);
  const float hdry = spec.hydro.depthThreshold;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  const float porosity = spec.sediment.Porosity;
  auto visited = [&](int32_t j, int32_t k) { return IsWetSediment(H(j, k), d50(j, k), hdry); };

  GridField<int32_t> hardb = WorkField<int32_t>(area, "ERR: Unable to allocate hardb");
  ForEachPoint(area, [&](int32_t j, int32_t k) {
    hardb(j, k) = std::abs(D(j, k) - zf(j, k)) < kOnFixedLayer ? 1 : 0;
  });

  // Points on the fixed layer that would erode pass the transport on unchanged.
  ForEachPoint(area, [&](int32_t j, int32_t k) {
    if (!visited(j, k) || hardb(j, k) != 1 || !(dzdt(j, k) < 0.0f)) return;
    const Neighbours n = BedNeighbours(spec, j, k);
    if (qx(n.jm, k) >= 0.0f)
      qx(j, k) = qx(n.jm, k);
    else
      qx(n.jm, k) = qx(j, k);
    if (qy(j, n.km) >= 0.0f)
      qy(j, k) = qy(j, n.km);
    else
      qy(j, n.km) = qy(j, k);
    Znew(j, k) = zf(j, k);
    dzdt(j, k) = 0.0f;
  });

  // Points that the divergent transport takes below their floor.
  const std::array<Sweep, 4> sweeps = {Sweep{true, true, kCodes1}, Sweep{false, true, kCodes2},
                                       Sweep{true, false, kCodes3}, Sweep{false, false, kCodes4}};
  for (const Sweep& sweep : sweeps) {
    ForEachPointIn(area, sweep, [&](int32_t j, int32_t k) {
      if (!visited(j, k)) return;
      const Neighbours n = BedNeighbours(spec, j, k);
      const Faces x{qx(j, k), qx(n.jm, k)}, y{qy(j, k), qy(j, n.km)};
      const float Ex = (x.high - x.low) / dx, Ey = (y.high - y.low) / dy;  // m/s
      const float G = Ex + Ey;
      // A bed already below its fixed level lies on the layer: it may not erode, but it is not
      // raised to the level either, which would make sediment out of nothing.
      const float floor = std::min(zf(j, k), D(j, k));  // m
      if (!(G > 0.0f) || !(floor > Znew(j, k))) return;
      const float r = G / (porosity - 1.0f);         // m/s, < 0
      const float allowed = (floor - D(j, k)) / dt;  // m/s, <= 0
      // The part of the divergence that erodes the point down to its floor and no further. It is
      // taken from the transport as it stands now, so that continuity holds at the point also
      // when a limited neighbour upstream has already cut back its inflow.
      const float f = allowed / r;
      const int32_t code = DirectionCode(x, y, Ex, Ey);
      if (std::find(sweep.codes.begin(), sweep.codes.end(), code) == sweep.codes.end()) return;
      Faces xNew = x, yNew = y;
      if (Ex >= 0.0f && Ey >= 0.0f) {
        xNew = ScaleDivergence(x, f);
        yNew = ScaleDivergence(y, f);
      } else if (Ex >= 0.0f) {
        xNew = ShiftDivergence(x, (f - 1.0f) * dx * G);
      } else {
        yNew = ShiftDivergence(y, (f - 1.0f) * dy * G);
      }
      // On the first column or row, or against a boundary line, the point is its own neighbour:
      // its two faces on that axis are one and carry no divergence, so they stay as they are.
      if (n.jm != j) {
        qx(n.jm, k) = xNew.low;
        qx(j, k) = xNew.high;
      }
      if (n.km != k) {
        qy(j, n.km) = yNew.low;
        qy(j, k) = yNew.high;
      }
      Znew(j, k) = floor;
      dzdt(j, k) = allowed;
    });
  }
}

}  // namespace vavaz::morphology
