/*
 * Reads a grid data file into a GridReport and renders that report either as an aligned text
 * listing or as a JSON object. ReadGridReport opens the file as stored and refreshes item
 * statistics. It then copies header fields and axes, derives the time axis through TimeOf and
 * builds one entry per item through ItemOf. When the file names a projection, it also builds the
 * georeference and outer corners through GeoreferenceOf. ReportText and ReportJson only read a
 * finished report, so either can be called any number of times after a successful read.
 */
#include "grid_report.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "core/text.h"
#include "gridfile/grid_file.h"
#include "json_writer.h"
#include "platform/cartography.h"
#include "platform/os.h"
#include "platform/unit_table.h"

namespace vavaz::gridinfo {

namespace {

using gridfile::GridFileError;

// Why a file could not be taken, after "Unable to open FILE: ": the reason the file gives, the
// system's when it gives none.
std::string OpenFailure(const gridfile::GridFile& record, int32_t code, const std::string& path) {
  // Only the cannot-open code asks the operating system for a reason; every other code is
  // described from the table below.
  if (code == GridFileError::kCannotOpen) {
    // A file the system refuses to read (missing, a folder, no permission) fails in the library
    // for that reason, whatever else the library makes of it.
    const std::string reason = platform::ReadFailure(path);
    // An empty reason means the system could read the path, so the library's own problem text, or
    // a fixed sentence when it has none, explains the refusal.
    if (!reason.empty()) return reason;
    return record.problem.empty() ? "the NetCDF library cannot open it" : record.problem;
  }
  struct Words {
    int32_t code;
    const char* what;
  };
  static constexpr Words kWords[] = {
      {GridFileError::kInvalidFileType,
       "not a grid data file of a type the engine reads (krv_file_type)"},
      {GridFileError::kInvalidItemNumber, "no items"},
      {GridFileError::kInvalidItem, "invalid item"},
      {GridFileError::kInvalidSpatialAxis, "invalid spatial axis"},
      {GridFileError::kInvalidTimeAxis, "invalid time axis"},
  };
  // A code missing from the table still yields a message carrying its number, e.g. code 99 gives
  // "the grid-file layer refuses it (error 99)".
  std::string what = "the grid-file layer refuses it (error " + std::to_string(code) + ")";
  for (const Words& words : kWords)
    if (words.code == code) what = words.what;
  return record.problem.empty() ? what : what + ": " + record.problem;
}

// Steps are clamped at zero and the end is the start plus (steps − 1) steps, e.g. 5 steps of 3600
// s starting at 0 s end at 14400 s. With 0 or 1 step the end equals the start.
ReportTime TimeOf(const gridfile::GridFile& record) {
  ReportTime time;
  time.calendar = record.timeAxisType == gridfile::kEquidistantCalendar;
  time.steps = std::max(record.timeStepCount, 0);
  time.step = record.timeStep;
  time.startSeconds = record.startOffset;
  time.endSeconds = time.startSeconds + double(std::max<int64_t>(time.steps - 1, 0)) * time.step;
  int status = 0;
  const core::Date start = core::ParseDate(record.startDateTime, status);
  // A relative axis or a start date that does not parse leaves every date text empty, which
  // ReportJson later shows as null.
  const bool dated = time.calendar && status == 0;
  // The date of a time in seconds on the axis (the first step at startSeconds).
  auto date = [&](double seconds) {
    return dated ? core::DateText(core::AddSeconds(start, seconds - time.startSeconds))
                 : std::string();
  };
  // With no steps the start and end dates stay empty.
  if (time.steps > 0) {
    time.start = date(time.startSeconds);
    time.end = date(time.endSeconds);
  }
  // Bounds are offsets in seconds from the first step, so they are shifted by startSeconds before
  // being dated.
  if (record.timeBounds) {
    time.bounds = record.timeBounds;
    for (size_t i = 0; i < 2; ++i)
      time.boundDates[i] = date(time.startSeconds + (*record.timeBounds)[i]);
  }
  return time;
}

// The sign of number tells dynamic (positive) from static (negative). steps scales the per-step
// value count, e.g. 1000 values per step over 24 steps gives 24000, while static items pass 1.
ReportItem ItemOf(const gridfile::GridItem& item, int32_t number, int64_t steps) {
  ReportItem entry;
  entry.number = number;
  entry.name = item.name;
  entry.typeCode = item.typeCode;
  entry.unitCode = item.unitCode;
  entry.units = item.units;
  entry.dimension = item.dimension;
  entry.values = item.valueCount * steps;
  // Statistics are undefined (the marker itself, which no float value equals) when every value
  // is missing.
  if (item.minimum != gridfile::kUndefinedDouble) entry.minimum = static_cast<float>(item.minimum);
  if (item.maximum != gridfile::kUndefinedDouble) entry.maximum = static_cast<float>(item.maximum);
  entry.missing = static_cast<int64_t>(item.missingCount);
  return entry;
}

// The georeference and the corners of the outer cell edges: cell (j, k) reaches from j − ½ to
// j + ½ and from k − ½ to k + ½ (a one-dimensional grid has the two ends of its row).
ReportGeoreference GeoreferenceOf(const gridfile::GridFile& record) {
  ReportGeoreference geo;
  geo.projection = record.projection;
  geo.originLongitude = record.projectionOriginX;
  geo.originLatitude = record.projectionOriginY;
  geo.orientation = record.orientation;
  platform::Cartography cartography(geo.projection, geo.originLongitude, geo.originLatitude,
                                    geo.orientation);
  // An invalid projection keeps the georeference with its problem text and no corners.
  if (!cartography.IsValid()) {
    geo.problem = cartography.Problem();
    return geo;
  }
  // Corners are in cell indices, scaled by the axis spacing before projection: with 10 columns 100
  // apart, j runs from −0.5 to 9.5, so x runs from −50 to 950.
  const double jEnd = record.axes[0].count - 0.5;
  const bool rows = record.dimension >= 2;
  // A one-dimensional grid uses k = 0 and dy = 0, so its two corners lie on the row itself.
  const double kFirst = rows ? -0.5 : 0.0, kEnd = rows ? record.axes[1].count - 0.5 : 0.0;
  const double dx = record.axes[0].spacing, dy = rows ? record.axes[1].spacing : 0.0;
  // For two or more dimensions the order is (first j, first k), (last j, first k), (last j, last
  // k), (first j, last k).
  std::vector<std::array<double, 2>> corners = {{-0.5, kFirst}, {jEnd, kFirst}};
  if (rows) corners.insert(corners.end(), {{jEnd, kEnd}, {-0.5, kEnd}});
  for (const auto& [j, k] : corners) {
    ReportCorner corner{j, k, 0.0, 0.0};
    // One corner that cannot be projected discards every corner already placed, so the report
    // never shows a partial outline.
    if (!cartography.Xy2Geo(j * dx, k * dy, corner.longitude, corner.latitude)) {
      geo.problem = "the corner at j " + core::FormatNumber(j) + ", k " + core::FormatNumber(k) +
                    " lies outside the projection " + geo.projection;
      geo.corners.clear();
      return geo;
    }
    geo.corners.push_back(corner);
  }
  return geo;
}

}  // namespace

// Returns true with report filled, or false with error set. On an open failure report is
// untouched; on an unreadable item it has already been reset and is left partly filled.
bool ReadGridReport(const std::string& path, GridReport& report, std::string& error) {
  gridfile::GridFile record;
  int32_t status = 0;
  if (!gridfile::OpenGridFileAsStored(path, record, &status)) {
    error = "Unable to open " + path + ": " + OpenFailure(record, status, path);
    return false;
  }
  // The statistics shown are those of the values, whatever attributes the file carries.
  gridfile::RefreshItemStats(record);
  // Resetting discards anything from an earlier read, since axes and items are appended below.
  report = GridReport();
  report.file = path;
  report.title = record.title;
  report.dataOrigin = record.applicationTitle;
  report.dataType = record.dataType;
  report.deleteValue = record.deleteValue;
  report.compressed = record.compressed;
  report.dimension = record.dimension;
  static const char* const kAxisNames[] = {"x", "y", "z"};
  // At most three axes are listed, named x, y and z in order.
  for (int32_t i = 0; i < record.dimension && i < 3; ++i) {
    const gridfile::GridAxis& axis = record.axes[static_cast<size_t>(i)];
    report.axes.push_back({kAxisNames[i], axis.count, axis.spacing, axis.origin, axis.unitCode});
  }
  report.time = TimeOf(record);
  // Dynamic items come first, numbered 1, 2, …, and static items follow as −1, −2, …, so the sign
  // alone tells the kind.
  for (bool dynamic : {true, false}) {
    const auto& items = dynamic ? record.dynamicItems : record.staticItems;
    for (size_t i = 0; i < items.size(); ++i) {
      // An item whose statistics are not current after the refresh counts as unreadable, and one
      // such item fails the whole report.
      if (!items[i].statisticsCurrent) {
        error = "Unable to read " + path + ": the values of item \"" + items[i].name +
                "\" cannot be read";
        return false;
      }
      const int32_t number = static_cast<int32_t>(i + 1);
      report.items.push_back(
          ItemOf(items[i], dynamic ? number : -number, dynamic ? report.time.steps : 1));
    }
  }
  double longitude = 0.0, latitude = 0.0, orientation = 0.0;
  // The georeference is built only when the file names a projection; the three numbers returned
  // here are not used.
  if (!gridfile::GetProjection(record, longitude, latitude, orientation).empty())
    report.georeference = GeoreferenceOf(record);
  gridfile::CloseGridFile(record);
  return true;
}

// --- Text ---------------------------------------------------------------------------------------

namespace {

// A value held as a 4-byte float (item values, axes, the delete value): the shortest text that
// reads back as the same float, as the JSON has it.
std::string Figure(float value) { return JsonFloat(value); }

// Text from the file on one line: control characters as C escapes ("\n", "\t", "\x01").
std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable; only control bytes
    // and DEL are escaped, e.g. byte 0x01 becomes \x01.
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

// Text padded with blanks to a width in characters (UTF-8: a byte 10xxxxxx continues one).
std::string Padded(std::string text, size_t width) {
  size_t characters = 0;
  // Counts each byte that does not continue a UTF-8 sequence, so "é" (two bytes) counts as one.
  // Text already at or over the width is returned unchanged, never cut.
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

// Times (s) and angles (degrees): twelve significant digits.
std::string Precise(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

std::string Line(const char* format, auto... values) {
  // The first call only measures; the second writes into the string's buffer, where size + 1
  // leaves room for the terminator snprintf always writes. A negative size from a format error is
  // not handled.
  const int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text + "\n";
}

// The unit as the table knows it, or the file's own text where the table does not know it.
std::string UnitText(int32_t unitCode, const std::string& units) {
  // The undefined unit is in the table but says nothing, so it falls through to the file's own
  // text, and to its key only when that text is empty.
  if (platform::FindUnit(unitCode) && unitCode != platform::kUndefinedUnit)
    return platform::UnitKey(unitCode);
  return units.empty() ? platform::UnitKey(unitCode) : units;
}

std::string TimeText(const ReportTime& time) {
  // Example: a relative axis with 3 steps of 3600 s from 0 s reads "relative, 3 steps from 0 s to
  // 7200 s, step 3600 s"; with no steps only the count and the step appear.
  const std::string steps = std::to_string(time.steps) + (time.steps == 1 ? " step" : " steps");
  std::string text;
  if (time.calendar) {
    text = "calendar, " + steps;
    if (time.steps == 1) text += " at " + time.start;
    if (time.steps > 1) text += " from " + time.start + " to " + time.end;
  } else {
    text = "relative, " + steps;
    if (time.steps == 1) text += " at " + Precise(time.startSeconds) + " s";
    if (time.steps > 1)
      text += " from " + Precise(time.startSeconds) + " s to " + Precise(time.endSeconds) + " s";
  }
  return text + ", step " + Precise(time.step) + " s";
}

std::string CoordinateText(double longitude, double latitude) {
  char text[80];
  std::snprintf(text, sizeof text, "longitude %.9f, latitude %.9f", longitude, latitude);
  return text;
}

}  // namespace

// File text goes through Printable so a control character in a title or name cannot break the
// one-line layout.
std::string ReportText(const GridReport& report) {
  std::string text;
  text += "File        : " + Printable(report.file) + "\n";
  text += "Title       : " + Printable(report.title) + "\n";
  text += "Data origin : " + Printable(report.dataOrigin) + "\n";
  text += Line("Data type   : %d%s", report.dataType, report.compressed ? ", deflated" : "");
  text += "Delete value: " + Figure(report.deleteValue) + "\n";
  text += "Axes        :  name       count       spacing        origin  unit\n";
  // Spacing and origin are narrowed to float before printing, as Figure expects values held as
  // 4-byte floats.
  for (const ReportAxis& axis : report.axes)
    text += Line(
        "               %-4s %10lld %13s %13s  %s", axis.name.c_str(),
        static_cast<long long>(axis.count), Figure(static_cast<float>(axis.spacing)).c_str(),
        Figure(static_cast<float>(axis.origin)).c_str(), platform::UnitKey(axis.unitCode).c_str());
  text += "Time        : " + TimeText(report.time) + "\n";
  // Bounds print as seconds from the first step, preceded by their two dates on a calendar axis.
  if (report.time.bounds) {
    const auto& bounds = *report.time.bounds;
    std::string span = report.time.calendar
                           ? report.time.boundDates[0] + " to " + report.time.boundDates[1] + " ("
                           : "(";
    text += "Time bounds : " + span + Precise(bounds[0]) + " s to " + Precise(bounds[1]) +
            " s from the first step)\n";
  }
  text += Line("%6s  %-32s %-18s %14s %14s %10s  %s", "Item", "Name", "Type", "Minimum", "Maximum",
               "Missing", "Unit");
  // Names are padded by Padded rather than %-32s because printf pads by bytes and would misalign
  // multibyte names. An item whose every value is missing shows "-" for minimum and maximum.
  for (const ReportItem& item : report.items)
    text += Line(
        "%6d  %s %-18s %14s %14s %10lld  %s", item.number, Padded(Printable(item.name), 32).c_str(),
        platform::ItemTypeKey(item.typeCode).c_str(),
        item.minimum ? Figure(*item.minimum).c_str() : "-",
        item.maximum ? Figure(*item.maximum).c_str() : "-", static_cast<long long>(item.missing),
        Printable(UnitText(item.unitCode, item.units)).c_str());
  // Without a georeference, or when its corners could not be placed, the listing ends early with
  // one explaining line.
  if (!report.georeference) return text + "Georeference: none\n";
  const ReportGeoreference& geo = *report.georeference;
  text += "Projection  : " + Printable(geo.projection) + "\n";
  text += "Origin      : " + CoordinateText(geo.originLongitude, geo.originLatitude) + "\n";
  text += "Orientation : " + Precise(geo.orientation) + " degrees from true north\n";
  if (!geo.problem.empty()) return text + "Corners     : cannot be placed: " + geo.problem + "\n";
  const char* label = "Corners     : ";
  // Only the first corner line carries the label; the rest are indented by blanks of the same
  // 14-character width.
  for (const ReportCorner& corner : geo.corners) {
    text += Line("%sj %7s, k %7s: %s", label, Precise(corner.j).c_str(), Precise(corner.k).c_str(),
                 CoordinateText(corner.longitude, corner.latitude).c_str());
    label = "              ";
  }
  return text;
}

// --- JSON ---------------------------------------------------------------------------------------

std::string ReportJson(const GridReport& report) {
  // Every key is written whatever the report holds, with null where a value is absent, so readers
  // see a fixed shape. Member takes text that is already JSON, which is why literals such as true
  // and null are passed bare.
  JsonWriter json;
  BeginObject(json);
  Member(json, "file", JsonString(report.file));
  Member(json, "title", JsonString(report.title));
  Member(json, "data_origin", JsonString(report.dataOrigin));
  Member(json, "data_type", JsonInteger(report.dataType));
  Member(json, "compressed", report.compressed ? "true" : "false");
  Member(json, "delete_value", JsonFloat(report.deleteValue));
  Member(json, "dimension", JsonInteger(report.dimension));
  BeginArray(json, "axes");
  for (const ReportAxis& axis : report.axes) {
    BeginObject(json);
    Member(json, "name", JsonString(axis.name));
    Member(json, "count", JsonInteger(axis.count));
    Member(json, "spacing", JsonNumber(axis.spacing));
    Member(json, "origin", JsonNumber(axis.origin));
    Member(json, "unit", JsonString(platform::UnitKey(axis.unitCode)));
    End(json);
  }
  End(json);
  const ReportTime& time = report.time;
  // Dates are null on a relative axis and wherever TimeOf could not date a time.
  auto dateOrNull = [&](const std::string& date) {
    return time.calendar && !date.empty() ? JsonString(date) : std::string("null");
  };
  BeginObject(json, "time");
  Member(json, "axis", JsonString(time.calendar ? "calendar" : "relative"));
  Member(json, "steps", JsonInteger(time.steps));
  Member(json, "step_seconds", JsonNumber(time.step));
  Member(json, "start_seconds", JsonNumber(time.startSeconds));
  Member(json, "end_seconds", JsonNumber(time.endSeconds));
  Member(json, "start", dateOrNull(time.start));
  Member(json, "end", dateOrNull(time.end));
  if (time.bounds) {
    BeginObject(json, "bounds");
    Member(json, "first_seconds", JsonNumber((*time.bounds)[0]));
    Member(json, "last_seconds", JsonNumber((*time.bounds)[1]));
    Member(json, "first", dateOrNull(time.boundDates[0]));
    Member(json, "last", dateOrNull(time.boundDates[1]));
    End(json);
  } else {
    Member(json, "bounds", "null");
  }
  End(json);
  BeginArray(json, "items");
  for (const ReportItem& item : report.items) {
    BeginObject(json);
    Member(json, "number", JsonInteger(item.number));
    // The kind is recovered from the sign that ReadGridReport gave the number.
    Member(json, "kind", JsonString(item.number > 0 ? "dynamic" : "static"));
    Member(json, "name", JsonString(item.name));
    Member(json, "type_code", JsonInteger(item.typeCode));
    Member(json, "type", JsonString(platform::ItemTypeKey(item.typeCode)));
    Member(json, "unit_code", JsonInteger(item.unitCode));
    Member(json, "unit", JsonString(UnitText(item.unitCode, item.units)));
    // units is the file's raw text, null when empty, while unit above is the resolved text from
    // UnitText.
    Member(json, "units", item.units.empty() ? "null" : JsonString(item.units));
    Member(json, "dimension", JsonInteger(item.dimension));
    Member(json, "values", JsonInteger(item.values));
    Member(json, "minimum", item.minimum ? JsonFloat(*item.minimum) : "null");
    Member(json, "maximum", item.maximum ? JsonFloat(*item.maximum) : "null");
    Member(json, "missing", JsonInteger(item.missing));
    End(json);
  }
  End(json);
  if (report.georeference) {
    const ReportGeoreference& geo = *report.georeference;
    BeginObject(json, "georeference");
    Member(json, "projection", JsonString(geo.projection));
    Member(json, "origin_longitude", JsonNumber(geo.originLongitude));
    Member(json, "origin_latitude", JsonNumber(geo.originLatitude));
    Member(json, "orientation", JsonNumber(geo.orientation));
    Member(json, "problem", geo.problem.empty() ? "null" : JsonString(geo.problem));
    End(json);
  } else {
    Member(json, "georeference", "null");
  }
  // Corners are a top-level member beside georeference, not inside it. They are null when there is
  // no georeference or when it carries a problem, since both cases leave the list empty.
  if (report.georeference && !report.georeference->corners.empty()) {
    BeginArray(json, "corners");
    for (const ReportCorner& corner : report.georeference->corners) {
      BeginObject(json);
      Member(json, "j", JsonNumber(corner.j));
      Member(json, "k", JsonNumber(corner.k));
      Member(json, "longitude", JsonNumber(corner.longitude));
      Member(json, "latitude", JsonNumber(corner.latitude));
      End(json);
    }
    End(json);
  } else {
    Member(json, "corners", "null");
  }
  // Closes the outermost object opened by the first BeginObject.
  End(json);
  return json.text;
}

}  // namespace vavaz::gridinfo
