// The unit table: the codes of the grid file format, conversions between units of one kind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/unit_table.h"

namespace vavaz::platform {
namespace {

// Each item type code maps to the first unit of its type. Codes with no entry, such as 999 and
// 424242, give 0.
TEST(UnitTable, FirstUnitsOfTheFormatsItemTypes) {
  const std::pair<int32_t, int32_t> cases[] = {{999, 0},       {100011, 1000}, {100083, 4700},
                                               {100095, 2401}, {100127, 1002}, {110032, 2006},
                                               {110045, 4701}, {424242, 0}};
  for (auto [type, unit] : cases) EXPECT_EQ(FirstUnitOfItemType(type), unit) << type;
}

// For every listed unit, its udunits text leads back to the same code. Unknown codes fall back to
// their decimal text as the key.
TEST(UnitTable, EveryUnitHasAKeyAndItsUdunitsTextLeadsBack) {
  const int32_t units[] = {1000, 1002, 1400, 2006, 2400, 2401, 4700, 4701};
  for (int32_t unit : units) {
    EXPECT_FALSE(UnitKey(unit).empty());
    EXPECT_EQ(UnitFromUdunits(UnitUdunits(unit)), unit) << unit;
  }
  EXPECT_EQ(UnitUdunits(4701), "m2/(365.25 day)");
  EXPECT_EQ(UnitKey(5555), "5555");
  EXPECT_EQ(ItemTypeKey(5555), "5555");
  EXPECT_EQ(ItemTypeKey(999), "999");
  // Spellings of other tools.
  EXPECT_EQ(UnitFromUdunits(" Metres "), 1000);
  EXPECT_EQ(UnitFromUdunits("degrees"), 2401);
  EXPECT_EQ(UnitFromUdunits("m2/s"), 4700);
  EXPECT_EQ(UnitFromUdunits("furlong"), 0);
  EXPECT_EQ(UnitFromUdunits(""), 0);
}

struct ConversionCase {
  int32_t from, to;
  double value, expected;  // in `from`, in `to`
};

TEST(UnitTable, ConversionsBetweenUnitsOfOneKind) {
  const double pi = std::acos(-1.0);
  // Worked example: 1e-6 m²/s × 86400 s × 365.25 days = 31.5576 per year, and 1.5 days × 86400 =
  // 129600 s.
  const ConversionCase cases[] = {
      {1000, 1002, 0.0002, 0.2},  // grain diameter m -> mm
      {1002, 1000, 350.0, 0.35},
      {2400, 2401, pi / 2.0, 90.0},  // wave direction rad -> degree
      {2401, 2400, 270.0, 1.5 * pi},
      {4700, 4701, 1e-6, 31.5576},       // m²/s -> m³/year/m, year of 365.25 days
      {2000, 2006, 1.0 / 86400.0, 1.0},  // m/s -> m/day
      {1403, 1400, 1.5, 129600.0},       // days -> s
      {1000, 1000, 7.0, 7.0},
  };
  for (const ConversionCase& c : cases) {
    double value = c.value;
    ASSERT_TRUE(ConvertValue(value, c.from, c.to)) << c.from << "->" << c.to;
    EXPECT_NEAR(value, c.expected, 1e-12 * std::fabs(c.expected)) << c.from << "->" << c.to;
    // The float field is converted in place, but the entry equal to the delete value passed last
    // must come out unchanged.
    std::vector<float> field = {float(c.value), -1e-30f};
    ASSERT_TRUE(ConvertValues(field, c.from, c.to, -1e-30f));
    EXPECT_FLOAT_EQ(field[0], float(c.expected));
    EXPECT_EQ(field[1], -1e-30f);  // the delete value stays
  }
}

TEST(UnitTable, UnitsOfDifferentKindsDoNotConvert) {
  // Here 0 and 7777 are not known units. Each pair must be refused, and the field must keep its
  // 3.0.
  const std::pair<int32_t, int32_t> cases[] = {{1000, 1400}, {2401, 1002}, {0, 1000},
                                               {1000, 0},    {4701, 2006}, {1000, 7777}};
  for (auto [from, to] : cases) {
    EXPECT_FALSE(UnitsConvert(from, to)) << from << "->" << to;
    std::vector<float> field = {3.0f};
    EXPECT_FALSE(ConvertValues(field, from, to, -1e-30f));
    EXPECT_EQ(field[0], 3.0f);
  }
}

}  // namespace
}  // namespace vavaz::platform
