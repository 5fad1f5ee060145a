#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "support/test_helpers.h"
#include "transport/table_interpolation.h"

namespace vavaz::transport {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using Point = std::array<float, setup::kTableAxes>;

constexpr double kPi = 3.14159265358979;
constexpr float kRadian = static_cast<float>(kPi / 180.0);  // one degree in radians
const float kLnD0 = std::log(0.0001f);                      // D50 axis: 0.1 mm, 0.2 mm, 0.4 mm
const float kLnRatio = std::log(2.0f);

// Axes in array order: V (the loaded form, from 0), H/D, Hrms, Tp, Sg, ln d50, dD/dx, dD/dy,
// Gamma (degrees).
setup::TableAxes Axes() {
  setup::TableAxes axes;
  axes.origin = {0.0f, 0.2f, 0.5f, 4.0f, 1.0f, kLnD0, -0.01f, -0.01f, 0.0f};
  axes.step = {0.2f, 0.2f, 0.5f, 2.0f, 0.5f, kLnRatio, 0.01f, 0.01f, 30.0f};
  axes.count = {4, 4, 3, 3, 2, 3, 3, 3, 4};
  return axes;
}

// The table's function of position, in node units u = (x - origin)/step on each axis: a product of
// one affine factor per axis, different on every axis. It is multilinear, so interpolation and
// extrapolation within a cell reproduce it exactly, and any mix-up of axes, strides or corners
// shows.
double Exact(const setup::TableAxes& axes, const Point& x) {
  double value = 1.0;
  for (int a = 0; a < setup::kTableAxes; ++a) {
    double u = axes.count[a] < 2 ? 0.0 : (double(x[a]) - axes.origin[a]) / axes.step[a];
    value *= 1.0 + 0.1 * (a + 1) * u;
  }
  return value;
}

std::vector<float> Values(const setup::TableAxes& axes) {
  size_t size = 1;
  for (int n : axes.count) size *= static_cast<size_t>(n);
  std::vector<float> values(size);
  std::array<int, setup::kTableAxes> index{};
  for (float& value : values) {
    Point node;
    for (int a = 0; a < setup::kTableAxes; ++a)
      node[a] = axes.origin[a] + static_cast<float>(index[a]) * axes.step[a];
    value = static_cast<float>(Exact(axes, node));
    for (int a = 0; a < setup::kTableAxes && ++index[a] == axes.count[a]; ++a) index[a] = 0;
  }
  return values;
}

// A point inside the table, in the caller's coordinates (Gamma in radians).
Point Inside() {
  return {0.31f, 0.47f, 0.8f, 5.1f, 1.2f, std::log(0.00015f), 0.004f, -0.007f, 40.0f * kRadian};
}

// The same point as the table takes it: Gamma in degrees.
Point InTable(Point p) {
  p[setup::kAxisGamma] /= kRadian;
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
  const setup::TableAxes axes = Axes();
  const std::vector<float> table = Values(axes);
  TableLimits maxHoD = SlopesOn(), minH = SlopesOn(), maxT = SlopesOn(), maxGamma = SlopesOn();
  maxHoD.max[setup::kAxisHoD] = true;
  minH.min[setup::kAxisHrms] = true;
  maxT.max[setup::kAxisTp] = true;
  maxGamma.max[setup::kAxisGamma] = true;
  const std::vector<Case> cases = {
      Make("inside", [](Point&, Point&) {}),
      Make("on the last node of every axis",
           [&](Point& c, Point& e) {
             for (int a = 0; a < setup::kTableAxes; ++a)
               e[a] = axes.origin[a] + float(axes.count[a] - 1) * axes.step[a];
             c = e;
             c[setup::kAxisGamma] = 90.0f * kRadian;
           }),
      Make("on the first node of every axis",
           [&](Point& c, Point& e) {
             e = axes.origin;
             c = e;
           }),
      Make("a thousandth of a step past the last node counts as on it",
           [](Point& c, Point& e) {
             c[setup::kAxisTp] = 8.0f + 0.0009f * 2.0f;
             e[setup::kAxisTp] = 8.0f;
           }),
      Make("half a step below the first node: extrapolated",
           [](Point& c, Point& e) {
             c[setup::kAxisHrms] = e[setup::kAxisHrms] = 0.25f;
             c[setup::kAxisDddy] = e[setup::kAxisDddy] = -0.015f;
           }),
      Make("Gamma 370 degrees is 10",
           [](Point& c, Point& e) {
             c[setup::kAxisGamma] = 370.0f * kRadian;
             e[setup::kAxisGamma] = 10.0f;
           }),
      Make("Gamma -350 degrees is 10",
           [](Point& c, Point& e) {
             c[setup::kAxisGamma] = -350.0f * kRadian;
             e[setup::kAxisGamma] = 10.0f;
           }),
      Make("relative height below the table lifted to the first node",
           [](Point& c, Point& e) {
             c[setup::kAxisHoD] = 0.0f;
             e[setup::kAxisHoD] = 0.2f;
           }),
      Make(
          "slopes pinned to the first nodes without bed-slope effects",
          [](Point& c, Point& e) {
            c[setup::kAxisDddx] = 5.0f;  // far outside: never looked at
            c[setup::kAxisDddy] = -5.0f;
            e[setup::kAxisDddx] = e[setup::kAxisDddy] = -0.01f;
          },
          TableLimits{}),
      Make(
          "Limit_min_H: a step and more below is taken just inside",
          [](Point& c, Point& e) {
            c[setup::kAxisHrms] = -3.0f;
            e[setup::kAxisHrms] = 0.5f + 0.0001f * 0.5f;
          },
          minH),
      // Just inside the last node is within a thousandth of a step of it: on it.
      Make(
          "Limit_max_T: above is taken on the last node",
          [](Point& c, Point& e) {
            c[setup::kAxisTp] = 30.0f;
            e[setup::kAxisTp] = 8.0f;
          },
          maxT),
      Make(
          "Limit_max_gam",
          [](Point& c, Point& e) {
            c[setup::kAxisGamma] = 100.0f * kRadian;
            e[setup::kAxisGamma] = 90.0f;
          },
          maxGamma),
      Make(
          "Limit_max_HoD leaves heights inside the table alone",
          [](Point& c, Point& e) { c[setup::kAxisHoD] = e[setup::kAxisHoD] = 0.75f; }, maxHoD),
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
  limits.max[setup::kAxisHoD] = true;
  setup::TableAxes breaking = Axes();
  breaking.origin[setup::kAxisHoD] = 0.25f;  // last node 0.85
  const std::vector<float> table = Values(breaking);
  Point p = Inside();
  p[setup::kAxisHoD] = 1.3f;
  Point e = InTable(Inside());
  e[setup::kAxisHoD] = 0.85f;  // a ten-thousandth of a step inside, so on the last node
  double expected = Exact(breaking, e);
  EXPECT_NEAR(TableInterpolate(0, 0, p, breaking, table, limits), expected, 2e-6 * expected);

  // A table up to 0.8 is not clamped: the run stops.
  const setup::TableAxes axes = Axes();
  const std::vector<float> lower = Values(axes);
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  try {
    TableInterpolate(0, 0, p, axes, lower, limits);
    ADD_FAILURE() << "no stop";
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "ERR: Hrms/D > Hrms/D_max in Sed Transp table");
  }
}

// Single-node axes: the coordinate within 0.001 of the node, which carries the whole weight.
TEST(TableInterpolate, SingleNodeAxes) {
  setup::TableAxes axes = Axes();
  axes.count[setup::kAxisSg] = 1;
  axes.count[setup::kAxisDddx] = 1;
  axes.count[setup::kAxisGamma] = 1;
  axes.step[setup::kAxisGamma] = 90.0f;  // a file's step, meaningless on one node
  const std::vector<float> table = Values(axes);
  struct Row {
    const char* name;
    float sg, dddx, gammaDegrees;
    TableLimits limits;
    float dddyRead = -0.007f;  // the dD/dy coordinate the table is read at
  };
  TableLimits clampGamma = SlopesOn();
  clampGamma.max[setup::kAxisGamma] = true;
  const Row rows[] = {
      {"on the nodes", 1.0f, -0.01f, 0.0f, SlopesOn()},
      {"within 0.001", 1.0009f, -0.0109f, 0.0009f, SlopesOn()},
      {"slopes off: both pinned", 1.0f, 3.0f, 0.0f, TableLimits{}, -0.01f},
      {"limited onto the node whatever the step", 1.0f, -0.01f, 45.0f, clampGamma},
  };
  for (const Row& r : rows) {
    Point p = Inside();
    p[setup::kAxisSg] = r.sg;
    p[setup::kAxisDddx] = r.dddx;
    p[setup::kAxisGamma] = r.gammaDegrees * kRadian;
    Point read = InTable(Inside());  // single-node axes do not enter Exact
    read[setup::kAxisDddy] = r.dddyRead;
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
  setup::TableAxes axes = Axes();
  const std::vector<float> table = Values(axes);
  setup::TableAxes single = axes;
  single.count[setup::kAxisSg] = 1;
  const std::vector<float> singleTable = Values(single);
  TableLimits limitHoD = SlopesOn();
  limitHoD.max[setup::kAxisHoD] = true;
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
      {"V above", setup::kAxisV, 0.8f, "   V     =    0.800", "   V_max =    0.600",
       "ERR: V > V_max in Sed. Transp. table"},
      {"V not a number", setup::kAxisV, nan, "   V     =      nan", "   V_min =    0.000",
       "ERR: V < V_min in Sed. Transp. table"},
      {"H/D above a table short of breaking, even with the limit", setup::kAxisHoD, 0.9f,
       "   Hrms/D   =    0.900", "   Hrms/D_max =    0.800",
       "ERR: Hrms/D > Hrms/D_max in Sed Transp table", false, limitHoD},
      {"Hrms one step below", setup::kAxisHrms, 0.0f, "   Hrms       =    0.000",
       "   Hrms_min   =    0.500", "ERR: Hrms < Hrms_min in Sed. Transp. table"},
      {"Hrms above", setup::kAxisHrms, 1.6f, "   Hrms     =    1.600", "   Hrms_max =    1.500",
       "ERR: Hrms > Hrms_max in Sed. Transp. table"},
      {"Tp two thousandths of a step past the last node", setup::kAxisTp, 8.004f,
       "   Tp     =    8.004", "   Tp_max =    8.000", "ERR: Tp > Tp_max in Sed. Transp. table"},
      {"Tp below", setup::kAxisTp, 1.0f, "   Tp       =    1.000", "   Tp_min   =    4.000",
       "ERR: Tp < Tp_min in Sed. Transp. table"},
      {"Sg above", setup::kAxisSg, 1.6f, "   Sg     =    1.600", "   Sg_max =    1.500",
       "ERR: Sg > Sg_max in Sed. Transp. table"},
      {"Sg off its only node", setup::kAxisSg, 1.002f, "        Sg =    1.002",
       "   ONLY Sg =    1.000", "ERR: Sg  .ne. ONLY Sg in SED table", true},
      // Sizes printed as sizes: in metres with three decimals.
      {"D50 below", setup::kAxisD50, std::log(0.00004f), "   D50      =    0.000",
       "   D50_min  =    0.000", "ERR: D50 < D50_min in Sed. Transp. table"},
      {"D50 above", setup::kAxisD50, std::log(2.0f), "   D50     =    2.000",
       "   D50_max =    0.000", "ERR: D50 > D50_max in Sed. Transp. table"},
      {"dD/dx below", setup::kAxisDddx, -0.03f, "   dD/dx       =   -0.030",
       "   dD/dx_min   =   -0.010", "ERR: dD/dx < dD/dx_min in Sed. Transp. table"},
      {"dD/dy above", setup::kAxisDddy, 0.05f, "   dD/dy     =    0.050", "   dD/dy_max =    0.010",
       "ERR: dD/dy > dD/dy_max in Sed. Transp. table"},
      {"Gamma above", setup::kAxisGamma, 100.0f * kRadian, "   Gamma     =  100.000",
       "   Gamma_max =   90.000", "ERR: Gamma > Gamma_max in Sed. Transp. table"},
      {"Gamma -20 degrees is 340", setup::kAxisGamma, -20.0f * kRadian, "   Gamma     =  340.000",
       "   Gamma_max =   90.000", "ERR: Gamma > Gamma_max in Sed. Transp. table"},
  };
  for (const Row& r : rows) {
    Point p = Inside();
    p[r.axis] = r.value;
    ASSERT_TRUE(core::OpenRunLog(dir / "run.log"));
    std::optional<core::StopRequest> stop;
    try {
      TableInterpolate(12, 7, p, r.singleSg ? single : axes, r.singleSg ? singleTable : table,
                       r.limits);
    } catch (const core::StopRequest& request) {
      stop = request;
    }
    core::CloseRunLog();
    ASSERT_TRUE(stop) << r.name;
    EXPECT_EQ(stop->message, r.message) << r.name;
    // The lines go to the log with the message, when the stop is reported; the formula itself
    // writes nothing.
    EXPECT_EQ(
        Lines(stop->where + "\n"),
        (std::vector<std::string>{"   Gridpoint j =  12    k =   7", r.valueLine, r.limitLine}))
        << r.name;
    EXPECT_EQ(ReadText(dir / "run.log"), "") << r.name;
  }
}

TEST(TableInterpolate, TableShorterThanItsAxesStops) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  const setup::TableAxes axes = Axes();
  std::vector<float> table = Values(axes);
  table.pop_back();
  try {
    TableInterpolate(0, 0, Inside(), axes, table, SlopesOn());
    ADD_FAILURE() << "no stop";
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message,
              "ERR: Sediment transport table holds 31103 values, its axes need 31104");
  }
}

}  // namespace
}  // namespace vavaz::transport
