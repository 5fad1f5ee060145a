#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../run/test_helpers.h"
#include "run/error_stop.h"
#include "run/run_log.h"
#include "transport/table_interpolation.h"

namespace vavaz::transport {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using Point = std::array<float, kTableAxes>;

constexpr double kPi = 3.14159265358979;
constexpr float kRadian = static_cast<float>(kPi / 180.0);  // one degree in radians
const float kLnD0 = std::log(0.0001f);                      // D50 axis: 0.1 mm, 0.2 mm, 0.4 mm
const float kLnRatio = std::log(2.0f);

// Axes in array order: V (the loaded form, from 0), H/D, Hrms, Tp, Sg, ln d50, dD/dx, dD/dy,
// Gamma (degrees).
TableAxes Axes() {
  TableAxes axes;
  axes.origin = {0.0f, 0.2f, 0.5f, 4.0f, 1.0f, kLnD0, -0.01f, -0.01f, 0.0f};
  axes.step = {0.2f, 0.2f, 0.5f, 2.0f, 0.5f, kLnRatio, 0.01f, 0.01f, 30.0f};
  axes.count = {4, 4, 3, 3, 2, 3, 3, 3, 4};
  return axes;
}

// The table's function of position, in node units u = (x - origin)/step on each axis: a product of
// one affine factor per axis, different on every axis. It is multilinear, so interpolation and
// extrapolation within a cell reproduce it exactly, and any mix-up of axes, strides or corners
// shows.
double Exact(const TableAxes& axes, const Point& x) {
  double value = 1.0;
  for (int a = 0; a < kTableAxes; ++a) {
    double u = axes.count[a] < 2 ? 0.0 : (double(x[a]) - axes.origin[a]) / axes.step[a];
    value *= 1.0 + 0.1 * (a + 1) * u;
  }
  return value;
}

std::vector<float> Values(const TableAxes& axes) {
  size_t size = 1;
  for (int n : axes.count) size *= static_cast<size_t>(n);
  std::vector<float> values(size);
  std::array<int, kTableAxes> index{};
  for (float& value : values) {
    Point node;
    for (int a = 0; a < kTableAxes; ++a)
      node[a] = axes.origin[a] + static_cast<float>(index[a]) * axes.step[a];
    value = static_cast<float>(Exact(axes, node));
    for (int a = 0; a < kTableAxes && ++index[a] == axes.count[a]; ++a) index[a] = 0;
  }
  return values;
}

// A point inside the table, in the caller's coordinates (Gamma in radians).
Point Inside() {
  return {0.31f, 0.47f, 0.8f, 5.1f, 1.2f, std::log(0.00015f), 0.004f, -0.007f, 40.0f * kRadian};
}

// The same point as the table takes it: Gamma in degrees.
Point InTable(Point p) {
  p[kAxisGamma] /= kRadian;
  return p;
}

TableLimits SlopesOn() {
  TableLimits limits;
  limits.bedSlopeEffect = true;
  return limits;
}

struct Case {
  const char* name;
  Point caller;     // what the caller passes
  Point effective;  // by hand: the coordinates the table is read at
  TableLimits limits = SlopesOn();
};

template <typename Change>
Case Make(const char* name, Change change, TableLimits limits = SlopesOn()) {
  Case c{name, Inside(), InTable(Inside()), limits};
  change(c.caller, c.effective);
  return c;
}

TEST(TableInterpolate, ReproducesAMultilinearTable) {
  const TableAxes axes = Axes();
  const std::vector<float> table = Values(axes);
  TableLimits maxHoD = SlopesOn(), minH = SlopesOn(), maxT = SlopesOn(), maxGamma = SlopesOn();
  maxHoD.max[kAxisHoD] = true;
  minH.min[kAxisHrms] = true;
  maxT.max[kAxisTp] = true;
  maxGamma.max[kAxisGamma] = true;
  const std::vector<Case> cases = {
      Make("inside", [](Point&, Point&) {}),
      Make("on the last node of every axis",
           [&](Point& c, Point& e) {
             for (int a = 0; a < kTableAxes; ++a)
               e[a] = axes.origin[a] + float(axes.count[a] - 1) * axes.step[a];
             c = e;
             c[kAxisGamma] = 90.0f * kRadian;
           }),
      Make("on the first node of every axis",
           [&](Point& c, Point& e) {
             e = axes.origin;
             c = e;
           }),
      Make("a thousandth of a step past the last node counts as on it",
           [](Point& c, Point& e) {
             c[kAxisTp] = 8.0f + 0.0009f * 2.0f;
             e[kAxisTp] = 8.0f;
           }),
      Make("half a step below the first node: extrapolated",
           [](Point& c, Point& e) {
             c[kAxisHrms] = e[kAxisHrms] = 0.25f;
             c[kAxisDddy] = e[kAxisDddy] = -0.015f;
           }),
      Make("Gamma 370 degrees is 10",
           [](Point& c, Point& e) {
             c[kAxisGamma] = 370.0f * kRadian;
             e[kAxisGamma] = 10.0f;
           }),
      Make("Gamma -350 degrees is 10",
           [](Point& c, Point& e) {
             c[kAxisGamma] = -350.0f * kRadian;
             e[kAxisGamma] = 10.0f;
           }),
      Make("relative height below the table lifted to the first node",
           [](Point& c, Point& e) {
             c[kAxisHoD] = 0.0f;
             e[kAxisHoD] = 0.2f;
           }),
      Make(
          "slopes pinned to the first nodes without bed-slope effects",
          [](Point& c, Point& e) {
            c[kAxisDddx] = 5.0f;  // far outside: never looked at
            c[kAxisDddy] = -5.0f;
            e[kAxisDddx] = e[kAxisDddy] = -0.01f;
          },
          TableLimits{}),
      Make(
          "Limit_min_H: a step and more below is taken just inside",
          [](Point& c, Point& e) {
            c[kAxisHrms] = -3.0f;
            e[kAxisHrms] = 0.5f + 0.0001f * 0.5f;
          },
          minH),
      // Just inside the last node is within a thousandth of a step of it: on it.
      Make(
          "Limit_max_T: above is taken on the last node",
          [](Point& c, Point& e) {
            c[kAxisTp] = 30.0f;
            e[kAxisTp] = 8.0f;
          },
          maxT),
      Make(
          "Limit_max_gam",
          [](Point& c, Point& e) {
            c[kAxisGamma] = 100.0f * kRadian;
            e[kAxisGamma] = 90.0f;
          },
          maxGamma),
      Make(
          "Limit_max_HoD leaves heights inside the table alone",
          [](Point& c, Point& e) { c[kAxisHoD] = e[kAxisHoD] = 0.75f; }, maxHoD),
  };
  for (const Case& c : cases) {
    float value = TableInterpolate(3, 4, c.caller, axes, table, c.limits);
    double expected = Exact(axes, c.effective);
    EXPECT_NEAR(value, expected, 2e-6 * expected) << c.name;
  }
}

// Limit_max_HoD clamps only a table that reaches breaking.
TEST(TableInterpolate, RelativeHeightClampedOnlyUpToBreaking) {
  TableLimits limits = SlopesOn();
  limits.max[kAxisHoD] = true;
  TableAxes breaking = Axes();
  breaking.origin[kAxisHoD] = 0.25f;  // last node 0.85
  const std::vector<float> table = Values(breaking);
  Point p = Inside();
  p[kAxisHoD] = 1.3f;
  Point e = InTable(Inside());
  e[kAxisHoD] = 0.85f;  // a ten-thousandth of a step inside, so on the last node
  double expected = Exact(breaking, e);
  EXPECT_NEAR(TableInterpolate(0, 0, p, breaking, table, limits), expected, 2e-6 * expected);

  // A table up to 0.8 is not clamped: the run stops.
  const TableAxes axes = Axes();
  const std::vector<float> lower = Values(axes);
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  try {
    TableInterpolate(0, 0, p, axes, lower, limits);
    ADD_FAILURE() << "no stop";
  } catch (const run::StopRequest& stop) {
    EXPECT_EQ(stop.message, "ERR: Hrms/D > Hrms/D_max in Sed Transp table");
  }
}

// Single-node axes: the coordinate within 0.001 of the node, which carries the whole weight.
TEST(TableInterpolate, SingleNodeAxes) {
  TableAxes axes = Axes();
  axes.count[kAxisSg] = 1;
  axes.count[kAxisDddx] = 1;
  axes.count[kAxisGamma] = 1;
  axes.step[kAxisGamma] = 90.0f;  // a file's step, meaningless on one node
  const std::vector<float> table = Values(axes);
  struct Row {
    const char* name;
    float sg, dddx, gammaDegrees;
    TableLimits limits;
    float dddyRead = -0.007f;  // the dD/dy coordinate the table is read at
  };
  TableLimits clampGamma = SlopesOn();
  clampGamma.max[kAxisGamma] = true;
  const Row rows[] = {
      {"on the nodes", 1.0f, -0.01f, 0.0f, SlopesOn()},
      {"within 0.001", 1.0009f, -0.0109f, 0.0009f, SlopesOn()},
      {"slopes off: both pinned", 1.0f, 3.0f, 0.0f, TableLimits{}, -0.01f},
      {"limited onto the node whatever the step", 1.0f, -0.01f, 45.0f, clampGamma},
  };
  for (const Row& r : rows) {
    Point p = Inside();
    p[kAxisSg] = r.sg;
    p[kAxisDddx] = r.dddx;
    p[kAxisGamma] = r.gammaDegrees * kRadian;
    Point read = InTable(Inside());  // single-node axes do not enter Exact
    read[kAxisDddy] = r.dddyRead;
    double expected = Exact(axes, read);
    EXPECT_NEAR(TableInterpolate(1, 1, p, axes, table, r.limits), expected, 2e-6 * expected)
        << r.name;
  }
}

// Conditions outside the table: three log lines with the grid point, the coordinate and the limit,
// then the stop with the message.
TEST(TableInterpolate, OutsideTheTableStopsWithThreeLogLines) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  ScratchDir dir;
  TableAxes axes = Axes();
  const std::vector<float> table = Values(axes);
  TableAxes single = axes;
  single.count[kAxisSg] = 1;
  const std::vector<float> singleTable = Values(single);
  TableLimits limitHoD = SlopesOn();
  limitHoD.max[kAxisHoD] = true;
  const float nan = std::numeric_limits<float>::quiet_NaN();

