// The bed update as the time loop calls it: continuity with its border rules and lateral
// treatments, internal boundary lines, fixed points, the scheme check, mass balance, convergence to
// the analytic rate, mirror symmetry, and the trial loop of the relative bed change rule.
#include "morphology/bed_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "morph_fixture.h"

namespace vavaz::morphology {
namespace {

using testing::Bed;
using testing::CaughtStop;
using testing::F;
using testing::Field;
using testing::LogCapture;
using testing::SmallSpec;
using testing::WholeGrid;

void Update(Bed& bed, float& dt) {
  BedUpdate(bed.spec, bed.D, bed.H, bed.d50, bed.qx, bed.qy, bed.Ax, bed.Ay, dt, bed.dzdt,
            bed.Znew);
}

std::string Point(int32_t j, int32_t k) {
  return "(" + std::to_string(j) + ", " + std::to_string(k) + ")";
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(BedUpdate, UniformTransportOverAFlatBedLeavesItUnchangedInEveryScheme) {
  for (int32_t scheme = 0; scheme <= 4; ++scheme) {
    Bed bed(SmallSpec(4, 4));
    bed.spec.morph.Morph_Scheme = scheme;
    bed.qx.Fill(2e-5f);
    bed.qy.Fill(-1e-5f);
    bed.Ax.Fill(1e-4f);
    bed.Ay.Fill(-5e-5f);
    float dt = 86400.0f;
    Update(bed, dt);
    ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
      EXPECT_EQ(bed.Znew(j, k), -5.0f) << "scheme " << scheme << " at " << Point(j, k);
      EXPECT_EQ(bed.dzdt(j, k), 0.0f);
    });
    EXPECT_EQ(dt, 86400.0f);
  }
}

TEST(BedUpdate, SchemesOutsideZeroToFourStopTheRun) {
  for (int32_t scheme : {5, -1}) {
    Bed bed(SmallSpec(3, 3));
    bed.spec.morph.Morph_Scheme = scheme;
    float dt = 100.0f;
    const auto stop = CaughtStop([&] { Update(bed, dt); });
    ASSERT_TRUE(stop.has_value()) << "scheme " << scheme;
    EXPECT_EQ(stop->message, "ERR: Morph_scheme invalid");
    EXPECT_EQ(stop->code, 1);
  }
}

// Transport along one axis of four points, 10 m apart, porosity 0.4, the faces carrying
// q = (q0, q1, q2, q3); the rate of an inner point is −(q_i − q_i−1)/10/0.6. By hand, for the
// flow along +axis q = (1, 2, 4, 8)·1e-5 m²/s, inner rates −1.6667e-6 and −3.3333e-6 m/s, and
// against it q = (−8, −4, −2, −1)·1e-5, inner rates −6.6667e-6 and −3.3333e-6 m/s.
// First point: with inflow (q0 > 0) no divergence; with outflow that of the next point.
// Last point: with outflow (q2 > 0) that of the point before; with inflow the backward difference
// (q3 − q2), −1.6667e-6.
// Along y the lateral treatment decides: 2 as along x; 0 no y divergence on either lateral row;
// 1 the lateral rows take the new level of their inner neighbour.
TEST(BedUpdate, BorderRulesAndLateralTreatments) {
  struct Case {
    const char* name;
    bool alongX;
    int32_t lateralBC;
    float q[4];         // 1e-5 m²/s
    float expected[4];  // 1e-6 m/s
  };
  const float a = -1.666667f, b = -3.333333f, c = -6.666667f;
  const Case cases[] = {
      {"x, flow +x", true, 2, {1, 2, 4, 8}, {0, a, b, b}},
      {"x, flow -x", true, 2, {-8, -4, -2, -1}, {c, c, b, a}},
      {"x, flow -x, LateralBC 0 plays no part", true, 0, {-8, -4, -2, -1}, {c, c, b, a}},
      {"y, LateralBC 2, flow +y", false, 2, {1, 2, 4, 8}, {0, a, b, b}},
      {"y, LateralBC 2, flow -y", false, 2, {-8, -4, -2, -1}, {c, c, b, a}},
      {"y, LateralBC 0, flow +y", false, 0, {1, 2, 4, 8}, {0, a, b, 0}},
      {"y, LateralBC 0, flow -y", false, 0, {-8, -4, -2, -1}, {0, c, b, 0}},
      {"y, LateralBC 1, flow +y", false, 1, {1, 2, 4, 8}, {a, a, b, b}},
      {"y, LateralBC 1, flow -y", false, 1, {-8, -4, -2, -1}, {c, c, b, b}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Bed bed(cs.alongX ? SmallSpec(4, 3) : SmallSpec(3, 4));
    bed.spec.morph.LateralBC = cs.lateralBC;
    GridField<float>& q = cs.alongX ? bed.qx : bed.qy;
    q = Field(Subarea(bed.spec),
              [&](int32_t j, int32_t k) { return cs.q[cs.alongX ? j : k] * 1e-5f; });
    float dt = 1e5f;
    Update(bed, dt);
    ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
      const float expected = cs.expected[cs.alongX ? j : k] * 1e-6f;
      EXPECT_NEAR(bed.dzdt(j, k), expected, 1e-4f * std::abs(expected) + 1e-12f) << Point(j, k);
    });
  }
}

