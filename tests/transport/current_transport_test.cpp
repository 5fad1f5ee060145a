// Pure-current transport: the five theories against values computed independently in double
// precision (reference/transport_reference.py), and the behaviours at their thresholds.
#include "transport/current_transport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/run_log.h"
#include "support/test_helpers.h"
#include "transport/grain_shields.h"
#include "transport/sediment_constants.h"

namespace vavaz::transport {
namespace {

using vavaz::testing::CaughtStop;

// One row of the reference table, filled by position from the brace initialisers in kCases.
// qsTolerance is relative to qs, while qnTolerance is an absolute bound in m²/s, since most qn
// references are exactly 0.
struct Case {
  const char* label;
  int32_t theory;
  float V, h, R;  // m/s, m, Manning m^⅓/s or Chezy m^½/s
  int32_t resistanceKind;
  float d50, Sg;        // m, -
  float thetaCrit;      // -
  float Tw, s;          // °C, -
  bool slope;           // bed-slope effect on
  float Sx, Sy, phi;    // -, -, rad
  // Rows pass 0 or 1. The Zyserman-Fredsoe row with 1 has the same qs reference as its row with 0.
  int32_t bedLoadOnly;  //
  float stFactor;       // -
  double qs, qn;        // m²/s
  double qsTolerance;   // relative
  double qnTolerance;   // m²/s
};

// Copies only the fields a row varies. runSediment and every other setting keep the defaults of a
// freshly built FormulaSettings. The memo test calls CurrentTransport with these same settings
// directly.
FormulaSettings SettingsOf(const Case& c) {
  FormulaSettings settings;
  settings.theory = c.theory;
  settings.resistanceKind = c.resistanceKind;
  settings.thetaCrit = c.thetaCrit;
  settings.waterTemperature = c.Tw;
  settings.relativeDensity = c.s;
  settings.bedSlopeEffect = c.slope;
  settings.bedLoadOnly = c.bedLoadOnly;
  settings.stFactor = c.stFactor;
  return settings;
}

// Uses the overload without a memo, and passes phi ahead of Sx and Sy although Case stores it
// after them.
CurrentTransportResult Evaluate(const Case& c) {
  return CurrentTransport(c.V, c.h, c.R, c.d50, c.Sg, c.phi, c.Sx, c.Sy, SettingsOf(c));
}

// Theories 0 to 4 appear in the theory field, plus 5 for the unknown-theory row, which expects 0
// for both results. Every row with the slope effect off has a qn reference of 0.
const Case kCases[] = {
    // clang-format off
    // From reference/transport_reference.py, table CurrentTransport.
    {"Engelund-Hansen, sand", 0, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00023458582683640681, 0, 1e-05, 0},
    {"Engelund-Hansen, Manning, shallow", 0, 0.3f, 0.5f, 40.0f, 0, 0.0001f, 1.0f, 0.045f, 20.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.5f, 4.723613276845916e-06, 0, 1e-05, 0},
    {"Engelund-Hansen, no threshold", 0, 0.1f, 5.0f, 60.0f, 1, 0.001f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 2.7151137365324874e-10, 0, 1e-05, 0},
    {"Engelund-Fredsoe, uniform", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00039715583889221465, 0, 4.05e-05, 0},
    {"Engelund-Fredsoe, graded", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.0011496835164162193, 0, 0.00161, 0},
    {"Engelund-Fredsoe, coarse partly suspended", 1, 1.5f, 3.0f, 50.0f, 1, 0.0008f, 2.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.0003651941066570197, 0, 0.00152, 0},
    {"Engelund-Fredsoe, Manning, warm", 1, 0.6f, 2.0f, 35.0f, 0, 0.0002f, 1.5f, 0.045f, 25.0f, 2.0f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00025596326110652258, 0, 0.00163, 0},
    {"Engelund-Fredsoe, bed load only", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 1, 1.0f, 2.0613590596040522e-05, 0, 1.5e-05, 0},
    {"Engelund-Fredsoe, slope along", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, true, -0.0477668245f, -0.0147760103f, 0.3f, 0, 1.0f, 0.0011723968138951212, 0, 0.00161, 1.18e-09},
    {"Engelund-Fredsoe, slope against", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, true, 0.0477668245f, 0.0147760103f, 0.3f, 0, 1.0f, 0.0011281910609912086, 2.8036888751177141e-23, 0.00161, 1.13e-09},
    {"Engelund-Fredsoe, slope across", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, true, 0.0236416165f, -0.0764269191f, 0.3f, 0, 1.0f, 0.0011524775926063464, 1.5501036207849518e-06, 0.00161, 1.18e-09},
    {"Engelund-Fredsoe, slope oblique, ST_factor", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, true, 0.0666276021f, -0.0745705212f, 0.3f, 0, 2.0f, 0.002269636940367404, 1.6101575304725255e-06, 0.00161, 2.3e-09},
    {"Engelund-Fredsoe, slope oblique, bed load only", 1, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, true, 0.0666276021f, -0.0745705212f, 0.3f, 1, 1.0f, 1.987668983850967e-05, 1.6101575304725255e-06, 1.51e-05, 4.13e-11},
    {"Engelund-Fredsoe, below critical", 1, 0.15f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, true, 0.1f, 0.0f, 0.3f, 0, 1.0f, 0, 0, 0, 0},
    {"Engelund-Fredsoe, grain shear below critical", 1, 0.2f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, true, 0.1f, 0.0f, 0.3f, 0, 1.0f, 0, 0, 0, 0},
    {"Zyserman-Fredsoe, graded", 2, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00091804002972066762, 0, 0.0016, 0},
    {"Zyserman-Fredsoe, uniform fine", 2, 0.8f, 8.0f, 50.0f, 1, 0.0001f, 1.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.015726631494667676, 0, 3.93e-05, 0},
    {"Zyserman-Fredsoe, theta crit 0.06", 2, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.06f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00086615950274512084, 0, 0.00159, 0},
    {"Zyserman-Fredsoe, bed load only ignored", 2, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 1, 1.0f, 0.00091804002972066762, 0, 0.0016, 0},
    {"Zyserman-Fredsoe, slope oblique, theta crit 0.06", 2, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.06f, 10.0f, 2.65f, true, 0.0666276021f, -0.0745705212f, 0.3f, 0, 1.0f, 0.00091224385681889023, 1.6101575304725255e-06, 0.0016, 9.34e-10},
    {"Zyserman-Fredsoe, smooth bed, grain depth = h", 2, 0.405f, 5.0f, 95.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 1.0857307225342123e-07, 0, 0.000469, 0},
    {"Zyserman-Fredsoe, between 0.045 and theta crit", 2, 0.405f, 5.0f, 95.0f, 1, 0.0002f, 1.5f, 0.06f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0, 0, 0, 0},
    {"Meyer-Peter-Muller, sand", 3, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 2.2615664917300276e-05, 0, 1.57e-05, 0},
    {"Meyer-Peter-Muller, gravel", 3, 1.5f, 2.0f, 40.0f, 1, 0.002f, 1.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00016338688633121912, 0, 1.44e-05, 0},
    {"Meyer-Peter-Muller, near critical", 3, 0.42f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 5.371396852327912e-07, 0, 3.86e-05, 0},
    {"Meyer-Peter-Muller, grain shear below critical", 3, 0.3f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0, 0, 0, 0},
    {"Meyer-Peter-Muller, below critical", 3, 0.15f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0, 0, 0, 0},
    {"Ackers-White, fine silt", 4, 0.5f, 5.0f, 50.0f, 1, 3e-05f, 1.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.0068876402375292424, 0, 1e-05, 0},
    {"Ackers-White, graded sand", 4, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00035622890647271811, 0, 0.00113, 0},
    {"Ackers-White, uniform sand, Manning", 4, 1.0f, 5.0f, 45.0f, 0, 0.0002f, 1.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 0.5f, 7.7323474790370856e-05, 0, 1e-05, 0},
    {"Ackers-White, coarse", 4, 2.0f, 3.0f, 50.0f, 1, 0.004f, 1.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00023375755963541637, 0, 1e-05, 0},
    {"Ackers-White, graded gravel", 4, 2.0f, 3.0f, 50.0f, 1, 0.002f, 2.0f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0.00050797794770728424, 0, 0.0011, 0},
    {"unknown theory", 5, 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 0.045f, 10.0f, 2.65f, false, 0.0f, 0.0f, 0.3f, 0, 1.0f, 0, 0, 0, 0},
    // End of the reference table.
    // clang-format on
};

TEST(CurrentTransportTest, MatchesReferenceForEveryTheory) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const CurrentTransportResult q = Evaluate(c);
    // A zero reference means exactly zero.
    EXPECT_NEAR(q.qs, c.qs, c.qsTolerance * std::fabs(c.qs));
    // The qn bound is absolute. For the slope-along row the reference is 0, and any residue up to
    // 1.18e-09 m²/s passes.
    EXPECT_NEAR(q.qn, c.qn, c.qnTolerance);
  }
}

