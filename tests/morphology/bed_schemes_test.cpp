// The building blocks of the bed update: curvature, the second-order terms of schemes 1 to 4, the
// filters and the bed-slope correction, against beds whose answer is known in closed form.
#include "morphology/bed_schemes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "morph_fixture.h"
#include "morphology/bed_update.h"

namespace vavaz::morphology {
namespace {

using testing::Bed;
using testing::Field;
using testing::SmallSpec;
using testing::WholeGrid;

// A quadratic bed z = −5 + α·x²/2 + β·x·y + γ·y²/2 (x = j·dx, y = k·dy) on a 5 × 5 grid with
// dx = 10 m and dy = 20 m: every second difference of it is exact, so at the interior points
// zxx = α, zyy = γ, zxy = β, and each scheme's term must equal (c·∇)²z = a²α + 2abβ + b²γ for a
// uniform celerity (a, b) = (Ax·dx, Ay·dy).
constexpr float kAlpha = 2e-3f, kBeta = -1e-3f, kGamma = 5e-4f;  // 1/m

Bed QuadraticBed(float Ax, float Ay) {
  Bed bed(SmallSpec(5, 5, 10.0f, 20.0f));
  bed.D = Field(WholeGrid(bed.spec), [](int32_t j, int32_t k) {
    const float x = static_cast<float>(j) * 10.0f, y = static_cast<float>(k) * 20.0f;
    return -5.0f + 0.5f * kAlpha * x * x + kBeta * x * y + 0.5f * kGamma * y * y;
  });
  bed.Ax.Fill(Ax);
  bed.Ay.Fill(Ay);
  return bed;
}

TEST(BedCurvature, ExactOnAQuadraticBedAndMaskedByDryOrFixedNeighbours) {
  Bed bed = QuadraticBed(0.0f, 0.0f);
  for (int32_t k = 1; k <= 3; ++k) {
    for (int32_t j = 1; j <= 3; ++j) {
      const Curvature c = BedCurvature(bed.spec, bed.H, bed.d50, bed.D, j, k);
      EXPECT_NEAR(c.zxx, kAlpha, 1e-6f);
      EXPECT_NEAR(c.zyy, kGamma, 1e-6f);
      EXPECT_NEAR(c.zxy, kBeta, 1e-6f);
    }
  }
  // Borders: no zxx on the first and last column, no zyy on the first and last row, no zxy on
  // any of them.
  const Curvature left = BedCurvature(bed.spec, bed.H, bed.d50, bed.D, 0, 2);
  EXPECT_EQ(left.zxx, 0.0f);
  EXPECT_NEAR(left.zyy, kGamma, 1e-6f);
  EXPECT_EQ(left.zxy, 0.0f);
  const Curvature bottom = BedCurvature(bed.spec, bed.H, bed.d50, bed.D, 2, 0);
  EXPECT_NEAR(bottom.zxx, kAlpha, 1e-6f);
  EXPECT_EQ(bottom.zyy, 0.0f);
  EXPECT_EQ(bottom.zxy, 0.0f);
  // A dry neighbour on x removes zxx; one without sediment on y removes zyy; the point itself dry
  // has no curvature at all.
  bed.H(3, 2) = 0.0f;
  bed.d50(2, 1) = -99.0f;
  const Curvature masked = BedCurvature(bed.spec, bed.H, bed.d50, bed.D, 2, 2);
  EXPECT_EQ(masked.zxx, 0.0f);
  EXPECT_EQ(masked.zyy, 0.0f);
  const Curvature dry = BedCurvature(bed.spec, bed.H, bed.d50, bed.D, 3, 2);
  EXPECT_EQ(dry.zxx, 0.0f);
  EXPECT_EQ(dry.zyy, 0.0f);
  EXPECT_EQ(dry.zxy, 0.0f);
}

TEST(SecondOrderTerm, EverySchemeGivesTheAnalyticTermOnAQuadraticBed) {
  struct Case {
    float Ax, Ay;  // 1/s
  };
  const Case cases[] = {{1e-4f, -5e-5f}, {-3e-5f, 8e-5f}, {2e-4f, 0.0f}};
  for (const Case& c : cases) {
    Bed bed = QuadraticBed(c.Ax, c.Ay);
    const double a = c.Ax * 10.0, b = c.Ay * 20.0;                                  // m/s
    const double expected = a * a * kAlpha + 2.0 * a * b * kBeta + b * b * kGamma;  // m/s²
    for (int32_t scheme = 1; scheme <= 4; ++scheme) {
      bed.spec.morph.Morph_Scheme = scheme;
      for (int32_t k = 1; k <= 3; ++k) {
        for (int32_t j = 1; j <= 3; ++j) {
          const float T = SecondOrderTerm(bed.spec, bed.H, bed.d50, bed.D, bed.Ax, bed.Ay, j, k);
          EXPECT_NEAR(T, expected, 1e-3 * std::abs(expected))
              << "scheme " << scheme << " Ax " << c.Ax << " Ay " << c.Ay << " at " << j << ", "
              << k;
        }
      }
    }
    bed.spec.morph.Morph_Scheme = 0;
    EXPECT_EQ(SecondOrderTerm(bed.spec, bed.H, bed.d50, bed.D, bed.Ax, bed.Ay, 2, 2), 0.0f);
  }
}

// One row of five points, dx = 10 m, with a celerity growing along it so that the schemes part:
// bed z = (0, 0.1, 0.4, 0.5, 0.3) m and Ax = (1, 2, 3, 4, 5)·1e-4 1/s, c = Ax·dx = (1..5)·1e-3 m/s.
// At j = 2, by hand:
//   scheme 1 and 2: c² zxx = 9e-6 · (0.5 − 0.8 + 0.1)/100 = −1.8e-8 m/s²
//   scheme 3: faces ½(c2 + c3)(z3 − z2)/dx = 3.5e-3·0.01 = 3.5e-5 and ½(c1 + c2)(z2 − z1)/dx =
//             2.5e-3·0.03 = 7.5e-5; T = Ax(2)·(3.5e-5 − 7.5e-5) = −1.2e-8
//   scheme 4: faces ½(c2² + c3²)(z3 − z2)/dx = 1.25e-5·0.01 = 1.25e-7 and ½(c1² + c2²)·0.03 =
//             1.95e-7; T = (1.25e-7 − 1.95e-7)/dx = −7e-9
// With the point j = 3 dry or without sediment, its face carries nothing: scheme 3 gives
// 3e-4·(0 − 7.5e-5) = −2.25e-8, scheme 4 (0 − 1.95e-7)/10 = −1.95e-8, and the curvature of
// schemes 1 and 2 vanishes.
// With the celerity scaled by 0.05 the curvature term is −1.8e-8 · 0.0025 = −4.5e-11 m/s², at most
// 1e-10: scheme 1 drops it as rounding noise, scheme 2 keeps it.
TEST(SecondOrderTerm, SchemesWeightAVaryingCelerityEachTheirOwnWay) {
  struct Case {
    const char* name;
    int32_t scheme;
    float celerityScale;
    int32_t fixedAt3;  // 0 none, 1 dry, 2 without sediment
    float expected;    // m/s²
  };
  const Case cases[] = {
      {"scheme 1", 1, 1.0f, 0, -1.8e-8f},
      {"scheme 2", 2, 1.0f, 0, -1.8e-8f},
      {"scheme 3", 3, 1.0f, 0, -1.2e-8f},
      {"scheme 4", 4, 1.0f, 0, -7e-9f},
      {"scheme 1, dry neighbour", 1, 1.0f, 1, 0.0f},
      {"scheme 3, dry neighbour", 3, 1.0f, 1, -2.25e-8f},
      {"scheme 4, dry neighbour", 4, 1.0f, 1, -1.95e-8f},
      {"scheme 2, neighbour without sediment", 2, 1.0f, 2, 0.0f},
      {"scheme 3, neighbour without sediment", 3, 1.0f, 2, -2.25e-8f},
      {"scheme 4, neighbour without sediment", 4, 1.0f, 2, -1.95e-8f},
      {"scheme 1 drops a tiny term", 1, 0.05f, 0, 0.0f},
      {"scheme 2 keeps it", 2, 0.05f, 0, -4.5e-11f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bed bed(SmallSpec(5, 1));
    const float z[] = {0.0f, 0.1f, 0.4f, 0.5f, 0.3f};
    bed.D = Field(WholeGrid(bed.spec), [&](int32_t j, int32_t) { return z[j]; });
    bed.Ax = Field(Subarea(bed.spec), [&](int32_t j, int32_t) {
      return static_cast<float>(j + 1) * 1e-4f * c.celerityScale;
    });
    if (c.fixedAt3 == 1) bed.H(3, 0) = 0.0f;
    if (c.fixedAt3 == 2) bed.d50(3, 0) = -99.0f;
    bed.spec.morph.Morph_Scheme = c.scheme;
    const float T = SecondOrderTerm(bed.spec, bed.H, bed.d50, bed.D, bed.Ax, bed.Ay, 2, 0);
    EXPECT_NEAR(T, c.expected, 1e-4f * std::abs(c.expected) + 1e-15f);
  }
}

// A spike of 1 m on a flat bed, 7 × 7 points, dx = dy = 10 m, through the bed update with no
// transport. For a filter pass of weight w on every term, the change L of a unit spike is −2w at
// the spike and +w at the diagonal neighbours (1, 1) and (−1, −1) (the mixed difference runs along
// that diagonal); elsewhere the terms cancel. Filter 1 (w = 1/8) gives 1 − 2w = 0.75 and w =
// 0.125. Filters 2 and 3 smooth again what the first pass took out, E = −L(spike):
// spike + L + (E + L(E)) = 1 − 6w² at the spike, 4w² on the diagonal and −w² two points out:
// 0.90625, 0.0625, −0.015625 for w = 1/8; with the weighted filter and Ax·dx = Ay·dy = 0.2 m/s,
// w = 0.2² = 0.04: 0.9904, 0.0064, −0.0016; with Ax·dx = 1 m/s the weight is capped at 1/8.
TEST(Filters, SpikeIsSmoothedAsComputedByHandAndFlatBedStays) {
  struct Case {
    const char* name;
    int32_t filter;
    float celerity;                      // Ax·dx = Ay·dy, m/s
    float spike;                         // m
    float centre, diagonal1, diagonal2;  // bed above −5 m at (3,3), (4,4), (5,5)
  };
  const Case cases[] = {
      {"none", 0, 0.2f, 1.0f, 1.0f, 0.0f, 0.0f},
      {"SmoothBed", 1, 0.2f, 1.0f, 0.75f, 0.125f, 0.0f},
      {"twice SmoothBed", 2, 0.2f, 1.0f, 0.90625f, 0.0625f, -0.015625f},
      {"twice SmoothBedWeighted", 3, 0.2f, 1.0f, 0.9904f, 0.0064f, -0.0016f},
      {"twice SmoothBedWeighted, capped", 3, 1.0f, 1.0f, 0.90625f, 0.0625f, -0.015625f},
      {"flat bed, SmoothBed", 1, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"flat bed, twice SmoothBed", 2, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"flat bed, twice SmoothBedWeighted", 3, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bed bed(SmallSpec(7, 7));
    bed.spec.morph.Incl_Filter = c.filter;
    bed.D(3, 3) += c.spike;
    bed.Ax.Fill(c.celerity / 10.0f);
    bed.Ay.Fill(c.celerity / 10.0f);
    float dt = 3600.0f;
    BedUpdate(bed.spec, bed.D, bed.H, bed.d50, bed.qx, bed.qy, bed.Ax, bed.Ay, dt, bed.dzdt,
              bed.Znew);
    double total = 0.0;
    ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
      float expected = 0.0f;
      if (j == 3 && k == 3) expected = c.centre;
      if ((j == 4 && k == 4) || (j == 2 && k == 2)) expected = c.diagonal1;
      if ((j == 5 && k == 5) || (j == 1 && k == 1)) expected = c.diagonal2;
      EXPECT_NEAR(bed.Znew(j, k) + 5.0f, expected, 2e-6f) << "at " << j << ", " << k;
      EXPECT_NEAR(bed.dzdt(j, k) * dt, bed.Znew(j, k) - bed.D(j, k), 1e-6f);
      total += bed.Znew(j, k) + 5.0;
    });
    EXPECT_NEAR(total, c.spike, 1e-5) << "the filters move bed volume, they do not make it";
  }
}

// A sloping plane has no curvature anywhere, borders included: filtering leaves it as it is.
TEST(Filters, SlopingPlaneStaysUnchangedUpToTheBorders) {
  for (int32_t filter = 1; filter <= 3; ++filter) {
    Bed bed(SmallSpec(5, 4, 10.0f, 20.0f));
    bed.spec.morph.Incl_Filter = filter;
    bed.D = Field(WholeGrid(bed.spec), [](int32_t j, int32_t k) {
      return -5.0f + 0.02f * testing::F(j) * 10.0f - 0.01f * testing::F(k) * 20.0f;
    });
    bed.Ax.Fill(0.05f);
    bed.Ay.Fill(0.02f);
    float dt = 3600.0f;
    BedUpdate(bed.spec, bed.D, bed.H, bed.d50, bed.qx, bed.qy, bed.Ax, bed.Ay, dt, bed.dzdt,
              bed.Znew);
    ForEachPoint(Subarea(bed.spec), [&](int32_t j, int32_t k) {
      EXPECT_NEAR(bed.Znew(j, k), bed.D(j, k), 2e-6f)
          << "filter " << filter << " at " << j << ", " << k;
    });
  }
}

TEST(SlopeDiffusivity, TensorFollowsTheFlowAsComputedInTheReferenceScript) {
  // tests/morphology/reference/slope_reference.py; F = 1/tan 30° = 1.732051.
  struct Case {
    const char* name;
    float Q;              // m²/s
    float angle;          // degrees from x
    float Dxx, Dyy, Dxy;  // m²/s
  };
  const Case cases[] = {
      {"weak transport, E from the Shields parameter", 1e-6f, 0.0f, 3.035514e-05f, 1.732051e-06f,
       0.0f},
      {"strong transport, E = elong_max", 1e-4f, 0.0f, 1e-3f, 1.732051e-4f, 0.0f},
      {"oblique flow", 1e-6f, 45.0f, 1.60436e-05f, 1.60436e-05f, 1.431154e-05f},
      {"no transport", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bed bed(SmallSpec(3, 3));
    const float radians = c.angle * 3.14159265f / 180.0f;
    bed.qx.Fill(c.Q * std::cos(radians));
    bed.qy.Fill(c.Q * std::sin(radians));
    bed.D(0, 1) = 150.0f;  // land
    SlopeDiffusion diffusion{GridField<float>(Subarea(bed.spec)),
                             GridField<float>(Subarea(bed.spec)),
                             GridField<float>(Subarea(bed.spec))};
    SlopeDiffusivity(bed.spec, bed.D, bed.d50, bed.qx, bed.qy, diffusion);
    EXPECT_NEAR(diffusion.Dxx(1, 1), c.Dxx, 1e-5f * c.Dxx + 1e-12f);
    EXPECT_NEAR(diffusion.Dyy(1, 1), c.Dyy, 1e-5f * c.Dyy + 1e-12f);
    EXPECT_NEAR(diffusion.Dxy(1, 1), c.Dxy, 1e-5f * c.Dxy + 1e-12f);
    EXPECT_EQ(diffusion.Dxx(0, 1), 0.0f) << "land does not diffuse";
    EXPECT_EQ(diffusion.Dyy(0, 1), 0.0f);
  }
}

TEST(SlopeFlux, QuadraticBedDiffusesAsComputedInTheReferenceScript) {
  // dz/dt = Dxx·α + 2·Dxy·β + Dyy·γ at the interior points, from slope_reference.py.
  struct Case {
    float Q, angle, expected;  // m²/s, degrees, m/s
  };
  const Case cases[] = {
      {1e-6f, 0.0f, 6.15763e-08f}, {1e-4f, 0.0f, 2.086603e-06f}, {1e-6f, 45.0f, 1.14859e-08f}};
  for (const Case& c : cases) {
    Bed bed = QuadraticBed(0.0f, 0.0f);
    const float radians = c.angle * 3.14159265f / 180.0f;
    bed.qx.Fill(c.Q * std::cos(radians));
    bed.qy.Fill(c.Q * std::sin(radians));
    SlopeDiffusion diffusion{GridField<float>(Subarea(bed.spec)),
                             GridField<float>(Subarea(bed.spec)),
                             GridField<float>(Subarea(bed.spec))};
    SlopeDiffusivity(bed.spec, bed.D, bed.d50, bed.qx, bed.qy, diffusion);
    GridField<float> z(Subarea(bed.spec));
    core::CopyWindow(bed.D, z, Subarea(bed.spec));
    for (int32_t k = 1; k <= 3; ++k)
      for (int32_t j = 1; j <= 3; ++j)
        EXPECT_NEAR(SlopeFlux(bed.spec, bed.d50, z, diffusion, j, k), c.expected,
                    2e-3f * c.expected)
            << "Q " << c.Q << " angle " << c.angle << " at " << j << ", " << k;
  }
}

}  // namespace
}  // namespace vavaz::morphology
