/*
 * Keeps the engine's record of a gridded data file over the platform storage layer. Opening copies
 * the stored header into a GridFile: title, delete value, axes, time axis, and items with the unit
 * each is delivered in. The read, skip and write calls then walk the file through record.position.
 * When reading, static items count down from -1 and dynamic item-steps count up from 1. When
 * writing, position starts at 0. In both cases static items must come before any dynamic one.
 * Reads deliver the rows of an optional row window, converted and checked finite. Errors go to the
 * caller's status, or stop the run.
 */
#include "gridfile/grid_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/error_stop.h"
#include "core/text.h"
#include "platform/os.h"
#include "platform/unit_table.h"

namespace vavaz::gridfile {

namespace {

using platform::StorageStatus;

constexpr const char* kMiscBlock = "KRV_Misc";

// Truncates to at most `length` characters, the widths the record's text fields keep: titles 80,
// item names 32, application titles 40.
std::string Cut(std::string_view text, size_t length) {
  return std::string(text.substr(0, std::min(text.size(), length)));
}

// Only spaces are trimmed; a text made only of spaces gives an empty string.
std::string TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : TrimRight(text.substr(first));
}

// Reports an error of the layer: into the status, or through ErrorStop naming the file.
bool Fail(const GridFile& record, int32_t code, int32_t* status,
          std::string_view joiner = " file: ") {
  // lastError is set even when the run is about to stop, so the record always shows the last code.
  record.lastError = code;
  // With a status pointer the caller decides what to do: it gets the code and false.
  if (status) {
    *status = code;
    return false;
  }
  // A file that could not be written says why (a full disk, a quota, an I/O error).
  bool writing = code == GridFileError::kFlush || code == GridFileError::kCreateFile ||
                 code == GridFileError::kStaticWrite || code == GridFileError::kDynamicWrite;
  // The platform's reason is appended only for the four write codes, and only when it is not
  // empty.
  const std::string& reason = platform::LastWriteFailure();
  core::ErrorStop(GridFileErrorText(code) + std::string(joiner) + Trim(record.fileName) +
                  (writing && !reason.empty() ? ": " + reason : ""));
}

// Clears a caller's status so that a reused status variable does not keep an earlier code.
bool Succeed(int32_t* status) {
  if (status) *status = 0;
  return true;
}

// Storage statuses with a code of their own map to it. Every other status takes the caller's code,
// such as kCannotOpen for an open or kDynamicWrite for a write.
int32_t CodeOf(StorageStatus status, int32_t otherwise) {
  switch (status) {
    case StorageStatus::kInvalidItem:
      return GridFileError::kInvalidItem;
    case StorageStatus::kInvalidSpatialAxis:
      return GridFileError::kInvalidSpatialAxis;
    case StorageStatus::kInvalidTimeAxis:
      return GridFileError::kInvalidTimeAxis;
    case StorageStatus::kCannotFlush:
      return GridFileError::kFlush;
    default:
      return otherwise;
  }
}

// The start of a calendar axis as "yyyy-mm-dd hh:mm:ss": the reference date and time of the
// file (as other tools write it: "2020-01-01", "2020-01-01T06:00:00Z", ...) plus an offset in
// seconds. Empty when the reference is not a date.
std::string CalendarStart(const std::string& reference, double offset) {
  // Hour, minute and second default to zero, so a reference that is a date alone starts at
  // midnight.
  int year, month, day, hour = 0, minute = 0;
  double second = 0.0;
  char separator = ' ';
  // sscanf counts the fields it filled. "2020-01-01" gives 3, "2020-01-01 06:00" gives 6 and
  // "2020-01-01T06:00:00Z" gives 7. %c takes any separator character.
  int fields = std::sscanf(reference.c_str(), "%d-%d-%d%c%d:%d:%lf", &year, &month, &day,
                           &separator, &hour, &minute, &second);
  // 4 or 5 fields mean a separator followed by an incomplete time, which is refused like an
  // impossible month or day.
  if (fields < 3 || (fields > 3 && fields < 6) || month < 1 || month > 12 || day < 1 || day > 31)
    return {};
  // Dates of four-digit years only: the date arithmetic counts days in 32-bit integers.
  constexpr double kMaxSeconds = 1e11;  // s, some three thousand years
  // The offset is added to the time of day. "2020-01-01T06:00:00Z" with an offset of 3600 gives
  // 25200 s after the start of that day.
  const double seconds = hour * 3600.0 + minute * 60.0 + second + offset;
  if (year < 1 || year > 9999 || !(std::fabs(seconds) < kMaxSeconds)) return {};
  // Rounded to whole seconds, since the text form has no fractions.
  core::Date date{core::DayNumber(year, month, day), std::round(seconds)};
  return core::DateText(date);
}

// Statistics of a stored item in the unit the record delivers it in.
void SetStatistics(GridItem& item, const platform::StoredItem& stored) {
  // Statistics stay kUndefinedDouble unless the storage supplied them.
  item.minimum = item.maximum = item.missingCount = kUndefinedDouble;
  if (stored.hasRange) {
    item.minimum = stored.minimum;
    item.maximum = stored.maximum;
    // The range is stored in the stored unit and converted, so it compares with the delivered
    // values.
    platform::ConvertValue(item.minimum, stored.unitCode, item.unitCode);
    platform::ConvertValue(item.maximum, stored.unitCode, item.unitCode);
  }
  if (stored.hasMissingCount) item.missingCount = static_cast<double>(stored.missingCount);
}

// storedUnit and unitCode differ when the open converts. Reads convert each field from the first
// to the second.
GridItem ItemOf(const platform::StoredItem& stored, int32_t deliveredUnit, size_t valueCount) {
  GridItem item;
  item.typeCode = stored.typeCode;
  item.name = Cut(stored.name, 32);
  item.storedUnit = stored.unitCode;
  item.unitCode = deliveredUnit;
  item.units = stored.units;
  item.dimension = stored.dimension;
  item.valueCount = static_cast<int64_t>(valueCount);
  SetStatistics(item, stored);
  // Copied from the storage, so that RefreshItemStats knows which items still need computing.
  item.statisticsCurrent = stored.statisticsCurrent;
  return item;
}

// How the items of a file opened are delivered: converted as DeliveredUnit says, or as stored.
enum class Delivery { kConverted, kAsStored };

// Unit an item is delivered in: the listed unit for a listed type (it must convert), else the
// first unit of its type when the stored unit converts to that, else the stored unit. Nothing
// when a listed unit does not convert.
std::optional<int32_t> DeliveredUnit(const platform::StoredItem& item,
                                     std::span<const int32_t> typeCodes,
                                     std::span<const int32_t> unitCodes, Delivery delivery) {
  // As stored: no conversion, whatever the type lists say.
  if (delivery == Delivery::kAsStored) return item.unitCode;
  // Walks the lists from the end, so a later entry for the same type wins. With types {A, A} and
  // units {u1, u2}, an item of type A is delivered in u2. Type entries beyond the unit list are
  // ignored.
  for (size_t i = typeCodes.size(); i-- > 0;)
    if (i < unitCodes.size() && typeCodes[i] == item.typeCode)
      return platform::UnitsConvert(item.unitCode, unitCodes[i]) ? std::optional(unitCodes[i])
                                                                 : std::nullopt;
  // A type that is not listed falls back to its first unit when the stored unit converts to it,
  // and otherwise keeps the stored unit.
  int32_t first = platform::FirstUnitOfItemType(item.typeCode);
  return platform::UnitsConvert(item.unitCode, first) ? first : item.unitCode;
}

// Product of the first `dimension` axis counts; dimension 0 gives 1.
size_t ValueCount(const platform::StoredHeader& header, int dimension) {
  size_t count = 1;
  for (int i = 0; i < dimension; ++i) count *= static_cast<size_t>(header.axes[i].count);
  return count;
}

// Returns 0 or a GridFileError code. On failure the record is left partly filled, and
// OpenDelivering releases its storage.
int32_t Open(const std::string& name, std::span<const int32_t> typeCodes,
             std::span<const int32_t> unitCodes, Delivery delivery, GridFile& record) {
  platform::StoredHeader header;
  StorageStatus opened = platform::OpenStorage(name, record.storage, header);
  // Copied before any check, so the storage's explanation of a failure reaches the record either
  // way.
  record.problem = header.problem;
  if (opened == StorageStatus::kCannotOpen) return GridFileError::kCannotOpen;
  if (opened != StorageStatus::kOk) return CodeOf(opened, GridFileError::kCannotOpen);
  record.compressed = header.compressed;
  if (header.fileType != 1) return GridFileError::kInvalidFileType;
  record.title = Cut(header.title, 80);
  record.deleteValue = header.deleteValue;
  record.dataType = header.dataType;
  record.applicationTitle = Cut(header.applicationTitle, 40);
  record.applicationVersion = header.applicationVersion;
  // Only the first block with this name is read, and at most as many values as customValues holds.
  for (const auto& block : header.customBlocks)
    if (Trim(block.name) == kMiscBlock) {
      for (size_t i = 0; i < block.values.size() && i < record.customValues.size(); ++i)
        record.customValues[i] = block.values[i];
      break;
    }
  if (header.georeferenced) {
    record.projection = Cut(header.georeference.projection, 1024);
    record.projectionOriginX = header.georeference.originLongitude;
    record.projectionOriginY = header.georeference.originLatitude;
    record.orientation = header.georeference.orientation;
  }
  record.dynamicItemCount = static_cast<int32_t>(header.dynamicItems.size());
  // A file without dynamic items gets a default problem text unless the storage already gave one.
  if (record.dynamicItemCount <= 0) {
    if (record.problem.empty()) record.problem = "no data variable over time and grid";
    return GridFileError::kInvalidItemNumber;
  }

  const platform::StoredTimeAxis& time = header.time;
  // Only equidistant time axes, plain or calendar, can be read.
  if (time.type != kEquidistantTime && time.type != kEquidistantCalendar)
    return GridFileError::kInvalidTimeAxis;
  record.timeAxisType = time.type;
  record.timeStep = time.step;
  record.timeStepCount = static_cast<int32_t>(time.count);
  // On a calendar axis the stored offset is folded into startDateTime, and startOffset becomes 0.
  if (time.type == kEquidistantCalendar) {
    record.startOffset = 0.0;
    record.startDateTime = CalendarStart(time.reference, time.startOffset);
    if (record.startDateTime.empty()) {
      record.problem = "time reference \"" + time.reference + "\" is no date the engine reads";
      return GridFileError::kInvalidTimeAxis;
    }
  } else {
    record.startOffset = time.startOffset;
  }
  if (time.hasBounds) record.timeBounds = std::array<double, 2>{time.boundsFirst, time.boundsLast};
  record.staticItemCount = static_cast<int32_t>(header.staticItems.size());

  // Dynamic items are taken before static ones. The first dynamic item sets the dimension and the
  // axes. Later dynamic items must share that dimension unless the file is compressed.
  for (const auto* list : {&header.dynamicItems, &header.staticItems}) {
    bool dynamic = list == &header.dynamicItems;
    for (const platform::StoredItem& stored : *list) {
      std::optional<int32_t> unit = DeliveredUnit(stored, typeCodes, unitCodes, delivery);
      // One listed type whose unit does not convert fails the whole open.
      if (!unit) return GridFileError::kInvalidItem;
      if (dynamic && record.dynamicItems.empty()) {
        record.dimension = stored.dimension;
        for (int i = 0; i < stored.dimension; ++i) {
          GridAxis& axis = record.axes[static_cast<size_t>(i)];
          axis.count = static_cast<int32_t>(header.axes[i].count);
          axis.spacing = static_cast<float>(header.axes[i].spacing);
          axis.origin = static_cast<float>(header.axes[i].origin);
          axis.unitCode = header.axes[i].unitCode;
          axis.unitName = platform::UnitKey(axis.unitCode);
        }
      } else if (dynamic && stored.dimension != record.dimension && !record.compressed) {
        return GridFileError::kInvalidItem;
      }
      (dynamic ? record.dynamicItems : record.staticItems)
          .push_back(ItemOf(stored, *unit, ValueCount(header, stored.dimension)));
    }
  }
  return 0;
}

}  // namespace

