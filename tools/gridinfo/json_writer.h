// A small JSON writer for vavaz-gridinfo --json: objects and arrays opened and closed in order,
// one member or element a line, indented by two spaces. Values are passed as JSON text made by
// JsonString, JsonNumber, JsonInteger, or the literals true, false and null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vavaz::gridinfo {

struct JsonWriter {
  std::string text;
  std::string closers;       // of the objects and arrays open, innermost last: '}' or ']'
  std::vector<bool> filled;  // of each one open: whether it has a member yet
};

// Inside an object a member needs its key; inside an array (and at the top) the key is blank.
void BeginObject(JsonWriter& json, std::string_view key = {});
void BeginArray(JsonWriter& json, std::string_view key = {});
void Member(JsonWriter& json, std::string_view key, std::string_view value);
// Closes the innermost object or array; the last one closed ends the text with a newline.
void End(JsonWriter& json);

// A JSON string: quoted, with '"', '\' and the control characters escaped. Valid UTF-8 passes as
// it is; a byte that does not begin a valid UTF-8 sequence becomes U+FFFD.
std::string JsonString(std::string_view text);
// The shortest decimal text that reads back as the same double; null when it is not finite
// (JSON has no NaN or infinity).
std::string JsonNumber(double value);
// The same for a 4-byte float: the shortest text that reads back as the same float ("-70.135").
std::string JsonFloat(float value);
std::string JsonInteger(int64_t value);

}  // namespace vavaz::gridinfo
