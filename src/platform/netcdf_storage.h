// Storage of grid data files on libnetcdf: NetCDF-4 files following CF-1.8, with "krv_"
// attributes where CF has no word for what the engine needs. This is the only code that calls
// libnetcdf. Fields are read and written by item and time step directly, so that passing over
// items or whole time steps costs nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vavaz::platform {

// A spatial axis: index i lies at origin + i * spacing.
struct StoredAxis {
  int64_t count = 0;
  double spacing = 0.0;
  double origin = 0.0;
  int32_t unitCode = 1000;
};

struct StoredItem {
  std::string name;  // as the user knows it (long_name)
  int32_t typeCode = 999;
  int32_t unitCode = 0;  // unit of the stored values
  std::string units;     // read: the variable's units attribute as the file states it, if any
  int dimension = 0;     // spatial dimension
  // Statistics of the stored values; each part is known or not.
  bool hasRange = false;
  double minimum = 0.0, maximum = 0.0;  // of the values that are not missing
  bool hasMissingCount = false;
  int64_t missingCount = 0;
  // Read: the statistics are those of the values in the file, written by this engine's storage
  // for exactly these values; otherwise ComputeStatistics gives them.
  bool statisticsCurrent = false;
  // Written: the CF cell_methods of the values ("time: mean" for a mean over time); blank: none.
  std::string cellMethods;
};

// Time axis types, as the engine numbers them.
constexpr int32_t kEquidistantTime = 1;
constexpr int32_t kEquidistantCalendar = 3;

struct StoredTimeAxis {
  int32_t type = 0;          // kEquidistantTime, kEquidistantCalendar; 0: none or unusable
  std::string reference;     // calendar axis: the date and time that the values count from
  double startOffset = 0.0;  // s: time of the first step from the reference (or from zero)
  double step = 0.0;         // s
  int64_t count = 0;         // number of time steps
  // Each step's values stand for the interval from boundsFirst to boundsLast around its time (s,
  // relative to it). Written: the file gets a time_bnds variable. Read: the interval of the first
  // step, when the time variable names its bounds.
  bool hasBounds = false;
  double boundsFirst = 0.0, boundsLast = 0.0;
};

struct StoredGeoreference {
  std::string projection;
  double originLongitude = 0.0, originLatitude = 0.0;  // degrees, grid point (0, 0)
  double orientation = 0.0;  // degrees, grid y axis clockwise from true north at the origin
};

struct StoredCustomBlock {
  std::string name;
  std::vector<float> values;
};

struct StoredHeader {
  std::string title;
  std::string history;  // written: blank for HistoryLine()
  std::string applicationTitle;
  int32_t applicationVersion = 0;
  int32_t fileType = 1;  // 1; a file created compressed reads back as 1 with `compressed` set
  bool compressed = false;
  int32_t dataType = 0;
  float deleteValue = -1e-30f;
  std::vector<StoredCustomBlock> customBlocks;
  bool georeferenced = false;
  StoredGeoreference georeference;
  int dimension = 0;                 // of the file's grid: number of axes used
  std::array<StoredAxis, 3> axes{};  // x (j), y (k), z
  StoredTimeAxis time;
  std::vector<StoredItem> dynamicItems;  // in file order
  std::vector<StoredItem> staticItems;
  // Why the file could not be taken, when OpenStorage fails: the library's reason, or what in the
  // file breaks the layout ("time values not increasing", "variable H has dimensions ...").
  std::string problem;
};

enum class StorageStatus {
  kOk,
  kCannotOpen,
  kInvalidItem,         // a data variable the engine cannot take as an item
  kInvalidSpatialAxis,  // missing or not equidistant coordinates; bad dimension
  kInvalidTimeAxis,     // unknown kind, unknown unit or not equidistant
  kCannotRead,
  kCannotCreate,
  kCannotWrite,
  kCannotFlush,
};

// An open file; closed when the last reference goes.
struct GridStorage;
using StorageHandle = std::shared_ptr<GridStorage>;

// While on, a file closed after reading stays open, and opening it again for reading takes it as
// it is, as long as it is the same file unchanged (device, inode, size and time of the last
// change). A run reads its hydrodynamic and wave files once for every set: opening one costs more
// than reading a set of a small grid. Turning it off closes the files kept; creating a file closes
// those of its path.
void KeepFilesOpen(bool keep);

// Opens a file for reading and describes it. Values that mark missing data (the variable's
// _FillValue or missing_value, NaN) are delivered as the file's delete value.
StorageStatus OpenStorage(const std::string& path, StorageHandle& handle, StoredHeader& header);
// Rows first .. first + count - 1 of a two-dimensional field (the y index, from 0); a negative
// count: the whole field, of any dimension.
struct StoredRows {
  int64_t first = 0;
  int64_t count = -1;
  bool Whole() const { return count < 0; }
};

// Reads one field: a dynamic item (index from 0) at a time step, or a static item; with rows, only
// those rows (count × the x length values, x fastest). Rows of a field that is not
// two-dimensional, or that leave it, are kCannotRead, as is a size of values that does not match.
StorageStatus ReadDynamicField(GridStorage& storage, size_t item, int64_t step,
                               std::span<float> values, const StoredRows& rows = {});
StorageStatus ReadStaticField(GridStorage& storage, size_t item, std::span<float> values,
                              const StoredRows& rows = {});

// The history line of files written by this process: date, program, command line and version.
std::string HistoryLine();

// Creates a file with the header's title, custom blocks, axes, time axis, georeference and
// dynamic items (statistics and step count are ignored); static items are added by
// WriteStaticField.
StorageStatus CreateStorage(const std::string& path, const StoredHeader& header,
                            StorageHandle& handle);
// Writes a dynamic item at a time step, or with rows only those rows of it (as ReadDynamicField
// reads them). After the last item of a step, or its last row, the file is flushed. The item's
// statistics gather the values of every write, in any order of rows.
StorageStatus WriteDynamicField(GridStorage& storage, size_t item, int64_t step,
                                std::span<const float> values, const StoredRows& rows = {});
// Adds a static item and writes it whole.
StorageStatus WriteStaticField(GridStorage& storage, const StoredItem& item,
                               std::span<const float> values);
// Adds a static item without values (they read as the delete value until written), and writes
// rows of static item `item` (index from 0, in the order added).
StorageStatus DefineStaticField(GridStorage& storage, const StoredItem& item);
StorageStatus WriteStaticRows(GridStorage& storage, size_t item, const StoredRows& rows,
                              std::span<const float> values);
// Statistics of dynamic item `item` (index from 0) over every time step, from the values: range
// and missing count into `stats`.
StorageStatus ComputeStatistics(GridStorage& storage, size_t item, StoredItem& stats);
// The same for static item `item` (index from 0).
StorageStatus ComputeStaticStatistics(GridStorage& storage, size_t item, StoredItem& stats);

// Closes the file. A file being written gets the statistics of the values written, and
// `written` (when given) receives its final time step count and item statistics.
StorageStatus CloseStorage(GridStorage& storage, StoredHeader* written = nullptr);

// Why the last create, write, flush or close that failed did so: the system's reason ("No space
// left on device") for a fault of the disk, otherwise the library's text. Empty when the last
// such operation succeeded.
const std::string& LastWriteFailure();
// Whether a file being written met a fault of the disk. The library cannot close such a file, nor
// shut down cleanly at the end of the process, which must then end without its exit handlers.
bool StorageLeftBroken();

}  // namespace vavaz::platform
