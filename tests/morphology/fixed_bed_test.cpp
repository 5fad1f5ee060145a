// The fixed bed after a bed update: the default level that never acts, points on the fixed layer
// that pass their transport on, depositing points, a non-erodible patch in an eroding channel
// (by hand and for every flow direction), and a bed that already lies below its fixed level.
// Reference values: tests/morphology/reference/fixed_bed_lite_reference.py.
#include "morphology/fixed_bed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "morph_fixture.h"
#include "morphology/bed_update.h"

namespace vavaz::morphology {
namespace {

using testing::Bed;
using testing::F;
using testing::Field;
using testing::SmallSpec;
using testing::WholeGrid;

constexpr float kNoLayer = -1000.0f;  // m, the default fixed level

struct FixedBed : Bed {
  explicit FixedBed(const setup::RunSpec& runSpec) : Bed(runSpec), zf(WholeGrid(spec), kNoLayer) {}
  void Update(float dt) { BedUpdate(spec, D, H, d50, qx, qy, Ax, Ay, dt, dzdt, Znew); }
  void Apply(float dt) { ApplyFixedBed(spec, D, H, d50, qx, qy, dt, dzdt, Znew, zf); }
  GridField<float> zf;
};

std::string At(int32_t j, int32_t k) {
  return "(" + std::to_string(j) + ", " + std::to_string(k) + ")";
}

// Rate of bed change (m/s) by continuity from the faces of a point away from the borders.
float ContinuityOf(const Bed& bed, int32_t j, int32_t k) {
  const float dx = bed.spec.hydro.grid.dx, dy = bed.spec.hydro.grid.dy;
  const float G = (bed.qx(j, k) - bed.qx(j - 1, k)) / dx + (bed.qy(j, k) - bed.qy(j, k - 1)) / dy;
  return G / (bed.spec.sediment.Porosity - 1.0f);
}

TEST(FixedBed, DefaultLevelChangesNothing) {
  // An uneven bed under transport that erodes and deposits in turn, advanced by scheme 4 with the
  // weighted filter; the default level lies far below every bed.
  FixedBed bed(SmallSpec(7, 6));
  bed.spec.morph.Morph_Scheme = 4;
  bed.spec.morph.Incl_Filter = 3;
  bed.D = Field(WholeGrid(bed.spec), [](int32_t j, int32_t k) {
    return -5.0f + 0.3f * std::sin(F(j)) * std::cos(F(k));
  });
  bed.qx = Field(Subarea(bed.spec),
                 [](int32_t j, int32_t k) { return 2e-5f * std::sin(0.9f * F(j) + F(k)) - 5e-6f; });
  bed.qy = Field(Subarea(bed.spec),
                 [](int32_t j, int32_t k) { return 1e-5f * std::cos(0.7f * F(k) - F(j)); });
  bed.Ax.Fill(2e-6f);
  bed.Ay.Fill(-1e-6f);
  bed.Update(40000.0f);
  const FixedBed before = bed;
  bed.Apply(40000.0f);
  ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
    EXPECT_EQ(bed.Znew(j, k), before.Znew(j, k)) << At(j, k);
    EXPECT_EQ(bed.dzdt(j, k), before.dzdt(j, k)) << At(j, k);
    EXPECT_EQ(bed.qx(j, k), before.qx(j, k)) << At(j, k);
    EXPECT_EQ(bed.qy(j, k), before.qy(j, k)) << At(j, k);
  });
}

