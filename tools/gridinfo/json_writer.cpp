/*
 * Builds JSON text in a JsonWriter, piece by piece. Begin pushes the closing character and a
 * "nothing written yet" flag for each object or array it opens. Next writes the separator the
 * previous sibling needs, then indents by the nesting depth. End pops the flag and closer again.
 * Separators go before a member rather than after it, so nothing trails the last one. Strings keep
 * valid UTF-8 and escape control characters; numbers use std::to_chars, which gives the shortest
 * text that reads back the same.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vavaz::gridinfo {

namespace {

// Starts a member or element on a line of its own after the separator the one before needs.
void Next(JsonWriter& json, std::string_view key) {
  // At the top level nothing is open, so the first value starts the text with no newline. Inside a
  // container the first member gets a plain newline after the opener; each later member gets
  // ",\n".
  if (!json.filled.empty()) {
    json.text += json.filled.back() ? ",\n" : "\n";
    json.filled.back() = true;
  }
  // Two spaces for each open level: a member of an object nested inside the top object gets four.
  json.text.append(2 * json.filled.size(), ' ');
  if (!key.empty()) json.text += JsonString(key) + ": ";
}

void Begin(JsonWriter& json, std::string_view key, char opener, char closer) {
  Next(json, key);
  json.text += opener;
  json.closers += closer;
  // A new container starts unfilled; End uses this flag to close an empty one right after its
  // opener, as "{}" or "[]".
  json.filled.push_back(false);
}

// Length of the valid UTF-8 sequence at the start of text; 0 when it does not begin one
// (overlong forms, surrogates and code points beyond U+10FFFF are not valid).
size_t Utf8Length(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // The second-byte limits exclude overlong forms (E0 needs A0 or more, F0 needs 90 or more),
  // surrogates (ED allows only up to 9F) and code points beyond U+10FFFF (F4 allows only up to
  // 8F). Lead bytes C0, C1, F5 to FF and the continuation bytes 80 to BF fall to the else branch
  // and give 0.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test comes first, so a sequence cut short at the end of the text returns 0 before its
  // missing bytes are read: "\xC3" alone has length 2 but size 1.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

}  // namespace

void BeginObject(JsonWriter& json, std::string_view key) { Begin(json, key, '{', '}'); }

void BeginArray(JsonWriter& json, std::string_view key) { Begin(json, key, '[', ']'); }

void Member(JsonWriter& json, std::string_view key, std::string_view value) {
  Next(json, key);
  json.text += value;
}

void End(JsonWriter& json) {
  // With nothing open, End does nothing, so an extra call cannot pop an empty stack.
  if (json.closers.empty()) return;
  const bool filled = json.filled.back();
  json.filled.pop_back();
  if (filled) {
    json.text += '\n';
    json.text.append(2 * json.filled.size(), ' ');
  }
  json.text += json.closers.back();
  json.closers.pop_back();
  // Closing the outermost container adds the final newline the header promises.
  if (json.closers.empty()) json.text += '\n';
}

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = Utf8Length(text.substr(i));
      quoted += length > 0 ? text.substr(i, length) : "\\ufffd";
      i += length > 0 ? length : 1;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\b':
        quoted += "\\b";
        break;
      case '\f':
        quoted += "\\f";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          quoted += escaped;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  return quoted + "\"";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same double: 0.1
  // becomes "0.1", not "0.1000000000000000055511151231257827".
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string JsonFloat(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  // The float overload rounds to the float's own shortest form, so -70.135f gives "-70.135" rather
  // than the longer text of its value as a double.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string JsonInteger(int64_t value) { return std::to_string(value); }

}  // namespace vavaz::gridinfo
