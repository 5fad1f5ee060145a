/*
 * Builds the data file summary block from a grid file record. The block has a dashed header line,
 * the origin, title and delete value, and an axis table. That table has a time row only when there
 * is more than one step, plus up to four spatial axes. Then comes one row per dynamic item with
 * its minimum, maximum, missing count and unit. Statistics are refreshed on a copy of the record,
 * so the caller's record is not changed.
 */
#include "gridfile/data_file_summary.h"

#include <cstdio>
#include <cstdlib>

#include "core/run_log.h"
#include "core/text.h"
#include "platform/unit_table.h"

namespace vavaz::gridfile {

namespace {

// Pads on the right to the column width. Text wider than the column gets one trailing space, so it
// stays apart from the next column.
std::string Left(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text + (text.size() > width ? " " : "");
}

// Pads on the left. Text as wide as the column or wider gets a leading space instead, so
// neighbouring columns never run together.
std::string Right(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : " " + text;
}

// Strips spaces only; text made only of spaces gives an empty string.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The decimal value a 4-byte float stands for (-1e-30f is -1e-30, not -1.0000000031710769e-30).
double Decimal(float value) {
  // %.7g keeps the significant digits a float holds, and strtod returns the double nearest that
  // decimal text.
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", double(value));
  return std::strtod(text, nullptr);
}

// One row of the axis table.
std::string AxisRow(const std::string& label, double count, double interval, double origin,
                    const std::string& unit) {
  return Left(label, 8) + Right(core::FormatNumber(count, 10), 8) +
         Right(core::FormatNumber(interval, 12), 14) + Right(core::FormatNumber(origin, 12), 15) +
         "  " + unit;
}

}  // namespace

std::vector<std::string> DataFileSummaryLines(const GridFile& file) {
  // The statistics shown are those of the values, whatever attributes the file carries.
  GridFile record = file;
  // RefreshItemStats only recomputes items whose statistics are not current, and only for a record
  // open for reading.
  RefreshItemStats(record);
  std::vector<std::string> lines;
  lines.push_back(std::string(27, '-') + " Data File Summary " + std::string(27, '-'));
  // Only the first 64 characters of the application title are shown.
  lines.push_back("  Data origin: " + Trimmed(record.applicationTitle.substr(0, 64)));
  lines.push_back("  Title  : " + Trimmed(record.title));
  lines.push_back("  Delete : " + core::FormatNumber(Decimal(record.deleteValue), 12));
  lines.push_back(Left("  Axis", 8) + Right("  Sets", 8) + Right("   Interval", 14) +
                  Right("  Axis origin", 15) + "  Unit");
  if (record.timeStepCount > 1)
    lines.push_back(AxisRow("  time", record.timeStepCount, record.timeStep, record.startOffset,
                            platform::UnitKey(record.timeUnitCode)));
  static const char* const kAxisLabels[] = {"  x", "  y", "  z", "  4"};
  // The label table has four entries, so at most four axes are listed whatever the dimension.
  for (int32_t i = 0; i < record.dimension && i < 4; ++i) {
    const GridAxis& axis = record.axes[static_cast<size_t>(i)];
    lines.push_back(AxisRow(kAxisLabels[i], axis.count, axis.spacing, axis.origin,
                            platform::UnitKey(axis.unitCode)));
  }
  lines.push_back(Left("Item name           ", 33) + Left("Item type           ", 21) +
                  Right("   Minimum", 13) + Right("   Maximum", 13) + Right("Missing", 10) +
                  "  Unit");
  for (const GridItem& item : record.dynamicItems)
    lines.push_back(Left(item.name, 33) + Left(platform::ItemTypeKey(item.typeCode), 21) +
                    Right(core::FormatNumber(item.minimum, 12), 13) +
                    Right(core::FormatNumber(item.maximum, 12), 13) +
                    Right(core::FormatNumber(item.missingCount, 9), 10) + "  " +
                    platform::UnitKey(item.unitCode));
  return lines;
}

void WriteDataFileSummary(const GridFile& record, int /*option*/) {
  // Building the lines is skipped entirely when the log is closed.
  if (!core::RunLogIsOpen()) return;
  for (const std::string& line : DataFileSummaryLines(record)) core::LogLine(line);
}

}  // namespace vavaz::gridfile