// Point (2, 2) of a 5 x 5 grid (10 m) lies on its fixed layer and would erode: its outflow takes
// the value of its inflow on each axis, whichever way the transport goes; the level becomes zf
// exactly and the rate 0. The bed lies at −5 m, zf within 0.001 m of it.
TEST(FixedBed, PointOnTheLayerThatWouldErodePassesItsTransport) {
  struct Case {
    float qxLow, qxHigh, qyLow, qyHigh;  // m²/s, faces (1, 2), (2, 2), (2, 1), (2, 2)
    float qxLowAfter, qxHighAfter, qyLowAfter, qyHighAfter;
  };
  const std::vector<Case> cases = {
      {1e-5f, 3e-5f, 0.0f, 0.0f, 1e-5f, 1e-5f, 0.0f, 0.0f},          // +x
      {-3e-5f, -1e-5f, 0.0f, 0.0f, -1e-5f, -1e-5f, 0.0f, 0.0f},      // −x
      {2e-5f, 3e-5f, 1e-5f, 4e-5f, 2e-5f, 2e-5f, 1e-5f, 1e-5f},      // +x +y
      {2e-5f, 3e-5f, -4e-5f, -1e-5f, 2e-5f, 2e-5f, -1e-5f, -1e-5f},  // +x −y
      {-2e-5f, 1e-5f, 0.0f, 0.0f, 1e-5f, 1e-5f, 0.0f, 0.0f},         // from the point both ways
  };
  for (float offset : {0.0f, 0.0009f, -0.0009f}) {
    for (const Case& c : cases) {
      FixedBed bed(SmallSpec(5, 5));
      bed.qx(1, 2) = c.qxLow;
      bed.qx(2, 2) = c.qxHigh;
      bed.qy(2, 1) = c.qyLow;
      bed.qy(2, 2) = c.qyHigh;
      bed.zf(2, 2) = -5.0f + offset;
      const float dt = 1000.0f;
      bed.Update(dt);
      ASSERT_LT(bed.dzdt(2, 2), 0.0f);
      const std::string label = "offset " + std::to_string(offset) + ", faces " +
                                std::to_string(c.qxLow) + " " + std::to_string(c.qxHigh) + " " +
                                std::to_string(c.qyLow) + " " + std::to_string(c.qyHigh);
      bed.Apply(dt);
      EXPECT_EQ(bed.Znew(2, 2), bed.zf(2, 2)) << label;
      EXPECT_EQ(bed.dzdt(2, 2), 0.0f) << label;
      EXPECT_EQ(bed.qx(1, 2), c.qxLowAfter) << label;
      EXPECT_EQ(bed.qx(2, 2), c.qxHighAfter) << label;
      EXPECT_EQ(bed.qy(2, 1), c.qyLowAfter) << label;
      EXPECT_EQ(bed.qy(2, 2), c.qyHighAfter) << label;
    }
  }
}

// A point whose transport converges (or that the update raises) keeps its level, rate and faces,
// wherever its fixed level lies: on the bed, above the bed, above the new bed.
TEST(FixedBed, DepositingPointIsNeverChanged) {
  struct Case {
    const char* what;
    float qxLow, qxHigh, qyLow, qyHigh;  // m²/s, faces of point (2, 2)
  };
  const std::vector<Case> flows = {
      {"converging in x", 3e-5f, 1e-5f, 0.0f, 0.0f},
      {"converging in both", 3e-5f, 2e-5f, -1e-5f, -3e-5f},
      {"x diverging less than y converges", 1e-5f, 2e-5f, 3e-5f, 1e-5f},
      {"no divergence", 2e-5f, 2e-5f, -1e-5f, -1e-5f}};
  for (const Case& c : flows) {
    for (float level : {-5.0f, -4.5f, -4.9f}) {
      FixedBed bed(SmallSpec(5, 5));
      bed.qx(1, 2) = c.qxLow;
      bed.qx(2, 2) = c.qxHigh;
      bed.qy(2, 1) = c.qyLow;
      bed.qy(2, 2) = c.qyHigh;
      bed.zf(2, 2) = level;
      const float dt = 5000.0f;
      bed.Update(dt);
      const FixedBed before = bed;
      bed.Apply(dt);
      ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
        EXPECT_EQ(bed.Znew(j, k), before.Znew(j, k)) << c.what << ", zf " << level << At(j, k);
        EXPECT_EQ(bed.dzdt(j, k), before.dzdt(j, k)) << c.what << ", zf " << level << At(j, k);
        EXPECT_EQ(bed.qx(j, k), before.qx(j, k)) << c.what << ", zf " << level << At(j, k);
        EXPECT_EQ(bed.qy(j, k), before.qy(j, k)) << c.what << ", zf " << level << At(j, k);
      });
    }
  }
}