// The program path, cut to the 40 characters an application title keeps.
std::string DefaultApplicationTitle() { return Cut(platform::ProgramPath(), 40); }

// Axis 0 is j and axis 1 is k; for a one-dimensional file, kCount and the k spacing come from an
// unset axis.
GridGeometry GridGeometryOf(const GridFile& record) {
  GridGeometry grid;
  grid.jCount = record.axes[0].count;
  grid.kCount = record.axes[1].count;
  grid.dx = record.axes[0].spacing;
  grid.dy = record.axes[1].spacing;
  grid.originX = record.axes[0].origin;
  grid.originY = record.axes[1].origin;
  grid.projection = record.projection;
  grid.projectionOriginX = record.projectionOriginX;
  grid.projectionOriginY = record.projectionOriginY;
  grid.orientation = record.orientation;
  return grid;
}

std::string GridFileErrorText(int32_t code) {
  const char* text = nullptr;
  switch (code) {
    case GridFileError::kCannotOpen:
      text = "Unable to open LYR file";
      break;
    case GridFileError::kInvalidFileType:
      text = "Invalid type of LYR file";
      break;
    case GridFileError::kInvalidItemNumber:
      text = "Invalid item number";
      break;
    case GridFileError::kStaticItemCount:
      text = "Unable to detect number of static items";
      break;
    case GridFileError::kInvalidItem:
      text = "Invalid item";
      break;
    case GridFileError::kInvalidSpatialAxis:
      text = "Invalid spatial axis";
      break;
    case GridFileError::kInvalidTimeAxis:
      text = "Invalid time axis";
      break;
    case GridFileError::kCustomBlock:
      text = "Unable to add custom block";
      break;
    case GridFileError::kInvalidRowWindow:
      text = "Invalid row window";
      break;
    case GridFileError::kOutOfMemory:
      text = "Unable to allocate memory";
      break;
    case GridFileError::kStaticRead:
      text = "Unable to read static item";
      break;
    case GridFileError::kDynamicRead:
      text = "Unable to read dynamic item";
      break;
    case GridFileError::kStaticReadAfterDynamic:
      text = "Static read call after dynamic";
      break;
    case GridFileError::kSkip:
      text = "Unable to skip data";
      break;
    case GridFileError::kFlush:
      text = "Unable to flush file";
      break;
    case GridFileError::kCreateHeader:
      text = "Unable to create header";
      break;
    case GridFileError::kCreateFile:
      text = "Unable to create file";
      break;
    case GridFileError::kStaticWrite:
      text = "Unable to write static item";
      break;
    case GridFileError::kDynamicWrite:
      text = "Unable to write dynamic item";
      break;
    case GridFileError::kStaticWriteAfterDynamic:
      text = "Static write call after dynamic";
      break;
    case GridFileError::kStaticBlock:
      text = "Unable to locate static block";
      break;
    case GridFileError::kDynamicBlock:
      text = "Unable to locate dynamic block";
      break;
  }
  // A code with no text still yields a message, carrying the number.
  return std::string("KRVLYR Error: ") +
         (text ? std::string(text) : "Unknown error: " + std::to_string(code));
}

