// Water and grain properties, the log-normal distribution, wave length and Simpson integration
// against values computed independently in double precision (reference/transport_reference.py).
#include "transport/transport_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/test_helpers.h"

namespace vavaz::transport {
namespace {

using vavaz::testing::CaughtStop;

void ExpectRelative(double actual, double expected, double tolerance) {
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected));
}

TEST(WaterViscosityTest, MatchesFitOverTemperatureRange) {
  struct Case {
    float Tw;   // °C
    double nu;  // m²/s
  };
  const Case cases[] = {
      // clang-format off
      // From reference/transport_reference.py, table WaterViscosity.
      {0.0f, 1.7799999999999999e-06},
      {5.0f, 1.5201043237499998e-06},
      {10.0f, 1.30709359e-06},
      {20.0f, 9.9691272000000012e-07},
      {35.0f, 7.2818954625000024e-07},
      {50.0f, 5.4643875000000003e-07},
      // End of the reference table.
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tw);
    ExpectRelative(WaterViscosity(c.Tw), c.nu, 1e-5);
  }
}

TEST(FallVelocityTest, MatchesRubeyFromSiltToGravel) {
  struct Case {
    float d, nu, s;  // m, m²/s, -
    double w;        // m/s
  };
  const Case cases[] = {
      // clang-format off
      // From reference/transport_reference.py, table FallVelocity.
      {1e-05f, 1.3e-06f, 2.65f, 6.9146390241427814e-05},
      {6e-05f, 1.3e-06f, 2.65f, 0.002465991484607116},
      {0.0002f, 1.3e-06f, 2.65f, 0.021650333882015853},
      {0.0002f, 1e-06f, 1.5f, 0.0094179739036225306},
      {0.001f, 1.3e-06f, 2.65f, 0.09635447662006659},
      {0.002f, 8e-07f, 3.0f, 0.15933072270495383},
      // End of the reference table.
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    ExpectRelative(FallVelocity(c.d, c.nu, c.s), c.w, 1e-5);
  }
}

TEST(NormalCdfTest, WithinAbramowitzStegunBoundOfExactDistribution) {
  struct Case {
    double x, sigma, P;
  };
  const Case cases[] = {
      // clang-format off
      // From reference/transport_reference.py, table NormalCdf.
      {0, 0.20000000000000001, 0.5},
      {0.10000000000000001, 0.20000000000000001, 0.69146246127401312},
      {-0.10000000000000001, 0.20000000000000001, 0.30853753872598688},
      {0.5, 0.29999999999999999, 0.9522096477271853},
      {-0.90000000000000002, 0.29999999999999999, 0.0013498980316300957},
      {0.29999999999999999, 0.050000000000000003, 0.9999999990134123},
      {-2, 0.5, 3.1671241833119965e-05},
      {0.001, 1, 0.50039894221391101},
      // End of the reference table.
      // clang-format on
  };
  // 7.5e-8 from the approximation, 6e-8 from rounding the result to single precision.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x / c.sigma);
    EXPECT_NEAR(NormalCdf(c.x, c.sigma), c.P, 7.5e-8 + 6e-8);
  }
}

TEST(GrainSizeAtFractionTest, InvertsLogNormalWithinBisectionStop) {
  struct Case {
    float d50, Sg, F;  // m, -, -
    double d;          // m, exact inverse of the log-normal distribution
    double tolerance;  // relative: 1e-4 in fraction or 1e-4 of the bracket
  };
  const Case cases[] = {
      // clang-format off
      // From reference/transport_reference.py, table GrainSizeAtFraction.
      {0.0002f, 1.5f, 0.35f, 0.00017107180180693304, 0.000405},
      {0.0002f, 1.5f, 0.9f, 0.00033627921456876031, 0.000242},
      {0.0002f, 1.5f, 0.5f, 0.00020000000000000001, 0.000348},
      {0.001f, 3.0f, 0.1f, 0.00024464959945392931, 0.0111},
      {6e-05f, 1.2f, 0.84f, 7.1927284533760896e-05, 0.000155},
      {0.0005f, 2.0f, 0.02f, 0.00012042869456602281, 0.00334},
      // End of the reference table.
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Sg " << c.Sg << " F " << c.F);
    const float spread = c.Sg * c.Sg * c.Sg;
    ExpectRelative(GrainSizeAtFraction(c.d50, c.Sg, c.d50 / spread, c.d50 * spread, c.F), c.d,
                   c.tolerance);
  }
}

