// vavaz-example [--size NJxNK] [--sets N] [FOLDER]: writes the inputs of the example case,
// FOLDER/estuary_hd.nc (hydrodynamic results) and FOLDER/estuary_waves.nc (wave fields at the
// same times on the same grid); FOLDER defaults to the working directory.
//
// The case is a tidal inlet on a sandy barrier coast: an open sea with an equilibrium shoreface
// and an ebb-tidal delta, two barrier islands with the inlet gorge between them, and a back-barrier
// basin of tidal flats cut by a branching channel system, with a dredged navigation channel from
// the sea through the inlet to a harbour at the mainland. The grid is 7.5 km across the coast (j,
// towards the land) by 5 km along it (k), georeferenced in UTM zone 32 and turned 20 degrees
// from north, like the Danish and North Frisian Wadden coast (the place is made up).
//
// The flow is that of a semidiurnal tide (M2 with a small M4 overtide that makes the flood
// stronger than the ebb) sampled evenly over one M2 period. The water level is uniform over the
// area (the basin is short against the tidal wave); the fluxes come from a depth-weighted
// potential flow that fills and empties the basin and carries an alongshore tidal current at sea:
// for every point that is connected to the open sea the discharge balance
//     dη/dt·dx·dy + (P(j) − P(j−1))·dy + (Q(k) − Q(k−1))·dx = 0
// holds to the solver's tolerance, so the input satisfies continuity the way a hydrodynamic
// model's own results do. Points drier than the drying depth get depth 0 and no flux.
//
// The waves are a steady swell from the north-west over the changing water depth of each set:
// shoaling, refraction and depth-limited breaking on the ebb-tidal delta and the islands'
// shoreface, shelter behind the islands, and a short local sea in the basin (see Waves). The flow
// does not feel the waves.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/version.h"
#include "gridfile/grid_file.h"

namespace {

using namespace vavaz::gridfile;

// --- The case -----------------------------------------------------------------------------------

// Extent of the area; the grid size sets the spacing.
constexpr double kLengthX = 7500.0;  // m, across the coast (j), sea at j = 0
constexpr double kLengthY = 5000.0;  // m, along the coast (k)

constexpr double kShoreline = 3000.0;    // m, x of the islands' seaward shoreline
constexpr double kBackBarrier = 3600.0;  // m, x where the islands meet the back-barrier flats
constexpr double kMainland = 7000.0;     // m, x of the mainland dike
constexpr double kInletY = 2500.0;       // m, y of the inlet's axis

constexpr double kDeanA = 0.075;        // m^(1/3), Dean's profile scale for 0.2 mm sand
constexpr double kDuneLevel = 3.0;      // m above mean sea level
constexpr double kFlatsLow = -1.0;      // m, flats beside the channels behind the islands
constexpr double kFlatsRise = 1.0;      // m, rise of the flats towards the mainland
constexpr double kWatershedRise = 1.0;  // m, rise of the flats from a channel to a watershed
constexpr double kMarshLevel = 1.8;     // m, salt marsh, above the highest tide
constexpr double kDryLandLevel = 2.5;   // m, higher ground is taken as land
constexpr double kDredgedSea = -12.0;   // m, navigation channel through the inlet
constexpr double kDredgedBasin = -9.5;  // m, navigation channel and harbour inside the basin

// The hydrodynamic model's constants, carried by the file.
constexpr float kDryingDepth = 0.05f;  // m, shallower points are dry
constexpr float kLandLevel = 10.0f;    // m, bed level of land points, which never change

// Georeference: UTM zone 32 north, grid point (0, 0) in the sea off the Wadden coast, the grid's
// k axis pointing 20 degrees east of north (so j points to the land, east-south-east).
constexpr double kOriginLongitude = 8.30;  // degrees east
constexpr double kOriginLatitude = 55.38;  // degrees north
constexpr double kOrientation = 20.0;      // degrees clockwise from true north

// Tide: M2 with an M4 overtide; η = a2·cos(ωt) − a4·sin(2ωt) gives a shorter, stronger rise.
// The first set is at high water.
constexpr double kPi = 3.14159265358979323846;
constexpr double kM2Period = 44712.0;  // s, 12 h 25 min 12 s
constexpr double kM2Amplitude = 1.40;  // m
constexpr double kM4Amplitude = 0.12;  // m
const char* const kStartTime = "2024-03-11 06:00:00";

// Alongshore tidal current at sea. The flux is q = h^(3/2)·|∇φ| (see TidalFlow); along the open
// boundary the potential falls by G per metre at the peak of the flood, which gives a current of
// sqrt(h)·G (0.6 m/s in 10 m of water) along +k at high water, as in a progressive tidal wave.
constexpr double kAlongshoreGradient = 0.19;  // G, m^(1/2)/s

// --- Geometry helpers ---------------------------------------------------------------------------

struct Point {
  double x, y;  // m
};

double Square(double v) { return v * v; }

// Nearest point of a polyline: its distance, its position along the line (0 at the first vertex,
// 1 at the last) and its coordinates.
struct Nearest {
  double distance = 1e30;
  double along = 0.0;
  Point at{0.0, 0.0};
};

Nearest NearestOnPolyline(std::span<const Point> line, Point p) {
  double total = 0.0;
  for (size_t i = 1; i < line.size(); ++i)
    total += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
  Nearest best;
  double start = 0.0;
  for (size_t i = 1; i < line.size(); ++i) {
    Point a = line[i - 1], b = line[i];
    double ex = b.x - a.x, ey = b.y - a.y;
    double length = std::hypot(ex, ey);
    double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (length * length), 0.0, 1.0);
    Point at{a.x + t * ex, a.y + t * ey};
    double distance = std::hypot(p.x - at.x, p.y - at.y);
    if (distance < best.distance) best = {distance, (start + t * length) / total, at};
    start += length;
  }
  return best;
}