// --- Opening and reading ------------------------------------------------------------------------

namespace {

bool OpenDelivering(const std::string& name, std::span<const int32_t> typeCodes,
                    std::span<const int32_t> unitCodes, Delivery delivery, GridFile& record,
                    int32_t* status) {
  // Reset first, so nothing of a previously opened file survives a failed open.
  record = GridFile();
  record.fileName = name;
  int32_t code = Open(name, typeCodes, unitCodes, delivery, record);
  if (code == 0) {
    record.mode = kModeRead;
    // With static items the position starts at -1 so ReadStaticItem can take them. Otherwise it
    // starts at 1, the first dynamic item of step 0.
    record.position = record.staticItemCount > 0 ? -1 : 1;
    return Succeed(status);
  }
  // Storage released on every failure, so a failed record holds no open file.
  record.storage.reset();
  // An unopenable file without status stops the run with its own message, without passing through
  // Fail.
  if (code == GridFileError::kCannotOpen && !status)
    core::ErrorStop("LYR open error on " + Trim(name));
  return Fail(record, code, status);
}

}  // namespace

bool OpenGridFileConverted(const std::string& name, std::span<const int32_t> typeCodes,
                           std::span<const int32_t> unitCodes, GridFile& record, int32_t* status) {
  return OpenDelivering(name, typeCodes, unitCodes, Delivery::kConverted, record, status);
}

