#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "core/error_stop.h"
#include "core/grid_field.h"
#include "core/run_log.h"
#include "support/test_helpers.h"
#include "support/thread_count.h"
#include "transport/bijker.h"
#include "transport/current_transport.h"
#include "transport/transport_field.h"
#include "transport/wave_face.h"

namespace vavaz::transport {
namespace {

using core::GridField;
using core::IndexRange;

constexpr double kG = 9.80665;  // m/s²
constexpr float kPiF = std::numbers::pi_v<float>;

// Engelund & Hansen by hand (m²/s) on a Chezy bed: 0.05·(C²/g)·θ^2.5·sqrt((s-1) g d³).
double EngelundHansen(double V, double chezy, double d50 = 0.0002, double s = 2.65) {
  double theta = V * V / (chezy * chezy * (s - 1.0) * d50);
  return 0.05 * chezy * chezy / kG * std::pow(theta, 2.5) *
         std::sqrt((s - 1.0) * kG * d50 * d50 * d50);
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

// Each call snaps to the decimals it is given, whatever an earlier call asked for.
TEST(SnapToDecimals, NearestMultipleOfTheDecimalsOfEachCall) {
  const struct {
    float x;
    int decimals;
    float expected;
  } cases[] = {{0.1234567f, 6, 0.123457f}, {0.1234567f, 2, 0.12f},
               {-0.125f, 2, -0.13f},       {2.5f, 0, 3.0f},
               {0.1234567f, 6, 0.123457f}, {1234.5f, -2, 1200.0f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(SnapToDecimals(c.x, c.decimals), c.expected) << c.x << " " << c.decimals;
}

TEST(DepthGradients, ForwardDifferencesSnappedAndZeroAtDryAndLastPoints) {
  setup::RunSpec spec = SmallSpec(3, 3);
  const IndexRange grid{0, 2, 0, 2};
  GridField<float> H(grid, 2.0f), D(grid), dDdx(grid), dDdy(grid);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      D(j, k) = 0.0123456789f * static_cast<float>(j * j) - 0.2f * static_cast<float>(k);
  H(1, 2) = 0.015f;  // exactly the drying depth: dry
  DepthGradients(spec, H, D, dDdx, dDdy);
  EXPECT_FLOAT_EQ(dDdx(0, 0), 0.001235f);  // 0.0123456789 / 10 m, six decimals
  EXPECT_FLOAT_EQ(dDdx(1, 0), 0.003704f);
  EXPECT_EQ(dDdx(2, 0), 0.0f);  // last column
  EXPECT_FLOAT_EQ(dDdy(0, 0), -0.01f);
  EXPECT_EQ(dDdy(1, 1), 0.0f);  // towards a dry neighbour
  EXPECT_EQ(dDdx(1, 2), 0.0f);  // a dry point
  EXPECT_EQ(dDdy(0, 2), 0.0f);  // last row
}

// A uniform current along j of speed V on a 4 × 3 grid with depth 2 m.
struct Sweep {
  explicit Sweep(float V, int32_t nj = 4) : spec(SmallSpec(nj, 3)), grid{0, nj - 1, 0, 2} {
    for (auto* f : {&H, &P, &Q, &d50, &Sg, &R, &B, &dDdx, &dDdy, &qx, &qy, &cx, &cy})
      *f = GridField<float>(grid);
    H.Fill(2.0f);
    P.Fill(2.0f * V);
    d50.Fill(0.0002f);
    Sg.Fill(1.2f);
    R.Fill(50.0f);
    settings = FormulaSettingsOf(spec);
  }
  SweepOutcome Run() {
    const SweepOutcome outcome =
        TransportField(spec, settings, {H, P, Q, dDdx, dDdy, d50, Sg, R, B}, {qx, qy, cx, cy}, 1);
    EXPECT_FALSE(outcome.stopped);
    return outcome;
  }
  setup::RunSpec spec;
  FormulaSettings settings;
  IndexRange grid;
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
  s.H(2, 1) = 0.01f;     // below the drying depth (0.015 m)
  s.H(2, 2) = 0.015f;    // exactly the drying depth
  s.d50(2, 0) = -99.0f;  // no sediment, enough depth
  s.Run();
  // Towards a dry neighbour: transport from the point's own values, then closed.
  EXPECT_EQ(s.qx(1, 1), 0.0f);
  EXPECT_EQ(s.cx(1, 1), 0.0f);
  EXPECT_EQ(s.qx(2, 1), 0.0f);  // the dry point itself
  // A neighbour at exactly the drying depth is averaged in (depth 1.0075 m) and keeps the face
  // open.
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
      {{1.0f, 8.0f, d350}, {1.0f, 8.0f, d10}, {1.0f, 8.0f, 0.0f}},  // across north: the short way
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
    EXPECT_NEAR(gamma * 180.0f / kPiF, c.expectedDegrees, 1e-3f)
        << c.u << "," << c.v << " from " << c.fromDegrees;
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

// --- Waves and current ----------------------------------------------------------------------

constexpr float kDegree = kPiF / 180.0f;

// A uniform current along j (depth 2 m) under uniform waves from the west (along the current) on a
// 4 × 3 grid, with waves on the same grid.
struct WaveSweep : Sweep {
  WaveSweep(float V, int theory, float height = 0.5f, float period = 8.0f, int32_t nj = 4)
      : Sweep(V, nj) {
    spec.pureCurrent = false;
    spec.withWaves = true;
    spec.wavesCurrent.Transport_Theory = theory;
    spec.pureCurrentCase.Transport_Theory = 1;  // the table's pure-current theory
    spec.waveAreaJLast = nj - 1;
    spec.waveAreaKLast = 2;
    spec.resistance.Bed_Resistance_Descr = 1;
    settings = FormulaSettingsOf(spec);
    for (auto* f : {&Hw, &Tw, &Dw}) *f = GridField<float>(grid);
    Hw.Fill(height);
    Tw.Fill(period);
    Dw.Fill(270.0f * kDegree);
    B.Fill(5.0f);
  }
  void Run() {
    ASSERT_FALSE(
        TransportField(spec, settings,
                       {H, P, Q, dDdx, dDdy, d50, Sg, R, B, &Hw, &Tw, &Dw, table1, table2, &axes},
                       {qx, qy, cx, cy}, 1)
            .stopped);
  }
  float Bijker(float V, float height, float period = 8.0f) const {
    return BijkerTransport(V, 2.0f, 50.0f, 0.0002f, 1.2f, 5.0f, height, period, settings);
  }
  GridField<float> Hw, Tw, Dw;
  std::vector<float> table1, table2;
  setup::TableAxes axes;
};

// A table made by vavaz-table from the Bijker formula, with the face conditions of the sweeps
// below on its nodes: V 0.5..1.5, Hrms/h 0.15..0.35, Hrms 0.25..0.75, Tp 6..10, Sg 1.1..1.3,
// d50 0.1..0.4 mm, Γ 0..90°.
void MakeBijkerTable(const std::string& base, WaveSweep& sweep) {
  std::string command = std::string(VAVAZ_TABLE_TOOL) +
                        " --V 0.5,0.5,3 --HoD 0.15,0.1,3 --H 0.25,0.25,3 --T 6,2,3 --Sg 1.1,0.1,3"
                        " --d50 0.0001,2,3 --gamma 0,45,3 --chezy 50 --bijker-b 5 " +
                        base + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  setup::TableHeader header = setup::ReadTableHeader(base + ".dat");
  sweep.axes = setup::LoadTable(base + ".dat", 1, header, 1.0f, sweep.table1);
}

TEST(WaveSweep, TableFromBijkerReproducesBijkerOnItsNodesAndLiesBetweenElsewhere) {
  std::string base = ::testing::TempDir() + "bijker_table_" + std::to_string(::getpid());
  for (float V : {1.0f, 1.25f}) {
    WaveSweep bijker(V, 1), table(V, 0);
    MakeBijkerTable(base, table);
    bijker.Run();
    table.Run();
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 4; ++j) {
        if (V == 1.0f) {
          EXPECT_NEAR(table.qx(j, k), bijker.qx(j, k), 1e-4f * bijker.qx(j, k)) << j << "," << k;
        } else {  // between the nodes at 1.0 and 1.5 m/s
          EXPECT_GT(table.qx(j, k), bijker.Bijker(1.0f, 0.5f));
          EXPECT_LT(table.qx(j, k), bijker.Bijker(1.5f, 0.5f));
        }
      }
  }
}

TEST(WaveSweep, WavesThatDoNotCountFallBackToThePureCurrentTheory) {
  struct Case {
    float height, period;
  };
  for (const Case& c : {Case{0.5f, 0.0f}, Case{0.001f, 8.0f}}) {  // no period; Hf/h = 0.0005
    WaveSweep s(1.0f, 0, c.height, c.period);
    s.Run();  // no table: reaching it would stop the run
    float expected =
        CurrentTransport(1.0f, 2.0f, 50.0f, 0.0002f, 1.2f, 0.0f, 0.0f, 0.0f, s.settings).qs;
    EXPECT_NEAR(s.qx(1, 1), expected, 1e-6f * expected) << c.height << " m, " << c.period << " s";
  }
}

TEST(WaveSweep, FaceWithOneCalmWavePointTakesHalfTheOtherHeight) {
  WaveSweep s(1.0f, 1);
  s.Hw(2, 1) = 0.0f;
  s.Run();
  EXPECT_NEAR(s.qx(1, 1), s.Bijker(1.0f, 0.25f), 1e-6f * s.Bijker(1.0f, 0.25f));
  EXPECT_NEAR(s.qx(0, 1), s.Bijker(1.0f, 0.5f), 1e-6f * s.Bijker(1.0f, 0.5f));
  // A neighbour at exactly the drying depth takes part in the face's depth and current but not in
  // its waves: the point's own waves, not halved, whatever the neighbour's.
  float face[2];
  for (int i = 0; i < 2; ++i) {
    WaveSweep shallow(1.0f, 1);
    shallow.H(2, 1) = 0.015f;
    shallow.Hw(2, 1) = i == 0 ? 0.9f : 0.5f;
    shallow.Run();
    face[i] = shallow.qx(1, 1);
  }
  EXPECT_NE(face[0], 0.0f);
  EXPECT_EQ(face[0], face[1]);
}

// The wave height correction with its reference in column 0, over columns 1 to jEnd of every row,
// with the transmission coefficient `transmission` and a breaking limit of 0.8 of the depth.
void CorrectHeights(WaveSweep& s, int32_t jEnd, float transmission) {
  auto& o = s.spec.options;
  o.Correct_wave_heights = true;
  o.j_reference_column = 0;
  o.j_start_w = 1;
  o.j_end_w = jEnd;
  o.k_start_w = 0;
  o.k_end_w = 2;
  o.Wave_transmission_coeff = transmission;
  s.spec.waveBreaking.Gamma2 = 0.8f;
}

TEST(WaveSweep, HeightCorrectionRaisesHeightsToTheTransmittedReference) {
  WaveSweep s(1.0f, 1, 0.2f);
  for (int k = 0; k < 3; ++k) s.Hw(0, k) = 1.0f;  // the reference column has the high waves
  CorrectHeights(s, 2, 0.5f);
  s.Run();
  // Reference: the x-face of column 0 (mean of 1.0 and 0.2 m); the box lifts 0.2 m to half of it,
  // below the breaking limit 0.8·2 m. Column 3 lies outside the box.
  EXPECT_NEAR(s.qx(1, 1), s.Bijker(1.0f, 0.3f), 1e-6f * s.Bijker(1.0f, 0.3f));
  EXPECT_NEAR(s.qx(2, 2), s.Bijker(1.0f, 0.3f), 1e-6f * s.Bijker(1.0f, 0.3f));
  EXPECT_NEAR(s.qx(3, 1), s.Bijker(1.0f, 0.2f), 1e-6f * s.Bijker(1.0f, 0.2f));
}

// Points per row of a grid whose sweep goes to several threads.
constexpr int32_t kWide = 64;

// The reference height passes from row to row: a row whose reference point carries no transport
// (here it has no sediment) takes the height of the row before, whatever the threads.
TEST(WaveSweep, HeightCorrectionWithoutAReferenceInTheRowTakesTheRowBefore) {
  std::vector<float> first;
  for (int threads : {1, 2, 3}) {
    vavaz::testing::ScopedThreadCount scoped(threads);
    WaveSweep s(1.0f, 1, 0.2f, 8.0f, kWide);
    const float reference[] = {0.6f, 1.0f, 1.4f};  // m, wave height in the reference column
    for (int k = 0; k < 3; ++k) s.Hw(0, k) = reference[k];
    s.d50(0, 1) = -100.0f;
    CorrectHeights(s, 3, 0.9f);
    s.Run();
    // The reference is the x-face of column 0, the mean of its waves and the 0.2 m of column 1;
    // column 1 is lifted to 0.9 of it, row 1 to that of row 0.
    const float lifted[] = {0.9f * (0.5f * (reference[0] + 0.2f)),
                            0.9f * (0.5f * (reference[0] + 0.2f)),
                            0.9f * (0.5f * (reference[2] + 0.2f))};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(s.qx(1, k), s.Bijker(1.0f, lifted[k]), 1e-6f * s.Bijker(1.0f, lifted[k]))
          << k << ", " << threads << " threads";
    std::vector<float> all;
    for (const auto* f : {&s.qx, &s.qy, &s.cx, &s.cy})
      all.insert(all.end(), f->Values().begin(), f->Values().end());
    if (threads == 1) first = all;
    EXPECT_EQ(all, first) << threads << " threads";
  }
}

// Engelund & Fredsoe with bed load only: the sweep says a face took the bed load alone, whatever
// the threads, and writes nothing itself (the run notes it once); with the suspended load, or
// where nothing moves, it says nothing.
TEST(TransportSweep, BedLoadOnlyIsReportedNotLogged) {
  vavaz::testing::ScratchDir dir;
  for (int threads : {1, 2, 3}) {
    vavaz::testing::ScopedThreadCount scoped(threads);
    const std::string log = dir / ("run" + std::to_string(threads) + ".log");
    ASSERT_TRUE(core::OpenRunLog(log));
    for (const auto& [speed, bedLoadOnly, expected] :
         {std::tuple{1.0f, 1, true}, {1.0f, 0, false}, {0.05f, 1, false}}) {
      Sweep s(speed, kWide);
      s.spec.pureCurrentCase.Transport_Theory = kEngelundFredsoe;
      s.spec.options.Bed_Load_Only = bedLoadOnly;
      s.settings = FormulaSettingsOf(s.spec);
      EXPECT_EQ(s.Run().bedLoadOnly, expected) << threads << " " << speed << " " << bedLoadOnly;
    }
    core::CloseRunLog();
    EXPECT_EQ(vavaz::testing::ReadText(log), "") << threads;
  }
}

// The y-faces of row 1 (the mean of 1.2 and 3 m/s) and every face of row 2 run faster than the
// table reaches: whatever the threads, the run stops with the report of the first of them, the
// y-face of (0, 1), once, as one thread would stop it.
TEST(WaveSweep, TableRangeErrorReportsTheFirstFaceOnce) {
  vavaz::testing::ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  vavaz::testing::ScratchDir dir;
  std::vector<std::string> logs;
  for (int threads : {1, 2, 3}) {
    vavaz::testing::ScopedThreadCount scoped(threads);
    WaveSweep s(1.0f, 0, 0.5f, 8.0f, kWide);
    const float speed[] = {1.0f, 1.2f, 3.0f};  // m/s, per row
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < kWide; ++j) s.P(j, k) = 2.0f * speed[k];  // m²/s
    // Speeds up to 1.4 m/s; the other axes hold every face's conditions.
    s.axes.origin = {-0.2f, 0.05f, 0.25f, 4.0f, 1.0f, std::log(0.0001f), 0.0f, 0.0f, 0.0f};
    s.axes.step = {0.2f, 0.05f, 0.25f, 2.0f, 0.5f, std::log(2.0f), 0.01f, 0.01f, 15.0f};
    s.axes.count = {9, 10, 4, 5, 3, 4, 1, 1, 7};
    s.table1.assign(9 * 10 * 4 * 5 * 3 * 4 * 7, 1e-5f);
    const std::string log = dir / ("run" + std::to_string(threads) + ".log");
    ASSERT_TRUE(core::OpenRunLog(log));
    core::SetErrorLog(core::RunLogChannel());
    auto stop = vavaz::testing::ReportedStop([&] {
      TransportField(s.spec, s.settings,
                     {s.H, s.P, s.Q, s.dDdx, s.dDdy, s.d50, s.Sg, s.R, s.B, &s.Hw, &s.Tw, &s.Dw,
                      s.table1, s.table2, &s.axes},
                     {s.qx, s.qy, s.cx, s.cy}, 1);
    });
    core::SetErrorLog(-1);
    core::CloseRunLog();
    ASSERT_TRUE(stop) << threads;
    EXPECT_EQ(stop->message, "ERR: V > V_max in Sed. Transp. table");
    logs.push_back(vavaz::testing::ReadText(log));
  }
  EXPECT_EQ(logs[0],
            "   Gridpoint j =   0    k =   1\n"
            "   V     =    2.100\n"
            "   V_max =    1.400\n"
            "ERR: V > V_max in Sed. Transp. table\n"
            "Abnormal completion\n");
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_EQ(logs[2], logs[0]);
}

}  // namespace
}  // namespace vavaz::transport