// A natural channel: a parabolic cross-section whose axis lies at the axis level, blending into
// the surrounding bed at the half-width from the axis. Both vary linearly along the line.
struct Range {
  double start, end;
  double At(double along) const { return start + (end - start) * along; }
};
struct Channel {
  std::vector<Point> line;
  Range axis;       // m, bed level on the axis
  Range halfWidth;  // m
};

double Carve(const Channel& channel, Point p, double z) {
  Nearest n = NearestOnPolyline(channel.line, p);
  double halfWidth = channel.halfWidth.At(n.along);
  if (n.distance >= halfWidth) return z;
  double axis = channel.axis.At(n.along);
  return std::min(z, axis + (z - axis) * Square(n.distance / halfWidth));
}

// The channels that the tide has scoured: the inlet gorge, the ebb channel through the delta, and
// the main flood channel of the basin with its northern and southern branch.
const std::vector<Channel>& TidalChannels() {
  const double y0 = kInletY;
  static const std::vector<Channel> channels = {
      {{{2600.0, y0}, {3950.0, y0}}, {-13.0, -13.0}, {260.0, 260.0}},
      {{{2800.0, y0}, {2100.0, y0 - 200.0}, {1000.0, y0 - 600.0}}, {-12.0, -8.0}, {250.0, 200.0}},
      {{{3800.0, y0},
        {4300.0, y0 + 350.0},
        {5000.0, y0 + 650.0},
        {5800.0, y0 + 500.0},
        {6600.0, y0 + 150.0}},
       {-11.0, -2.5},
       {280.0, 110.0}},
      {{{4300.0, y0 + 350.0}, {4900.0, 3900.0}, {5900.0, 4400.0}}, {-5.0, -1.2}, {160.0, 70.0}},
      {{{4150.0, y0 + 150.0}, {4800.0, 1500.0}, {5800.0, 950.0}, {6500.0, 700.0}},
       {-6.0, -1.2},
       {170.0, 70.0}},
  };
  return channels;
}

// Level of the back-barrier flats: rising towards the mainland and away from the nearest channel,
// so that every flat drains into a channel as the tide falls (the lowest flats lie along the
// channels, the highest on the watersheds between them).
double FlatLevel(Point p) {
  double toChannel = 1e30;
  for (const Channel& channel : TidalChannels())
    toChannel = std::min(toChannel, NearestOnPolyline(channel.line, p).distance);
  double landward = std::clamp((p.x - kBackBarrier) / (kMainland - kBackBarrier), 0.0, 1.0);
  return kFlatsLow + kFlatsRise * landward + kWatershedRise * std::min(1.0, toChannel / 1500.0);
}

// Bed level above mean sea level (m, positive up) at (x, y); land gets kLandLevel.
double BedLevel(Point p) {
  const double x = p.x, y = p.y;
  const double y0 = kInletY;
  bool harbour = x > 6850.0 && x < 7300.0 && y > 3270.0 && y < 3570.0;
  if (harbour) return kDredgedBasin;
  if (x >= kMainland) return kLandLevel;
  // Tidal divides close the basin at both ends.
  if (x > kBackBarrier && (y < 150.0 || y > kLengthY - 150.0)) return kLandLevel;

  double z;
  if (x < kShoreline) {
    // Shoreface in equilibrium with waves, h = A·s^(2/3) at distance s from the shoreline (Dean,
    // 1977), with the ebb-tidal delta in front of the inlet: sand that the ebb jet carries out
    // settles in a lobe, whose crest waves keep below the low-water line.
    z = -kDeanA * std::cbrt(Square(kShoreline - x));
    double lobe =
        4.5 * std::exp(-Square((x - (kShoreline - 850.0)) / 600.0) - Square((y - y0) / 1100.0));
    z = std::max(z, std::min(z + lobe, -1.2));
  } else if (x <= kBackBarrier) {
    // Barrier island: beach 1:25 up to the dunes, back slope 1:50 down to the flats.
    z = std::min({0.04 * (x - kShoreline), kDuneLevel,
                  FlatLevel({kBackBarrier, y}) + 0.02 * (kBackBarrier - x)});
  } else {
    // Tidal flats, and a salt marsh along the dike.
    z = x > kMainland - 200.0 ? kMarshLevel : FlatLevel(p);
  }
  for (const Channel& channel : TidalChannels()) z = Carve(channel, p, z);

  // Dredged navigation channel: a trapezoidal cut with a flat bottom 160 m wide and side slopes
  // of 1:5, kept at kDredgedSea up to the gorge and at kDredgedBasin inside the basin.
  static const std::vector<Point> fairway = {
      {0.0, 1400.0},    {1000.0, y0 - 600.0}, {2100.0, y0 - 200.0},
      {2800.0, y0},     {3800.0, y0},         {4300.0, y0 + 350.0},
      {5200.0, 3300.0}, {6600.0, 3420.0},     {7100.0, 3420.0}};
  Nearest n = NearestOnPolyline(fairway, p);
  double level = kDredgedSea + (kDredgedBasin - kDredgedSea) *
                                   std::clamp((n.at.x - kBackBarrier) / 800.0, 0.0, 1.0);
  z = std::min(z, level + std::max(0.0, n.distance - 80.0) / 5.0);

  return z >= kDryLandLevel ? kLandLevel : z;
}

