// The lightweight mode: the transport correction at one point and its masks, one bed step from a
// bed other than D, one whole step of the mode by hand, the records it hands on, and its counts.
// Reference values: tests/morphology/reference/fixed_bed_lite_reference.py and the comments.
#include "morphology/lite_morphology.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "morph_fixture.h"
#include "morphology/bed_update.h"

namespace vavaz::morphology {
namespace {

using testing::Bed;
using testing::CaughtStop;
using testing::F;
using testing::kHdry;
using testing::SmallSpec;

struct LiteBed : Bed {
  explicit LiteBed(const setup::RunSpec& runSpec)
      : Bed(runSpec), cx(Subarea(spec)), cy(Subarea(spec)) {}
  GridField<float> cx, cy;
};

// Point (1, 1) of 3 x 3 points, dx = 10 m, dy = 20 m, dt = 100 s, porosity 0.4, cx = 2e-4 and
// cy = 1e-4 1/s at the point. The x-face carries 3e-5 m²/s with 1e-5 m²/s of mean y transport
// around it and a bed change of 2e-4 m, the y-face 1e-5 m²/s with 2.5e-5 m²/s of x transport and
// 3e-4 m: the reference script gives 3.0288000e-5 and 1.0173793e-5 m²/s.
LiteBed CorrectionBed() {
  LiteBed bed(SmallSpec(3, 3, 10.0f, 20.0f));
  bed.qx(1, 1) = 3e-5f;
  bed.qx(0, 1) = 1e-5f;
  bed.qx(1, 2) = 3e-5f;
  bed.qx(0, 2) = 3e-5f;
  bed.qy(1, 1) = 1e-5f;
  bed.qy(1, 0) = 1e-5f;
  bed.qy(2, 1) = 2e-5f;
  bed.qy(2, 0) = 0.0f;
  bed.dzdt(1, 1) = 1e-6f;
  bed.dzdt(2, 1) = 3e-6f;
  bed.dzdt(1, 2) = 5e-6f;
  bed.cx(1, 1) = 2e-4f;
  bed.cy(1, 1) = 1e-4f;
  return bed;
}

TEST(AdjustTransport, FacesOfOnePointByHandAndTheirMasks) {
  constexpr float kX = 3.0288000e-5f, kY = 1.0173793e-5f;  // m²/s
  struct Case {
    const char* what;
    std::function<void(LiteBed&)> change;
    float qx, qy;  // m²/s at (1, 1) afterwards
  };
  const std::vector<Case> cases = {
      {"both faces open", [](LiteBed&) {}, kX, kY},
      {"x neighbour shallower than hdry", [](LiteBed& b) { b.H(2, 1) = 0.5f * kHdry; }, 0.0f, kY},
      {"x neighbour exactly at hdry still open", [](LiteBed& b) { b.H(2, 1) = kHdry; }, kX, kY},
      {"y neighbour without sediment", [](LiteBed& b) { b.d50(1, 2) = -100.0f; }, kX, 0.0f},
      {"point without sediment", [](LiteBed& b) { b.d50(1, 1) = -100.0f; }, 0.0f, 0.0f},
      {"dry point", [](LiteBed& b) { b.H(1, 1) = kHdry; }, 0.0f, 0.0f},
      // Below 1e-10 m²/s the transport has no direction and stays; were it moved, the x-face
      // would gain 2e-4 m · 0.0012 m/s = 2.4e-7 m²/s.
      {"transport without direction",
       [](LiteBed& b) {
         b.qx(1, 1) = 5e-11f;
         for (auto [j, k] : {std::pair{1, 1}, {1, 0}, {2, 1}, {2, 0}}) b.qy(j, k) = 0.0f;
       },
       5e-11f, 0.0f},
  };
  for (const Case& c : cases) {
    LiteBed bed = CorrectionBed();
    c.change(bed);
    AdjustTransport(bed.spec, bed.H, bed.d50, bed.qx, bed.qy, bed.cx, bed.cy, 100.0f, bed.dzdt);
    EXPECT_NEAR(bed.qx(1, 1), c.qx, 1e-6f * c.qx) << c.what;
    EXPECT_NEAR(bed.qy(1, 1), c.qy, 1e-6f * c.qy) << c.what;
  }
}

// A bed step starts from the bed it is given, not from D: a spike of 0.8 m on a flat bed at −5 m
// under no transport, filter 1, dx = 10 m. By hand zxx = zyy = (−5 + 8.4 − 5)/100 = −0.016 and
// zxy = 0.5·(−0.016) + 0.008 + 0.008 = 0.008 1/m, so the spike is lowered by
// (−0.016 − 0.016 + 0.016)·100/8 = 0.2 m.
TEST(BedStep, StartsFromTheBedItIsGiven) {
  Bed bed(SmallSpec(5, 5));
  bed.spec.morph.Incl_Filter = 1;
  GridField<float> z(Subarea(bed.spec), -5.0f);
  z(2, 2) = -4.2f;
  const float dt = 500.0f;
  BedStep(bed.spec, bed.D, bed.H, bed.d50, bed.qx, bed.qy, bed.Ax, bed.Ay, z, dt, bed.dzdt,
          bed.Znew);
  EXPECT_NEAR(bed.Znew(2, 2), -4.4f, 1e-5f);
  EXPECT_NEAR(bed.dzdt(2, 2), -0.2f / dt, 1e-8f);
  EXPECT_EQ(bed.Znew(0, 0), -5.0f);
  EXPECT_EQ(bed.dzdt(0, 0), 0.0f);

  bed.spec.morph.Morph_Scheme = 7;
  const auto stop = CaughtStop([&] {
    BedStep(bed.spec, bed.D, bed.H, bed.d50, bed.qx, bed.qy, bed.Ax, bed.Ay, z, dt, bed.dzdt,
            bed.Znew);
  });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message, "ERR: Morph_scheme invalid");
}

struct Records {
  std::vector<std::vector<float>> ps, qs, z;
  void operator()(const LiteRecord& r) {
    for (auto [field, into] : {std::pair{&r.psYear, &ps}, {&r.qsYear, &qs}, {&r.z, &z}})
      into->emplace_back(field->Values().begin(), field->Values().end());
  }
};

void RunLite(LiteBed& bed, float dt, Records& records) {
  RunLiteMorphology(bed.spec, bed.D, bed.H, bed.d50, bed.qx, bed.qy, bed.cx, bed.cy, bed.Ax, bed.Ay,
                    dt, bed.dzdt, bed.Znew, [&](const LiteRecord& r) { records(r); });
}

// One step on 5 x 3 points of 10 m, flat bed at −5 m: uniform transport 1e-5 m²/s along x, the
// rate of the step before 1e-6·j m/s, cx = 1e-4 1/s, dt = 1000 s. The correction adds to the
// x-face of column j 1000·0.5·(1e-6·j + 1e-6·(j + 1))·0.6·10·1e-4 = 3e-7·(2j + 1) m²/s (the last
// column, its own neighbour, 1000·4e-6·6e-4 = 2.4e-6); the y-faces have no transport and keep
// none. The faces then differ by 6e-7 m²/s from column to column: the bed falls by
// 6e-7/10/0.6·1000 = 1e-4 m at columns 1 to 4 (the last repeats the divergence of the one before)
// and stays at column 0, where the transport enters.
TEST(RunLiteMorphology, OneStepCorrectsTheTransportThenAdvancesTheBed) {
  LiteBed bed(SmallSpec(5, 3));
  bed.spec.options.lite_steps = 1;
  bed.spec.options.lite_savefreq = 1;
  bed.Znew.Fill(-5.0f);
  bed.qx.Fill(1e-5f);
  bed.cx.Fill(1e-4f);
  ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) { bed.dzdt(j, k) = 1e-6f * F(j); });
  Records records;
  RunLite(bed, 1000.0f, records);
  ASSERT_EQ(records.z.size(), 2u);
  constexpr float Y = 31557600.0f;  // s per year
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t j = 0; j < 5; ++j) {
      const auto i = static_cast<size_t>(k * 5 + j);
      const std::string at = "(" + std::to_string(j) + ", " + std::to_string(k) + ")";
      EXPECT_EQ(records.z[0][i], -5.0f) << at;
      EXPECT_NEAR(records.ps[0][i], 1e-5f * Y, 1e-6f * 1e-5f * Y) << at;
      const float ps = j < 4 ? 1e-5f + 3e-7f * (2.0f * F(j) + 1.0f) : 1e-5f + 2.4e-6f;
      EXPECT_NEAR(records.ps[1][i], ps * Y, 1e-5f * ps * Y) << at;
      EXPECT_EQ(records.qs[1][i], 0.0f) << at;
      const float z = j == 0 ? -5.0f : -5.0001f;
      EXPECT_NEAR(records.z[1][i], z, 2e-6f) << at;
      EXPECT_NEAR(bed.dzdt(j, k), j == 0 ? 0.0f : -1e-7f, 2e-9f) << at;
    }
}

