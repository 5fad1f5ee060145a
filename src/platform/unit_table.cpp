/*
 * Holds fixed tables of item types and units, and converts values between units. Each unit carries
 * a kind and inSi, its size in the kind's SI unit. Two units convert only when both are found and
 * their kinds match and are not kNone; the factor is the ratio of their inSi values. Lookups scan
 * the tables in order by code. Text from files is trimmed, lowered and matched against the udunits
 * spellings, then against the aliases. Unknown codes are written as their number.
 */
#include "platform/unit_table.h"

#include <algorithm>
#include <cctype>
#include <numbers>

namespace vavaz::platform {

namespace {

// Kinds of units: only units of the same kind convert.
enum Kind { kNone, kLength, kTime, kVelocity, kAngle, kTransport, kRatio, kChezy, kManning };

constexpr double kDay = 86400.0;         // s
// 365.25 days, that is 31 557 600 s.
constexpr double kYear = 365.25 * kDay;  // s, the engine's year for transport per year

// Each entry holds a type code, a key, a longer text and the unit that FirstUnitOfItemType returns
// for the type.
constexpr ItemTypeEntry kItemTypes[] = {
    {999, "Undefined", "Undefined", 0},
    {100001, "Water Depth", "Total water depth", 1000},
    {100011, "Bathymetry", "Bed level", 1000},
    {100050, "Flux", "Water flux per unit width", 4700},
    {100083, "Sed.Transport", "Sediment transport per unit width", 4700},
    {100090, "Wave Height", "Wave height (RMS)", 1000},
    {100091, "Wave Period", "Wave period", 1400},
    {100095, "Wave Direction", "Mean wave direction", 2401},
    {100127, "Grain Diameter", "Grain diameter", 1002},
    {100128, "Gradation", "Sediment gradation", 9900},
    {100130, "Chezy No", "Chezy number", 2600},
    {100131, "Manning No", "Manning number", 2601},
    {100140, "Bed Load Coeff", "Bed-load coefficient", 9900},
    {110032, "Bed Level Rate", "Rate of bed level change", 2006},
    {110045, "Sed.Transp./year", "Sediment transport per unit width per year", 4701},
};

// Each entry holds the code, the key, a longer name, the udunits spelling, the kind and inSi. The
// first entry has kind kNone, so it never converts to another unit.
const UnitEntry kUnits[] = {
    {0, "undefined", "undefined", "", kNone, 1.0},
    {1000, "meter", "metre", "m", kLength, 1.0},
    {1002, "mm", "millimetre", "mm", kLength, 0.001},
    {1014, "ft", "international foot", "ft", kLength, 0.3048},
    {1400, "sec", "second", "s", kTime, 1.0},
    {1401, "min", "minute", "min", kTime, 60.0},
    {1402, "hour", "hour", "h", kTime, 3600.0},
    {1403, "day", "day", "day", kTime, kDay},
    {2000, "m/s", "metre per second", "m s-1", kVelocity, 1.0},
    {2006, "m/day", "metre per day", "m/day", kVelocity, 1.0 / kDay},
    {2400, "radian", "radian", "radian", kAngle, 1.0},
    {2401, "degree", "degree", "degree", kAngle, std::numbers::pi / 180.0},
    {2600, "m^(1/2)/s", "Chezy unit", "m0.5 s-1", kChezy, 1.0},
    {2601, "m^(1/3)/s", "Manning unit", "m^(1/3)/s", kManning, 1.0},
    {4700, "m^3/s/m", "cubic metre per second per metre", "m2 s-1", kTransport, 1.0},
    {4701, "m^3/year/m", "cubic metre per year per metre", "m2/(365.25 day)", kTransport,
     1.0 / kYear},
    {9900, "()", "dimensionless", "1", kRatio, 1.0},
};

// Other spellings of units that tools commonly write.
struct Alias {
  const char* text;
  int32_t code;
};
// The aliases are compared with text that is already lowered, so each must be lower case. They are
// tried only after no udunits spelling matched.
constexpr Alias kAliases[] = {
    {"meter", 1000},      {"meters", 1000},      {"metre", 1000},      {"metres", 1000},
    {"millimeter", 1002}, {"millimeters", 1002}, {"millimetre", 1002}, {"millimetres", 1002},
    {"foot", 1014},       {"feet", 1014},        {"sec", 1400},        {"second", 1400},
    {"seconds", 1400},    {"minutes", 1401},     {"hours", 1402},      {"days", 1403},
    {"m/s", 2000},        {"m s**-1", 2000},     {"m day-1", 2006},    {"m d-1", 2006},
    {"rad", 2400},        {"radians", 2400},     {"degrees", 2401},    {"deg", 2401},
    {"m2/s", 4700},       {"m^2/s", 4700},       {"m**2/s", 4700},     {"m2 s**-1", 4700},
    {"-", 9900},
};

// Example: "  M/S " becomes "m/s"; a text of only blanks becomes empty.
std::string Normalised(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  std::string result = first == std::string_view::npos
                           ? std::string()
                           : std::string(text.substr(first, last - first + 1));
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Factor that turns a value in unit `from` into unit `to`; 0 when they do not convert.
double Factor(int32_t from, int32_t to) {
  // Equal codes give 1 even when the table lacks them, so any code converts to itself.
  if (from == to) return 1.0;
  const UnitEntry* a = FindUnit(from);
  const UnitEntry* b = FindUnit(to);
  if (!a || !b || a->kind == kNone || a->kind != b->kind) return 0.0;
  // Example: mm to ft gives 0.001 / 0.3048 ≈ 0.00328, and m/day to m/s gives 1/86400.
  return a->inSi / b->inSi;
}

}  // namespace

const ItemTypeEntry* FindItemType(int32_t code) {
  for (const auto& entry : kItemTypes)
    if (entry.code == code) return &entry;
  return nullptr;
}

const UnitEntry* FindUnit(int32_t code) {
  for (const auto& entry : kUnits)
    if (entry.code == code) return &entry;
  return nullptr;
}

int32_t FirstUnitOfItemType(int32_t typeCode) {
  const ItemTypeEntry* entry = FindItemType(typeCode);
  // A type not in the table gives kUndefinedUnit.
  return entry ? entry->firstUnit : kUndefinedUnit;
}

std::string ItemTypeKey(int32_t typeCode) {
  const ItemTypeEntry* entry = FindItemType(typeCode);
  // The undefined item type is written as its number, like a code the table lacks.
  return entry && typeCode != kUndefinedItemType ? entry->key : std::to_string(typeCode);
}

std::string UnitKey(int32_t unitCode) {
  const UnitEntry* entry = FindUnit(unitCode);
  return entry ? entry->key : std::to_string(unitCode);
}

std::string UnitUdunits(int32_t unitCode) {
  const UnitEntry* entry = FindUnit(unitCode);
  // Empty for a code the table lacks.
  return entry ? entry->udunits : "";
}

int32_t UnitFromUdunits(std::string_view text) {
  std::string unit = Normalised(text);
  // Empty or blank text returns kUndefinedUnit at once, and the loop skips the undefined entry.
  if (unit.empty()) return kUndefinedUnit;
  for (const auto& entry : kUnits)
    if (entry.code != kUndefinedUnit && unit == Normalised(entry.udunits)) return entry.code;
  for (const auto& alias : kAliases)
    if (unit == alias.text) return alias.code;
  return kUndefinedUnit;
}

bool UnitsConvert(int32_t from, int32_t to) { return Factor(from, to) != 0.0; }

bool ConvertValue(double& value, int32_t from, int32_t to) {
  double factor = Factor(from, to);
  // value is left as it was when the units do not convert.
  if (factor == 0.0) return false;
  value *= factor;
  return true;
}

bool ConvertValues(std::span<float> values, int32_t from, int32_t to, float deleteValue) {
  double factor = Factor(from, to);
  if (factor == 0.0) return false;
  // A factor of 1 leaves the data untouched and skips the loop.
  if (factor == 1.0) return true;
  for (float& value : values)
    if (value != deleteValue) value = static_cast<float>(value * factor);
  return true;
}

}  // namespace vavaz::platform