bool OpenGridFile(const std::string& name, GridFile& record, int32_t* status) {
  // Empty lists: each item is delivered in the first unit of its type when its stored unit
  // converts to that.
  return OpenGridFileConverted(name, {}, {}, record, status);
}

bool OpenGridFileAsStored(const std::string& name, GridFile& record, int32_t* status) {
  // Every item is delivered in its stored unit, without conversion.
  return OpenDelivering(name, {}, {}, Delivery::kAsStored, record, status);
}

void CloseGridFile(GridFile& record) {
  if (record.storage) {
    StorageStatus closed;
    // On a written file the storage reports the steps written and the statistics of each dynamic
    // item.
    if (record.mode == kModeWrite) {
      platform::StoredHeader written;
      written.dynamicItems.resize(record.dynamicItems.size());
      closed = platform::CloseStorage(*record.storage, &written);
      record.timeStepCount = static_cast<int32_t>(written.time.count);
      for (size_t i = 0; i < record.dynamicItems.size(); ++i) {
        // Those statistics are already in the item's unit. Setting that unit as their stored unit
        // makes the conversion in SetStatistics leave them unchanged.
        written.dynamicItems[i].unitCode = record.dynamicItems[i].unitCode;
        SetStatistics(record.dynamicItems[i], written.dynamicItems[i]);
      }
    } else {
      closed = platform::CloseStorage(*record.storage);
    }
    record.storage.reset();
    if (closed != StorageStatus::kOk) {
      // Marked closed before Fail stops the run, so the record never stays in write mode with
      // released storage.
      record.mode = kModeClosed;
      Fail(record, GridFileError::kFlush, nullptr);
    }
  }
  // Closed even when no storage was open.
  record.mode = kModeClosed;
}

namespace {

// Time step and item index of the next dynamic item.
struct Slot {
  int64_t step;
  size_t item;
};
// `delivered` counts the dynamic items already passed. With 3 items and 7 delivered, the next is
// step 2, item 1. The count is at least 1, so a record without items does not divide by zero.
Slot NextSlot(const GridFile& record, int32_t delivered) {
  int64_t count = std::max<int32_t>(record.dynamicItemCount, 1);
  return {delivered / count, static_cast<size_t>(delivered % count)};
}

// Shared by reading and skipping: locates the dynamic block and checks that an item is left.
bool NextDynamic(GridFile& record, int32_t failure, int32_t* status, Slot& slot) {
  if (record.mode != kModeRead || !record.storage) return Fail(record, failure, status);
  // A position below 1 means static items remain unread. The first dynamic read or skip passes
  // over them, and afterwards ReadStaticItem refuses.
  if (record.position < 1) record.position = 1;
  slot = NextSlot(record, record.position - 1);
  // Past the last time step both reading and skipping fail, leaving the position where it was.
  if (slot.step >= record.timeStepCount) return Fail(record, failure, status);
  return true;
}

// A value that is neither finite nor the delete value cannot be computed with: the run stops
// naming the file, the item, the time step and the grid point (NaN already reads as the delete
// value; an infinity, or a value that overflows on unit conversion, does not). The field holds the
// rows of the record's window.
void CheckValuesFinite(const GridFile& record, std::span<const float> field, const GridItem& item,
                       std::string_view place) {
  for (size_t i = 0; i < field.size(); ++i) {
    // NaN never equals anything, but the storage delivers it as the delete value. What stops here
    // is an infinity, so the sign alone names it.
    if (std::isfinite(field[i]) || field[i] == record.deleteValue) continue;
    const int64_t nj = std::max<int64_t>(record.axes[0].count, 1);
    const int64_t index = static_cast<int64_t>(i);
    std::string point = "j=" + std::to_string(index % nj);
    // The k coordinate is given only for files with rows; it counts from the first row of the
    // window.
    if (record.dimension >= 2)
      point += ", k=" + std::to_string(record.window.firstRow + index / nj);
    core::ErrorStop("ERR: " + Trim(record.fileName) + ": item " + Trim(item.name) + ", " +
                    std::string(place) + ", grid point " + point + ": value " +
                    (field[i] > 0.0f ? "+Inf" : "-Inf") + " is not finite");
  }
}

// The rows a read of `item` takes under the record's window and the values they hold; false for
// an item without rows under a window.
bool WindowOf(const GridFile& record, const GridItem& item, platform::StoredRows& rows,
              size_t& count) {
  // Without a window a read covers the item's whole valueCount.
  rows = {};
  count = static_cast<size_t>(item.valueCount);
  if (record.window.Whole()) return true;
  // Only two-dimensional items have rows to window.
  if (item.dimension != 2) return false;
  rows = {record.window.firstRow, record.window.rowCount};
  // With jCount 50 and a window of 10 rows, the read delivers 500 values.
  count = static_cast<size_t>(record.axes[0].count) * static_cast<size_t>(rows.count);
  return true;
}

// Reads one field of the record under its window, converts it to the delivered unit and checks
// it; `failure` is the error code of the read.
bool ReadWindow(
    GridFile& record, const GridItem& item, std::span<float> values, int32_t failure,
    const std::function<StorageStatus(std::span<float>, const platform::StoredRows&)>& read,
    std::string_view place, int32_t* status) {
  platform::StoredRows rows;
  size_t count;
  // The buffer must hold the whole read; a longer one gets its first `count` values written and
  // the rest untouched.
  if (!WindowOf(record, item, rows, count) || values.size() < count)
    return Fail(record, failure, status);
  auto field = values.first(count);
  if (read(field, rows) != StorageStatus::kOk) return Fail(record, failure, status);
  // Converted after reading, with delete values left as they are.
  platform::ConvertValues(field, item.storedUnit, item.unitCode, record.deleteValue);
  // Checked after conversion, since a finite stored value can overflow in the delivered unit.
  CheckValuesFinite(record, field, item, place);
  return true;
}

}  // namespace