TEST(BedUpdate, LateralRowsKeepLandAndPointsWithoutSediment) {
  Bed bed(SmallSpec(3, 4));
  bed.spec.morph.LateralBC = 1;
  bed.qy = Field(Subarea(bed.spec), [](int32_t, int32_t k) { return F(k + 1) * 1e-5f; });
  bed.D(0, 0) = 150.0f;  // land, dry
  bed.H(0, 0) = 0.0f;
  bed.d50(1, 3) = -99.0f;
  float dt = 1e5f;
  Update(bed, dt);
  EXPECT_EQ(bed.Znew(0, 0), 150.0f);
  EXPECT_EQ(bed.Znew(1, 3), -5.0f);
  EXPECT_EQ(bed.Znew(2, 0), bed.Znew(2, 1)) << "an ordinary lateral point follows its neighbour";
  EXPECT_LT(bed.Znew(2, 1), -5.0f);
}

// Rates of at most 1e-10 m/year, and bed changes of at most 1e-10 m, count as none. On a bed at
// 0 m, three points along x with faces (0, Δq, Δq): every point sees the divergence Δq/10 m, a
// rate of Δq·31557600/10/0.6 m/year.
TEST(BedUpdate, NegligibleRatesAndChangesAreZero) {
  struct Case {
    const char* name;
    float dq;        // m²/s
    float dt;        // s
    float expected;  // m/s
  };
  const Case cases[] = {
      // 1e-17 → 5.3e-11 m/year: no rate, though dt would make it 1.7e-10 m.
      {"rate below 1e-10 m/year", 1e-17f, 1e8f, 0.0f},
      // 3e-17 → 1.58e-10 m/year, but only 5e-11 m in 1e7 s.
      {"change below 1e-10 m", 3e-17f, 1e7f, 0.0f},
      // The same rate over 1e8 s: 5e-10 m, kept; −3e-17/10/0.6 = −5e-18 m/s.
      {"both above", 3e-17f, 1e8f, -5e-18f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bed bed(SmallSpec(3, 1));
    bed.D.Fill(0.0f);
    bed.qx = Field(Subarea(bed.spec), [&](int32_t j, int32_t) { return j == 0 ? 0.0f : c.dq; });
    float dt = c.dt;
    Update(bed, dt);
    for (int32_t j = 0; j < 3; ++j)
      EXPECT_NEAR(bed.dzdt(j, 0), c.expected, 1e-3f * std::abs(c.expected)) << "j " << j;
  }
}

TEST(BedNeighbours, InternalBoundaryLinesTurnNeighboursBack) {
  setup::RunSpec spec = SmallSpec(6, 6);
  spec.J_first = 1;  // subarea 1..5 × 0..5
  auto& o = spec.options;
  o.No_of_intern_bnd = 3;
  // Line 1 along j at row 2, columns 1..3, land below; line 2 along k at column 4, rows 3..5,
  // land to the right; line 3 along j on the last row, land above (turned back onto the row).
  o.jf_bnd = {1, 4, 1};
  o.jl_bnd = {3, 4, 5};
  o.kf_bnd = {2, 3, 5};
  o.kl_bnd = {2, 5, 5};
  o.land_position = {-1, 1, -1};
  struct Case {
    int32_t j, k;
    Neighbours expected;
  };
  const Case cases[] = {
      {2, 2, {1, 3, 2, 3}},  // on line 1: its own lower neighbour
      {4, 2, {3, 5, 1, 3}},  // beside line 1: untouched
      {4, 4, {3, 4, 3, 5}},  // on line 2: its own right neighbour
      {4, 2, {3, 5, 1, 3}},  // below line 2: untouched
      {3, 5, {2, 4, 5, 5}},  // on line 3: own lower neighbour, upper clamped to the subarea
      {4, 5, {3, 4, 5, 5}},  // on lines 2 and 3
      {1, 0, {1, 2, 0, 1}},  // corner of the subarea: clamped
      {5, 3, {4, 5, 2, 4}},
  };
  for (const Case& c : cases) {
    const Neighbours n = BedNeighbours(spec, c.j, c.k);
    EXPECT_EQ(n.jm, c.expected.jm) << Point(c.j, c.k);
    EXPECT_EQ(n.jp, c.expected.jp) << Point(c.j, c.k);
    EXPECT_EQ(n.km, c.expected.km) << Point(c.j, c.k);
    EXPECT_EQ(n.kp, c.expected.kp) << Point(c.j, c.k);
  }
  // A line with land_position 0 turns nothing; beyond No_of_intern_bnd lines do not count.
  o.land_position = {0, 1, -1};
  o.No_of_intern_bnd = 2;
  EXPECT_EQ(BedNeighbours(spec, 2, 2).km, 1);
  EXPECT_EQ(BedNeighbours(spec, 3, 5).km, 4);
}

// A line along j at row 2, columns 1..2, with land below: the points on it are their own lower
// neighbour, so their y divergence (qy(j,2) − qy(j,km)) vanishes, and their curvature across the
// line is one-sided. Transport only along y, qy(j, k) = (k + 1)·1e-5 m²/s, dy = 10 m: elsewhere
// inside, the rate is −1e-5/10/0.6 = −1.6667e-6 m/s.
TEST(BedUpdate, InternalBoundaryLineClosesTheFaceOnItsLandSide) {
  Bed bed(SmallSpec(4, 5));
  bed.spec.morph.LateralBC = 0;
  auto& o = bed.spec.options;
  o.No_of_intern_bnd = 1;
  o.jf_bnd[0] = 1;
  o.jl_bnd[0] = 2;
  o.kf_bnd[0] = o.kl_bnd[0] = 2;
  o.land_position[0] = -1;
  bed.qy = Field(Subarea(bed.spec), [](int32_t, int32_t k) { return F(k + 1) * 1e-5f; });
  float dt = 1e5f;
  Update(bed, dt);
  for (int32_t k = 1; k <= 3; ++k) {
    for (int32_t j = 0; j < 4; ++j) {
      const bool onLine = k == 2 && (j == 1 || j == 2);
      EXPECT_NEAR(bed.dzdt(j, k), onLine ? 0.0f : -1.666667e-6f, 1e-10f) << Point(j, k);
    }
  }
  // With land above the line, the point keeps its lower neighbour and the divergence.
  o.land_position[0] = 1;
  Update(bed, dt);
  EXPECT_NEAR(bed.dzdt(1, 2), -1.666667e-6f, 1e-10f);

  // The filter sees the line as well: a bed rising by 1 m per row, smoothed once, keeps its inner
  // rows (zero curvature) but the line row, whose curvature is (z(k+1) − z(k))/dy², rises by
  // dx²/8 · 1/dy² = 0.125 m.
  Bed ramp(bed.spec);
  ramp.spec.options.land_position[0] = -1;
  ramp.spec.morph.Incl_Filter = 1;
  ramp.D = Field(WholeGrid(ramp.spec), [](int32_t, int32_t k) { return -5.0f + F(k); });
  Update(ramp, dt);
  EXPECT_NEAR(ramp.Znew(1, 2) - ramp.D(1, 2), 0.125f, 1e-6f);
  EXPECT_NEAR(ramp.Znew(3, 2) - ramp.D(3, 2), 0.0f, 1e-6f);
  EXPECT_NEAR(ramp.Znew(1, 3) - ramp.D(1, 3), 0.0f, 1e-6f);
}

TEST(BedUpdate, LandAndPointsWithoutSedimentKeepTheirLevelWhateverTheOptions) {
  for (int32_t scheme = 0; scheme <= 4; ++scheme) {
    for (int32_t filter = 0; filter <= 3; ++filter) {
      for (int32_t slope = 0; slope <= 1; ++slope) {
        for (int32_t lateral = 0; lateral <= 2; ++lateral) {
          Bed bed(SmallSpec(5, 5));
          bed.spec.morph.Morph_Scheme = scheme;
          bed.spec.morph.Incl_Filter = filter;
          bed.spec.morph.Incl_slope = slope;
          bed.spec.morph.LateralBC = lateral;
          bed.D = Field(WholeGrid(bed.spec), [](int32_t j, int32_t k) {
            return -5.0f + 0.3f * std::sin(1.3f * F(j) + 0.7f * F(k));
          });
          bed.qx = Field(Subarea(bed.spec), [](int32_t j, int32_t k) {
            return 1e-5f * (1.0f + 0.5f * std::cos(0.9f * F(j) - 0.4f * F(k)));
          });
          bed.qy = Field(Subarea(bed.spec),
                         [](int32_t j, int32_t k) { return 4e-6f * std::sin(0.8f * F(j * k)); });
          bed.Ax.Fill(2e-5f);
          bed.Ay.Fill(-1e-5f);
          bed.D(2, 2) = 150.0f;  // land, dry
          bed.H(2, 2) = 0.0f;
          bed.D(2, 0) = 120.0f;  // land on a lateral row
          bed.H(2, 0) = 0.0f;
          bed.d50(1, 3) = -99.0f;  // wet, no sediment
          bed.d50(3, 4) = -120.0f;
          float dt = 2e5f;
          Update(bed, dt);
          for (const auto& [j, k] : {std::pair{2, 2}, {2, 0}, {1, 3}, {3, 4}}) {
            EXPECT_EQ(bed.Znew(j, k), bed.D(j, k))
                << "scheme " << scheme << " filter " << filter << " slope " << slope
                << " LateralBC " << lateral << " at " << Point(j, k);
            EXPECT_EQ(bed.dzdt(j, k), 0.0f);
          }
        }
      }
    }
  }
}

// Sediment continuity over a box of points away from the borders: the volume the bed gains,
// (1 − n)·Σ dz·dx·dy, is what enters through the faces bounding the box in the step, −dt·(net
// outflow). A non-uniform flow over a non-uniform bed, on a subarea narrower than the grid so that
// whole-grid and subarea fields meet.
TEST(BedUpdate, MassBalanceOverABoxOfPoints) {
  setup::RunSpec spec = SmallSpec(10, 8, 12.0f, 15.0f);
  spec.J_first = 1;
  spec.J_last = 8;
  Bed bed(spec);
  bed.D = Field(WholeGrid(spec), [](int32_t j, int32_t k) {
    return -6.0f + 0.5f * std::cos(0.5f * F(j)) * std::sin(0.4f * F(k));
  });
  bed.qx = Field(Subarea(spec), [](int32_t j, int32_t k) {
    return 3e-5f * (1.0f + 0.6f * std::sin(0.7f * F(j) + 0.3f * F(k * k)));
  });
  bed.qy = Field(Subarea(spec),
                 [](int32_t j, int32_t k) { return 2e-5f * std::cos(0.5f * F(j * k) + 1.0f); });
  float dt = 2e5f;
  Update(bed, dt);
  const int32_t j0 = 3, j1 = 6, k0 = 2, k1 = 5;
  const double dx = 12.0, dy = 15.0, n = 0.4;
  double gained = 0.0, outflow = 0.0, scale = 0.0;
  for (int32_t k = k0; k <= k1; ++k) {
    for (int32_t j = j0; j <= j1; ++j) {
      const double dz = static_cast<double>(bed.Znew(j, k)) - bed.D(j, k);
      gained += (1.0 - n) * dz * dx * dy;
      scale += (1.0 - n) * std::abs(dz) * dx * dy;
    }
    outflow += (static_cast<double>(bed.qx(j1, k)) - bed.qx(j0 - 1, k)) * dy;
  }
  for (int32_t j = j0; j <= j1; ++j)
    outflow += (static_cast<double>(bed.qy(j, k1)) - bed.qy(j, k0 - 1)) * dx;
  ASSERT_GT(std::abs(outflow * dt), 1.0) << "the flow must not be close to uniform";
  EXPECT_NEAR(gained, -dt * outflow, 1e-5 * scale);
}

// A one-dimensional hump under a steady discharge: depth h = 5 m − zb, zb = exp(−((x − 500)/100)²)
// m, unit discharge 5 m²/s, speed U = 5/h and transport q = 1e-4·U³ m²/s evaluated at the faces
// from the mean depth of the two points, as the transport field does. Analytically
// dz/dt = −(dq/dx)/(1 − n) with dq/dx = 3·1e-4·U²·(5/h²)·dzb/dx. The error of the computed rate
// over the middle half of the domain must fall with the square of the spacing.
TEST(BedUpdate, HumpRateConvergesToTheAnalyticRate) {
  const double L = 1000.0, sigma = 100.0, depth = 5.0, discharge = 5.0, a = 1e-4, n = 0.4;
  auto hump = [&](double x) { return std::exp(-std::pow((x - 0.5 * L) / sigma, 2)); };
  std::vector<double> errors;
  double largestRate = 0.0;
  for (int32_t points : {26, 51, 101, 201}) {
    const double dx = L / (points - 1);
    setup::RunSpec spec = SmallSpec(points, 3, static_cast<float>(dx), 10.0f);
    spec.morph.LateralBC = 0;
    Bed bed(spec);
    bed.D = Field(WholeGrid(spec),
                  [&](int32_t j, int32_t) { return static_cast<float>(hump(j * dx) - depth); });
    bed.H = Field(WholeGrid(spec),
                  [&](int32_t j, int32_t) { return static_cast<float>(depth - hump(j * dx)); });
    bed.qx = Field(Subarea(spec), [&](int32_t j, int32_t) {
      const double h = 0.5 * (2.0 * depth - hump(j * dx) - hump((j + 1) * dx));
      return static_cast<float>(a * std::pow(discharge / h, 3));
    });
    float dt = 1e5f;
    Update(bed, dt);
    double error = 0.0;
    for (int32_t j = 0; j < points; ++j) {
      const double x = j * dx;
      if (x < 0.25 * L || x > 0.75 * L) continue;
      const double h = depth - hump(x), U = discharge / h;
      const double slope = -2.0 * (x - 0.5 * L) / (sigma * sigma) * hump(x);
      const double rate = -3.0 * a * U * U * discharge / (h * h) * slope / (1.0 - n);
      largestRate = std::max(largestRate, std::abs(rate));
      error = std::max(error, std::abs(bed.dzdt(j, 1) - rate));
    }
    errors.push_back(error);
  }
  // Second order: a quarter of the error per halving, nearer 1/3 on the coarsest grid (40 m for a
  // hump of 100 m half-width).
  for (size_t i = 1; i < errors.size(); ++i)
    EXPECT_LT(errors[i], 0.4 * errors[i - 1]) << "refinement " << i;
  EXPECT_LT(errors.back(), errors.front() / 30.0);
  EXPECT_LT(errors.back(), 5e-3 * largestRate);
}

// Inputs symmetric about the middle row k = 3 of a 6 × 7 grid (qy and Ay, components across that
// row, change sign; qy sits on faces k + ½) must give a bed change symmetric about it.
TEST(BedUpdate, InputsSymmetricAboutARowGiveSymmetricChange) {
  auto odd = [](float s) { return s * std::exp(-0.25f * s * s); };
  for (int32_t scheme : {0, 3, 4}) {
    for (int32_t slope = 0; slope <= 1; ++slope) {
      for (int32_t lateral : {0, 1}) {
        Bed bed(SmallSpec(6, 7));
        bed.spec.morph.Morph_Scheme = scheme;
        bed.spec.morph.Incl_slope = slope;
        bed.spec.morph.LateralBC = lateral;
        bed.D = Field(WholeGrid(bed.spec), [](int32_t j, int32_t k) {
          const float r2 = (F(j) - 2.5f) * (F(j) - 2.5f) + F((k - 3) * (k - 3));
          return -4.0f + 0.8f * std::exp(-0.25f * r2);
        });
        bed.qx = Field(Subarea(bed.spec), [](int32_t j, int32_t k) {
          return 1e-5f * (1.0f + 0.2f * F(j) + 0.3f * std::cos(F(k - 3)));
        });
        // The face beyond the last row repeats the one before it, the mirror image of the first
        // row taking its own face for the point value.
        bed.qy = Field(Subarea(bed.spec), [&](int32_t j, int32_t k) {
          return 1e-5f * odd(F(std::min(k, 5)) - 2.5f) * (1.0f + 0.1f * F(j));
        });
        bed.Ax = Field(Subarea(bed.spec), [](int32_t j, int32_t k) {
          return 3e-5f * (1.0f + 0.1f * F(j)) * (1.0f + 0.2f * F(std::abs(k - 3)));
        });
        bed.Ay = Field(Subarea(bed.spec), [&](int32_t j, int32_t k) {
          return 2e-5f * odd(F(k - 3)) * (1.0f + 0.05f * F(j));
        });
        // A symmetric pair of dry land points; not with the slope correction, whose transport at a
        // point looks back to j − 1 and k − 1 only and so is one-sided next to land.
        for (int32_t k : {1, 5}) {
          if (slope == 1) break;
          bed.D(4, k) = 150.0f;
          bed.H(4, k) = 0.0f;
        }
        float dt = 2e5f;
        Update(bed, dt);
        float largest = 0.0f;
        ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
          largest = std::max(largest, std::abs(bed.dzdt(j, k)));
          EXPECT_NEAR(bed.dzdt(j, k), bed.dzdt(j, 6 - k), 1e-12f)
              << "scheme " << scheme << " slope " << slope << " LateralBC " << lateral << " at "
              << Point(j, k);
        });
        EXPECT_GT(largest, 1e-7f);
      }
    }
  }
}

