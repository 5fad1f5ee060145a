/*
 * Checks the core text helpers against hand-worked cases: number formatting in fixed and
 * scientific form within a character width, filling the first percent marker of a template, and
 * the conversion between date text and a day number plus seconds. Each test runs a table of cases
 * and names the failing input in its message.
 */
#include <gtest/gtest.h>

#include "core/text.h"

namespace vavaz::core {
namespace {

struct NumberCase {
  double value;
  int digits;
  const char* expected;
};

// The second field is the character width. For example, 9999999999.0 at width 10 goes to
// scientific form with a mantissa of 10 − 4 = 6 characters, giving "9.9999E+09". At width 5,
// 99999.0 keeps 5 − 4 = 1 mantissa character, giving "9E+04".
TEST(FormatNumber, FixedScientificAndLimits) {
  const NumberCase cases[] = {
      {0.0, 10, "0"},
      {1e-101, 10, "0"},
      {0.25, 10, "0.25"},
      {-0.5, 10, "-0.5"},
      {3.0, 10, "3"},
      {-3.0, 10, "-3"},
      {1234.5, 10, "1234.5"},
      {1234.5, 20, "1234.5"},
      {0.1234567, 10, "0.123456"},        // six decimals, truncated
      {1e-7, 10, "0"},                    // below a millionth but above 10^-digits
      {123456789.123, 10, "123456789."},  // cut to ten characters
      {1234.5, 5, "1234."},
      {1e12, 10, "1.E+12"},
      {1e-12, 10, "1.E-12"},
      {-1.2345e12, 10, "-1.234E+12"},    // mantissa cut to digits - 4 characters
      {9999999999.0, 10, "9.9999E+09"},  // 10^digits - 1 is already scientific
      {99999.0, 5, "9E+04"},
      {1e150, 10, "*"},  // exponent does not fit the form
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.digits), c.expected) << c.value << " digits " << c.digits;
}

TEST(ReplacePercent, FirstPercentOnly) {
  std::string text = "unchanged";
  // A template with no marker leaves the target exactly as it was; it is not overwritten with the
  // template.
  ReplacePercent(text, "no marker here", 5);
  EXPECT_EQ(text, "unchanged");

  ReplacePercent(text, "Time step: % of %", 3);
  EXPECT_EQ(text, "Time step: 3 of %");
  std::string second;
  // Only the first marker is filled on each call, so feeding the result back in as the template
  // fills the second marker.
  ReplacePercent(second, text, 10);
  EXPECT_EQ(second, "Time step: 3 of 10");

  // The result loses its trailing blanks but keeps its leading ones.
  ReplacePercent(text, "  depth % m   ", 2.5f);
  EXPECT_EQ(text, "  depth 2.5 m");
  // A double is written as FormatNumber writes it at width 10, scientific form included.
  ReplacePercent(text, "%", 1e12);
  EXPECT_EQ(text, "1.E+12");
}

// Day numbers from Python's datetime (proleptic Gregorian): date.toordinal() minus the ordinal of
// 1900-02-28.
struct DateCase {
  const char* text;
  int32_t day;
  double seconds;
};

// Day 0 is 1900-02-28, and earlier dates have negative day numbers. Seconds count from midnight:
// 12:30:15 is 12·3600 + 30·60 + 15 = 45015.
TEST(Dates, ParseAndTextAcrossLeapYearsAndCenturies) {
  const DateCase cases[] = {
      {"1900-02-28 00:00:00", 0, 0},         {"1900-03-01 00:00:00", 1, 0},
      {"2000-02-29 12:30:15", 36525, 45015}, {"2000-03-01 00:00:00", 36526, 0},
      {"2100-03-01 00:00:00", 73050, 0},     {"1600-02-29 23:59:59", -109572, 86399},
      {"2024-12-31 06:00:00", 45597, 21600}, {"0001-01-01 00:00:00", -693653, 0},
      {"9999-12-31 00:00:01", 2958405, 1},   {"1970-01-01 00:00:00", 25509, 0},
  };
  for (const auto& c : cases) {
    int status = -1;
    Date date = ParseDate(c.text, status);
    EXPECT_EQ(status, 0) << c.text;
    EXPECT_EQ(date.day, c.day) << c.text;
    EXPECT_EQ(date.seconds, c.seconds) << c.text;
    EXPECT_EQ(DateText(date), c.text);
  }
}

TEST(Dates, AnySeparatorAndBadFields) {
  int status = -1;
  // Any non-digit separates the fields, so slashes, a T and dashes in the time all parse.
  Date date = ParseDate("2000/02/29T12-30-15", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(DateText(date), "2000-02-29 12:30:15");

  // A non-numeric field in the year, month or time gives a nonzero status and sets the day to
  // kBadDate.
  for (const char* bad : {"2000-0x-29 12:30:15", "year-02-29 00:00:00", "2000-02-29 12:3a:00"}) {
    date = ParseDate(bad, status);
    EXPECT_NE(status, 0) << bad;
    EXPECT_EQ(date.day, kBadDate) << bad;
  }
}

// DateText carries seconds outside 0 to 86399 into whole days. {1, −1} becomes day 0 at 86399 s,
// which is 23:59:59. {1, 2·86400 + 3661} becomes day 3 at 01:01:01.
TEST(Dates, SecondsOutsideTheDayMoveWholeDays) {
  EXPECT_EQ(DateText({1, -1.0}), "1900-02-28 23:59:59");
  EXPECT_EQ(DateText({1, 2 * 86400.0 + 3661.0}), "1900-03-03 01:01:01");
  EXPECT_EQ(DateText({36525, 86400.0}), "2000-03-01 00:00:00");
}

}  // namespace
}  // namespace vavaz::core