// The channel of the reference script: 7 x 5 points of 10 m, transport qx = 1e-5·(1 + j) and
// qy = 0.5e-5·(1 + k) m²/s eroding 0.1 m in 40000 s everywhere inside, and a patch of four points
// whose fixed level, −5.04 m, lets them fall by 0.04 m only.
TEST(FixedBed, NonErodiblePatchInAnErodingChannel) {
  FixedBed bed(SmallSpec(7, 5));
  bed.qx = Field(Subarea(bed.spec), [](int32_t j, int32_t) { return 1e-5f * (1.0f + F(j)); });
  bed.qy = Field(Subarea(bed.spec), [](int32_t, int32_t k) { return 0.5e-5f * (1.0f + F(k)); });
  const std::set<std::pair<int32_t, int32_t>> patch = {{3, 2}, {4, 2}, {3, 3}, {4, 3}};
  for (const auto& [j, k] : patch) bed.zf(j, k) = -5.04f;
  const float dt = 40000.0f;
  bed.Update(dt);
  EXPECT_NEAR(bed.Znew(3, 2), -5.1f, 1e-5f);
  const FixedBed before = bed;
  bed.Apply(dt);

  // Outflow faces after the patch (m²/s), in the order the first sweep visits the points.
  struct Face {
    int32_t j, k;
    float qx, qy;
  };
  for (const Face& f :
       {Face{3, 2, 3.4000000e-05f, 1.2000000e-05f}, Face{4, 2, 3.8571429e-05f, 1.1428571e-05f},
        Face{3, 3, 3.3333333e-05f, 1.4666667e-05f}, Face{4, 3, 3.7295597e-05f, 1.3466307e-05f}}) {
    EXPECT_NEAR(bed.qx(f.j, f.k), f.qx, 1e-6f * f.qx) << At(f.j, f.k);
    EXPECT_NEAR(bed.qy(f.j, f.k), f.qy, 1e-6f * f.qy) << At(f.j, f.k);
  }
  ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
    if (patch.count({j, k})) {
      EXPECT_EQ(bed.Znew(j, k), -5.04f) << At(j, k);
      EXPECT_NEAR(bed.dzdt(j, k), -1e-6f, 1e-12f) << At(j, k);  // (zf − D)/dt
      EXPECT_NEAR(ContinuityOf(bed, j, k), bed.dzdt(j, k), 1e-12f) << At(j, k);
    } else {
      EXPECT_EQ(bed.Znew(j, k), before.Znew(j, k)) << At(j, k);
      EXPECT_EQ(bed.dzdt(j, k), before.dzdt(j, k)) << At(j, k);
      // The transport goes to +x and +y: only the high faces of the patch points change.
      EXPECT_EQ(bed.qx(j, k), before.qx(j, k)) << At(j, k);
      EXPECT_EQ(bed.qy(j, k), before.qy(j, k)) << At(j, k);
    }
  });
}