// --- Flow ---------------------------------------------------------------------------------------

struct Grid {
  int32_t nj = 300, nk = 200;
  double dx = 25.0, dy = 25.0;  // m
  size_t Size() const { return static_cast<size_t>(nj) * static_cast<size_t>(nk); }
  size_t Index(int32_t j, int32_t k) const {
    return static_cast<size_t>(k) * static_cast<size_t>(nj) + static_cast<size_t>(j);
  }
  Point At(int32_t j, int32_t k) const { return {(j + 0.5) * dx, (k + 0.5) * dy}; }
};

enum class Cell : uint8_t { kInactive, kFree, kBoundary };

// Water level (m) and its rate of change (m/s) at time t (s) after high water.
double TideLevel(double t) {
  double w = 2.0 * kPi / kM2Period;
  return kM2Amplitude * std::cos(w * t) - kM4Amplitude * std::sin(2.0 * w * t);
}
double TideRate(double t) {
  double w = 2.0 * kPi / kM2Period;
  return -kM2Amplitude * w * std::sin(w * t) - 2.0 * kM4Amplitude * w * std::cos(2.0 * w * t);
}

struct FlowSet {
  std::vector<float> h, p, q;    // m; m²/s through the face to j+1 and to k+1
  double level = 0.0;            // m
  double inletDischarge = 0.0;   // m³/s, positive into the basin
  double largestSpeed = 0.0;     // m/s
  double largestResidual = 0.0;  // m³/s, continuity of one point
  int32_t wetPoints = 0;
  int32_t iterations = 0;
};

// Solves Σ T·(φc − φn) = −dη/dt·dx·dy over the free points by conjugate gradients with an
// incomplete Cholesky preconditioner; boundary points hold their potential. tx, ty are the face
// transmissivities to j+1 and k+1 (0 on closed faces). phi holds the start values and the answer.
int32_t SolvePotential(const Grid& g, const std::vector<Cell>& cell, const std::vector<double>& tx,
                       const std::vector<double>& ty, double storage, std::vector<double>& phi) {
  const size_t n = g.Size(), nj = static_cast<size_t>(g.nj);
  auto isFree = [&](size_t c) { return cell[c] == Cell::kFree; };
  std::vector<double> diag(n, 0.0), b(n, 0.0);
  for (size_t c = 0; c < n; ++c) {
    if (!isFree(c)) continue;
    double sum = 0.0, known = 0.0;
    auto face = [&](double t, size_t other) {
      sum += t;
      if (cell[other] == Cell::kBoundary) known += t * phi[other];
    };
    size_t j = c % nj;
    if (j + 1 < nj) face(tx[c], c + 1);
    if (j > 0) face(tx[c - 1], c - 1);
    if (c + nj < n) face(ty[c], c + nj);
    if (c >= nj) face(ty[c - nj], c - nj);
    diag[c] = sum;
    b[c] = -storage + known;
  }
  // Off-diagonal coefficients are −T towards free neighbours only.
  auto west = [&](size_t c) { return c % nj > 0 && isFree(c - 1) ? tx[c - 1] : 0.0; };
  auto east = [&](size_t c) { return c % nj + 1 < nj && isFree(c + 1) ? tx[c] : 0.0; };
  auto south = [&](size_t c) { return c >= nj && isFree(c - nj) ? ty[c - nj] : 0.0; };
  auto north = [&](size_t c) { return c + nj < n && isFree(c + nj) ? ty[c] : 0.0; };
  auto multiply = [&](const std::vector<double>& v, std::vector<double>& out) {
    for (size_t c = 0; c < n; ++c) {
      if (!isFree(c)) {
        out[c] = 0.0;
        continue;
      }
      double s = diag[c] * v[c];
      if (double t = west(c); t != 0.0) s -= t * v[c - 1];
      if (double t = east(c); t != 0.0) s -= t * v[c + 1];
      if (double t = south(c); t != 0.0) s -= t * v[c - nj];
      if (double t = north(c); t != 0.0) s -= t * v[c + nj];
      out[c] = s;
    }
  };
  // IC(0) pivots in natural order (j fastest).
  std::vector<double> pivot(n, 1.0);
  for (size_t c = 0; c < n; ++c) {
    if (!isFree(c)) continue;
    double d = diag[c];
    if (double t = west(c); t != 0.0) d -= t * t / pivot[c - 1];
    if (double t = south(c); t != 0.0) d -= t * t / pivot[c - nj];
    pivot[c] = d;
  }
  auto precondition = [&](const std::vector<double>& r, std::vector<double>& z) {
    for (size_t c = 0; c < n; ++c) {
      if (!isFree(c)) {
        z[c] = 0.0;
        continue;
      }
      double s = r[c];
      if (double t = west(c); t != 0.0) s += t * z[c - 1];
      if (double t = south(c); t != 0.0) s += t * z[c - nj];
      z[c] = s / pivot[c];
    }
    for (size_t c = n; c-- > 0;) {
      if (!isFree(c)) continue;
      double s = 0.0;
      if (double t = east(c); t != 0.0) s += t * z[c + 1];
      if (double t = north(c); t != 0.0) s += t * z[c + nj];
      z[c] += s / pivot[c];
    }
  };
  auto dot = [&](const std::vector<double>& a, const std::vector<double>& c2) {
    double s = 0.0;
    for (size_t c = 0; c < n; ++c) s += a[c] * c2[c];
    return s;
  };

  std::vector<double> x(n, 0.0), r(n), z(n), d(n), ad(n);
  for (size_t c = 0; c < n; ++c)
    if (isFree(c)) x[c] = phi[c];
  multiply(x, ad);
  for (size_t c = 0; c < n; ++c) r[c] = isFree(c) ? b[c] - ad[c] : 0.0;
  const double target = 1e-10 * std::sqrt(dot(b, b));
  precondition(r, z);
  d = z;
  double rz = dot(r, z);
  int32_t iteration = 0;
  for (; iteration < 20000 && std::sqrt(dot(r, r)) > target; ++iteration) {
    multiply(d, ad);
    double alpha = rz / dot(d, ad);
    for (size_t c = 0; c < n; ++c) {
      x[c] += alpha * d[c];
      r[c] -= alpha * ad[c];
    }
    precondition(r, z);
    double rzNext = dot(r, z);
    double beta = rzNext / rz;
    rz = rzNext;
    for (size_t c = 0; c < n; ++c) d[c] = z[c] + beta * d[c];
  }
  for (size_t c = 0; c < n; ++c)
    if (isFree(c)) phi[c] = x[c];
  return iteration;
}

