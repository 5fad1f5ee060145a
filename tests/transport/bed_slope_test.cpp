// Bed-slope correction of the bed load against values computed independently in double precision
// (reference/transport_reference.py).
#include "transport/bed_slope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vavaz::transport {
namespace {

TEST(BedSlopeEffectTest, MatchesReferenceForEveryDirectionOfTheSlope) {
  struct Case {
    const char* label;
    float a, b;            // -, negated bathymetry gradient
    float thetaPrime;      // -
    float thetaCrit;       // -
    float phi;             // rad, flow direction
    float phiS;            // m²/s
    float mu;              // -
    float qb;              // m²/s, flat-bed bed load
    double thetaCritStar;  // -
    double m;              // m²/s
    double psi;            // rad
    double mTolerance;     // relative; includes the rounding of qb1 − qb for small m
  };
  const Case cases[] = {
      // clang-format off
      // From reference/transport_reference.py, table BedSlopeEffect.
      {"short slope vector", 1e-05f, -1e-05f, 0.4f, 0.045f, 0.3f, 1.1377512e-05f, 1.0f, 1.77928501e-05f, 0.044999999999999998, 0, 0, 1e-05},
      {"along the flow", 0.0764269191f, 0.0236416165f, 0.12f, 0.045f, 0.3f, 1.1377512e-05f, 1.0f, 1.61257146e-06f, 0.041268152531395569, 1.3400192150258678e-07, 0, 3.51e-05},
      {"against the flow", 0.08f, 0.0f, 0.12f, 0.045f, 3.14159265f, 1.1377512e-05f, 1.0f, 1.61257146e-06f, 0.048445222536855667, 1.1742037480269049e-07, 3.1415926535897931, 3.87e-05},
      {"against, flow at -pi/2", 0.0f, 0.08f, 0.12f, 0.045f, -1.57079633f, 1.1377512e-05f, 1.0f, 1.61257146e-06f, 0.048445222536855667, 1.1742037480269049e-07, 3.1415926535897931, 3.87e-05},
      {"against, flow at -pi", 0.08f, 0.0f, 0.12f, 0.045f, -3.14159265f, 1.1377512e-05f, 1.0f, 1.61257146e-06f, 0.048445222536855667, 1.1742037480269049e-07, 3.1415926535897931, 3.87e-05},
      {"across, to the left", 0.0f, 0.1f, 0.4f, 0.045f, 0.0f, 1.1377512e-05f, 1.0f, 1.77928501e-05f, 0.044552227667076422, 1.7524842656761683e-06, 1.5707963267948966, 3.06e-05},
      {"across, to the right", 0.0f, -0.1f, 0.4f, 0.06f, 0.0f, 1.1377512e-05f, 1.0f, 1.63464254e-05f, 0.05940297022276856, 1.6100204960239076e-06, 4.7123889803846897, 3.07e-05},
      {"oblique downstream", 0.1f, 0.05f, 0.3f, 0.045f, -0.2f, 1.1377512e-05f, 1.0f, 1.0910381e-05f, 0.040676421405199233, 9.184719732324332e-07, 0.6636476090008061, 3.43e-05},
      {"oblique upstream", -0.1f, 0.02f, 0.3f, 0.045f, 0.4f, 1.1377512e-05f, 1.0f, 1.0910381e-05f, 0.048468814338481062, 7.8200966501808066e-07, 2.5441970937399128, 3.85e-05},
      {"oblique, slope direction wrapped", 0.05f, -0.0002f, 0.5f, 0.045f, 3.0f, 1.1377512e-05f, 1.0f, 2.4668984e-05f, 0.047168769860788794, 2.8203948533398148e-07, 3.2791853285127148, 0.000186},
      {"oblique, delta below -pi", 0.05f, 0.02f, 0.5f, 0.045f, 4.0f, 1.1377512e-05f, 1.0f, 2.4668984e-05f, 0.047069814577131663, 5.8686370069085942e-07, 2.6636916842919511, 9.46e-05},
      {"steep, critical value to 0", 1.5f, 0.9f, 0.5f, 0.045f, 0.7f, 1.1377512e-05f, 1.0f, 2.4668984e-05f, 0, 6.1398073459623801e-06, -0.15958049972941579, 1.94e-05},
      {"across from the left, wrapped", 0.0f, -0.1f, 0.4f, 0.045f, -3.0f, 1.1377512e-05f, 0.8f, 2.10282062e-05f, 0.043642639062278166, 2.0522970767613342e-06, 1.4292036732051034, 3.09e-05},
      // End of the reference table.
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SlopeCorrection got =
        BedSlopeEffect(c.a, c.b, c.thetaPrime, c.thetaCrit, c.phi, c.phiS, c.mu, c.qb);
    EXPECT_NEAR(got.thetaCritStar, c.thetaCritStar, 1e-5 * c.thetaCritStar + 1e-9);
    EXPECT_NEAR(got.m, c.m, c.mTolerance * c.m);
    // Only the direction matters: compare on the circle, to single-precision angle rounding.
    EXPECT_NEAR(std::cos(got.psi), std::cos(c.psi), 1e-6);
    EXPECT_NEAR(std::sin(got.psi), std::sin(c.psi), 1e-6);
  }
}

TEST(BedSlopeEffectTest, FlatBedLoadIsEngelundFredsoe) {
  // qb = 5·p·(√θ' − 0.7·√θc)·Φs with p = [1 + ((π/6)/(θ' − θc))⁴]^(−1/4), worked out for
  // θ' = 0.5, θc = 0.045: (π/6)/0.455 = 1.1507665, p = (1 + 1.7536742)^(−1/4) = 0.7762862,
  // √0.5 − 0.7·√0.045 = 0.5586144, qb/Φs = 5·0.7762862·0.5586144 = 2.1682231.
  EXPECT_NEAR(EngelundFredsoeBedLoad(0.5f, 0.045f, 1.0f, 1.0f), 2.1682231, 2e-6);
  EXPECT_EQ(EngelundFredsoeBedLoad(0.045f, 0.045f, 1.0f, 1.0f), 0.0f);
  EXPECT_EQ(EngelundFredsoeBedLoad(0.03f, 0.045f, 1.0f, 1.0f), 0.0f);
}

}  // namespace
}  // namespace vavaz::transport