// Inputs symmetric about the diagonal j = k of a square grid (x and y components trade places)
// must give a change symmetric about it, for every scheme and filter, with and without the slope
// correction: x and y are handled alike by every operation.
TEST(BedUpdate, InputsSymmetricAboutTheDiagonalGiveSymmetricChange) {
  for (int32_t scheme = 0; scheme <= 4; ++scheme) {
    for (int32_t filter = 0; filter <= 3; ++filter) {
      for (int32_t slope = 0; slope <= 1; ++slope) {
        Bed bed(SmallSpec(6, 6));
        bed.spec.morph.Morph_Scheme = scheme;
        bed.spec.morph.Incl_Filter = filter;
        bed.spec.morph.Incl_slope = slope;
        auto bump = [](int32_t j, int32_t k) {
          return 0.8f * std::exp(-0.2f * F((j - 2) * (j - 2) + (k - 3) * (k - 3)));
        };
        bed.D = Field(WholeGrid(bed.spec),
                      [&](int32_t j, int32_t k) { return -4.0f + bump(j, k) + bump(k, j); });
        auto along = [](int32_t i, int32_t across) {
          return 1e-4f * (1.0f + 0.3f * std::sin(0.9f * F(i) + 0.4f * F(across)));
        };
        bed.qx = Field(Subarea(bed.spec), [&](int32_t j, int32_t k) { return along(j, k); });
        bed.qy = Field(Subarea(bed.spec), [&](int32_t j, int32_t k) { return along(k, j); });
        // Courant numbers Ax·dt near 0.8, as the time step makes them, and second-order terms above
        // the 1e-10 m/s² the schemes neglect.
        auto rate = [](int32_t i, int32_t across) {
          return 4e-5f * (1.0f + 0.1f * F(i) - 0.05f * F(across));
        };
        bed.Ax = Field(Subarea(bed.spec), [&](int32_t j, int32_t k) { return rate(j, k); });
        bed.Ay = Field(Subarea(bed.spec), [&](int32_t j, int32_t k) { return rate(k, j); });
        bed.d50(1, 4) = bed.d50(4, 1) = -99.0f;
        float dt = 2e4f;
        Update(bed, dt);
        float largest = 0.0f;
        ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
          largest = std::max(largest, std::abs(bed.Znew(j, k) - bed.D(j, k)));
          EXPECT_NEAR(bed.Znew(j, k) - bed.D(j, k), bed.Znew(k, j) - bed.D(k, j), 2e-6f)
              << "scheme " << scheme << " filter " << filter << " slope " << slope << " at "
              << Point(j, k);
        });
        EXPECT_GT(largest, 1e-2f);
      }
    }
  }
}