// The hydrodynamic set at time t after high water. phi carries the potential from set to set (a
// good start for the solver).
FlowSet TidalFlow(const Grid& g, const std::vector<double>& bed, double t,
                  std::vector<double>& phi) {
  const size_t n = g.Size(), nj = static_cast<size_t>(g.nj);
  FlowSet set;
  set.level = TideLevel(t);
  const double rate = TideRate(t);
  const double alongshore = std::cos(2.0 * kPi * t / kM2Period);  // flood along +k at high water

  // Depth, and the points of the open sea boundary: the seaward column and, in front of the
  // islands, the first and last rows.
  std::vector<double> h(n, 0.0);
  std::vector<Cell> cell(n, Cell::kInactive);
  for (int32_t k = 0; k < g.nk; ++k)
    for (int32_t j = 0; j < g.nj; ++j) {
      size_t c = g.Index(j, k);
      double depth = bed[c] >= kLandLevel ? 0.0 : set.level - bed[c];
      if (!(depth > kDryingDepth)) continue;
      h[c] = depth;
      bool open = j == 0 || ((k == 0 || k == g.nk - 1) && g.At(j, k).x < kShoreline);
      if (open) {
        cell[c] = Cell::kBoundary;
        phi[c] = -kAlongshoreGradient * alongshore * g.At(j, k).y;
      }
    }
  // Only water connected to the sea takes part in the tide: pools cut off on the flats stay wet
  // but do not flow.
  std::vector<size_t> front;
  for (size_t c = 0; c < n; ++c)
    if (cell[c] == Cell::kBoundary) front.push_back(c);
  while (!front.empty()) {
    size_t c = front.back();
    front.pop_back();
    size_t j = c % nj;
    auto reach = [&](size_t other) {
      if (h[other] > 0.0 && cell[other] == Cell::kInactive) {
        cell[other] = Cell::kFree;
        front.push_back(other);
      }
    };
    if (j + 1 < nj) reach(c + 1);
    if (j > 0) reach(c - 1);
    if (c + nj < n) reach(c + nj);
    if (c >= nj) reach(c - nj);
  }

  // Face transmissivities: discharge per unit of potential difference, with the flux per unit
  // width growing as h^(3/2) as in a Chezy flow (speed ∝ sqrt(h)), so that channels carry the
  // flow and flats little. A face to a dry point or a pool is closed.
  std::vector<double> tx(n, 0.0), ty(n, 0.0);
  auto flowing = [&](size_t c) { return cell[c] != Cell::kInactive; };
  for (size_t c = 0; c < n; ++c) {
    if (!flowing(c)) continue;
    if (c % nj + 1 < nj && flowing(c + 1))
      tx[c] = std::pow(0.5 * (h[c] + h[c + 1]), 1.5) * g.dy / g.dx;
    if (c + nj < n && flowing(c + nj))
      ty[c] = std::pow(0.5 * (h[c] + h[c + nj]), 1.5) * g.dx / g.dy;
  }
  set.iterations = SolvePotential(g, cell, tx, ty, rate * g.dx * g.dy, phi);

  set.h.assign(n, 0.0f);
  set.p.assign(n, 0.0f);
  set.q.assign(n, 0.0f);
  for (size_t c = 0; c < n; ++c) {
    set.h[c] = static_cast<float>(h[c]);
    if (h[c] > 0.0) ++set.wetPoints;
    if (tx[c] > 0.0) set.p[c] = static_cast<float>(tx[c] * (phi[c] - phi[c + 1]) / g.dy);
    if (ty[c] > 0.0) set.q[c] = static_cast<float>(ty[c] * (phi[c] - phi[c + nj]) / g.dx);
  }

  // Checks on what is written: the discharge balance of every free point in the stored single
  // precision, the discharge through the inlet and the largest point speed.
  for (size_t c = 0; c < n; ++c) {
    if (cell[c] != Cell::kFree) continue;
    double pw = c % nj > 0 ? set.p[c - 1] : 0.0, qs = c >= nj ? set.q[c - nj] : 0.0;
    double residual = rate * g.dx * g.dy + (set.p[c] - pw) * g.dy + (set.q[c] - qs) * g.dx;
    set.largestResidual = std::max(set.largestResidual, std::abs(residual));
  }
  int32_t inletColumn =
      std::clamp(static_cast<int32_t>(0.5 * (kShoreline + kBackBarrier) / g.dx), 0, g.nj - 1);
  for (int32_t k = 0; k < g.nk; ++k) set.inletDischarge += set.p[g.Index(inletColumn, k)] * g.dy;
  for (int32_t k = 1; k < g.nk; ++k)
    for (int32_t j = 1; j < g.nj; ++j) {
      size_t c = g.Index(j, k);
      if (!(h[c] > 0.1)) continue;
      double u = 0.5 * (set.p[c] + set.p[c - 1]) / h[c];
      double v = 0.5 * (set.q[c] + set.q[c - nj]) / h[c];
      set.largestSpeed = std::max(set.largestSpeed, std::hypot(u, v));
    }
  return set;
}