TEST(RunLiteMorphology, RecordsAfterStepZeroAndEverySaveStep) {
  struct Case {
    int32_t steps, saveEvery;
    size_t records;
  };
  for (const Case& c : {Case{24, 3, 9}, Case{5, 7, 1}, Case{5, 5, 2}, Case{4, 1, 5}, Case{7, 3, 3},
                        Case{1, 1, 2}}) {
    LiteBed bed(SmallSpec(5, 4));
    bed.spec.options.lite_steps = c.steps;
    bed.spec.options.lite_savefreq = c.saveEvery;
    bed.Znew.Fill(-5.0f);
    ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
      bed.qx(j, k) = 1e-5f * (1.0f + 0.1f * F(j * j));
      bed.qy(j, k) = 2e-6f * F(k);
    });
    bed.cx.Fill(1e-4f);
    Records records;
    RunLite(bed, 2000.0f, records);
    EXPECT_EQ(records.z.size(), c.records) << c.steps << " steps, every " << c.saveEvery;
    // The last record is the bed the mode leaves when the last step is a save step.
    if (c.steps % c.saveEvery == 0) {
      const auto values = bed.Znew.Values();
      EXPECT_EQ(records.z.back(), std::vector<float>(values.begin(), values.end()));
    }
    if (c.records > 1) {
      EXPECT_NE(records.z.front(), records.z.back()) << c.steps << " steps, every " << c.saveEvery;
    }
  }
}

TEST(RunLiteMorphology, CountsBelowOneStopTheRun) {
  struct Case {
    int32_t steps, saveEvery;
    const char* message;
  };
  for (const Case& c :
       {Case{0, 3, "ERR: Invalid lite_steps"}, Case{24, 0, "ERR: Invalid lite_savefreq"},
        Case{-1, -1, "ERR: Invalid lite_steps"}}) {
    LiteBed bed(SmallSpec(3, 3));
    bed.spec.options.lite_steps = c.steps;
    bed.spec.options.lite_savefreq = c.saveEvery;
    Records records;
    const auto stop = CaughtStop([&] { RunLite(bed, 100.0f, records); });
    ASSERT_TRUE(stop.has_value()) << c.message;
    EXPECT_EQ(stop->message, c.message);
    EXPECT_TRUE(records.z.empty());
  }
}

}  // namespace
}  // namespace vavaz::morphology
