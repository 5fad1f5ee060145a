/*
 * Formats numbers and dates for messages and log lines. A date is a day number, with 1900-03-01 as
 * day 1, plus the seconds of that day. CivilDays and CivilFromDay convert between calendar dates
 * and a day count whose year starts in March, so the leap day falls at the end of the year.
 * FormatNumber chooses zero, "*", scientific, below-one or fixed form by magnitude and then cuts
 * the result to `digits` characters; ReplacePercent puts its 10-digit result into a template.
 */
#include "core/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/os.h"

namespace vavaz::core {

namespace {

void TrimTrailingZerosAndPoint(std::string& text) {
  // Only text with a decimal point is trimmed, so "100" keeps its zeros.
  if (text.find('.') == std::string::npos) return;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Rounds toward minus infinity: FloorDiv(-1, 4) is -1, while -1 / 4 is 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from the March-based epoch; shifted below so that 1900-03-01 is day 1.
int64_t CivilDays(int64_t year, int64_t month, int64_t day) {
  int64_t a = (14 - month) / 12;  // 1 for January and February
  int64_t y = year - a;
  int64_t m = month + 12 * a - 3;  // March = 0
  // (153 * m + 2) / 5 counts the days of the year before month m: for April (m 1) it gives 31, and
  // for February (m 11) it gives 337.
  return day + (153 * m + 2) / 5 + 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

const int64_t kDayOffset = CivilDays(1900, 3, 1) - 1;

void CivilFromDay(int64_t dayNumber, int& year, int& month, int& day) {
  // Inverse of CivilDays on the 400-year cycle of 146097 days.
  int64_t z = dayNumber + kDayOffset - CivilDays(0, 3, 1);  // days since 0000-03-01
  // The count is split into 400-year eras of 146097 days so that negative counts work as well.
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  // The three divisions take out the leap days. Day 1460 of an era is 0004-02-29: (1460 − 1) / 365
  // = 3, so it stays in the fourth year.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so mp 10 and 11 are January and February; these belong to the
  // next calendar year, hence the +1 on the year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// One integer field of a fixed-column date text: blanks are ignored, an all-blank field is 0.
bool ReadField(std::string_view field, int& value) {
  std::string digits;
  for (char c : field)
    if (c != ' ') digits += c;
  if (digits.empty()) {
    value = 0;
    return true;
  }
  // One leading sign is allowed, but a sign with no digits after it fails.
  size_t start = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  if (start == digits.size()) return false;
  for (size_t i = start; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9') return false;
  value = std::atoi(digits.c_str());
  return true;
}

}  // namespace

std::string FormatNumber(double value, int digits) {
  // Out-of-range widths are clamped to 1..20 rather than rejected.
  if (digits < 1) digits = 1;
  if (digits > 20) digits = 20;
  double magnitude = std::fabs(value);
  std::string text;
  // Tiny values print as "0" before the finiteness test, and NaN fails this test.
  if (magnitude <= 1e-100) {
    text = "0";
  } else if (!std::isfinite(value)) {
    text = "*";
  } else if (magnitude >= std::pow(10.0, digits) - 1.0 || magnitude <= std::pow(10.0, -digits)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10E", value);
    std::string all(buffer);
    size_t e = all.find('E');
    std::string mantissa = all.substr(0, e);
    std::string exponent = all.substr(e);
    // "%.10E" normally gives a four-character exponent such as "E+12"; a three-digit exponent has
    // five.
    if (exponent.size() != 4) return "*";  // three-digit exponent: no room in the form
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    // The mantissa is cut so that mantissa plus exponent fit in `digits`. For 1.5e12 with 10
    // digits, "1.5000000000" trims to "1.5", giving "1.5E+12".
    int keep = digits - 4;
    if (keep < 0) keep = 0;
    if (mantissa.size() > static_cast<size_t>(keep)) mantissa.resize(static_cast<size_t>(keep));
    text = mantissa + exponent;
  } else if (magnitude < 1.0) {
    char buffer[32];
    // The magnitude is truncated to millionths and the sign is written separately. 0.1234567 gives
    // "0.123456", and 3e-7 gives "0.000000", which trims to "0".
    auto millionths = static_cast<long long>(magnitude * 1e6);
    std::snprintf(buffer, sizeof buffer, "%s0.%06lld", value < 0 ? "-" : "", millionths);
    text = buffer;
    TrimTrailingZerosAndPoint(text);
  } else {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    text = buffer;
    TrimTrailingZerosAndPoint(text);
  }
  // The final cut truncates rather than rounds: 123.456 with 5 digits gives "123.4".
  if (text.size() > static_cast<size_t>(digits)) text.resize(static_cast<size_t>(digits));
  return text;
}

namespace {
void Substitute(std::string& text, std::string_view templateText, const std::string& number) {
  size_t percent = templateText.find('%');
  if (percent == std::string_view::npos) return;
  text = std::string(templateText.substr(0, percent));
  // Blanks are trimmed from the right of the number and of the template's tail only.
  text += TrimRight(number);
  text += TrimRight(std::string(templateText.substr(percent + 1)));
}
}  // namespace

void ReplacePercent(std::string& text, std::string_view templateText, int32_t value) {
  Substitute(text, templateText, FormatNumber(value, 10));
}
void ReplacePercent(std::string& text, std::string_view templateText, float value) {
  Substitute(text, templateText, FormatNumber(value, 10));
}
void ReplacePercent(std::string& text, std::string_view templateText, double value) {
  Substitute(text, templateText, FormatNumber(value, 10));
}

int32_t DayNumber(int year, int month, int day) {
  return static_cast<int32_t>(CivilDays(year, month, day) - kDayOffset);
}

std::string DateText(Date date) {
  int64_t day = date.day;
  double seconds = date.seconds;
  // Seconds outside the day move whole days into the day number: -1 s becomes the previous day at
  // 86399 s.
  if (seconds < 0.0 || seconds >= 86400.0) {
    double shift = std::floor(seconds / 86400.0);
    day += static_cast<int64_t>(shift);
    seconds -= shift * 86400.0;
    // The floor can leave exactly 86400 through floating-point rounding, so that case is carried
    // into the next day.
    if (seconds >= 86400.0) {  // rounding at the upper end
      seconds = 0.0;
      ++day;
    }
  }
  int year = 0, month = 0, dayOfMonth = 0;
  CivilFromDay(day, year, month, dayOfMonth);
  // Hours, minutes and seconds are truncated, not rounded.
  int hours = static_cast<int>(seconds / 3600.0);
  double rest = seconds - 3600.0 * hours;
  int minutes = static_cast<int>(rest / 60.0);
  int secs = static_cast<int>(rest - 60.0 * minutes);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, dayOfMonth,
                hours, minutes, secs);
  return buffer;
}

Date ParseDate(std::string_view text, int& status) {
  // Fixed columns: year 1-4, then five two-digit fields, each after one separator character.
  std::string padded(text);
  // Padding to 19 characters keeps every substring in bounds, and missing trailing fields read as
  // blank, which gives 0.
  if (padded.size() < 19) padded.resize(19, ' ');
  static constexpr size_t kStart[6] = {0, 5, 8, 11, 14, 17};
  static constexpr size_t kWidth[6] = {4, 2, 2, 2, 2, 2};
  int field[6] = {};
  for (int i = 0; i < 6; ++i) {
    if (!ReadField(std::string_view(padded).substr(kStart[i], kWidth[i]), field[i])) {
      status = 1;
      return {kBadDate, 0.0};
    }
  }
  status = 0;
  return {DayNumber(field[0], field[1], field[2]), field[3] * 3600.0 + field[4] * 60.0 + field[5]};
}

Date AddSeconds(Date date, double seconds) {
  date.seconds += seconds;
  // The floor brings the seconds into 0..86400: 86000 s plus 1000 s gives 1 day and 600 s.
  // Negative sums move back a day.
  double days = std::floor(date.seconds / 86400.0);
  date.day += static_cast<int32_t>(days);
  date.seconds -= days * 86400.0;
  return date;
}

double SecondsBetween(Date later, Date earlier) {
  // Day numbers are widened to double before they are subtracted.
  return (static_cast<double>(later.day) - static_cast<double>(earlier.day)) * 86400.0 +
         (later.seconds - earlier.seconds);
}

Date Now() {
  platform::LocalTime now = platform::LocalNow();
  return {DayNumber(now.year, now.month, now.day),
          now.hour * 3600.0 + now.minute * 60.0 + now.second};
}

std::string Formatted(const char* format, double value) {
  char buffer[64];
  // snprintf cuts any output longer than 63 characters.
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string Formatted(const char* format, int64_t value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(value));
  return buffer;
}

}  // namespace vavaz::core
