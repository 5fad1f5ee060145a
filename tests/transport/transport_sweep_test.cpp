// Every theory over the range engineers use: depth 0.1 to 30 m, speed 0.01 to 3 m/s, d50 0.06 to
// 2 mm, gradation 1 to 3, Manning and Chezy beds. Without the slope effect the transport must be
// finite, non-negative, along the flow only, and must not fall as the current speeds up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "transport/bijker.h"
#include "transport/current_transport.h"

namespace vavaz::transport {
namespace {

struct Bed {
  float R;                 // Manning m^⅓/s or Chezy m^½/s
  int32_t resistanceKind;  // 0 Manning
};

struct Point {
  float h, d50, Sg;  // m, m, -
  Bed bed;
};

// Transport along the flow (m²/s) and across it (m²/s) at speed V (m/s).
using Formula = std::function<std::pair<float, float>(const Point&, float V)>;

std::vector<std::string> SweepViolations(const Formula& formula) {
  const float depths[] = {0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f};
  const float sizes[] = {6e-5f, 1e-4f, 2e-4f, 5e-4f, 1e-3f, 2e-3f};
  const float gradations[] = {1.0f, 1.3f, 2.0f, 3.0f};
  const Bed beds[] = {{40.0f, 0}, {60.0f, 1}};
  constexpr int kSpeeds = 16;
  std::vector<std::string> violations;
  for (float h : depths) {
    for (float d50 : sizes) {
      for (float Sg : gradations) {
        for (const Bed& bed : beds) {
          const Point point{h, d50, Sg, bed};
          float previous = 0.0f;
          for (int i = 0; i < kSpeeds; ++i) {
            const float V = 0.01f * std::pow(300.0f, static_cast<float>(i) / (kSpeeds - 1));
            const auto [qs, qn] = formula(point, V);
            if (!(std::isfinite(qs) && qs >= previous && qn == 0.0f)) {
              std::ostringstream text;
              text << "h " << h << " d50 " << d50 << " Sg " << Sg << " R " << bed.R << " kind "
                   << bed.resistanceKind << " V " << V << ": qs " << qs << " (before " << previous
                   << ") qn " << qn;
              violations.push_back(text.str());
            }
            if (std::isfinite(qs)) previous = std::max(previous, qs);
          }
        }
      }
    }
  }
  return violations;
}

void ExpectPlausible(const Formula& formula) {
  const std::vector<std::string> violations = SweepViolations(formula);
  std::string shown;
  for (size_t i = 0; i < std::min<size_t>(violations.size(), 10); ++i)
    shown += violations[i] + "\n";
  EXPECT_TRUE(violations.empty()) << violations.size() << " violations, first:\n" << shown;
}

class CurrentTheorySweep : public ::testing::TestWithParam<int32_t> {};

TEST_P(CurrentTheorySweep, FiniteNonNegativeAndNonDecreasingWithSpeed) {
  ExpectPlausible([](const Point& p, float V) {
    FormulaSettings settings;
    settings.theory = GetParam();
    settings.resistanceKind = p.bed.resistanceKind;
    const CurrentTransportResult q =
        CurrentTransport(V, p.h, p.bed.R, p.d50, p.Sg, 0.7f, 0.02f, -0.03f, settings);
    return std::pair{q.qs, q.qn};
  });
}

INSTANTIATE_TEST_SUITE_P(AllTheories, CurrentTheorySweep,
                         ::testing::Values(kEngelundHansen, kEngelundFredsoe, kZysermanFredsoe,
                                           kMeyerPeterMuller, kAckersWhite));

TEST(BijkerSweep, FiniteNonNegativeAndNonDecreasingWithSpeed) {
  for (float T : {0.0f, 6.0f}) {
    SCOPED_TRACE(T > 0.0f ? "with waves" : "without waves");
    ExpectPlausible([T](const Point& p, float V) {
      const float H = std::min(0.3f * p.h, 1.5f);  // m, depth-limited
      FormulaSettings settings;
      settings.resistanceKind = p.bed.resistanceKind;
      const float q = BijkerTransport(V, p.h, p.bed.R, p.d50, p.Sg, 5.0f, H, T, settings);
      return std::pair{q, 0.0f};
    });
  }
}

}  // namespace
}  // namespace vavaz::transport