// A linear search by label. A label with no matching row throws std::invalid_argument carrying
// that label, which gtest reports as a failure instead of the test quietly using a wrong row.
const Case& Named(const std::string& label) {
  for (const Case& c : kCases) {
    if (label == c.label) return c;
  }
  throw std::invalid_argument(label);
}

TEST(CurrentTransportTest, ThresholdTheoriesGiveExactZeroAtOrBelowCriticalShields) {
  // θ = g·V²/(Cz²·(s−1)·g·d50) = 0.0273 for 0.15 m/s over 0.2 mm sand with Cz = 50.
  Case weak = Named("Engelund-Fredsoe, below critical");
  // A nonzero cross slope with bedSlopeEffect on, so any slope-driven qn would show if the
  // threshold did not zero it.
  weak.Sy = 0.2f;
  // Three threshold theories, each tried with and without bedLoadOnly. The theory is streamed into
  // each failure message to tell the runs apart.
  for (int32_t theory : {kEngelundFredsoe, kZysermanFredsoe, kMeyerPeterMuller}) {
    for (int32_t bedLoadOnly : {0, 1}) {
      weak.theory = theory;
      weak.bedLoadOnly = bedLoadOnly;
      const CurrentTransportResult q = Evaluate(weak);
      // EXPECT_EQ against 0.0f, so even a tiny positive residue near the threshold fails.
      EXPECT_EQ(q.qs, 0.0f) << theory;
      EXPECT_EQ(q.qn, 0.0f) << theory;
    }
  }
  // The same flow moves sediment under Engelund & Hansen, which has no threshold.
  weak.theory = kEngelundHansen;
  EXPECT_GT(Evaluate(weak).qs, 0.0f);
}

