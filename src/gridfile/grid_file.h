// The grid data file layer: every grid data file the engine reads or writes goes through a
// `GridFile` record. Opening copies the header into the record; queries answer from the record;
// fields are read and written in the file's own order (static items first, then each time step's
// dynamic items in item order).
//
// Every operation that can fail takes an optional status. With one, it stores 0 or the error code
// and returns false on failure; without one, a failure ends the run through ErrorStop with the
// "KRVLYR Error: " text and the file name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/netcdf_storage.h"

namespace vavaz::gridfile {

// Markers of values that have not been set.
constexpr int32_t kUndefinedInt = -91863;
constexpr float kUndefinedFloat = -1e-30f;
constexpr double kUndefinedDouble = -1e-30;

// Time axis types.
constexpr int32_t kEquidistantTime = platform::kEquidistantTime;
constexpr int32_t kEquidistantCalendar = platform::kEquidistantCalendar;

// Record modes.
constexpr int32_t kModeRead = 1;
constexpr int32_t kModeWrite = 2;
constexpr int32_t kModeClosed = 3;

// Unit codes the layer itself uses.
constexpr int32_t kMetre = 1000;
constexpr int32_t kSecond = 1400;

struct GridAxis {
  int32_t count = kUndefinedInt;
  float spacing = kUndefinedFloat;
  float origin = kUndefinedFloat;
  int32_t unitCode = kMetre;
  std::string unitName = "meter";
};

struct GridItem {
  int32_t typeCode = 999;
  std::string name;        // up to 32 characters
  int32_t storedUnit = 0;  // unit of the values in the file
  int32_t unitCode = 0;    // unit in which the values are delivered
  std::string units;       // read files: the units attribute as the file states it; blank if none
  int32_t dimension = 0;
  int64_t valueCount = 0;  // values of one field
  // Statistics of the whole item, in the delivered unit; undefined markers when unknown.
  double minimum = kUndefinedDouble;
  double maximum = kUndefinedDouble;
  double missingCount = kUndefinedDouble;
  std::string cellMethods;  // written files: CF cell_methods, e.g. "time: mean"
  // False when the statistics above are attributes that may not describe the values (a file
  // another tool wrote); RefreshItemStats then takes them from the values.
  bool statisticsCurrent = true;
};

std::string DefaultApplicationTitle();  // the running program's path, cut to 40 characters

// Rows k = firstRow .. firstRow + rowCount - 1 of a grid (k from 0, the file's own rows); a
// negative count: every row.
struct RowWindow {
  int32_t firstRow = 0;
  int32_t rowCount = -1;
  bool Whole() const { return rowCount < 0; }
};

struct GridFile {
  std::string applicationTitle = DefaultApplicationTitle();
  int32_t applicationVersion = 0;
  std::string title;  // up to 80 characters
  int32_t dimension = 0;
  int32_t dynamicItemCount = 1;
  int32_t staticItemCount = 0;
  int32_t dataType = 0;
  float deleteValue = kUndefinedFloat;
  std::vector<GridItem> dynamicItems;
  std::vector<GridItem> staticItems;
  std::array<GridAxis, 4> axes{};  // axis 1 (j, x) to 4
  int32_t timeAxisType = kUndefinedInt;
  int32_t timeUnitCode = kSecond;
  std::string startDateTime;  // "yyyy-mm-dd hh:mm:ss", calendar axis only
  double startOffset = kUndefinedDouble;
  double timeStep = kUndefinedDouble;
  int32_t timeStepCount = kUndefinedInt;
  std::string timeUnitName = "sec";
  // Each step stands for the interval timeBounds around its time (s), e.g. the sets a mean was
  // taken over: set for a file written, and for a file read whose time variable has bounds (there
  // the interval of its first step).
  std::optional<std::array<double, 2>> timeBounds;
  std::array<float, 7> customValues = {kUndefinedFloat, kUndefinedFloat, kUndefinedFloat,
                                       kUndefinedFloat, kUndefinedFloat, kUndefinedFloat,
                                       kUndefinedFloat};
  double projectionOriginX = kUndefinedDouble;  // longitude of grid point (0, 0), degrees
  double projectionOriginY = kUndefinedDouble;  // latitude
  double orientation = kUndefinedDouble;  // bearing of the grid's y axis from true north, degrees
  std::string projection;
  platform::StorageHandle storage;   // the open file, empty otherwise
  int32_t position = kUndefinedInt;  // items delivered: < 0 static, >= 1 dynamic (see .cpp)
  mutable int32_t lastError = 0;
  int32_t mode = 0;
  std::string fileName;
  bool compressed = false;
  std::string problem;  // why the last open failed, when the file says it; empty otherwise
  RowWindow window;     // reading: the rows each read delivers (SetRowWindow)
  // Writing in blocks of rows: rows of the unfinished item written so far (0: none), and whether
  // that item is a static one.
  int32_t rowsWritten = 0;
  bool rowsOfStaticItem = false;
};

// The two-dimensional grid of a file as the engine uses it.
struct GridGeometry {
  int32_t jCount = 0, kCount = 0;
  float dx = 0.0f, dy = 0.0f;            // m
  float originX = 0.0f, originY = 0.0f;  // axis origins, m
  std::string projection;
  double projectionOriginX = kUndefinedDouble;  // degrees
  double projectionOriginY = kUndefinedDouble;  // degrees
  double orientation = kUndefinedDouble;        // degrees
};
GridGeometry GridGeometryOf(const GridFile& record);

// Codes of the grid-file layer's failures: the status its calls give back (0 is success), and the
// number GridFileErrorText turns into a message.
struct GridFileError {
  static constexpr int32_t kCannotOpen = 101;
  static constexpr int32_t kInvalidFileType = 102;
  static constexpr int32_t kInvalidItemNumber = 103;
  static constexpr int32_t kStaticItemCount = 104;
  static constexpr int32_t kInvalidItem = 105;
  static constexpr int32_t kInvalidSpatialAxis = 106;
  static constexpr int32_t kInvalidTimeAxis = 107;
  static constexpr int32_t kCustomBlock = 108;
  static constexpr int32_t kInvalidRowWindow = 109;
  static constexpr int32_t kOutOfMemory = 111;
  static constexpr int32_t kStaticRead = 201;
  static constexpr int32_t kDynamicRead = 202;
  static constexpr int32_t kStaticReadAfterDynamic = 203;
  static constexpr int32_t kSkip = 204;
  static constexpr int32_t kFlush = 205;
  static constexpr int32_t kCreateHeader = 301;
  static constexpr int32_t kCreateFile = 302;
  static constexpr int32_t kStaticWrite = 401;
  static constexpr int32_t kDynamicWrite = 402;
  static constexpr int32_t kStaticWriteAfterDynamic = 403;
  static constexpr int32_t kStaticBlock = 501;
  static constexpr int32_t kDynamicBlock = 502;
};

std::string GridFileErrorText(int32_t code);

// --- Opening and reading ------------------------------------------------------------------------

// Opens a file for reading; every item is delivered in the first unit of its type where its
// stored unit converts to it, otherwise as stored.
bool OpenGridFile(const std::string& name, GridFile& record, int32_t* status = nullptr);
// The same, but an item whose type is the i-th listed type is delivered in the i-th listed unit
// (the last match counts); a stored unit that does not convert to it is error 105.
bool OpenGridFileConverted(const std::string& name, std::span<const int32_t> typeCodes,
                           std::span<const int32_t> unitCodes, GridFile& record,
                           int32_t* status = nullptr);
// The same, but every item is delivered in its stored unit, as the file states it.
bool OpenGridFileAsStored(const std::string& name, GridFile& record, int32_t* status = nullptr);
// Closes the file; a file written gets its statistics, and the record its final time axis and
// item statistics.
void CloseGridFile(GridFile& record);

// Sets the rows that every later read (ReadItemTimeStep, ReadStaticItem) delivers; opening a file
// clears it. A read then gives jCount × rowCount values of the rows of `window`, j fastest,
// converted and checked as whole fields are, a value that is not finite named by its grid point
// in the file (k the file's row). A whole window (negative count) goes back to whole items. Only
// a file of two-dimensional items has rows: a window of a one- or three-dimensional file, or one
// that is empty or leaves the grid's rows 0..kCount-1, is error 109 ("Invalid row window", the
// rows asked for and those of the grid after it) and leaves the window as it was. An item that is
// not two-dimensional in a file that is (compressed files may mix) cannot be read through a
// window: error 201 or 202.
bool SetRowWindow(GridFile& record, RowWindow window, int32_t* status = nullptr);

// Reads the next dynamic item of the current time step into values (at least as many as the
// window holds).
bool ReadItemTimeStep(GridFile& record, std::span<float> values, int32_t* status = nullptr);
// Passes over the next dynamic item; costs nothing.
bool SkipItem(GridFile& record, int32_t* status = nullptr);
// Reads the next static item; only before the first dynamic item.
bool ReadStaticItem(GridFile& record, std::span<float> values, int32_t* status = nullptr);

// Statistics of the items (dynamic and static) of an open file that are not known to be current,
// computed from the values (every time step is read). Items that cannot be read keep what they
// have.
void RefreshItemStats(GridFile& record);

// --- Queries ------------------------------------------------------------------------------------

inline int32_t GetDimension(const GridFile& record) { return record.dimension; }
inline int32_t GetDynamicItemCount(const GridFile& record) { return record.dynamicItemCount; }
inline int32_t GetStaticItemCount(const GridFile& record) { return record.staticItemCount; }
inline int32_t GetDataType(const GridFile& record) { return record.dataType; }
inline float GetDeleteValue(const GridFile& record) { return record.deleteValue; }
inline const std::string& GetFileTitle(const GridFile& record) { return record.title; }
inline int32_t GetTimeAxisType(const GridFile& record) { return record.timeAxisType; }

struct ItemInfo {
  int32_t typeCode = 0;
  std::string name;
  int32_t unitCode = 0;  // stored unit
};
// Item 1..dynamic count or -1..-static count, else error 103.
bool GetItemInfo(const GridFile& record, int32_t item, ItemInfo& info, int32_t* status = nullptr);

struct ItemStats {
  double minimum = 0.0, maximum = 0.0, missingCount = 0.0;
};
// Dynamic items only, else error 103.
bool GetItemStats(const GridFile& record, int32_t item, ItemStats& stats,
                  int32_t* status = nullptr);
// Axis 1..dimension, else error 106.
bool GetAxis(const GridFile& record, int32_t axis, GridAxis& info, int32_t* status = nullptr);

struct TimeAxisInfo {
  double timeStep = 0.0;
  int32_t stepCount = 0;
  int32_t unitCode = 0;
  std::string startDateTime;  // calendar axis only, blank otherwise
};
TimeAxisInfo GetTimeAxis(const GridFile& record);

// The projection string; origin and orientation are set only when it is not blank.
std::string GetProjection(const GridFile& record, double& originX, double& originY,
                          double& orientation);
// Custom value i = 1..7 of "KRV_Misc"; other i leave value unchanged.
void GetCustomValue(const GridFile& record, int32_t i, float& value);

// --- Writing ------------------------------------------------------------------------------------

struct HeaderOptions {
  std::optional<float> deleteValue = std::nullopt;
  std::optional<int32_t> compressed = std::nullopt;  // 1: deflated
  std::optional<std::string> applicationTitle = std::nullopt;
  std::optional<int32_t> applicationVersion = std::nullopt;
};
// Starts a file: resets the record and presets itemCount dynamic items.
bool CreateGridFileHeader(GridFile& record, std::string_view title, int32_t itemCount,
                          int32_t dimension, const HeaderOptions& options = {},
                          int32_t* status = nullptr);
void SetDataType(GridFile& record, int32_t dataType);
// Equidistant calendar axis from startText ("yyyy-mm-dd hh:mm:ss"), step in seconds.
void SetCalendarAxis(GridFile& record, double timeStep, std::string_view startText,
                     std::optional<int32_t> unitCode = std::nullopt);
// Equidistant relative axis.
void SetTimeAxis(GridFile& record, double timeStep, double startOffset,
                 std::optional<int32_t> unitCode = std::nullopt);
void SetAxis(GridFile& record, int32_t axis, float spacing, float origin, int32_t count,
             std::optional<int32_t> unitCode = std::nullopt);
// Item 1..item count, else error 103.
bool SetItem(GridFile& record, int32_t item, int32_t typeCode, std::string_view name,
             int32_t unitCode, int32_t* status = nullptr);
// The CF cell_methods of dynamic item 1..item count (others are ignored), e.g. "time: mean".
void SetItemCellMethods(GridFile& record, int32_t item, std::string_view cellMethods);
// Each time step stands for the interval from first to last seconds around its time.
void SetTimeBounds(GridFile& record, double first, double last);
void SetProjection(GridFile& record, std::string_view projection, double originX, double originY,
                   std::optional<double> orientation = std::nullopt);
// i = 1..7; other i are ignored.
void SetCustomValue(GridFile& record, int32_t i, float value);
// Creates the file from the record. Without a status a failure stops the run with the error
// text, " for " and the file name.
bool CreateGridFile(GridFile& record, const std::string& name, int32_t* status = nullptr);

struct StaticItemOptions {
  std::optional<int32_t> typeCode = std::nullopt;  // 999 when absent
  std::optional<std::string> name = std::nullopt;  // "Static item"
  std::optional<int32_t> unitCode = std::nullopt;  // 0
};
// Only before the first dynamic item (else 403).
bool WriteStaticItem(GridFile& record, std::span<const float> values,
                     const StaticItemOptions& options = {}, int32_t* status = nullptr);
// Writes the next dynamic item (item order within a time step, then the next step).
bool WriteItemTimeStep(GridFile& record, std::span<const float> values, int32_t* status = nullptr);

// Writing an item in blocks of rows, for a writer that never holds a whole field (two-dimensional
// files only). A block is whole rows of the grid, j fastest, from row firstRow on (k from 0);
// the blocks of an item come in row order from row 0, each starting where the last ended. The
// record passes to the next item only when the item's last row is written; the file is flushed,
// its time axis grows and its item statistics (range, missing count) come out exactly as when the
// item is written whole. While an item is unfinished, only its next block may be written.
//
// The next dynamic item, as WriteItemTimeStep. A block out of order, of no rows, of a part of a
// row or beyond the last row, or a write of another kind while an item is unfinished: error 402
// (401 for a write of a static item).
bool WriteItemTimeStepRows(GridFile& record, int32_t firstRow, std::span<const float> rows,
                           int32_t* status = nullptr);
// A static item, as WriteStaticItem; its first block (firstRow 0) adds the item with `options`,
// later blocks ignore them. Errors as above, but 401; after the first dynamic item 403.
bool WriteStaticItemRows(GridFile& record, int32_t firstRow, std::span<const float> rows,
                         const StaticItemOptions& options = {}, int32_t* status = nullptr);

}  // namespace vavaz::gridfile