TEST(GrainSizeAtFractionTest, SameSizeAsEvaluatingEveryMidpoint) {
  // Targets spread over (0, 1) with extra ones next to the ends, brackets from the whole
  // distribution down to a sliver above its finest end.
  std::vector<float> targets = {1e-6f, 5e-5f, 1e-4f, 1.0001e-4f, 2e-4f, 0.9998f, 0.9999f, 0.99995f};
  uint32_t state = 12345;
  for (int i = 0; i < 120; ++i) {
    state = state * 1664525u + 1013904223u;
    targets.push_back(static_cast<float>(state >> 8) / 16777216.0f);
  }
  int64_t cases = 0, mismatches = 0;
  for (float d50 : {6e-5f, 2e-4f, 7e-4f, 2e-3f}) {
    for (float Sg : {1.01f, 1.2f, 1.5f, 2.0f, 3.0f}) {
      const float spread = Sg * Sg * Sg;
      const float d1 = d50 / spread;
      for (float upper : {1.0f, 0.7f, 0.4f, 0.2f, 0.05f, 0.01f}) {
        const float d2 = d1 + upper * (d50 * spread - d1);
        for (float F : targets) {
          ++cases;
          const float fast = GrainSizeAtFraction(d50, Sg, d1, d2, F);
          // The same search given the logarithms of Sg, as the suspended load keeps them.
          const float given = GrainSizeAtFraction(d50, Sg, std::log10(static_cast<double>(Sg)),
                                                  std::log(static_cast<double>(Sg)), d1, d2, F);
          const float literal = GrainSizeAtFractionLiteral(d50, Sg, d1, d2, F);
          if (fast != literal || given != literal) {
            ++mismatches;
            ADD_FAILURE() << "d50 " << d50 << " Sg " << Sg << " d2 " << d2 << " F " << F << ": "
                          << fast << " and " << given << " against " << literal;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases;
}

TEST(WaveLengthTest, MatchesDispersionRelationWithinApproximationError) {
  struct Case {
    float h, T;        // m, s
    double L;          // m, exact root of ω² = g·k·tanh(k·h)
    double tolerance;  // relative: the approximation's own error here, plus 1e-5
  };
  const Case cases[] = {
      // clang-format off
      // From reference/transport_reference.py, table WAVELENGTH.
      {0.5f, 10.0f, 22.069142886301243, 1.11e-05},
      {5.0f, 8.0f, 53.071449593321773, 0.000177},
      {10.0f, 6.0f, 48.394303556378652, 0.00285},
      {2.0f, 2.8f, 10.282171716194814, 0.000305},
      {2.0f, 2.9f, 10.794673212924458, 0.000294},
      {20.0f, 6.0f, 55.032374326530999, 0.0136},
      {100.0f, 8.0f, 99.889029612753276, 0.000477},
      {10.0f, 3.5f, 19.067078249241352, 0.00736},
      // End of the reference table.
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "h " << c.h << " T " << c.T);
    ExpectRelative(WAVELENGTH(c.h, c.T), c.L, c.tolerance);
  }
}

TEST(WaveLengthTest, StopsForDepthOrPeriodNotPositive) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float h, T;
    const char* message;
  };
  const Case cases[] = {
      {0.0f, 8.0f, "Negative water depth in WAVELENGTH"},
      {-1.0f, 8.0f, "Negative water depth in WAVELENGTH"},
      {nan, 8.0f, "Negative water depth in WAVELENGTH"},
      {5.0f, 0.0f, "Negative wave period in WAVELENGTH"},
      {5.0f, -2.0f, "Negative wave period in WAVELENGTH"},
  };
  for (const Case& c : cases) {
    const auto stop = CaughtStop([&] { WAVELENGTH(c.h, c.T); });
    ASSERT_TRUE(stop.has_value()) << c.h << " " << c.T;
    EXPECT_EQ(stop->message, c.message);
    EXPECT_EQ(stop->code, 1);
  }
}

TEST(SinhLimitedTest, LimitedAbove85Only) {
  EXPECT_FLOAT_EQ(SinhLimited(1.0f), static_cast<float>(std::sinh(1.0)));
  EXPECT_FLOAT_EQ(SinhLimited(85.0f), static_cast<float>(std::sinh(85.0)));
  EXPECT_EQ(SinhLimited(85.0001f), 3.4027999e38f);
  EXPECT_EQ(SinhLimited(1000.0f), 3.4027999e38f);
}

TEST(QsimpTest, ConvergesOnSmoothAndEndpointSingularIntegrands) {
  struct Case {
    const char* name;
    float (*f)(float);
    float a, b;
    double integral;
  };
  const Case cases[] = {
      {"sin over [0, pi]", [](float x) { return std::sin(x); }, 0.0f, 3.14159265f, 2.0},
      {"1/x over [1, 2]", [](float x) { return 1.0f / x; }, 1.0f, 2.0f, std::log(2.0)},
      {"sqrt over [0, 1]", [](float x) { return std::sqrt(x); }, 0.0f, 1.0f, 2.0 / 3.0},
      {"x^7 over [-1, 2]", [](float x) { return std::pow(x, 7.0f); }, -1.0f, 2.0f, 255.0 / 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRelative(Qsimp(c.f, c.a, c.b), c.integral, 3e-5);
  }
}

TEST(QsimpTest, VanishingIntegralConvergesOnAbsoluteTest) {
  // Odd integrand over a symmetric range: the estimate is 0 to rounding, below 1e-7 at stage 2.
  int calls = 0;
  const float integral = Qsimp(
      [&](float x) {
        ++calls;
        return x * x * x;
      },
      -1.0f, 1.0f);
  EXPECT_LE(std::fabs(integral), 1e-7f);
  EXPECT_EQ(calls, 3);
}

TEST(QsimpTest, LoosensTestFromStageTwentyForSlowlyConvergingIntegrands) {
  // 1/√x over [0, 1] (taken as 0 at x = 0): the trapezoid error falls only as √h, so successive
  // estimates still differ by about 1e-4 at stage 30 and a fixed 1e-5 would never be met; the
  // growing tolerance ends it after stage 20 with an error of a few 1e-4.
  int64_t calls = 0;
  const float integral = Qsimp(
      [&](float x) {
        ++calls;
        return x == 0.0f ? 0.0f : 1.0f / std::sqrt(x);
      },
      0.0f, 1.0f);
  ExpectRelative(integral, 2.0, 5e-4);
  EXPECT_GT(calls, int64_t{1} << 19);
}

TEST(QsimpTest, StopsAfterThirtyStages) {
  const auto stop = CaughtStop(
      [] { Qsimp([](float) { return std::numeric_limits<float>::quiet_NaN(); }, 0.0f, 1.0f); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message, "ERR: Too many steps Qsimp");
  EXPECT_EQ(stop->code, 1);
}

}  // namespace
}  // namespace vavaz::transport
