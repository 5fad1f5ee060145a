#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "run/grid_field.h"
#include "transport/transport_field.h"
#include "transport/wave_face.h"

namespace vavaz::transport {
namespace {

using run::GridField;
using run::IndexRange;

constexpr double kG = 9.80665;  // m/s²
constexpr float kPiF = std::numbers::pi_v<float>;

// Engelund & Hansen by hand (m²/s) on a Chezy bed: 0.05·(C²/g)·θ^2.5·sqrt((s-1) g d³).
double EngelundHansen(double V, double chezy, double d50 = 0.0002, double s = 2.65) {
  double theta = V * V / (chezy * chezy * (s - 1.0) * d50);
  return 0.05 * chezy * chezy / kG * std::pow(theta, 2.5) * std::sqrt((s - 1.0) * kG * d50 * d50 * d50);
}

TEST(CentreVelocities, MeanOfTheTwoFacesAndBordersFromTheInnerFace) {
  const IndexRange line{0, 3, 0, 0};
  GridField<float> H(line), P(line), Q(line);
  const float h[] = {1.0f, 2.0f, 0.0f, 0.0f};  // the last two points are dry
  const float p[] = {3.0f, 6.0f, 0.0f, 0.0f};
  for (int j = 0; j < 4; ++j) {
    H(j, 0) = h[j];
    P(j, 0) = p[j];
  }
  CentreVelocities(H, P, Q);
  // u0 = 3/2 + 3/3; u1 = 6/2 + 3/3; u2 = 0/0 → 0 (both faces dry) + 6/2; u3 = faces of 0 depth.
  EXPECT_FLOAT_EQ(P(0, 0), 2.5f);
  EXPECT_FLOAT_EQ(P(1, 0), 4.0f);
  EXPECT_FLOAT_EQ(P(2, 0), 3.0f);
  EXPECT_FLOAT_EQ(P(3, 0), 0.0f);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(Q(j, 0), 0.0f);  // a single row: v from its own flux
}

setup::RunSpec SmallSpec(int32_t nj, int32_t nk) {
  setup::RunSpec spec;
  spec.pureCurrent = true;
  spec.hydro.grid.jCount = nj;
  spec.hydro.grid.kCount = nk;
  spec.hydro.grid.dx = 10.0f;
  spec.hydro.grid.dy = 20.0f;
  spec.hydro.depthThreshold = 0.015f;
  spec.J_last = nj - 1;
  spec.K_last = nk - 1;
  spec.sedimentStepCount = 1;
  spec.resistance.Bed_Resistance_Descr = 1;
  spec.bedSlopeEffect = false;
  return spec;
}

TEST(DepthGradients, ForwardDifferencesSnappedAndZeroAtDryAndLastPoints) {
  setup::RunSpec spec = SmallSpec(3, 3);
  const IndexRange grid{0, 2, 0, 2};
  GridField<float> H(grid, 2.0f), D(grid), dDdx(grid), dDdy(grid);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) D(j, k) = 0.0123456789f * static_cast<float>(j * j) - 0.2f * static_cast<float>(k);
  H(1, 2) = 0.015f;  // exactly the drying depth: dry
  DepthGradients(spec, H, D, dDdx, dDdy);
  EXPECT_FLOAT_EQ(dDdx(0, 0), 0.001235f);  // 0.0123456789 / 10 m, six decimals
  EXPECT_FLOAT_EQ(dDdx(1, 0), 0.003704f);
  EXPECT_EQ(dDdx(2, 0), 0.0f);             // last column
  EXPECT_FLOAT_EQ(dDdy(0, 0), -0.01f);
  EXPECT_EQ(dDdy(1, 1), 0.0f);             // towards a dry neighbour
  EXPECT_EQ(dDdx(1, 2), 0.0f);             // a dry point
  EXPECT_EQ(dDdy(0, 2), 0.0f);             // last row
}

// A uniform current along j of speed V on a 4 × 3 grid with depth 2 m.
struct Sweep {
  explicit Sweep(float V) : spec(SmallSpec(4, 3)) {
    for (auto* f : {&H, &P, &Q, &d50, &Sg, &R, &B, &dDdx, &dDdy, &qx, &qy, &cx, &cy})
      *f = GridField<float>(grid);
    H.Fill(2.0f);
    P.Fill(2.0f * V);
    d50.Fill(0.0002f);
    Sg.Fill(1.2f);
    R.Fill(50.0f);
    settings = FormulaSettingsOf(spec);
  }
  void Run() {
    ASSERT_FALSE(TransportField(spec, settings, {H, P, Q, dDdx, dDdy, d50, Sg, R, B},
                                {qx, qy, cx, cy}, 1));
  }
  setup::RunSpec spec;
  FormulaSettings settings;
  IndexRange grid{0, 3, 0, 2};
  GridField<float> H, P, Q, d50, Sg, R, B, dDdx, dDdy, qx, qy, cx, cy;
};

TEST(TransportSweep, UniformCurrentAndItsDepthSensitivity) {
  Sweep s(1.0f);
  s.Run();
  const double q = EngelundHansen(1.0, 50.0);
  // The same discharge 5 % shallower, per 5 % of the depth, over (1 - n) dx.
  const double c = (EngelundHansen(1.0 / 0.95, 50.0) - q) / (0.05 * 2.0) / 0.6 / 10.0;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(s.qx(j, k), q, 1e-5 * q) << j << "," << k;  // the last column faces itself
      EXPECT_EQ(s.qy(j, k), 0.0f);
      EXPECT_NEAR(s.cx(j, k), c, 1e-3 * c);
      EXPECT_EQ(s.cy(j, k), 0.0f);
    }
}