// --- Waves --------------------------------------------------------------------------------------

// Swell from the North Sea in a moderate north-westerly: the open sea lies to the west-north-west
// (the j axis points to 110 degrees), and the waves come from 300 degrees, 10 degrees north of the
// shore normal. The same wind raises a short sea on the water of the basin, whose fetch is a few
// kilometres.
constexpr double kGravity = 9.80665;        // m/s²
constexpr double kSwellHeight = 1.8;        // m, significant height in deep water
constexpr double kSwellPeriod = 7.5;        // s, peak period
constexpr double kSwellFrom = 300.0;        // degrees, nautical: where the waves come from
constexpr double kBreakerIndex = 0.7;       // Hs/h of a saturated surf zone (random waves)
constexpr double kLocalSeaHeight = 0.25;    // m, significant
constexpr double kLocalSeaPeriod = 2.5;     // s, peak
constexpr double kLargestSpreading = 0.25;  // share of the energy flux passed on to each side

// Linear waves of angular frequency omega (rad/s) in depth h (m): wave number k (rad/m) from
// ω² = g·k·tanh(kh), and group speed (m/s).
struct LinearWave {
  double k, cg;
};

LinearWave WaveIn(double h, double omega) {
  const double y = omega * omega * h / kGravity;
  // Start from Fenton & McKee (1990), within 1.5 %, and polish with Newton steps on kh.
  double x = y / std::pow(std::tanh(std::pow(y, 0.75)), 2.0 / 3.0);
  for (int i = 0; i < 3; ++i) {
    double t = std::tanh(x);
    x -= (x * t - y) / (t + x * (1.0 - t * t));
  }
  const double k = x / h;
  const double n = x > 10.0 ? 0.5 : 0.5 * (1.0 + 2.0 * x / std::sinh(2.0 * x));
  return {k, n * omega / k};
}

struct WaveSet {
  std::vector<float> height, period, direction;  // m (significant), s (peak), degrees (nautical)
  int32_t breaking = 0;                          // points where the swell is at its depth limit
  double largestHeight = 0.0;                    // m
};

