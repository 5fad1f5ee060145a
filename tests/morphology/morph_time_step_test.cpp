// The morphological time step: point averages of the celerity rates, wet-neighbour flags, the
// Courant step, the choice of the step used and the relative bed change rule.
#include "morphology/morph_time_step.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "morph_fixture.h"

namespace vavaz::morphology {
namespace {

using testing::Field;
using testing::kHdry;
using testing::LogCapture;
using testing::SmallSpec;
using testing::WholeGrid;

// A 4 × 3 grid whose subarea leaves out the dry column j = 0. Depths (m), k down, j across:
//   k=0:  0   2   0.01   2        (0.01 is exactly hdry: dry itself, still averaged with)
//   k=1:  0   2   0.005  2
//   k=2:  0   2   2      0.005    d50 = −99 at (1, 2)
// cx(j, k) = (j + 3k)·1e-6 and cy(j, k) = −2·(j + 3k)·1e-7, 1/s.
// By hand, (Ax, Ay, Fx, Fy) per subarea point:
//   (1,0): cx(1,0) = 1e-6 (its own mean: a border point is its own neighbour), cy(1,0) = −2e-7,
//          Fx 0 (H(2,0) = hdry), Fy 1                              |Ax| + |Ay| = 1.2e-6
//   (2,0): dry, all 0
//   (3,0): (3e-6 + 2e-6)/2 = 2.5e-6 (neighbour at hdry averages), −6e-7, 0, 1       3.1e-6
//   (1,1): 4e-6, (−8e-7 − 2e-7)/2 = −5e-7, Fx 0, Fy 1                                4.5e-6
//   (2,1): dry, all 0
//   (3,1): own 6e-6 (H(2,1) < hdry), (−1.2e-6 − 6e-7)/2 = −9e-7, 0, 0: no wet pair, not counted
//   (1,2): no sediment, all 0
//   (2,2): (8e-6 + 7e-6)/2 = 7.5e-6, own −1.6e-6, Fx 0, Fy 0: not counted
//   (3,2): dry, all 0
// The largest counted rate is 4.5e-6 1/s at (1, 1): dtC = 0.5 / 4.5e-6 = 111111.1 s.
TEST(MorphTimeStep, RatesFlagsAndCourantStepByHand) {
  setup::RunSpec spec = SmallSpec(4, 3);
  spec.J_first = 1;
  spec.options.Cr_max = 0.5f;
  const float depths[3][4] = {{0, 2, 0.01f, 2}, {0, 2, 0.005f, 2}, {0, 2, 2, 0.005f}};
  auto H = Field(WholeGrid(spec), [&](int32_t j, int32_t k) { return depths[k][j]; });
  auto d50 = Field(WholeGrid(spec),
                   [](int32_t j, int32_t k) { return j == 1 && k == 2 ? -99.0f : 2e-4f; });
  const core::IndexRange area = Subarea(spec);
  auto cx = Field(area, [](int32_t j, int32_t k) { return static_cast<float>(j + 3 * k) * 1e-6f; });
  auto cy =
      Field(area, [](int32_t j, int32_t k) { return static_cast<float>(j + 3 * k) * -2e-7f; });
  GridField<float> Ax(area, -1.0f), Ay(area, -1.0f), Fx(area, -1.0f), Fy(area, -1.0f);

  const float dtC = MorphTimeStep(spec, H, d50, cx, cy, Ax, Ay, Fx, Fy);

  struct Expected {
    int32_t j, k;
    float Ax, Ay, Fx, Fy;
  };
  const Expected expected[] = {
      {1, 0, 1e-6f, -2e-7f, 0, 1},
      {2, 0, 0, 0, 0, 0},
      {3, 0, 2.5e-6f, -6e-7f, 0, 1},
      {1, 1, 4e-6f, -5e-7f, 0, 1},
      {2, 1, 0, 0, 0, 0},
      {3, 1, 6e-6f, -9e-7f, 0, 0},
      {1, 2, 0, 0, 0, 0},
      {2, 2, 7.5e-6f, -1.6e-6f, 0, 0},
      {3, 2, 0, 0, 0, 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE("point (" + std::to_string(e.j) + ", " + std::to_string(e.k) + ")");
    EXPECT_FLOAT_EQ(Ax(e.j, e.k), e.Ax);
    EXPECT_FLOAT_EQ(Ay(e.j, e.k), e.Ay);
    EXPECT_EQ(Fx(e.j, e.k), e.Fx);
    EXPECT_EQ(Fy(e.j, e.k), e.Fy);
  }
  EXPECT_NEAR(dtC, 111111.1f, 0.1f);
}

// Fields in which nothing limits the step give the year-long step.
TEST(MorphTimeStep, NothingMovingGivesTheUnlimitedStep) {
  struct Case {
    const char* name;
    float depth;  // m, everywhere but the centre
    float centreDepth;
    float rate;  // 1/s, cx = cy everywhere
  };
  const Case cases[] = {
      {"all dry", 0.0f, 0.0f, 1e-3f},
      {"all rates zero", 3.0f, 3.0f, 0.0f},
      {"a wet point with four dry neighbours", 0.0f, 3.0f, 1e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup::RunSpec spec = SmallSpec(3, 3);
    auto H = Field(WholeGrid(spec), [&](int32_t j, int32_t k) {
      return j == 1 && k == 1 ? c.centreDepth : c.depth;
    });
    GridField<float> d50(WholeGrid(spec), 2e-4f), cx(Subarea(spec), c.rate),
        cy(Subarea(spec), c.rate);
    GridField<float> Ax(Subarea(spec)), Ay(Subarea(spec)), Fx(Subarea(spec)), Fy(Subarea(spec));
    EXPECT_EQ(MorphTimeStep(spec, H, d50, cx, cy, Ax, Ay, Fx, Fy), 31557600.0f);
  }
}

TEST(MorphTimeStep, StepUsedFollowsUserMaximumOnlyWithNewBedAndNeverFallsBelowMinimum) {
  struct Case {
    int32_t writeZnew;
    float dtC, user, minimum, expected;  // s
  };
  const Case cases[] = {
      {0, 5000.0f, 100.0f, 0.0f, 5000.0f},   // user maximum ignored
      {1, 5000.0f, 100.0f, 0.0f, 100.0f},    // user maximum applies
      {1, 50.0f, 100.0f, 0.0f, 50.0f},       // Courant step shorter still
      {0, 50.0f, 100.0f, 90.0f, 90.0f},      // minimum above the Courant step
      {1, 5000.0f, 100.0f, 300.0f, 300.0f},  // minimum above the user maximum
  };
  for (const Case& c : cases) {
    setup::RunSpec spec = SmallSpec(1, 1);
    spec.morph.Write_Z_new = c.writeZnew;
    spec.morph.User_Dt_Morph = c.user;
    spec.options.Minimum_morph_step = c.minimum;
    EXPECT_EQ(SelectMorphStep(spec, c.dtC), c.expected)
        << "Write_Z_new " << c.writeZnew << " dtC " << c.dtC << " minimum " << c.minimum;
  }
}

// Depths 1, 2 and 0.015 m (the last below dzh_hmin = 0.02 m) along one row.
struct RelativeChangeCase {
  const char* name;
  float dz[3];  // m
  float dt, minimum, dzhMax;
  int32_t trial;
  float expectedDt;
  bool repeat, converged;
  int32_t jReported;  // -1: no trial lines
};

TEST(LimitByRelativeChange, ShortensRepeatsOrKeepsTheStep) {
  const RelativeChangeCase cases[] = {
      // |dz|/H = 0.5, 0.9 and 333 (too shallow to count): the step stands.
      {"within the limit", {0.5f, -1.8f, 5.0f}, 100.0f, 0.0f, 1.0f, 1, 100.0f, false, true, -1},
      // Exactly at the limit is not above it.
      {"at the limit", {1.0f, 0.0f, 0.0f}, 100.0f, 0.0f, 1.0f, 1, 100.0f, false, true, -1},
      // 3/2 = 1.5 → 100/1.5 = 66.67 s, a change of 33 s: repeat.
      {"repeat", {0.5f, -3.0f, 0.0f}, 100.0f, 0.0f, 1.0f, 3, 66.66667f, true, true, 1},
      // dzh_max = 0.5 doubles the ratio of 0.9: 1.8 → 55.56 s.
      {"dzh_max", {0.5f, -1.8f, 0.0f}, 100.0f, 0.0f, 0.5f, 1, 55.55556f, true, true, 1},
      // Two points at ratio 2: the first one found (j = 0) is reported.
      {"tie", {2.0f, 4.0f, 0.0f}, 100.0f, 0.0f, 1.0f, 1, 50.0f, true, true, 0},
      // 100/4 = 25 s is below the minimum of 60 s: the minimum is taken.
      {"minimum", {4.0f, 0.0f, 0.0f}, 100.0f, 60.0f, 1.0f, 1, 60.0f, true, true, 0},
      // The minimum equals the step already: nothing to change, the trial stands.
      {"at minimum", {4.0f, 0.0f, 0.0f}, 60.0f, 60.0f, 1.0f, 1, 60.0f, false, true, -1},
      // 100/1.004 = 99.6016 s, a change of 0.398 s: the trial stands with the shorter step.
      {"change under 0.5 s",
       {1.004f, 0.0f, 0.0f},
       100.0f,
       0.0f,
       1.0f,
       1,
       99.60159f,
       false,
       true,
       -1},
      // The 49th trial may still ask for another; the 50th gives up and keeps its step.
      {"trial 49", {2.0f, 0.0f, 0.0f}, 100.0f, 0.0f, 1.0f, 49, 50.0f, true, true, 0},
      {"trial 50", {2.0f, 0.0f, 0.0f}, 100.0f, 0.0f, 1.0f, 50, 100.0f, false, false, -1},
  };
  for (const RelativeChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    setup::RunSpec spec = SmallSpec(3, 1);
    spec.options.Minimum_morph_step = c.minimum;
    spec.morph.dzh_max = c.dzhMax;
    const float depths[] = {1.0f, 2.0f, 0.015f};
    auto H = Field(WholeGrid(spec), [&](int32_t j, int32_t) { return depths[j]; });
    auto dz = Field(Subarea(spec), [&](int32_t j, int32_t) { return c.dz[j]; });
    LogCapture log;
    const StepLimit limit = LimitByRelativeChange(spec, H, dz, c.dt, c.trial);
    EXPECT_NEAR(limit.dt, c.expectedDt, 1e-3f);
    EXPECT_EQ(limit.repeat, c.repeat);
    EXPECT_EQ(limit.converged, c.converged);
    const std::string text = log.Text();
    if (c.jReported >= 0) {
      const std::string expectedStart =
          "Iteration number {dz/h limit}\t= " + std::to_string(c.trial) +
          "\nj-location for max dz/h\t\t= " + std::to_string(c.jReported) +
          "\nk-location for max dz/h\t\t= 0\n"
          "Adjusted time step used to Znew (secs) = ";
      ASSERT_EQ(text.substr(0, expectedStart.size()), expectedStart);
      EXPECT_NEAR(std::stof(text.substr(expectedStart.size())), c.expectedDt, 1e-3f);
    } else if (!c.converged) {
      EXPECT_EQ(text, "Iteration did not converge for bed levels\n");
    } else {
      EXPECT_EQ(text, "");
    }
  }
}

// The dz/h rule as a condition of the run: depths 1, 2 and 0.015 m (the last below dzh_hmin), a
// bed change scale·change per point; the rule's 0.5 s slack on a step of 100 s lets a ratio up to
// 100/99.5 = 1.005 stand.
TEST(DepthChangeViolation, BoundSlackShallowPointsAndNonFiniteChanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float change[3];
    float scale;
    std::string reason;  // empty: the rule holds
  } cases[] = {
      {"within", {1.0f, -2.0f, 5.0f}, 1.0f, ""},
      {"inside the slack", {1.004f, 0.0f, 0.0f}, 1.0f, ""},
      {"beyond the slack",
       {0.0f, -2.2f, 0.0f},
       1.0f,
       "the bed change -2.2 m at grid point j=1, k=0 exceeds dzh_max = 1 of the depth 2 m in a "
       "step of 100 s"},
      {"a rate times the step",
       {0.02f, 0.0f, 0.0f},
       100.0f,
       "the bed change 2 m at grid point j=0, k=0 exceeds dzh_max = 1 of the depth 1 m in a step "
       "of 100 s"},
      {"not finite, even where shallow",
       {0.0f, 0.0f, nan},
       1.0f,
       "the bed change is not finite at grid point j=2, k=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setup::RunSpec spec = SmallSpec(3, 1);
    const float depths[] = {1.0f, 2.0f, 0.015f};
    auto H = Field(WholeGrid(spec), [&](int32_t j, int32_t) { return depths[j]; });
    auto change = Field(Subarea(spec), [&](int32_t j, int32_t) { return c.change[j]; });
    EXPECT_EQ(DepthChangeViolation(spec, H, change, c.scale, 100.0f), c.reason);
  }
}

}  // namespace
}  // namespace vavaz::morphology
