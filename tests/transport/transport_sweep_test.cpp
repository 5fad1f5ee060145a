// Every theory over the range engineers use: depth 0.1 to 30 m, speed 0.01 to 3 m/s, d50 0.06 to
// 2 mm, gradation 1 to 3, Manning and Chezy beds. Without the slope effect the transport must be
// finite, non-negative, along the flow only, and must not fall as the current speeds up. The fast
// evaluation of the integrals and searches stays within the literal one's own error throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "transport/bijker.h"
#include "transport/current_transport.h"
#include "transport/sediment_constants.h"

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

const float kDepths[] = {0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f};     // m
const float kSizes[] = {6e-5f, 1e-4f, 2e-4f, 5e-4f, 1e-3f, 2e-3f};  // m
const float kGradations[] = {1.0f, 1.3f, 2.0f, 3.0f};               // -
const Bed kBeds[] = {{40.0f, 0}, {60.0f, 1}};
constexpr int kSpeeds = 16;

// Speed number i of the sweep, 0.01 to 3 m/s in equal ratios.
float SweepSpeed(int i) { return 0.01f * std::pow(300.0f, static_cast<float>(i) / (kSpeeds - 1)); }

std::vector<std::string> SweepViolations(const Formula& formula) {
  const auto& depths = kDepths;
  const auto& sizes = kSizes;
  const auto& gradations = kGradations;
  const auto& beds = kBeds;
  std::vector<std::string> violations;
  for (float h : depths) {
    for (float d50 : sizes) {
      for (float Sg : gradations) {
        for (const Bed& bed : beds) {
          const Point point{h, d50, Sg, bed};
          float previous = 0.0f;
          for (int i = 0; i < kSpeeds; ++i) {
            const float V = SweepSpeed(i);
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

// Largest relative difference between the fast and the literal evaluation of one theory over the
// sweep; evaluate(point, V, settings) gives the transport along and across the flow. The fast
// evaluation must also give the same values, bit for bit, with the constants of the sediment
// worked out beforehand.
//
// The searches take the same steps in both (their tests check that bit for bit), so what differs
// is Einstein's integrals. Simpson's rule leaves up to 3e-5 in them where its stage test works,
// and the suspended load I1·ln(30h/ks) + I2 magnifies that where the two terms nearly cancel: the
// transports of theories 1 and 2 and of Bijker differ from an exact double-precision evaluation by
// up to 2e-4 there (rows "current only, deep" and "fast over silt" of the Bijker reference table),
// the fast ones by below 1e-6. The bound is therefore the literal evaluation's own error over this
// sweep. Elsewhere its stage test can even stop early (I1 5 % low at A 0.0141, z 0.582; see the
// Einstein integral tests).
constexpr double kLiteralError = 3e-4;

template <typename Evaluate>
double LargestDifferenceFromLiteral(FormulaSettings settings, const Evaluate& evaluate) {
  double largest = 0.0;
  int reported = 0;
  for (float h : kDepths) {
    for (float d50 : kSizes) {
      for (float Sg : kGradations) {
        for (const Bed& bed : kBeds) {
          const Point point{h, d50, Sg, bed};
          FormulaSettings fast = settings, literal = settings, cached = settings;
          fast.resistanceKind = literal.resistanceKind = cached.resistanceKind = bed.resistanceKind;
          literal.literalEvaluation = true;
          cached.runSediment = SedimentConstantsOf(d50, Sg, cached);
          for (int i = 0; i < kSpeeds; ++i) {
            const float V = SweepSpeed(i);
            const auto [qs, qn] = evaluate(point, V, fast);
            const auto [qsLiteral, qnLiteral] = evaluate(point, V, literal);
            const auto [qsCached, qnCached] = evaluate(point, V, cached);
            const double difference = std::max(
                std::fabs(static_cast<double>(qs) - qsLiteral) / std::fabs(qsLiteral),
                qn == qnLiteral
                    ? 0.0
                    : std::fabs(static_cast<double>(qn) - qnLiteral) / std::fabs(qnLiteral));
            const bool exactZero = qs == 0.0f && qsLiteral == 0.0f;
            const bool same = qs == qsCached && qn == qnCached;
            if (!exactZero) largest = std::max(largest, difference);
            if ((!exactZero && !(difference <= kLiteralError)) || !same) {
              if (++reported <= 10)
                ADD_FAILURE() << "h " << h << " d50 " << d50 << " Sg " << Sg << " R " << bed.R
                              << " kind " << bed.resistanceKind << " V " << V << ": qs " << qs
                              << " literal " << qsLiteral << " with constants " << qsCached
                              << "; qn " << qn << " literal " << qnLiteral;
            }
          }
        }
      }
    }
  }
  return largest;
}

TEST(FastEvaluationSweep, EveryTheoryWithinTheLiteralEvaluationsOwnError) {
  for (int32_t theory :
       {kEngelundHansen, kEngelundFredsoe, kZysermanFredsoe, kMeyerPeterMuller, kAckersWhite}) {
    FormulaSettings settings;
    settings.theory = theory;
    settings.bedSlopeEffect = true;
    const double largest = LargestDifferenceFromLiteral(
        settings, [](const Point& p, float V, const FormulaSettings& s) {
          const CurrentTransportResult q =
              CurrentTransport(V, p.h, p.bed.R, p.d50, p.Sg, 0.7f, 0.02f, -0.03f, s);
          return std::pair{q.qs, q.qn};
        });
    std::printf("theory %d: largest relative difference from the literal evaluation %.3g\n", theory,
                largest);
  }
  for (float T : {0.0f, 6.0f}) {
    const double largest = LargestDifferenceFromLiteral(
        FormulaSettings{}, [T](const Point& p, float V, const FormulaSettings& s) {
          const float H = std::min(0.3f * p.h, 1.5f);  // m, depth-limited
          return std::pair{BijkerTransport(V, p.h, p.bed.R, p.d50, p.Sg, 5.0f, H, T, s), 0.0f};
        });
    std::printf("Bijker, %s: largest relative difference from the literal evaluation %.3g\n",
                T > 0.0f ? "waves" : "no waves", largest);
  }
}

}  // namespace
}  // namespace vavaz::transport