bool SetRowWindow(GridFile& record, RowWindow window, int32_t* status) {
  // A whole window clears any earlier one.
  if (window.Whole()) {
    record.window = {};
    return Succeed(status);
  }
  // Inclusive rows: first 5 with rowCount 3 asks for rows 5 to 7.
  const int64_t first = window.firstRow, last = first + window.rowCount - 1;
  const std::string asked = ": rows " + std::to_string(first) + " to " + std::to_string(last);
  if (record.dimension != 2)
    return Fail(record, GridFileError::kInvalidRowWindow, status,
                asked + " of a " + std::to_string(record.dimension) +
                    "-dimensional file, which has no rows, file: ");
  const int64_t kCount = record.axes[1].count;
  // A refused window leaves the record's previous window in place.
  if (first < 0 || window.rowCount < 1 || last >= kCount)
    return Fail(record, GridFileError::kInvalidRowWindow, status,
                asked + ", the grid has rows 0 to " + std::to_string(kCount - 1) + ", file: ");
  record.window = window;
  return Succeed(status);
}

bool ReadItemTimeStep(GridFile& record, std::span<float> values, int32_t* status) {
  Slot slot;
  if (!NextDynamic(record, GridFileError::kDynamicRead, status, slot)) return false;
  // Captures the slot found above, so the field read is the item and step the position points to.
  auto read = [&](std::span<float> field, const platform::StoredRows& rows) {
    return platform::ReadDynamicField(*record.storage, slot.item, slot.step, field, rows);
  };
  if (!ReadWindow(record, record.dynamicItems[slot.item], values, GridFileError::kDynamicRead, read,
                  "time step " + std::to_string(slot.step), status))
    return false;
  // The position advances only after a successful read, so a failed read leaves the record at the
  // same item.
  ++record.position;
  record.lastError = 0;
  return Succeed(status);
}

bool SkipItem(GridFile& record, int32_t* status) {
  Slot slot;
  if (!NextDynamic(record, GridFileError::kSkip, status, slot)) return false;
  // Nothing is read; only the position moves, with the same end-of-file limit as a read.
  ++record.position;
  record.lastError = 0;
  return Succeed(status);
}

bool ReadStaticItem(GridFile& record, std::span<float> values, int32_t* status) {
  // A static read needs a negative position, that is, no dynamic item read or skipped yet.
  if (record.mode != kModeRead || !record.storage || record.position >= 0)
    return Fail(record, GridFileError::kStaticRead, status);
  // Position -1 gives static item 0, -2 item 1, and so on.
  size_t index = static_cast<size_t>(-record.position - 1);
  // Past the last static item the read fails and the position stays. The next dynamic read then
  // jumps to 1.
  if (index >= record.staticItems.size()) return Fail(record, GridFileError::kStaticRead, status);
  auto read = [&](std::span<float> field, const platform::StoredRows& rows) {
    return platform::ReadStaticField(*record.storage, index, field, rows);
  };
  if (!ReadWindow(record, record.staticItems[index], values, GridFileError::kStaticRead, read,
                  "static item", status))
    return false;
  --record.position;
  return Succeed(status);
}

// --- Queries ------------------------------------------------------------------------------------

bool GetItemInfo(const GridFile& record, int32_t item, ItemInfo& info, int32_t* status) {
  // Positive numbers select dynamic items from 1, negative numbers static items from -1; 0 matches
  // neither. The unit reported is the stored one, not the delivered one.
  const GridItem* entry = nullptr;
  if (item >= 1 && item <= static_cast<int32_t>(record.dynamicItems.size()))
    entry = &record.dynamicItems[static_cast<size_t>(item - 1)];
  else if (item <= -1 && -item <= static_cast<int32_t>(record.staticItems.size()))
    entry = &record.staticItems[static_cast<size_t>(-item - 1)];
  if (!entry) return Fail(record, GridFileError::kInvalidItemNumber, status);
  info = {entry->typeCode, entry->name, entry->storedUnit};
  return Succeed(status);
}

bool GetItemStats(const GridFile& record, int32_t item, ItemStats& stats, int32_t* status) {
  // Dynamic items only. A value the storage did not supply comes back as kUndefinedDouble.
  if (item < 1 || item > static_cast<int32_t>(record.dynamicItems.size()))
    return Fail(record, GridFileError::kInvalidItemNumber, status);
  const GridItem& entry = record.dynamicItems[static_cast<size_t>(item - 1)];
  stats = {entry.minimum, entry.maximum, entry.missingCount};
  return Succeed(status);
}

bool GetAxis(const GridFile& record, int32_t axis, GridAxis& info, int32_t* status) {
  // Axes count from 1 and must lie within both the file's dimension and the four axes the record
  // keeps.
  if (axis < 1 || axis > record.dimension || axis > 4)
    return Fail(record, GridFileError::kInvalidSpatialAxis, status);
  info = record.axes[static_cast<size_t>(axis - 1)];
  return Succeed(status);
}