  struct Row {
    const char* name;
    int axis;
    float value;  // caller's coordinate (Gamma in radians)
    std::string valueLine, limitLine, message;
    bool singleSg = false;
    TableLimits limits = SlopesOn();
  };
  const std::vector<Row> rows = {
      {"V above", kAxisV, 0.8f, "   V     =    0.800", "   V_max =    0.600",
       "ERR: V > V_max in Sed. Transp. table"},
      {"V not a number", kAxisV, nan, "   V     =      nan", "   V_min =    0.000",
       "ERR: V < V_min in Sed. Transp. table"},
      {"H/D above a table short of breaking, even with the limit", kAxisHoD, 0.9f,
       "   Hrms/D   =    0.900", "   Hrms/D_max =    0.800",
       "ERR: Hrms/D > Hrms/D_max in Sed Transp table", false, limitHoD},
      {"Hrms one step below", kAxisHrms, 0.0f, "   Hrms       =    0.000",
       "   Hrms_min   =    0.500", "ERR: Hrms < Hrms_min in Sed. Transp. table"},
      {"Hrms above", kAxisHrms, 1.6f, "   Hrms     =    1.600", "   Hrms_max =    1.500",
       "ERR: Hrms > Hrms_max in Sed. Transp. table"},
      {"Tp two thousandths of a step past the last node", kAxisTp, 8.004f, "   Tp     =    8.004",
       "   Tp_max =    8.000", "ERR: Tp > Tp_max in Sed. Transp. table"},
      {"Tp below", kAxisTp, 1.0f, "   Tp       =    1.000", "   Tp_min   =    4.000",
       "ERR: Tp < Tp_min in Sed. Transp. table"},
      {"Sg above", kAxisSg, 1.6f, "   Sg     =    1.600", "   Sg_max =    1.500",
       "ERR: Sg > Sg_max in Sed. Transp. table"},
      {"Sg off its only node", kAxisSg, 1.002f, "        Sg =    1.002", "   ONLY Sg =    1.000",
       "ERR: Sg  .ne. ONLY Sg in SED table", true},
      // Sizes printed as sizes: in metres with three decimals.
      {"D50 below", kAxisD50, std::log(0.00004f), "   D50      =    0.000",
       "   D50_min  =    0.000", "ERR: D50 < D50_min in Sed. Transp. table"},
      {"D50 above", kAxisD50, std::log(2.0f), "   D50     =    2.000", "   D50_max =    0.000",
       "ERR: D50 > D50_max in Sed. Transp. table"},
      {"dD/dx below", kAxisDddx, -0.03f, "   dD/dx       =   -0.030", "   dD/dx_min   =   -0.010",
       "ERR: dD/dx < dD/dx_min in Sed. Transp. table"},
      {"dD/dy above", kAxisDddy, 0.05f, "   dD/dy     =    0.050", "   dD/dy_max =    0.010",
       "ERR: dD/dy > dD/dy_max in Sed. Transp. table"},
      {"Gamma above", kAxisGamma, 100.0f * kRadian, "   Gamma     =  100.000",
       "   Gamma_max =   90.000", "ERR: Gamma > Gamma_max in Sed. Transp. table"},
      {"Gamma -20 degrees is 340", kAxisGamma, -20.0f * kRadian, "   Gamma     =  340.000",
       "   Gamma_max =   90.000", "ERR: Gamma > Gamma_max in Sed. Transp. table"},
  };
  for (const Row& r : rows) {
    Point p = Inside();
    p[r.axis] = r.value;
    ASSERT_TRUE(run::OpenRunLog(dir / "run.log"));
    std::optional<std::string> stop;
    try {
      TableInterpolate(12, 7, p, r.singleSg ? single : axes, r.singleSg ? singleTable : table,
                       r.limits);
    } catch (const run::StopRequest& request) {
      stop = request.message;
    }
    run::CloseRunLog();
    EXPECT_EQ(stop.value_or("no stop"), r.message) << r.name;
    EXPECT_EQ(
        Lines(ReadText(dir / "run.log")),
        (std::vector<std::string>{"   Gridpoint j =  12    k =   7", r.valueLine, r.limitLine}))
        << r.name;
  }
}

TEST(TableInterpolate, TableShorterThanItsAxesStops) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  const TableAxes axes = Axes();
  std::vector<float> table = Values(axes);
  table.pop_back();
  try {
    TableInterpolate(0, 0, Inside(), axes, table, SlopesOn());
    ADD_FAILURE() << "no stop";
  } catch (const run::StopRequest& stop) {
    EXPECT_EQ(stop.message,
              "ERR: Sediment transport table holds 31103 values, its axes need 31104");
  }
}

}  // namespace
}  // namespace vavaz::transport