// The wave fields over the depths h of one set (m, 0 where dry), marched from the seaward column
// to the land one column at a time, as a parabolic wave model does. Two quantities are carried:
// - the wave number's component along the coast, m = κ·sinθ (θ the angle of travel from the j axis
//   towards the k axis), from the irrotationality of the wave number, ∂m/∂x = ∂(κ·cosθ)/∂y. Over
//   depth contours along the coast m stays constant (Snell's law); over a channel the rays bend
//   out to the shallower flanks, and over a shoal such as the delta they converge;
// - the swell's energy flux towards the land, F = E·cg·cosθ per metre along the coast (E in units
//   of ρg/8, so E = H²), from ∂F/∂x + ∂(F·tanθ)/∂y = −dissipation.
// Between columns the flux also spreads a little along k, as diffraction widens a beam by about
// sqrt(L·x), so that the waves that pass the inlet fan out. Where the height would pass
// kBreakerIndex·h the waves break and the surplus flux is lost; dry land stops the flux, so the
// islands shelter the basin. On top comes the short local sea, also depth-limited.
WaveSet Waves(const Grid& g, const std::vector<float>& h) {
  const size_t nj = static_cast<size_t>(g.nj), nk = static_cast<size_t>(g.nk);
  const double omega = 2.0 * kPi / kSwellPeriod;
  const double kDeep = omega * omega / kGravity;  // rad/m
  const double theta0 = (kOrientation + 270.0 - kSwellFrom) * kPi / 180.0;
  const double courant = g.dx / g.dy;
  // Steepest ray against the j axis: within 40 degrees, and crossing less than one row per column.
  const double steepestSine = std::sin(std::min(std::atan(0.9 / courant), 40.0 * kPi / 180.0));

  WaveSet set;
  set.height.assign(g.Size(), 0.0f);
  set.period.assign(g.Size(), 0.0f);
  set.direction.assign(g.Size(), static_cast<float>(kSwellFrom));
  // State of the previous column, and the new column's values.
  std::vector<double> m(nk, kDeep * std::sin(theta0)), flux(nk, 0.0), kappa(nk, kDeep);
  std::vector<LinearWave> wave(nk);
  std::vector<double> slope(nk, 0.0);  // tanθ
  std::vector<bool> wet(nk, false);
  std::vector<double> mNew(nk), fluxNew(nk), spread(nk);
  for (size_t j = 0; j < nj; ++j) {
    auto depth = [&](size_t k) { return static_cast<double>(h[k * nj + j]); };
    if (j == 0) {
      // Deep water offshore: the flux of the swell, whatever the depth of the first column.
      std::fill(fluxNew.begin(), fluxNew.end(),
                Square(kSwellHeight) * 0.5 * kGravity / omega * std::cos(theta0));
      mNew = m;
    } else {
      // One step of dx in both conservation laws over the previous column's wet points, with
      // the Rusanov flux for m and the upwind flux for F. A face to a dry point passes no energy
      // (the shore reflects nothing) and leaves m as it is; the open sea at the grid's ends lets
      // both pass as they are.
      auto along = [&](size_t i) {  // flux of m, -κ·cosθ
        return -std::sqrt(std::max(0.0, Square(kappa[i]) - Square(m[i])));
      };
      for (size_t k = 0; k < nk; ++k) {
        mNew[k] = m[k];
        fluxNew[k] = flux[k];
      }
      for (size_t k = 0; k + 1 < nk; ++k) {
        if (wet[k] && wet[k + 1]) {
          double speed = std::max(std::abs(slope[k]), std::abs(slope[k + 1]));
          double fm = 0.5 * (along(k) + along(k + 1)) - 0.5 * speed * (m[k + 1] - m[k]);
          double t = 0.5 * (slope[k] + slope[k + 1]);
          double fe = t > 0.0 ? t * flux[k] : t * flux[k + 1];
          mNew[k] -= courant * fm;
          mNew[k + 1] += courant * fm;
          fluxNew[k] -= courant * fe;
          fluxNew[k + 1] += courant * fe;
        } else if (wet[k]) {
          mNew[k] -= courant * along(k);
          fluxNew[k] -= courant * std::max(0.0, slope[k]) * flux[k];
        } else if (wet[k + 1]) {
          mNew[k + 1] += courant * along(k + 1);
          fluxNew[k + 1] += courant * std::min(0.0, slope[k + 1]) * flux[k + 1];
        }
      }
      for (size_t k : {size_t{0}, nk - 1}) {
        if (!wet[k]) continue;
        double sign = k == 0 ? 1.0 : -1.0;
        mNew[k] += sign * courant * along(k);
        fluxNew[k] += sign * courant * slope[k] * flux[k];
      }
    }

    // The new column: waves where it is wet.
    for (size_t k = 0; k < nk; ++k) {
      bool wasWet = wet[k];
      wet[k] = depth(k) > 0.0;
      if (!wet[k]) {
        fluxNew[k] = 0.0;
        mNew[k] = m[k];
        continue;
      }
      if (j > 0 && !wasWet) fluxNew[k] = 0.0;  // behind land; only spreading reaches it
      wave[k] = WaveIn(depth(k), omega);
      kappa[k] = wave[k].k;
    }
    // Spreading along k between wet points: the three-point exchange adds 2·a·dy² to the variance
    // of the flux across a beam, which diffraction makes L·dx/(2π) per column.
    for (size_t k = 0; k < nk; ++k) {
      spread[k] = fluxNew[k];
      if (!wet[k]) continue;
      double a = std::min(kLargestSpreading, g.dx / (2.0 * kappa[k] * g.dy * g.dy));
      for (size_t n : {k - 1, k + 1})
        if (n < nk && wet[n]) spread[k] += a * (fluxNew[n] - fluxNew[k]);
    }
    for (size_t k = 0; k < nk; ++k) {
      m[k] = mNew[k];
      flux[k] = 0.0;
      slope[k] = 0.0;
      if (!wet[k]) continue;
      const size_t c = k * nj + j;
      // Rays stay within the steepest angle: those that the banks of a channel would turn along
      // it carry their energy onto the bank at that angle instead, where it breaks.
      m[k] = std::clamp(m[k], -kappa[k] * steepestSine, kappa[k] * steepestSine);
      const double theta = std::asin(m[k] / kappa[k]);
      slope[k] = std::tan(theta);
      const double limit = kBreakerIndex * depth(k);
      const double shoaling = wave[k].cg * std::cos(theta);
      double swell = std::sqrt(std::max(0.0, spread[k]) / shoaling);
      if (swell >= limit) {
        swell = limit;
        ++set.breaking;
      }
      flux[k] = Square(swell) * shoaling;
      const double local = std::min(kLocalSeaHeight, limit);
      const bool swellRules = swell >= local;
      set.height[c] = static_cast<float>(std::min(std::hypot(swell, local), limit));
      set.period[c] = static_cast<float>(swellRules ? kSwellPeriod : kLocalSeaPeriod);
      double from = swellRules ? kOrientation + 270.0 - theta * 180.0 / kPi : kSwellFrom;
      set.direction[c] = static_cast<float>(std::fmod(from + 360.0, 360.0));
      set.largestHeight = std::max(set.largestHeight, static_cast<double>(set.height[c]));
    }
  }
  return set;
}