TimeAxisInfo GetTimeAxis(const GridFile& record) {
  // The start date text is returned only for a calendar axis, and is empty otherwise.
  return {record.timeStep, record.timeStepCount, record.timeUnitCode,
          record.timeAxisType == kEquidistantCalendar ? record.startDateTime : std::string()};
}

std::string GetProjection(const GridFile& record, double& originX, double& originY,
                          double& orientation) {
  // A blank projection returns empty and leaves the three outputs untouched.
  if (Trim(record.projection).empty()) return {};
  originX = record.projectionOriginX;
  originY = record.projectionOriginY;
  orientation = record.orientation;
  return record.projection;
}

void GetCustomValue(const GridFile& record, int32_t i, float& value) {
  // Numbered 1 to 7; any other number leaves `value` as the caller set it.
  if (i >= 1 && i <= 7) value = record.customValues[static_cast<size_t>(i - 1)];
}

// --- Writing ------------------------------------------------------------------------------------

bool CreateGridFileHeader(GridFile& record, std::string_view title, int32_t itemCount,
                          int32_t dimension, const HeaderOptions& options, int32_t* status) {
  // Starts from a fresh record, so nothing of a previous file is written.
  record = GridFile();
  if (options.applicationTitle) record.applicationTitle = Cut(*options.applicationTitle, 40);
  if (options.applicationVersion) record.applicationVersion = *options.applicationVersion;
  record.title = Cut(title, 80);
  record.dimension = dimension;
  record.dynamicItemCount = itemCount;
  if (options.deleteValue) record.deleteValue = *options.deleteValue;
  // Compression is on only for an option value of exactly 1.
  record.compressed = options.compressed.value_or(0) == 1;
  record.mode = kModeWrite;
  // The record is left in write mode with no items. CreateGridFile on it would then write a file
  // without dynamic items.
  if (itemCount < 1) return Fail(record, GridFileError::kCreateHeader, status);
  // Items start empty; SetItem fills each one before CreateGridFile.
  record.dynamicItems.assign(static_cast<size_t>(itemCount), GridItem());
  return Succeed(status);
}

void SetDataType(GridFile& record, int32_t dataType) { record.dataType = dataType; }

void SetCalendarAxis(GridFile& record, double timeStep, std::string_view startText,
                     std::optional<int32_t> unitCode) {
  record.timeAxisType = kEquidistantCalendar;
  record.timeStep = timeStep;
  record.startOffset = 0.0;
  // Cut to 19 characters, the length of "yyyy-mm-dd hh:mm:ss".
  record.startDateTime = Cut(startText, 19);
  record.timeUnitCode = unitCode.value_or(kSecond);
}

void SetTimeAxis(GridFile& record, double timeStep, double startOffset,
                 std::optional<int32_t> unitCode) {
  record.timeAxisType = kEquidistantTime;
  record.timeStep = timeStep;
  record.startOffset = startOffset;
  record.startDateTime.clear();
  record.timeUnitCode = unitCode.value_or(kSecond);
}

void SetAxis(GridFile& record, int32_t axis, float spacing, float origin, int32_t count,
             std::optional<int32_t> unitCode) {
  // Axis numbers outside 1 to 4 are ignored without an error.
  if (axis < 1 || axis > 4) return;
  GridAxis& entry = record.axes[static_cast<size_t>(axis - 1)];
  entry.count = count;
  entry.spacing = spacing;
  entry.origin = origin;
  entry.unitCode = unitCode.value_or(kMetre);
  entry.unitName = platform::UnitKey(entry.unitCode);
}

bool SetItem(GridFile& record, int32_t item, int32_t typeCode, std::string_view name,
             int32_t unitCode, int32_t* status) {
  if (item < 1 || item > static_cast<int32_t>(record.dynamicItems.size()))
    return Fail(record, GridFileError::kInvalidItemNumber, status);
  GridItem& entry = record.dynamicItems[static_cast<size_t>(item - 1)];
  entry.typeCode = typeCode;
  entry.name = Cut(name, 32);
  // Both units are set the same, so written values are stored as given, without conversion.
  entry.storedUnit = unitCode;
  entry.unitCode = unitCode;
  return Succeed(status);
}

void SetProjection(GridFile& record, std::string_view projection, double originX, double originY,
                   std::optional<double> orientation) {
  record.projection = Cut(projection, 1024);
  record.projectionOriginX = originX;
  record.projectionOriginY = originY;
  // Without an orientation the record keeps the one it had.
  if (orientation) record.orientation = *orientation;
}

void RefreshItemStats(GridFile& record) {
  // Only a file open for reading has stored values to compute from.
  if (!record.storage || record.mode != kModeRead) return;
  for (bool dynamic : {true, false}) {
    std::vector<GridItem>& items = dynamic ? record.dynamicItems : record.staticItems;
    for (size_t i = 0; i < items.size(); ++i) {
      GridItem& item = items[i];
      if (item.statisticsCurrent) continue;
      platform::StoredItem stats;
      // Computed in the stored unit; SetStatistics converts them to the delivered unit.
      stats.unitCode = item.storedUnit;
      StorageStatus computed = dynamic
                                   ? platform::ComputeStatistics(*record.storage, i, stats)
                                   : platform::ComputeStaticStatistics(*record.storage, i, stats);
      // An item whose statistics cannot be computed keeps its old values and stays not current, so
      // the next refresh tries again.
      if (computed != StorageStatus::kOk) continue;
      SetStatistics(item, stats);
      item.statisticsCurrent = true;
    }
  }
}

