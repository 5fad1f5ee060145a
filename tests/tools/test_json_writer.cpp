// The JSON writer of vavaz-gridinfo: strings escaped as JSON (RFC 8259) asks, invalid UTF-8
// replaced, numbers that read back as the same double or float, and the layout of nested
// objects and arrays. Expected texts written by hand from the RFC and the values' decimal forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "json_writer.h"

namespace vavaz::gridinfo {
namespace {

// Each case pairs an input with the exact quoted text JsonString must return. The why text is
// streamed into the failure message, so a failing case is named, and EXPECT_EQ lets the loop go on
// to report every mismatch instead of stopping at the first.
TEST(JsonWriter, StringsAreEscapedAndKeptValidUtf8) {
  struct Case {
    std::string text, expected, why;
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\"", "nothing to escape"},
      {"", "\"\"", "empty"},
      {"a \"b\" c", "\"a \\\"b\\\" c\"", "quotes"},
      {"C:\\data\\x.nc", "\"C:\\\\data\\\\x.nc\"", "backslashes"},
      {"a\tb\nc\rd\be\ff", "\"a\\tb\\nc\\rd\\be\\ff\"", "the control characters with short forms"},
      {std::string("a\x01") + '\0' + "\x1f", "\"a\\u0001\\u0000\\u001f\"", "other controls"},
      {"del \x7f / ok", "\"del \x7f / ok\"", "DEL and the solidus need no escape"},
      {"\xC3\x98resund \xC2\xB5m", "\"\xC3\x98resund \xC2\xB5m\"", "two-byte UTF-8 kept"},
      {"\xE2\x82\xAC \xF0\x9F\x8C\x8A", "\"\xE2\x82\xAC \xF0\x9F\x8C\x8A\"",
       "three and four bytes"},
      {"a\xFFz", "\"a\\ufffdz\"", "a byte that never begins UTF-8"},
      {"\xC3", "\"\\ufffd\"", "a sequence cut at the end"},
      {"\xC3(", "\"\\ufffd(\"", "a lead byte without its continuation"},
      {"\xC0\xAF", "\"\\ufffd\\ufffd\"", "an overlong form of '/'"},
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "a UTF-16 surrogate"},
      {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", "beyond U+10FFFF"},
      {"\x80x", "\"\\ufffdx\"", "a lone continuation byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.expected) << c.why;
}

TEST(JsonWriter, NumbersReadBackExactly) {
  struct Case {
    double value;
    std::string expected;
  };
  // Each expected text is checked in two ways. First, it must be JsonNumber's exact output.
  // Second, for finite values, strtod must read it back as the same double, so a form that is
  // short but rounds to a neighbouring double fails.
  const std::vector<Case> doubles = {
      {0.1, "0.1"},
      {-0.0, "-0"},
      {300.0, "300"},
      {136446.5625, "136446.5625"},
      {1e-30, "1e-30"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {8.30606857223624, "8.30606857223624"},
      {std::nan(""), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : doubles) {
    EXPECT_EQ(JsonNumber(c.value), c.expected) << c.expected;
    // NaN and the infinities become null, which has no number to read back.
    if (std::isfinite(c.value)) {
      // Exact equality, not EXPECT_NEAR. Since -0.0 == 0.0 compares equal, the sign of "-0" is
      // checked only by the string match above.
      EXPECT_EQ(std::strtod(c.expected.c_str(), nullptr), c.value);
    }
  }
  struct FloatCase {
    float value;
    std::string expected;
  };
  // A float's own shortest form, not that of the double it widens to (-70.13500213623047).
  const std::vector<FloatCase> floats = {
      {-70.135f, "-70.135"},
      {-1e-30f, "-1e-30"},
      {16777216.0f, "16777216"},
      {0.1f, "0.1"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const FloatCase& c : floats) {
    EXPECT_EQ(JsonFloat(c.value), c.expected) << c.expected;
    if (std::isfinite(c.value)) {
      // The read-back uses strtof, so the float's shortest form is checked in float precision,
      // where "-70.135" parses to exactly -70.135f.
      EXPECT_EQ(std::strtof(c.expected.c_str(), nullptr), c.value);
    }
  }
  // The literal is written as -9223372036854775807LL - 1 because 9223372036854775808 does not fit
  // in long long. This is the one value whose magnitude has no positive counterpart.
  EXPECT_EQ(JsonInteger(-9223372036854775807LL - 1), "-9223372036854775808");
}

// The expected layout indents two spaces per open level and puts one member per line, separated by
// ",\n". An empty array or object closes as [] or {} on its own line, and the outer brace ends
// with a newline.
TEST(JsonWriter, NestedObjectsAndArraysAreLaidOutOneMemberALine) {
  JsonWriter json;
  BeginObject(json);
  Member(json, "name", JsonString("x"));
  BeginArray(json, "empty");
  End(json);
  BeginArray(json, "list");
  // An empty name writes a bare value, as an array element needs.
  Member(json, "", JsonInteger(1));
  BeginObject(json);
  Member(json, "k", "null");
  End(json);
  BeginObject(json);
  End(json);
  End(json);
  // The member name is escaped the same way as string values, as the expected text shows.
  Member(json, "key \"quoted\"", "true");
  End(json);
  EXPECT_EQ(json.text,
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"empty\": [],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": null\n"
            "    },\n"
            "    {}\n"
            "  ],\n"
            "  \"key \\\"quoted\\\"\": true\n"
            "}\n");
  // An End with nothing open must leave the text ending in its newline and closers empty.
  End(json);  // nothing open: no change
  EXPECT_EQ(json.text.back(), '\n');
  EXPECT_TRUE(json.closers.empty());
}

}  // namespace
}  // namespace vavaz::gridinfo