// The trial loop of the relative bed change rule, on beds where the change per trial is known:
// H = 1 m everywhere, 4 × 3 points, dx = 10 m. With faces qx = (0, 0, q, q) the points j = 2 and
// 3 erode at q/10/0.6 m/s, everything else stays.
TEST(BedUpdate, RelativeChangeRuleShortensAndRepeatsTheStep) {
  struct Case {
    const char* name;
    float q;        // m²/s
    float dt;       // s, given
    float minimum;  // s
    float dtAfter;  // s
    float dzAt2;    // m, bed change at j = 2
    int32_t trialBlocks;
  };
  const Case cases[] = {
      // 0.012 → 2e-3 m/s, 2 m in 1000 s: twice the depth; 500 s then gives exactly 1 m.
      {"shortened by 500 s", 0.012f, 1000.0f, 0.0f, 500.0f, -1.0f, 1},
      // 1.004 m in 100 s: 99.6 s would change the step by less than 0.5 s, so the first trial
      // stands and the shorter step is handed back.
      {"shortened by 0.4 s", 0.06024f, 100.0f, 0.0f, 99.60159f, -1.004f, 0},
      // The minimum step of 800 s bounds the shortening: 1.6 m in 800 s is accepted as it is.
      {"bounded by the minimum step", 0.012f, 1000.0f, 800.0f, 800.0f, -1.6f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bed bed(SmallSpec(4, 3));
    bed.spec.morph.Write_Z_new = 1;
    bed.spec.options.Minimum_morph_step = c.minimum;
    bed.H.Fill(1.0f);
    bed.qx = Field(Subarea(bed.spec), [&](int32_t j, int32_t) { return j >= 2 ? c.q : 0.0f; });
    LogCapture log;
    float dt = c.dt;
    Update(bed, dt);
    EXPECT_NEAR(dt, c.dtAfter, 1e-3f);
    EXPECT_NEAR(bed.Znew(2, 1) - bed.D(2, 1), c.dzAt2, 1e-5f);
    EXPECT_NEAR(bed.dzdt(2, 1), c.dzAt2 / (c.trialBlocks > 0 ? c.dtAfter : c.dt), 1e-7f)
        << "the rate belongs to the step the bed was computed with";
    EXPECT_EQ(bed.Znew(1, 1), bed.D(1, 1));
    const std::string text = log.Text();
    EXPECT_EQ(Count(text, "Iteration number {dz/h limit}\t= "), static_cast<size_t>(c.trialBlocks));
    if (c.trialBlocks > 0) {
      EXPECT_NE(
          text.find("Iteration number {dz/h limit}\t= 1\nj-location for max dz/h\t\t= 2\n"
                    "k-location for max dz/h\t\t= 0\nAdjusted time step used to Znew (secs) = "),
          std::string::npos)
          << text;
    }
    EXPECT_EQ(Count(text, "Iteration did not converge"), 0u);
  }
}

// A change the step cannot reduce: with LateralBC 1 the first row takes the level of the second,
// 1.01 m lower, whatever the step, under 1 m of water. Each trial shortens the step by 1.01; the
// 50th still asks for 6 s less and the loop gives up with the bed and the step of that trial,
// 1000/1.01^49 = 614.4 s. Without Write_Z_new nothing is tested.
TEST(BedUpdate, RelativeChangeRuleGivesUpAfterFiftyTrials) {
  for (int32_t writeZnew : {1, 0}) {
    SCOPED_TRACE("Write_Z_new " + std::to_string(writeZnew));
    Bed bed(SmallSpec(3, 4));
    bed.spec.morph.Write_Z_new = writeZnew;
    bed.spec.morph.LateralBC = 1;
    bed.H.Fill(1.0f);
    bed.D = Field(WholeGrid(bed.spec), [](int32_t, int32_t k) { return k == 0 ? -2.0f : -3.01f; });
    LogCapture log;
    float dt = 1000.0f;
    Update(bed, dt);
    const std::string text = log.Text();
    const float expectedDt = writeZnew == 1 ? 1000.0f / std::pow(1.01f, 49.0f) : 1000.0f;
    EXPECT_NEAR(dt, expectedDt, 0.01f);
    EXPECT_NEAR(bed.Znew(1, 0), -3.01f, 1e-6f);
    EXPECT_NEAR(bed.dzdt(1, 0), -1.01f / expectedDt, 1e-7f);
    if (writeZnew == 1) {
      EXPECT_EQ(Count(text, "Iteration number {dz/h limit}\t= "), 49u);
      EXPECT_NE(text.find("Iteration number {dz/h limit}\t= 49\n"), std::string::npos);
      EXPECT_EQ(text.substr(text.size() - 42), "Iteration did not converge for bed levels\n");
    } else {
      EXPECT_EQ(text, "");
    }
  }
}

}  // namespace
}  // namespace vavaz::morphology
