// The engine's table of item types and units: every quantity a grid data file can hold has an
// item type code, every stored unit a unit code, each with a short key (shown in the log) and a
// name. Values convert between units of the same kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vavaz::platform {

constexpr int32_t kUndefinedItemType = 999;
constexpr int32_t kUndefinedUnit = 0;

struct ItemTypeEntry {
  int32_t code;
  const char* key;
  const char* name;
  int32_t
      firstUnit;  // the unit values of this type are delivered in unless a caller asks otherwise
};

struct UnitEntry {
  int32_t code;
  const char* key;
  const char* name;
  const char* udunits;  // the same unit for other tools
  int kind;             // units of one kind convert into each other
  double inSi;          // value of one unit in the SI unit of its kind
};

// Entries of the table; nullptr for an unknown code.
const ItemTypeEntry* FindItemType(int32_t code);
const UnitEntry* FindUnit(int32_t code);

// First unit of an item type; the undefined unit for an unknown type.
int32_t FirstUnitOfItemType(int32_t typeCode);
// Keys for the log; an unknown code shows as its number.
std::string ItemTypeKey(int32_t typeCode);
std::string UnitKey(int32_t unitCode);
// UDUNITS text of a unit; empty for the undefined or an unknown unit.
std::string UnitUdunits(int32_t unitCode);
// Unit code of a UDUNITS text as other tools write it ("m", "metre", "degrees", "m2 s-1", ...);
// the undefined unit when the text is not one of the table's units.
int32_t UnitFromUdunits(std::string_view text);

// True when values in unit `from` can be delivered in unit `to` (same unit or same kind).
bool UnitsConvert(int32_t from, int32_t to);
// Converts values in place from one unit to another; values equal to deleteValue stay as they
// are. False (values untouched) when the units do not convert.
bool ConvertValues(std::span<float> values, int32_t from, int32_t to, float deleteValue);
// One value; false when the units do not convert.
bool ConvertValue(double& value, int32_t from, int32_t to);

}  // namespace vavaz::platform