// --- Program ------------------------------------------------------------------------------------

struct Options {
  Grid grid;
  int32_t sets = 12;
  std::string folder = ".";
};

// Help on standard output (exit 0), or a problem and the usage on standard error (exit 2).
[[noreturn]] void Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "vavaz-example: %s\n", problem);
  std::fprintf(problem ? stderr : stdout,
               "vavaz-example: the inputs of the example case, a tidal inlet between two\n"
               "barrier islands (examples/estuary).\n\n"
               "usage: vavaz-example [--size NJxNK] [--sets N] [FOLDER]\n"
               "       vavaz-example --help | -h\n"
               "       vavaz-example --version\n\n"
               "  writes FOLDER/estuary_hd.nc and FOLDER/estuary_waves.nc, the hydrodynamic\n"
               "  and wave inputs of the example case (FOLDER: default the current folder)\n"
               "  --size NJxNK  grid points across and along the coast (default 300x200: 25 m)\n"
               "  --sets N      hydrodynamic sets, evenly over one M2 tide (default 12)\n\n"
               "Exit status: 0 when both files are written, 1 when a file cannot be written,\n"
               "2 for a wrong command line.\n");
  std::exit(problem ? 2 : 0);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool folderGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") Usage(nullptr);
    if (arg == "--version") {
      std::fputs(vavaz::core::VersionLine("vavaz-example").c_str(), stdout);
      std::exit(0);
    }
    if (arg == "--size" && i + 1 < argc) {
      int nj = 0, nk = 0;
      char extra = 0;
      if (std::sscanf(argv[++i], "%dx%d%c", &nj, &nk, &extra) != 2 || nj < 30 || nk < 20 ||
          nj > 3000 || nk > 2000)
        Usage("--size wants NJxNK, from 30x20 to 3000x2000");
      options.grid.nj = nj;
      options.grid.nk = nk;
    } else if (arg == "--sets" && i + 1 < argc) {
      char* end = nullptr;
      long sets = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || sets < 1 || sets > 200) Usage("--sets wants a count from 1 to 200");
      options.sets = static_cast<int32_t>(sets);
    } else if (!arg.empty() && arg[0] != '-' && !folderGiven) {
      options.folder = arg;
      folderGiven = true;
    } else {
      Usage(("unexpected argument " + arg).c_str());
    }
  }
  options.grid.dx = kLengthX / options.grid.nj;
  options.grid.dy = kLengthY / options.grid.nk;
  return options;
}

bool Check(bool ok, int32_t status, const char* what, const std::string& file) {
  if (!ok)
    std::fprintf(stderr, "vavaz-example: %s failed for %s: %s\n", what, file.c_str(),
                 GridFileErrorText(status).c_str());
  return ok;
}

struct FileItem {
  int32_t typeCode;
  const char* name;
  int32_t unitCode;
};