// The same patch under transport in every direction, with divergence on both axes, on one axis
// against weak convergence on the other, and from a point that sends sediment out both ways:
// every point of the patch ends on its fixed level with the rate continuity gives from its new
// faces, and nothing outside the patch changes but the faces the patch points send out through.
TEST(FixedBed, PatchHoldsContinuityWhicheverWayTheTransportGoes) {
  using Values = testing::Values;
  struct Case {
    const char* what;
    Values qx, qy;  // m²/s
  };
  auto up = [](float per) { return [per](int32_t i) { return per * (1.0f + F(i)); }; };
  auto down = [](float per) { return [per](int32_t i) { return -per * (7.0f - F(i)); }; };
  const std::vector<Case> cases = {
      {"+x +y", [=](int32_t j, int32_t) { return up(1e-5f)(j); },
       [=](int32_t, int32_t k) { return up(0.5e-5f)(k); }},
      {"+x -y", [=](int32_t j, int32_t) { return up(1e-5f)(j); },
       [=](int32_t, int32_t k) { return down(0.5e-5f)(k); }},
      {"-x +y", [=](int32_t j, int32_t) { return down(1e-5f)(j); },
       [=](int32_t, int32_t k) { return up(0.5e-5f)(k); }},
      {"-x -y", [=](int32_t j, int32_t) { return down(1e-5f)(j); },
       [=](int32_t, int32_t k) { return down(0.5e-5f)(k); }},
      {"x diverges, y converges", [=](int32_t j, int32_t) { return up(1e-5f)(j); },
       [](int32_t, int32_t k) { return -0.2e-5f * F(k); }},
      {"y diverges, x converges", [](int32_t j, int32_t) { return 0.2e-5f * (6.0f - F(j)); },
       [=](int32_t, int32_t k) { return down(1e-5f)(k); }},
      {"out both ways in x", [](int32_t j, int32_t) { return 1e-5f * (F(j) - 2.5f); },
       [](int32_t, int32_t) { return 0.0f; }},
      {"out both ways in x, y converges", [](int32_t j, int32_t) { return 1e-5f * (F(j) - 2.5f); },
       [](int32_t, int32_t k) { return 0.2e-5f * (2.5f - F(k)); }},
      {"out both ways in x and y", [](int32_t j, int32_t) { return 1e-5f * (F(j) - 3.5f); },
       [](int32_t, int32_t k) { return 1e-5f * (F(k) - 2.5f); }},
  };
  const std::set<std::pair<int32_t, int32_t>> patch = {{3, 2}, {4, 2}, {3, 3}, {4, 3}};
  for (const Case& c : cases) {
    FixedBed bed(SmallSpec(7, 5));
    bed.qx = Field(Subarea(bed.spec), c.qx);
    bed.qy = Field(Subarea(bed.spec), c.qy);
    for (const auto& [j, k] : patch) bed.zf(j, k) = -5.04f;
    const float dt = 40000.0f;
    bed.Update(dt);
    for (const auto& [j, k] : patch) ASSERT_LT(bed.Znew(j, k), -5.04f) << c.what << At(j, k);
    const FixedBed before = bed;
    bed.Apply(dt);
    ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
      if (patch.count({j, k})) {
        EXPECT_EQ(bed.Znew(j, k), -5.04f) << c.what << At(j, k);
        const float rate = (-5.04f - -5.0f) / dt;
        EXPECT_NEAR(bed.dzdt(j, k), rate, 1e-6f * std::abs(rate)) << c.what << At(j, k);
        EXPECT_NEAR(ContinuityOf(bed, j, k), rate, 1e-3f * std::abs(rate)) << c.what << At(j, k);
        return;
      }
      EXPECT_EQ(bed.Znew(j, k), before.Znew(j, k)) << c.what << At(j, k);
      EXPECT_EQ(bed.dzdt(j, k), before.dzdt(j, k)) << c.what << At(j, k);
      // A face between two points outside the patch keeps its transport.
      if (!patch.count({j + 1, k})) {
        EXPECT_EQ(bed.qx(j, k), before.qx(j, k)) << c.what << At(j, k);
      }
      if (!patch.count({j, k + 1})) {
        EXPECT_EQ(bed.qy(j, k), before.qy(j, k)) << c.what << At(j, k);
      }
    });
    // The patch only cuts back: no face carries more than before, none turns round.
    ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
      EXPECT_LE(std::abs(bed.qx(j, k)), std::abs(before.qx(j, k)) * (1.0f + 1e-6f)) << c.what;
      EXPECT_GE(bed.qx(j, k) * before.qx(j, k), 0.0f) << c.what << At(j, k);
      EXPECT_LE(std::abs(bed.qy(j, k)), std::abs(before.qy(j, k)) * (1.0f + 1e-6f)) << c.what;
      EXPECT_GE(bed.qy(j, k) * before.qy(j, k), 0.0f) << c.what << At(j, k);
    });
  }
}

// A bed 0.5 m below its fixed level (a level set above part of the bed, as a constant level over
// an area with deep channels is) is the layer itself: where the transport would erode it, it stays
// where it is, with outflow equal to inflow, instead of being raised to the level with sediment
// pulled in from its neighbours.
TEST(FixedBed, BedBelowItsFixedLevelStaysWhereItIs) {
  FixedBed bed(SmallSpec(5, 5));
  bed.qx = Field(Subarea(bed.spec), [](int32_t j, int32_t) { return 1e-5f * (1.0f + F(j)); });
  bed.zf(2, 2) = -4.5f;
  const float dt = 40000.0f;
  bed.Update(dt);
  bed.Apply(dt);
  EXPECT_EQ(bed.Znew(2, 2), -5.0f);
  EXPECT_EQ(bed.dzdt(2, 2), 0.0f);
  EXPECT_FLOAT_EQ(bed.qx(2, 2), bed.qx(1, 2));
  EXPECT_FLOAT_EQ(bed.qx(2, 2), 2e-5f);
  EXPECT_FLOAT_EQ(bed.Znew(3, 2), -5.0f - 1e-6f / 0.6f * dt);  // its neighbour as it was
}

}  // namespace
}  // namespace vavaz::morphology