void SetItemCellMethods(GridFile& record, int32_t item, std::string_view cellMethods) {
  if (item >= 1 && item <= static_cast<int32_t>(record.dynamicItems.size()))
    record.dynamicItems[static_cast<size_t>(item - 1)].cellMethods = cellMethods;
}

void SetTimeBounds(GridFile& record, double first, double last) {
  record.timeBounds = std::array<double, 2>{first, last};
}

void SetCustomValue(GridFile& record, int32_t i, float value) {
  if (i >= 1 && i <= 7) record.customValues[static_cast<size_t>(i - 1)] = value;
}

bool CreateGridFile(GridFile& record, const std::string& name, int32_t* status) {
  // Set before the checks, so every error message names the file.
  record.fileName = name;
  constexpr std::string_view kFor = " for ";
  // Needs a header from CreateGridFileHeader and no storage already created for this record.
  if (record.mode != kModeWrite || record.storage)
    return Fail(record, GridFileError::kCreateFile, status, kFor);
  // One of SetTimeAxis or SetCalendarAxis must have been called first.
  if (record.timeAxisType != kEquidistantTime && record.timeAxisType != kEquidistantCalendar)
    return Fail(record, GridFileError::kInvalidTimeAxis, status, kFor);
  platform::StoredHeader header;
  header.title = record.title;
  header.applicationTitle = record.applicationTitle;
  header.applicationVersion = record.applicationVersion;
  header.compressed = record.compressed;
  header.dataType = record.dataType;
  header.deleteValue = record.deleteValue;
  // The custom values are always written under kMiscBlock, so Open reads them back into
  // customValues.
  header.customBlocks.push_back(
      {kMiscBlock, std::vector<float>(record.customValues.begin(), record.customValues.end())});
  // Georeferenced only when the projection is not blank. An undefined orientation is written as 0.
  header.georeferenced = !Trim(record.projection).empty();
  header.georeference = {Trim(record.projection), record.projectionOriginX,
                         record.projectionOriginY,
                         record.orientation == kUndefinedDouble ? 0.0 : record.orientation};
  header.dimension = record.dimension;
  // At most three spatial axes go to the header; a fourth axis set with SetAxis is not written.
  for (int i = 0; i < 3 && i < record.dimension; ++i) {
    const GridAxis& axis = record.axes[static_cast<size_t>(i)];
    header.axes[i] = {axis.count, axis.spacing, axis.origin, axis.unitCode};
  }
  header.time.type = record.timeAxisType;
  header.time.reference = record.startDateTime;
  header.time.startOffset = record.timeAxisType == kEquidistantTime ? record.startOffset : 0.0;
  header.time.step = record.timeStep;
  if (record.timeBounds) {
    header.time.hasBounds = true;
    header.time.boundsFirst = (*record.timeBounds)[0];
    header.time.boundsLast = (*record.timeBounds)[1];
  }
  // Files of dimension outside 1 to 3 give every item a value count of 0.
  size_t valueCount =
      record.dimension >= 1 && record.dimension <= 3 ? ValueCount(header, record.dimension) : 0;
  for (GridItem& item : record.dynamicItems) {
    item.dimension = record.dimension;
    item.valueCount = static_cast<int64_t>(valueCount);
    platform::StoredItem stored;
    stored.name = item.name;
    stored.typeCode = item.typeCode;
    stored.unitCode = item.storedUnit;
    stored.dimension = record.dimension;
    stored.cellMethods = item.cellMethods;
    header.dynamicItems.push_back(stored);
  }
  StorageStatus created = platform::CreateStorage(name, header, record.storage);
  if (created != StorageStatus::kOk)
    return Fail(record, CodeOf(created, GridFileError::kCreateFile), status, kFor);
  record.lastError = 0;
  // Position 0: static items may still be written, and the first dynamic write goes to step 0,
  // item 0.
  record.position = 0;
  // From here it counts the steps written; CloseGridFile replaces it with the storage's count.
  record.timeStepCount = 0;
  return Succeed(status);
}

namespace {

// The static item a write adds, and the same as the storage keeps it.
GridItem StaticItemOf(const GridFile& record, const StaticItemOptions& options) {
  GridItem item;
  // Options not given default to type 999, the name "Static item" and unit 0.
  item.typeCode = options.typeCode.value_or(999);
  item.name = Cut(options.name.value_or("Static item"), 32);
  item.storedUnit = item.unitCode = options.unitCode.value_or(0);
  item.dimension = record.dimension;
  // Same size as the dynamic items; CreateGridFileHeader refuses a header without them, so front()
  // exists.
  item.valueCount = record.dynamicItems.front().valueCount;
  return item;
}
platform::StoredItem StoredOf(const GridItem& item) {
  platform::StoredItem stored;
  stored.name = item.name;
  stored.typeCode = item.typeCode;
  stored.unitCode = item.storedUnit;
  stored.dimension = item.dimension;
  return stored;
}

// The rows of a block written to the unfinished item (a static one or not): none when the block
// is not the next whole rows of that item.
platform::StoredRows BlockRows(const GridFile& record, bool staticItem, int32_t firstRow,
                               size_t valueCount) {
  // Rows exist only in two-dimensional files. An item of the other kind that is partly written
  // blocks the block.
  if (record.dimension != 2 || (record.rowsWritten > 0 && record.rowsOfStaticItem != staticItem))
    return {0, 0};
  const size_t nj = static_cast<size_t>(record.axes[0].count);
  // With jCount 100, a block of 300 values is 3 rows.
  const int64_t rows = static_cast<int64_t>(valueCount / nj);
  // A block must start exactly where the item's previous rows ended, hold whole rows and stay
  // within kCount.
  if (firstRow != record.rowsWritten || rows < 1 || valueCount % nj != 0 ||
      firstRow + rows > record.axes[1].count)
    return {0, 0};
  return {firstRow, rows};
}

// Counts the rows of a block written; true when they finish the item.
bool FinishesItem(GridFile& record, bool staticItem, const platform::StoredRows& rows) {
  record.rowsOfStaticItem = staticItem;
  // Records where the block ended; reaching kCount finishes the item and resets the count to 0.
  record.rowsWritten = static_cast<int32_t>(rows.first + rows.count);
  if (record.rowsWritten < record.axes[1].count) return false;
  record.rowsWritten = 0;
  return true;
}

}  // namespace