// Starts a file of three items per time step on the example's grid, time axis and georeference.
bool StartFile(GridFile& record, const char* title, int32_t dataType,
               const std::array<FileItem, 3>& items, const Grid& g, double timeStep,
               const std::string& file) {
  int32_t status = 0;
  if (!Check(CreateGridFileHeader(record, title, 3, 2,
                                  {.applicationTitle = "vavaz-example", .applicationVersion = 1},
                                  &status),
             status, "creating the header", file))
    return false;
  if (dataType != 0) SetDataType(record, dataType);
  SetCalendarAxis(record, timeStep, kStartTime);
  SetAxis(record, 1, static_cast<float>(g.dx), 0.0f, g.nj);
  SetAxis(record, 2, static_cast<float>(g.dy), 0.0f, g.nk);
  for (int32_t i = 0; i < 3; ++i) {
    const FileItem& item = items[static_cast<size_t>(i)];
    if (!Check(SetItem(record, i + 1, item.typeCode, item.name, item.unitCode, &status), status,
               (std::string("item ") + item.name).c_str(), file))
      return false;
  }
  SetProjection(record, "UTM-32", kOriginLongitude, kOriginLatitude, kOrientation);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const Options options = ParseOptions(argc, argv);
  const Grid& g = options.grid;
  std::filesystem::create_directories(options.folder);
  const std::string file = (std::filesystem::path(options.folder) / "estuary_hd.nc").string();
  const std::string partial = file + ".part";  // renamed when complete
  const std::string waveFile =
      (std::filesystem::path(options.folder) / "estuary_waves.nc").string();
  const std::string wavePartial = waveFile + ".part";
  const double timeStep = std::round(kM2Period / options.sets);  // s

  std::vector<double> bed(g.Size());
  for (int32_t k = 0; k < g.nk; ++k)
    for (int32_t j = 0; j < g.nj; ++j) bed[g.Index(j, k)] = BedLevel(g.At(j, k));
  std::vector<float> bedValues(bed.begin(), bed.end());
  long land = std::count(bedValues.begin(), bedValues.end(), kLandLevel);

  std::printf("Tidal inlet example: %d x %d points, dx = %.2f m, dy = %.2f m (%.1f x %.1f km)\n",
              g.nj, g.nk, g.dx, g.dy, kLengthX / 1000.0, kLengthY / 1000.0);
  std::printf("  UTM-32, origin %.2f E %.2f N, grid turned %.0f degrees; %ld land points\n",
              kOriginLongitude, kOriginLatitude, kOrientation, land);
  std::printf("  %d sets every %.0f s from %s (M2 %.2f m, M4 %.2f m)\n", options.sets, timeStep,
              kStartTime, kM2Amplitude, kM4Amplitude);

  GridFile record;
  int32_t status = 0;
  // Data type 1: hydrodynamic results.
  if (!StartFile(record, "Tidal inlet, one M2 tide (vavaz example)", 1,
                 {{{100001, "H", 1000}, {100050, "P", 4700}, {100050, "Q", 4700}}}, g, timeStep,
                 file))
    return 1;
  SetCustomValue(record, 2, kDryingDepth);
  SetCustomValue(record, 4, kLandLevel);
  if (!Check(CreateGridFile(record, partial, &status), status, "creating the file", file) ||
      !Check(WriteStaticItem(record, bedValues, {100011, "Bathymetry", 1000}, &status), status,
             "writing the bathymetry", file))
    return 1;

  // The wave file: the same grid, georeference and time axis, one set of wave fields per
  // hydrodynamic set. The direction is in degrees with its type, so that readers convert it.
  GridFile waveRecord;
  if (!StartFile(waveRecord, "Tidal inlet, swell from the north-west (vavaz example)", 0,
                 {{{100090, "Hs", 1000}, {100091, "Tp", 1400}, {100095, "MWD", 2401}}}, g, timeStep,
                 waveFile))
    return 1;
  if (!Check(CreateGridFile(waveRecord, wavePartial, &status), status, "creating the file",
             waveFile))
    return 1;

  std::vector<double> phi(g.Size(), 0.0);
  double prism = 0.0;  // m³, flood volume through the inlet
  double largestResidual = 0.0;
  int32_t fewestBreaking = std::numeric_limits<int32_t>::max(), mostBreaking = 0;
  double largestWave = 0.0;  // m
  for (int32_t s = 0; s < options.sets; ++s) {
    double t = s * timeStep;
    FlowSet set = TidalFlow(g, bed, t, phi);
    for (const std::vector<float>* field : {&set.h, &set.p, &set.q})
      if (!Check(WriteItemTimeStep(record, *field, &status), status, "writing a set", file))
        return 1;
    WaveSet waves = Waves(g, set.h);
    for (const std::vector<float>* field : {&waves.height, &waves.period, &waves.direction})
      if (!Check(WriteItemTimeStep(waveRecord, *field, &status), status, "writing a set", waveFile))
        return 1;
    fewestBreaking = std::min(fewestBreaking, waves.breaking);
    mostBreaking = std::max(mostBreaking, waves.breaking);
    largestWave = std::max(largestWave, waves.largestHeight);
    prism += std::max(0.0, set.inletDischarge) * timeStep;
    largestResidual = std::max(largestResidual, set.largestResidual);
    std::printf(
        "  set %2d  t = %5.2f h  level %+5.2f m  inlet %+7.0f m3/s  speed up to %4.2f m/s"
        "  %6d wet points  (%d iterations)\n",
        s, t / 3600.0, set.level, set.inletDischarge, set.largestSpeed, set.wetPoints,
        set.iterations);
  }
  CloseGridFile(record);
  CloseGridFile(waveRecord);
  std::filesystem::rename(partial, file);
  std::filesystem::rename(wavePartial, waveFile);

  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "  flood volume through the inlet about %.0f million m3; largest continuity "
      "residual of a point %.2g m3/s\n",
      prism / 1e6, largestResidual);
  std::printf(
      "  waves: Hs %.1f m, Tp %.1f s from %.0f degrees offshore, up to %.2f m on the grid; "
      "%d to %d points breaking (Hs = %.1f h)\n",
      kSwellHeight, kSwellPeriod, kSwellFrom, largestWave, fewestBreaking, mostBreaking,
      kBreakerIndex);
  std::printf("Wrote %s and %s in %.1f s\n", file.c_str(), waveFile.c_str(), seconds);
  return 0;
}
