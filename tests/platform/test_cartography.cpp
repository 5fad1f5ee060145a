// Cartography against PROJ's cs2cs: the test projects the origin with cs2cs, takes the meridian
// convergence from two cs2cs points on the meridian, lays the rotated grid vector off in the
// projection plane and converts back with cs2cs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cartography.h"

namespace vavaz::platform {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct Point {
  double a, b;
};

// Converts points with cs2cs from one CRS to another; coordinates in the CRSs' axis order.
std::vector<Point> Cs2cs(const std::string& from, const std::string& to,
                         const std::vector<Point>& points) {
  // One file per process: CTest runs the cases of this suite in parallel.
  std::string input = ::testing::TempDir() + "cs2cs_input_" + std::to_string(::getpid()) + ".txt";
  {
    std::ofstream out(input);
    out.precision(15);
    for (const Point& p : points) out << p.a << " " << p.b << "\n";
  }
  std::string command = "cs2cs -f %.12f " + from + " +to " + to + " < " + input;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::vector<Point> result;
  char line[512];
  while (pipe && std::fgets(line, sizeof line, pipe)) {
    Point p;
    std::istringstream(line) >> p.a >> p.b;
    result.push_back(p);
  }
  if (pipe) {
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  EXPECT_EQ(result.size(), points.size()) << command;
  return result;
}

struct CartographyCase {
  const char* name;
  const char* projection;
  double longitude, latitude, orientation;  // origin, degrees
  const char* geographic;  // cs2cs source CRS: the projection's own datum, longitude first
  const char* projected;   // cs2cs target CRS
  bool northingFirst;      // axis order of the target as cs2cs writes it
  double metresPerUnit;
};

const CartographyCase kCases[] = {
    {"utm_north", "UTM-33", 15.5, 52.25, 0.0, "+proj=longlat +datum=WGS84 +type=crs", "EPSG:32633",
     false, 1.0},
    {"utm_south", "UTM-23S", -45.3, -23.1, 10.0, "+proj=longlat +datum=WGS84 +type=crs",
     "EPSG:32723", false, 1.0},
    {"blank_zone_from_origin", "", 3.7, 51.9, -5.0, "+proj=longlat +datum=WGS84 +type=crs",
     "EPSG:32631", false, 1.0},
    {"utm_zone_from_origin_south", "UTM", -70.2, -33.4, 0.0, "+proj=longlat +datum=WGS84 +type=crs",
     "EPSG:32719", false, 1.0},
    {"rotated", "UTM-32", 9.9, 53.5, 37.5, "+proj=longlat +datum=WGS84 +type=crs", "EPSG:32632",
     false, 1.0},
    {"us_survey_feet", "EPSG:2227", -122.4, 37.7, -15.0, "+proj=longlat +ellps=GRS80 +type=crs",
     "EPSG:2227", false, 1200.0 / 3937.0},
    {"northing_first", "EPSG:31468", 12.1, 48.9, 20.0, "+proj=longlat +ellps=bessel +type=crs",
     "EPSG:31468", true, 1.0},
};

// Local grid points (m) checked in every case.
const Point kLocal[] = {
    {0.0, 0.0}, {1500.0, 0.0}, {0.0, 2500.0}, {-3000.0, 12000.0}, {25000.0, 25000.0}};

class CartographyAgainstCs2cs : public ::testing::TestWithParam<CartographyCase> {};

TEST_P(CartographyAgainstCs2cs, PositionsAndTrueNorth) {
  const CartographyCase& c = GetParam();
  Cartography cartography(c.projection, c.longitude, c.latitude, c.orientation);
  ASSERT_TRUE(cartography.IsValid()) << cartography.Problem();
  ASSERT_TRUE(cartography.IsGeoreferenced());

  auto plane = Cs2cs(c.geographic, c.projected,
                     {{c.longitude, c.latitude},
                      {c.longitude, c.latitude - 1e-5},
                      {c.longitude, c.latitude + 1e-5}});
  auto east = [&](const Point& p) { return c.northingFirst ? p.b : p.a; };
  auto north = [&](const Point& p) { return c.northingFirst ? p.a : p.b; };
  double convergence =
      -std::atan2(east(plane[2]) - east(plane[1]), north(plane[2]) - north(plane[1]));
  double alpha = c.orientation * kDegree - convergence;

  std::vector<Point> projected;
  for (const Point& p : kLocal) {
    double e = east(plane[0]) + (p.a * std::cos(alpha) + p.b * std::sin(alpha)) / c.metresPerUnit;
    double n = north(plane[0]) + (-p.a * std::sin(alpha) + p.b * std::cos(alpha)) / c.metresPerUnit;
    projected.push_back(c.northingFirst ? Point{n, e} : Point{e, n});
  }
  auto geographic = Cs2cs(c.projected, c.geographic, projected);
  ASSERT_EQ(geographic.size(), std::size(kLocal));
  for (size_t i = 0; i < geographic.size(); ++i) {
    double longitude, latitude;
    ASSERT_TRUE(cartography.Xy2Geo(kLocal[i].a, kLocal[i].b, longitude, latitude));
    EXPECT_NEAR(longitude, geographic[i].a, 1e-7) << "point " << i;
    EXPECT_NEAR(latitude, geographic[i].b, 1e-7) << "point " << i;
    // And back: the position of cs2cs's point in the grid.
    double x, y;
    ASSERT_TRUE(cartography.Geo2Xy(geographic[i].a, geographic[i].b, x, y));
    EXPECT_NEAR(x, kLocal[i].a, 0.01) << "point " << i;
    EXPECT_NEAR(y, kLocal[i].b, 0.01) << "point " << i;
  }

  double bearing;
  ASSERT_TRUE(cartography.GetTrueNorth(0.0, 0.0, bearing));
  EXPECT_NEAR(bearing, c.orientation, 1e-9);
  // Elsewhere the grid's y axis keeps its plane direction while the meridians turn.
  const Point& far = kLocal[4];
  auto meridian =
      Cs2cs(c.geographic, c.projected,
            {{geographic[4].a, geographic[4].b - 1e-5}, {geographic[4].a, geographic[4].b + 1e-5}});
  double farConvergence =
      -std::atan2(east(meridian[1]) - east(meridian[0]), north(meridian[1]) - north(meridian[0]));
  ASSERT_TRUE(cartography.GetTrueNorth(far.a, far.b, bearing));
  EXPECT_NEAR(bearing, (alpha + farConvergence) / kDegree, 1e-6);
}

// A copy for another thread, used on that thread while the original works on this one, gives the
// original's positions bit for bit; the original still works once the copy is gone.
TEST_P(CartographyAgainstCs2cs, CopyForAnotherThreadGivesTheSamePositions) {
  const CartographyCase& c = GetParam();
  Cartography cartography(c.projection, c.longitude, c.latitude, c.orientation);
  ASSERT_TRUE(cartography.IsValid()) << cartography.Problem();
  std::vector<Point> local;
  for (int k = -20; k <= 60; ++k)
    for (int j = -20; j <= 60; ++j) local.push_back({j * 487.5 - 0.5, k * 612.25 + 0.25});
  auto positions = [&local](const Cartography& own) {
    std::vector<Point> geographic(local.size());
    for (size_t i = 0; i < local.size(); ++i)
      EXPECT_TRUE(own.Xy2Geo(local[i].a, local[i].b, geographic[i].a, geographic[i].b));
    return geographic;
  };
  std::vector<Point> here, there;
  {
    Cartography copy = cartography.CopyForThread();
    ASSERT_TRUE(copy.IsValid()) << copy.Problem();
    std::thread other([&] { there = positions(copy); });
    here = positions(cartography);
    other.join();
  }
  ASSERT_EQ(here.size(), there.size());
  EXPECT_EQ(std::memcmp(here.data(), there.data(), here.size() * sizeof(Point)), 0);
  const std::vector<Point> after = positions(cartography);
  EXPECT_EQ(std::memcmp(here.data(), after.data(), here.size() * sizeof(Point)), 0);
}

INSTANTIATE_TEST_SUITE_P(Cartography, CartographyAgainstCs2cs, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

void PrintTo(const CartographyCase& c, std::ostream* out) { *out << c.name; }

TEST(Cartography, WithoutOriginTheGridStaysInTheLocalPlane) {
  for (const char* projection : {"", "UTM", "UTM-33"}) {
    Cartography cartography(projection, -1e-30, -1e-30, 25.0);
    EXPECT_FALSE(cartography.IsGeoreferenced());
    double longitude, latitude, bearing;
    ASSERT_TRUE(cartography.Xy2Geo(120.0, -40.0, longitude, latitude));
    EXPECT_EQ(longitude, 120.0);
    EXPECT_EQ(latitude, -40.0);
    ASSERT_TRUE(cartography.GetTrueNorth(120.0, -40.0, bearing));
    EXPECT_EQ(bearing, 0.0);
  }
}

TEST(Cartography, BadProjectionsFailTheCalls) {
  for (const char* projection : {"UTM-61", "UTM-0", "UTM-3X", "NOT-A-PROJECTION", "+proj=foo"}) {
    Cartography cartography(projection, 5.0, 50.0, 0.0);
    EXPECT_FALSE(cartography.IsValid()) << projection;
    double longitude, latitude, bearing;
    EXPECT_FALSE(cartography.Xy2Geo(0.0, 0.0, longitude, latitude)) << projection;
    EXPECT_FALSE(cartography.GetTrueNorth(0.0, 0.0, bearing)) << projection;
  }
}

TEST(Cartography, ExplicitProjectionKeepsTheZoneOfTheOrigin) {
  EXPECT_EQ(ExplicitProjection("", 17.99, 45.0), "UTM-33");
  EXPECT_EQ(ExplicitProjection(" utm ", -70.2, -33.4), "UTM-19S");
  EXPECT_EQ(ExplicitProjection("EPSG:2227", -122.4, 37.7), "EPSG:2227");
}

}  // namespace
}  // namespace vavaz::platform