bool WriteStaticItem(GridFile& record, std::span<const float> values,
                     const StaticItemOptions& options, int32_t* status) {
  // Refused while an item is only partly written by rows.
  if (record.mode != kModeWrite || !record.storage || record.rowsWritten > 0)
    return Fail(record, GridFileError::kStaticWrite, status);
  // Static items come before any dynamic one; a positive position means a dynamic item has been
  // written.
  if (record.position > 0) return Fail(record, GridFileError::kStaticWriteAfterDynamic, status);
  GridItem item = StaticItemOf(record, options);
  // The buffer must hold a whole field; only its first valueCount values are written.
  if (values.size() < static_cast<size_t>(item.valueCount))
    return Fail(record, GridFileError::kStaticWrite, status);
  if (platform::WriteStaticField(*record.storage, StoredOf(item),
                                 values.first(static_cast<size_t>(item.valueCount))) !=
      StorageStatus::kOk)
    return Fail(record, GridFileError::kStaticWrite, status);
  // Added to the record only after the storage accepted it, so the record lists only written
  // items.
  record.staticItems.push_back(item);
  record.staticItemCount = static_cast<int32_t>(record.staticItems.size());
  return Succeed(status);
}

bool WriteStaticItemRows(GridFile& record, int32_t firstRow, std::span<const float> rows,
                         const StaticItemOptions& options, int32_t* status) {
  if (record.mode != kModeWrite || !record.storage)
    return Fail(record, GridFileError::kStaticWrite, status);
  if (record.position > 0) return Fail(record, GridFileError::kStaticWriteAfterDynamic, status);
  const platform::StoredRows block = BlockRows(record, true, firstRow, rows.size());
  if (block.count < 1) return Fail(record, GridFileError::kStaticWrite, status);
  // The first block defines the new static field. Later blocks write into the last static item
  // defined.
  if (block.first == 0) {
    GridItem item = StaticItemOf(record, options);
    if (platform::DefineStaticField(*record.storage, StoredOf(item)) != StorageStatus::kOk)
      return Fail(record, GridFileError::kStaticWrite, status);
    record.staticItems.push_back(item);
    record.staticItemCount = static_cast<int32_t>(record.staticItems.size());
  }
  if (platform::WriteStaticRows(*record.storage, record.staticItems.size() - 1, block, rows) !=
      StorageStatus::kOk)
    return Fail(record, GridFileError::kStaticWrite, status);
  // The result is not needed; a finished item is seen by rowsWritten going back to 0.
  FinishesItem(record, true, block);
  return Succeed(status);
}

bool WriteItemTimeStep(GridFile& record, std::span<const float> values, int32_t* status) {
  // A whole-field write is refused while an item is partly written by rows.
  if (record.mode != kModeWrite || !record.storage || record.position < 0 || record.rowsWritten > 0)
    return Fail(record, GridFileError::kDynamicWrite, status);
  // The position counts items written from 0, so it is passed directly as the number delivered.
  Slot slot = NextSlot(record, record.position);
  size_t count = static_cast<size_t>(record.dynamicItems[slot.item].valueCount);
  if (values.size() < count) return Fail(record, GridFileError::kDynamicWrite, status);
  StorageStatus written =
      platform::WriteDynamicField(*record.storage, slot.item, slot.step, values.first(count));
  if (written != StorageStatus::kOk)
    return Fail(record, CodeOf(written, GridFileError::kDynamicWrite), status);
  ++record.position;
  // Counts a step as soon as its first item is written, even before the step's other items follow.
  record.timeStepCount = static_cast<int32_t>(slot.step + 1);
  return Succeed(status);
}

bool WriteItemTimeStepRows(GridFile& record, int32_t firstRow, std::span<const float> rows,
                           int32_t* status) {
  if (record.mode != kModeWrite || !record.storage || record.position < 0)
    return Fail(record, GridFileError::kDynamicWrite, status);
  const platform::StoredRows block = BlockRows(record, false, firstRow, rows.size());
  if (block.count < 1) return Fail(record, GridFileError::kDynamicWrite, status);
  Slot slot = NextSlot(record, record.position);
  StorageStatus written =
      platform::WriteDynamicField(*record.storage, slot.item, slot.step, rows, block);
  if (written != StorageStatus::kOk)
    return Fail(record, CodeOf(written, GridFileError::kDynamicWrite), status);
  // The position advances only with the block that finishes the item, so later blocks keep going
  // to the same item and step.
  if (FinishesItem(record, false, block)) ++record.position;
  record.timeStepCount = static_cast<int32_t>(slot.step + 1);
  return Succeed(status);
}

}  // namespace vavaz::gridfile