// One uniform row per theory, for theories 1, 2, 4 and 3. Sg just below 1, at 0.5, at 0 and at a
// negative value must each give qs and qn bit-identical to Sg = 1.
TEST(CurrentTransportTest, UniformSedimentForAnyGradationUpToOne) {
  for (const char* label : {"Engelund-Fredsoe, uniform", "Zyserman-Fredsoe, uniform fine",
                            "Ackers-White, uniform sand, Manning", "Meyer-Peter-Muller, gravel"}) {
    const Case& uniform = Named(label);
    const CurrentTransportResult reference = Evaluate(uniform);
    for (float Sg : {0.999f, 0.5f, 0.0f, -2.0f}) {
      Case c = uniform;
      c.Sg = Sg;
      const CurrentTransportResult q = Evaluate(c);
      EXPECT_EQ(q.qs, reference.qs) << label << " Sg " << Sg;
      EXPECT_EQ(q.qn, reference.qn) << label << " Sg " << Sg;
    }
  }
}

// The slope vector has length √2·1e-5 ≈ 1.41e-5 with the slope effect switched on. qs must equal
// the flat row exactly, and qn must be exactly 0.
TEST(CurrentTransportTest, SlopeVectorShorterThanToleranceChangesNothing) {
  for (const char* label : {"Engelund-Fredsoe, graded", "Zyserman-Fredsoe, graded"}) {
    const Case& flat = Named(label);
    const CurrentTransportResult reference = Evaluate(flat);
    Case c = flat;
    c.slope = true;
    c.Sx = 1.0e-5f;
    c.Sy = -1.0e-5f;
    const CurrentTransportResult q = Evaluate(c);
    EXPECT_EQ(q.qs, reference.qs) << label;
    EXPECT_EQ(q.qn, 0.0f) << label;
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The formula marks a face that took the bed load alone in the caller's memo and writes nothing.
TEST(CurrentTransportTest, BedLoadOnlyMarkedInTheMemoNotLogged) {
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / "vavaz_transport_note_test.log";
  // ASSERT, so the checks below never read a log file that failed to open.
  ASSERT_TRUE(core::OpenRunLog(log.string()));
  Case zyserman = Named("Zyserman-Fredsoe, graded");
  zyserman.bedLoadOnly = 1;
  // Neither a flow below the threshold nor theory 2 takes the bed load alone.
  const std::pair<Case, bool> cases[] = {{Named("Engelund-Fredsoe, below critical"), false},
                                         {zyserman, false},
                                         {Named("Engelund-Fredsoe, bed load only"), true}};
  for (const auto& [c, expected] : cases) {
    // A fresh memo for each case, so a flag set by an earlier case cannot carry into the next one.
    SuspensionRangeMemo memo;
    // The memo overload is called directly because Evaluate takes no memo.
    CurrentTransport(c.V, c.h, c.R, c.d50, c.Sg, c.phi, c.Sx, c.Sy, SettingsOf(c), memo);
    EXPECT_EQ(memo.bedLoadOnly, expected) << c.label;
  }
  // The run log is closed before the file is read and compared with the empty string, and the file
  // is removed afterwards.
  core::CloseRunLog();
  EXPECT_EQ(ReadFile(log), "");
  std::filesystem::remove(log);
}

TEST(CurrentTransportTest, GrainDepthIsWholeDepthWhenItCannotCarryTheCurrent) {
  // Cz = 95 over 0.2 mm sand in 5 m: the grain-roughness profile gives only Cz/√g = 29.3 over
  // the whole depth, less than 95/√g = 30.3, so h' = h and θ' = θ.
  const float V = 0.405f, h = 5.0f, Cz = 95.0f;
  // The slope follows from the Chezy relation V = Cz·√(h·I): I = (V/Cz)²/h = (0.405/95)²/5 ≈
  // 3.63e-6.
  const float I = (V / Cz) * (V / Cz) / h;
  // Exact equality: the whole depth comes back unchanged, not a value reached by iteration.
  EXPECT_EQ(tetapr(V, h, I, 2e-4f, 2.65f).hPrime, h);
}

// The grain-depth iteration as described step by step, each residual and slope evaluated on its
// own; tetapr shares the logarithms between them and must reach the same depth, bit for bit.
float GrainDepthStepByStep(float V, float h, float I, float d50) {
  // dF is the derivative of F. The term 2.5/x·√(gI·x), plus half of F's bracket times √(gI/x),
  // collapses to (1.25·ln(x/ks) + 5.5)·√(gI/x).
  const float ks = 2.5f * d50, gI = 9.80665f * I;
  const auto F = [&](float x) { return (2.5f * std::log(x / ks) + 6.0f) * std::sqrt(gI * x) - V; };
  const auto dF = [&](float x) { return (1.25f * std::log(x / ks) + 5.5f) * std::sqrt(gI / x); };
  // Even the whole depth carries less than V, so h itself is the answer, as in the test above.
  if (F(h) < 0.0f) return h;
  // Newton starts at h/2. lo and hi start as the bracket [ks, h] for the bisection fallback.
  float lo = ks, hi = h, x = 0.5f * h;
  for (int pass = 0; pass < 100; ++pass) {
    const float F0 = F(x);
    // Each pass has two stopping tests, both at 1e-6: the residual at x and the length of the
    // Newton step. Either one returns x, not x1.
    if (std::fabs(F0) < 1e-6f) return x;
    float x1 = x - F0 / dF(x);
    if (std::fabs(x1 - x) < 1e-6f) return x;
    // A Newton step that leaves the bracket is handled by keeping the half whose end changes sign
    // against F0 and moving x1 to its midpoint. If neither end shows a sign change, the result is
    // NaN, which the sweep below skips as a stopping case.
    if (x1 < lo || x1 > hi) {
      if (F(lo) * F0 < 0.0f) {
        hi = x;
      } else if (F(hi) * F0 < 0.0f) {
        lo = x;
      } else {
        return std::numeric_limits<float>::quiet_NaN();
      }
      x1 = 0.5f * (lo + hi);
    }
    // The residual at x1 is tested before x1 becomes x, so a converged x1 is returned here rather
    // than after one more pass.
    if (std::fabs(F(x1)) < 1e-6f) return x1;
    x = x1;
  }
  // A hundred passes without meeting a stopping test also give NaN.
  return std::numeric_limits<float>::quiet_NaN();
}

TEST(CurrentTransportTest, GrainDepthSameAsEvaluatingEachStepApart) {
  int cases = 0;
  // 5 depths × 4 sizes × 4 Chezy values × 4 speeds make 320 combinations.
  for (float h : {0.1f, 0.5f, 2.0f, 8.0f, 30.0f}) {
    for (float d50 : {6e-5f, 2e-4f, 1e-3f, 2e-3f}) {
      for (float Cz : {25.0f, 45.0f, 70.0f, 95.0f}) {
        for (float V : {0.2f, 0.6f, 1.5f, 3.0f}) {
          const float I = (V / Cz) * (V / Cz) / h;
          const float expected = GrainDepthStepByStep(V, h, I, d50);
          if (!std::isfinite(expected)) continue;  // the cases that stop the run
          ++cases;
          // EXPECT_EQ on floats, so a difference in the last bit fails.
          EXPECT_EQ(tetapr(V, h, I, d50, 2.65f).hPrime, expected)
              << "h " << h << " d50 " << d50 << " Cz " << Cz << " V " << V;
        }
      }
    }
  }
  // More than 250 of the 320 must be compared, so skipped stopping cases cannot hollow out the
  // sweep.
  EXPECT_GT(cases, 250);
}

// A memo shared along a row of faces whose sediment changes every few faces, on and off the run's
// sediment, with the water temperature changing too: every value is the one worked out afresh.
TEST(CurrentTransportTest, SuspensionRangeMemoGivesTheSameValuesBitForBit) {
  struct Face {
    float d50, Sg, Tw;  // m, -, °C
  };
  // Consecutive repeats let the memo be reused, and the changes of d50, Sg and Tw between them
  // would expose a stale entry. Sg 1.0 and 0.0 both count as uniform, and the last face returns to
  // the first face's values after the others.
  const Face kRow[] = {{2e-4f, 1.5f, 10.0f},   {2e-4f, 1.5f, 10.0f},   {1.5e-4f, 1.5f, 10.0f},
                       {1.5e-4f, 1.5f, 10.0f}, {1.5e-4f, 2.0f, 10.0f}, {1.5e-4f, 2.0f, 25.0f},
                       {2e-4f, 1.5f, 25.0f},   {8e-4f, 1.0f, 25.0f},   {8e-4f, 0.0f, 25.0f},
                       {2e-4f, 1.5f, 10.0f}};
  // These are the two theories whose suspended load is checked. Each runs once with default
  // run-sediment constants and once with those for 0.2 mm and Sg 1.5.
  for (int32_t theory : {kEngelundFredsoe, kZysermanFredsoe}) {
    for (bool runSediment : {false, true}) {
      FormulaSettings settings;
      settings.theory = theory;
      settings.resistanceKind = 1;
      SuspensionRangeMemo memo;
      int compared = 0;
      for (const Face& f : kRow) {
        settings.waterTemperature = f.Tw;
        // SedimentConstantsOf reads settings after the face's temperature is set, so the constants
        // follow Tw while d50 and Sg stay fixed. Only some faces match them.
        settings.runSediment =
            runSediment ? SedimentConstantsOf(2e-4f, 1.5f, settings) : SedimentConstants{};
        for (float h : {0.5f, 3.0f, 20.0f}) {
          for (float V : {0.4f, 1.0f, 2.5f}) {
            // fresh uses no memo, while kept shares one memo across the whole row of faces, depths
            // and speeds.
            const auto fresh =
                CurrentTransport(V, h, 50.0f, f.d50, f.Sg, 0.0f, 0.0f, 0.0f, settings);
            const auto kept =
                CurrentTransport(V, h, 50.0f, f.d50, f.Sg, 0.0f, 0.0f, 0.0f, settings, memo);
            // Bit patterns are compared, so a change of sign on zero or a NaN result is judged by
            // its bits, which float equality treats differently.
            EXPECT_EQ(std::bit_cast<uint32_t>(kept.qs), std::bit_cast<uint32_t>(fresh.qs))
                << "theory " << theory << " d50 " << f.d50 << " Sg " << f.Sg << " Tw " << f.Tw
                << " h " << h << " V " << V;
            // Ten faces × 3 depths × 3 speeds give 90 calls per pass, and more than 60 of them
            // must have a positive qs.
            compared += fresh.qs > 0.0f;
          }
        }
      }
      EXPECT_GT(compared, 60);  // the suspended load is worked out for most of them
    }
  }
}

TEST(CurrentTransportTest, GrainShieldsSolverStops) {
  // Chezy 5 in 1 cm over 2 mm grains: the profile carries the speed below ks, outside the
  // bracket, so the bisection step finds no sign change.
  Case rough = Named("Meyer-Peter-Muller, gravel");
  rough.h = 0.01f;
  rough.R = 5.0f;
  rough.V = 1.0f;
  for (int32_t theory : {kEngelundFredsoe, kZysermanFredsoe, kMeyerPeterMuller}) {
    rough.theory = theory;
    const auto stop = CaughtStop([&] { Evaluate(rough); });
    ASSERT_TRUE(stop.has_value()) << theory;
    EXPECT_EQ(stop->message, "ERR in SOLVE_X (bisection step)");
    EXPECT_EQ(stop->code, 1);
  }

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With V set to NaN, every residual is NaN and no stopping test can pass. tetapr therefore ends
  // with its iteration-limit stop rather than the bisection one.
  const auto stop = CaughtStop([&] { tetapr(nan, 5.0f, 1e-4f, 2e-4f, 2.65f); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message, "ERR: Too many iterations in <tetapr>");
  EXPECT_EQ(stop->code, 1);
}

// The rows at 0.999 and 1.0, and at 60.0 and 60.01, straddle the ends of the middle range. Only
// 1.0 and 60.0 get values that differ from the constant sets on either side.
TEST(AckersWhiteTest, CoefficientRangesIncludeBothEndsInTheMiddleSet) {
  struct Row {
    float Dgr;
    double n, m, A, Cw;
  };
  const Row rows[] = {
      // clang-format off
      // From reference/transport_reference.py, table AckersWhite.
      {0.5f, 1, 11, 0.37, 0.00029500000000000001},
      {0.999f, 1, 11, 0.37, 0.00029500000000000001},
      {1.0f, 1, 11, 0.37, 0.00029512092266663868},
      {4.0f, 0.66284640485634105, 3.7549999999999999, 0.255, 0.0067517342815417254},
      {20.0f, 0.27142320242817042, 1.823, 0.19142956348249518, 0.03149682213707735},
      {60.0f, 0.0042352997851594631, 1.5010000000000001, 0.16969287232092353, 0.024756583307113795},
      {60.01f, 0, 1.5, 0.17000000000000001, 0.025000000000000001},
      {100.0f, 0, 1.5, 0.17000000000000001, 0.025000000000000001},
      // End of the reference table.
      // clang-format on
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Dgr);
    const AckersWhiteCoefficients c = AckersWhiteCoefficientsFor(row.Dgr);
    // n alone gets an absolute term of 1e-7. n is 0 above Dgr 60, where a purely relative bound
    // would demand exactly 0.
    EXPECT_NEAR(c.n, row.n, 1e-5 * row.n + 1e-7);
    EXPECT_NEAR(c.m, row.m, 1e-5 * row.m);
    EXPECT_NEAR(c.A, row.A, 1e-5 * row.A);
    EXPECT_NEAR(c.Cw, row.Cw, 1e-5 * row.Cw);
  }
}

}  // namespace
}  // namespace vavaz::transport
