// Text routines shared by every message and log line: the number formatter, "%" substitution and
// the date text "YYYY-MM-DD hh:mm:ss".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vavaz::core {

// A date: day number (1900-03-01 is day 1, proleptic Gregorian) and the seconds of the day.
struct Date {
  int32_t day = 0;
  double seconds = 0.0;
};

constexpr int32_t kBadDate = -9856;  // day number of a date text that could not be read

// Formats a number in at most `digits` characters (1..20), left-adjusted and without trailing
// blanks: fixed form with up to 6 decimals and no trailing zeros, or a short scientific form for
// magnitudes of 10^digits - 1 and above or 10^-digits and below; "*" when it cannot be written.
std::string FormatNumber(double value, int digits = 20);

// One value through a printf format of fixed layout ("%12.1f", "%4lld"): the log's columns.
std::string Formatted(const char* format, double value);
std::string Formatted(const char* format, int64_t value);

// Sets text to the template with its first "%" replaced by the value (10 digits) and trailing
// blanks removed; a template without "%" leaves text unchanged.
void ReplacePercent(std::string& text, std::string_view templateText, int32_t value);
void ReplacePercent(std::string& text, std::string_view templateText, float value);
void ReplacePercent(std::string& text, std::string_view templateText, double value);

std::string DateText(Date date);
// Reads "YYYY-MM-DD hh:mm:ss" with any single character between the fields. On failure the day
// is kBadDate and status is non-zero.
Date ParseDate(std::string_view text, int& status);
// Day number of a calendar date.
int32_t DayNumber(int year, int month, int day);
// Current local date and time to whole seconds.
Date Now();

// A date moved by a number of seconds, the seconds brought back into 0 <= s < 86400.
Date AddSeconds(Date date, double seconds);
// Seconds from `earlier` to `later`.
double SecondsBetween(Date later, Date earlier);

}  // namespace vavaz::core
