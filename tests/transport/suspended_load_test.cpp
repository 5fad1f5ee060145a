// Suspended load of Engelund & Fredsoe: the paths that give no suspension and the stop for a
// reference level at the bed. Its values are checked through theories 1 and 2.
#include "transport/suspended_load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "support/test_helpers.h"
#include "transport/transport_math.h"

namespace vavaz::transport {
namespace {

using vavaz::testing::CaughtStop;

const float kNu = WaterViscosity(10.0f);  // m²/s

TEST(SuspendedLoadTest, NothingInSuspensionGivesExactZero) {
  struct Case {
    const char* label;
    float h, d50, Sg, UfPrime, Uf, Cb;  // m, m, -, m/s, m/s, -
  };
  const Case cases[] = {
      {"no reference concentration", 5.0f, 2e-4f, 1.5f, 0.05f, 0.07f, 0.0f},
      // w(d50/Sg³) = 0.034 m/s for 0.5 mm with Sg 1.2 lies above 0.8·0.03 m/s.
      {"every grain settles too fast", 5.0f, 5e-4f, 1.2f, 0.03f, 0.05f, 0.01f},
      {"uniform grain settles too fast", 5.0f, 2e-4f, 1.0f, 0.02f, 0.05f, 0.01f},
      {"reference level above the surface", 3e-4f, 2e-4f, 1.0f, 0.05f, 0.07f, 0.01f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SuspendedLoadEF(c.h, 2.65f, c.d50, c.Sg, kNu, c.UfPrime, c.Uf, c.Cb), 0.0f)
        << c.label;
  }
  EXPECT_GT(SuspendedLoadEF(5.0f, 2.65f, 2e-4f, 1.0f, kNu, 0.05f, 0.07f, 0.01f), 0.0f);
}

TEST(SuspendedLoadTest, SuspendableTailSmallerThanFourTimesTheFinestFractionCountsAsNone) {
  // 0.5 mm, Sg 1.5: d50/Sg³ has 0.135 % finer. Grains up to 0.176 mm (0.5 % finer, so half of it
  // is below 4·0.135 %) stay in suspension: nothing. Up to 0.3 mm (10.4 % finer): suspension.
  const auto suspended = [](float dLimit) {
    const float UfPrime = FallVelocity(dLimit, kNu, 2.65f) / 0.8f;
    return SuspendedLoadEF(5.0f, 2.65f, 5e-4f, 1.5f, kNu, UfPrime, 1.5f * UfPrime, 0.01f);
  };
  EXPECT_EQ(suspended(1.76e-4f), 0.0f);
  EXPECT_GT(suspended(3e-4f), 0.0f);
}

TEST(SuspendedLoadTest, SuspensionLimitSizeSameAsEvaluatingEveryPoint) {
  int64_t cases = 0, mismatches = 0;
  uint32_t state = 777;
  for (float d50 : {6e-5f, 2e-4f, 1e-3f, 2e-3f}) {
    for (float Sg : {1.05f, 1.5f, 3.0f}) {
      for (float Tw : {0.0f, 25.0f}) {
        for (float s : {1.5f, 2.65f}) {
          const float nu = WaterViscosity(Tw);
          const float spread = Sg * Sg * Sg;
          const float dmin = d50 / spread, dmax = d50 * spread;
          const float wMin = FallVelocity(dmin, nu, s), wMax = FallVelocity(dmax, nu, s);
          // Limits spread over the bracket, and next to its ends within the tolerance.
          std::vector<float> limits = {wMin + 4e-6f, wMin + 6e-6f, wMax - 4e-6f, wMax - 6e-6f};
          for (int i = 0; i < 60; ++i) {
            state = state * 1664525u + 1013904223u;
            const float u = static_cast<float>(state >> 8) / 16777216.0f;
            limits.push_back(wMin + u * (wMax - wMin));
          }
          for (float wLimit : limits) {
            ++cases;
            const float fast = SuspensionLimitSize(wLimit, dmin, dmax, nu, s);
            const float literal = SuspensionLimitSizeLiteral(wLimit, dmin, dmax, nu, s);
            if (fast != literal) {
              ++mismatches;
              ADD_FAILURE() << "d50 " << d50 << " Sg " << Sg << " nu " << nu << " s " << s
                            << " wLimit " << wLimit << ": " << fast << " against " << literal;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases;
}

TEST(SuspendedLoadTest, StopsForReferenceLevelAtTheBed) {
  const float infinite = std::numeric_limits<float>::infinity();
  const auto stop =
      CaughtStop([&] { SuspendedLoadEF(infinite, 2.65f, 2e-4f, 1.5f, kNu, 0.05f, 0.07f, 0.01f); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message, " ERR: A must not be 0.0");
  EXPECT_EQ(stop->code, 1);
}

}  // namespace
}  // namespace vavaz::transport