TEST(TransportSweep, DryAndSedimentFreeNeighbours) {
  Sweep s(1.0f);
  s.H(2, 1) = 0.01f;      // below the drying depth (0.015 m)
  s.H(2, 2) = 0.015f;     // exactly the drying depth
  s.d50(2, 0) = -99.0f;   // no sediment, enough depth
  s.Run();
  // Towards a dry neighbour: transport from the point's own values, then closed.
  EXPECT_EQ(s.qx(1, 1), 0.0f);
  EXPECT_EQ(s.cx(1, 1), 0.0f);
  EXPECT_EQ(s.qx(2, 1), 0.0f);  // the dry point itself
  // A neighbour at exactly the drying depth is averaged in (depth 1.0075 m) and keeps the face open.
  EXPECT_NE(s.qx(1, 2), 0.0f);
  EXPECT_GT(s.qx(1, 2), s.qx(0, 2));
  // A neighbour without sediment only stops the averaging.
  EXPECT_NEAR(s.qx(1, 0), EngelundHansen(1.0, 50.0), 1e-5 * EngelundHansen(1.0, 50.0));
  EXPECT_EQ(s.qx(2, 0), 0.0f);
}

TEST(WaveAtFace, MeansHalvesAndCalm) {
  struct Case {
    WaveValues a, b, expected;
  };
  const float d350 = 350.0f * kPiF / 180.0f, d10 = 10.0f * kPiF / 180.0f;
  const Case cases[] = {
      {{1.0f, 8.0f, 1.0f}, {2.0f, 6.0f, 2.0f}, {1.5f, 7.0f, 1.5f}},
      {{1.0f, 8.0f, 1.0f}, {0.0f, 6.0f, 2.0f}, {0.5f, 8.0f, 1.0f}},  // only the first has waves
      {{0.0f, 8.0f, 1.0f}, {2.0f, 6.0f, 2.0f}, {1.0f, 6.0f, 2.0f}},
      {{0.0f, 8.0f, 1.0f}, {0.0f, 6.0f, 2.0f}, {0.0f, 0.0f, 0.0f}},
      {{1.0f, 8.0f, d350}, {1.0f, 8.0f, d10}, {1.0f, 8.0f, 0.0f}},    // across north: the short way
  };
  for (const auto& c : cases) {
    WaveValues face = WaveAtFace(c.a, c.b);
    EXPECT_FLOAT_EQ(face.height, c.expected.height);
    EXPECT_FLOAT_EQ(face.period, c.expected.period);
    EXPECT_NEAR(std::remainder(face.direction - c.expected.direction, 2.0f * kPiF), 0.0f, 1e-6f);
  }
}

TEST(WaveCurrentAngle, AcuteAngleBetweenWavesAndCurrent) {
  struct Case {
    float u, v, fromDegrees, gridDegrees, expectedDegrees;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 270.0f, 0.0f, 0.0f},    // current east, waves from the west: along
      {1.0f, 0.0f, 90.0f, 0.0f, 0.0f},     // waves against the current
      {1.0f, 0.0f, 0.0f, 0.0f, 90.0f},     // waves from the north: across
      {0.0f, 1.0f, 180.0f, 0.0f, 0.0f},    // current north, waves from the south
      {1.0f, 1.0f, 270.0f, 0.0f, 45.0f},   // current north-east
      {-1.0f, -1.0f, 0.0f, 0.0f, 45.0f},   // current south-west, waves from the north
      {1.0f, 0.0f, 0.0f, 90.0f, 0.0f},     // x axis points south: waves from the north go along
      {1.0f, -1.0f, 300.0f, 0.0f, 15.0f},  // current to 135°, waves travelling to 120°
  };
  for (const auto& c : cases) {
    float V = std::sqrt(c.u * c.u + c.v * c.v);
    float gamma = WaveCurrentAngle(c.u, c.v, V, c.fromDegrees * kPiF / 180.0f, c.gridDegrees);
    EXPECT_NEAR(gamma * 180.0f / kPiF, c.expectedDegrees, 1e-3f) << c.u << "," << c.v << " from " << c.fromDegrees;
  }
}

TEST(Shoaling, HeightKeepsItsReferenceAndGrowsInShallowWater) {
  float reference = ShoalingReference(5.0f, 8.0f, 1.0f);
  EXPECT_NEAR(ShoaledHeight(5.0f, 8.0f, reference, 1.0f), 1.0f, 1e-5f);
  // Shallow water, long waves: L ≈ T·sqrt(g h) and the factor → 2L, so H ∝ h^-1/4 (Green's law).
  float h1 = 0.5f, h2 = 0.5f * 0.95f;
  float shoaled = ShoaledHeight(h2, 20.0f, ShoalingReference(h1, 20.0f, 0.2f), 0.2f);
  EXPECT_NEAR(shoaled, 0.2f * std::pow(0.95f, -0.25f), 2e-4f);
  EXPECT_EQ(ShoalingReference(5.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(ShoaledHeight(4.0f, 0.0f, 0.0f, 1.0f), 1.0f);
}

}  // namespace
}  // namespace vavaz::transport
