// Bijker's waves-and-current transport against values computed independently in double
// precision (reference/transport_reference.py).
#include "transport/bijker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_helpers.h"

namespace vavaz::transport {
namespace {

using vavaz::testing::CaughtStop;

// One row of the reference table. The brace initialisers in kCases fill the fields by position, so
// inserting or reordering a field shifts every row's values into the wrong inputs.
struct Case {
  const char* label;
  float V, h, R;  // m/s, m, Manning m^⅓/s or Chezy m^½/s
  // Rows pass 0 or 1, and the row labelled Manning passes 0, which fits the two readings of R
  // given above.
  int32_t resistanceKind;
  float d50, Sg, Tw, s, B;  // m, -, °C, -, -
  float H, T;               // m, s; T = 0 for no waves
  double q;                 // m²/s
  double tolerance;         // relative
};

// Water temperature and relative density reach the formula through FormulaSettings, and every
// other setting keeps its default. B is passed ahead of H and T, although Case stores it after Tw
// and s.
float Evaluate(const Case& c) {
  FormulaSettings settings;
  settings.resistanceKind = c.resistanceKind;
  settings.waterTemperature = c.Tw;
  settings.relativeDensity = c.s;
  return BijkerTransport(c.V, c.h, c.R, c.d50, c.Sg, c.B, c.H, c.T, settings);
}

// Rows with T = 0 have no waves. The two rows whose q is 0 also carry a tolerance of 0.
const Case kCases[] = {
    // clang-format off
    // From reference/transport_reference.py, table BijkerTransport.
    {"current only", 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 10.0f, 2.65f, 5.0f, 0.0f, 0.0f, 0.00032115608408595035, 4.45e-05},
    {"waves, shallow-water wave length", 1.0f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 10.0f, 2.65f, 5.0f, 1.0f, 8.0f, 0.0011724346798414902, 3.46e-05},
    {"waves, deep-water wave length", 0.5f, 20.0f, 55.0f, 1, 0.0002f, 1.5f, 10.0f, 2.65f, 5.0f, 2.0f, 6.0f, 0.00021806437483530404, 4.24e-05},
    {"waves, Manning, uniform", 0.7f, 3.0f, 40.0f, 0, 0.0003f, 1.0f, 15.0f, 2.65f, 3.0f, 1.0f, 7.0f, 0.00026647189073931863, 2.77e-05},
    {"waves, steep profile z > 2", 0.8f, 4.0f, 50.0f, 1, 0.0005f, 1.3f, 10.0f, 2.65f, 5.0f, 0.8f, 6.0f, 0.00025556977588023688, 3.57e-05},
    {"waves, rough bed fw = 0.32", 0.6f, 5.0f, 30.0f, 1, 0.0002f, 1.5f, 10.0f, 2.65f, 5.0f, 0.5f, 4.0f, 9.1294457886631223e-05, 4.27e-05},
    {"waves, coarse graded, shallow, z = 27", 0.306389f, 0.1f, 60.0f, 1, 0.002f, 3.0f, 10.0f, 2.65f, 5.0f, 0.03f, 6.0f, 2.2617752452639086e-10, 0.00271},
    {"roughness above depth", 1.0f, 5.0f, 15.0f, 1, 0.0002f, 1.5f, 10.0f, 2.65f, 5.0f, 1.0f, 8.0f, 0.00017360628019830716, 1.53e-05},
    {"too weak to move", 0.05f, 5.0f, 60.0f, 1, 0.002f, 1.0f, 10.0f, 2.65f, 1.0f, 0.0f, 0.0f, 0, 0},
    {"below 1 mm/s with waves", 0.0009f, 5.0f, 50.0f, 1, 0.0002f, 1.5f, 10.0f, 2.65f, 5.0f, 2.0f, 8.0f, 0, 0},
    {"current only, deep, z = 2.26", 0.4481405f, 10.0f, 40.0f, 0, 0.0002f, 1.0f, 10.0f, 2.65f, 5.0f, 0.0f, 0.0f, 1.4820535989577539e-06, 2.13e-05},
    {"current only, fast over silt, z = 0.067", 2.0510671f, 30.0f, 40.0f, 0, 6e-05f, 1.0f, 10.0f, 2.65f, 5.0f, 0.0f, 0.0f, 0.040053540009350422, 3e-05},
    // End of the reference table.
    // clang-format on
};

// The bound is relative to the reference. For the first row it is 4.45e-05 × 3.21e-4 ≈ 1.43e-8
// m²/s. SCOPED_TRACE adds the row's label to any failure inside the loop.
TEST(BijkerTransportTest, MatchesReferenceWithAndWithoutWaves) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(Evaluate(c), c.q, c.tolerance * c.q);  // a zero reference means exactly zero
  }
}

TEST(BijkerTransportTest, UniformSedimentForAnyGradationUpToOne) {
  const Case& graded = kCases[1];
  Case uniform = graded;
  uniform.Sg = 1.0f;
  const float reference = Evaluate(uniform);
  // Without this check, a formula that ignored Sg altogether would also pass the loop below.
  EXPECT_NE(reference, Evaluate(graded));
  for (float Sg : {0.8f, 0.0f}) {
    uniform.Sg = Sg;
    EXPECT_EQ(Evaluate(uniform), reference) << Sg;
  }
}

TEST(BijkerTransportTest, VeryDeepWaterLeavesTheBedToTheCurrent) {
  // 2π·h/L far above 85: the orbital velocity vanishes instead of overflowing.
  Case deep = kCases[1];
  // For T = 4 s the deep-water wave length g·T²/(2π) is about 25 m, so 2π·h/L comes to about 100
  // here.
  deep.h = 400.0f;
  deep.T = 4.0f;
  // The same flow with T = 0 has no waves. The wave case must match it to within the few float
  // ulps that EXPECT_FLOAT_EQ allows.
  Case still = deep;
  still.T = 0.0f;
  const float withWaves = Evaluate(deep);
  // This is checked on its own, so an infinity or NaN is reported as such and not only as an
  // unequal value.
  EXPECT_TRUE(std::isfinite(withWaves));
  EXPECT_FLOAT_EQ(withWaves, Evaluate(still));
}

TEST(BijkerTransportTest, StopsWhenRoughnessVanishes) {
  // Chezy 700: 10^(Cz/18) overflows, the roughness height and A = r/h become 0.
  Case smooth = kCases[0];
  smooth.R = 700.0f;
  // If no stop was raised, the ASSERT ends the test before stop is dereferenced.
  const auto stop = CaughtStop([&] { Evaluate(smooth); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message, " ERR: A must not be 0.0");
  EXPECT_EQ(stop->code, 1);
}

TEST(BijkerTransportTest, StopsForWavesOverNonPositiveDepth) {
  // The kCases[1] row has waves (T = 8), so the wave-length step is reached with h = 0.
  Case dry = kCases[1];
  dry.h = 0.0f;
  const auto stop = CaughtStop([&] { Evaluate(dry); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message, "Negative water depth in WAVELENGTH");
}

}  // namespace
}  // namespace vavaz::transport
