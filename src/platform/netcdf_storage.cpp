#include "platform/netcdf_storage.h"

#include <netcdf.h>
#include <omp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <type_traits>

#include "platform/cartography.h"
#include "platform/file_in_use.h"
#include "platform/netcdf_probe.h"
#include "platform/os.h"
#include "platform/unit_table.h"

namespace vavaz::platform {

namespace {

constexpr size_t kMaxChunkBytes = size_t{16} << 20;
// Coordinate values read whole: a dimension longer than this is a corrupt header, not a grid.
constexpr size_t kMaxAxisPoints = size_t{1} << 24;
// No attribute the engine reads holds more values or characters than this; longer is corrupt.
constexpr size_t kMaxAttributeLength = size_t{1} << 20;
constexpr const char* kAxisVariables[] = {"grid_x", "grid_y", "grid_z"};
constexpr const char* kAxisDimensions[] = {"x", "y", "z"};
// Names that are never items, whatever the attributes say.
const std::set<std::string> kReservedNames = {"time", "grid_x", "grid_y", "grid_z", "lon",
                                              "lat",  "crs",    "x",      "y",      "z"};

bool Ok(int status) { return status == NC_NOERR; }

std::string writeFailure;
bool leftBroken = false;

// Faults of the disk, which the library passes on in errno; other failures are its own.
// The _FillValue of the fields the engine writes: the library's default for floats.
constexpr float kStoredFill = NC_FILL_FLOAT;

bool IsDiskFault(int error) {
  return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG || error == EROFS;
}

// --- Attributes ---------------------------------------------------------------------------------

bool GetText(int ncid, int var, const char* name, std::string& text) {
  nc_type type;
  size_t length;
  if (!Ok(nc_inq_att(ncid, var, name, &type, &length)) || type != NC_CHAR ||
      length > kMaxAttributeLength)
    return false;
  text.assign(length, '\0');
  if (length > 0 && !Ok(nc_get_att_text(ncid, var, name, text.data()))) return false;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return true;
}

bool GetNumbers(int ncid, int var, const char* name, std::vector<double>& values) {
  nc_type type;
  size_t length;
  if (!Ok(nc_inq_att(ncid, var, name, &type, &length)) || type == NC_CHAR || type == NC_STRING ||
      length == 0 || length > kMaxAttributeLength)
    return false;
  values.resize(length);
  return Ok(nc_get_att_double(ncid, var, name, values.data()));
}

// The first value of a numeric attribute; false also when it does not fit the type.
template <typename T>
bool GetNumber(int ncid, int var, const char* name, T& value) {
  std::vector<double> values;
  if (!GetNumbers(ncid, var, name, values)) return false;
  if constexpr (std::is_integral_v<T>) {
    // The integer's range as doubles: its lowest is exact, its highest + 1 a power of two.
    constexpr double low = double(std::numeric_limits<T>::lowest());
    constexpr double beyond = 2.0 * double(std::numeric_limits<T>::max() / 2 + 1);
    if (!(values[0] >= low && values[0] < beyond)) return false;
  } else if (std::isfinite(values[0]) &&
             std::fabs(values[0]) > double(std::numeric_limits<T>::max())) {
    return false;
  }
  value = static_cast<T>(values[0]);
  return true;
}

// The first value of a numeric attribute as the library converts it to float (a marking value
// compared with the values read as floats).
bool GetFloat(int ncid, int var, const char* name, float& value) {
  nc_type type;
  size_t length;
  if (!Ok(nc_inq_att(ncid, var, name, &type, &length)) || type == NC_CHAR || type == NC_STRING ||
      length == 0 || length > kMaxAttributeLength)
    return false;
  std::vector<float> values(length);
  if (!Ok(nc_get_att_float(ncid, var, name, values.data()))) return false;
  value = values[0];
  return true;
}

bool PutText(int ncid, int var, const char* name, const std::string& text) {
  return Ok(nc_put_att_text(ncid, var, name, text.size(), text.c_str()));
}
bool PutInt(int ncid, int var, const char* name, int32_t value) {
  return Ok(nc_put_att_int(ncid, var, name, NC_INT, 1, &value));
}
bool PutDoubles(int ncid, int var, const char* name, const std::vector<double>& values) {
  return Ok(nc_put_att_double(ncid, var, name, NC_DOUBLE, values.size(), values.data()));
}
bool PutFloats(int ncid, int var, const char* name, const std::vector<float>& values) {
  return Ok(nc_put_att_float(ncid, var, name, NC_FLOAT, values.size(), values.data()));
}

// Words of an attribute that names variables ("lat lon", "crs", "crs: x y").
void CollectNames(int ncid, int var, const char* attribute, std::set<std::string>& names) {
  std::string text;
  if (!GetText(ncid, var, attribute, text)) return;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (!word.empty() && word.back() == ':') word.pop_back();
    names.insert(word);
  }
}

// The library copies a name whole into the caller's buffer and has no call that gives its length.
// A classic file reaches the library only with names of at most NC_MAX_NAME characters (the probe
// refuses others). In a NetCDF-4 file the library cuts variable and dimension names at
// NC_MAX_NAME, and an attribute name is at most what HDF5 keeps in its two-byte name size (the
// terminating zero included), which HDF5 checks against the name when it reads it.
constexpr size_t kNameBytes = size_t{1} << 16;

template <typename Inquiry>
std::string NameFrom(Inquiry inquiry) {
  std::string name(kNameBytes, '\0');
  if (!Ok(inquiry(name.data()))) return {};
  name.resize(std::strlen(name.c_str()));
  return name;
}

std::string VariableName(int ncid, int var) {
  return NameFrom([&](char* name) { return nc_inq_varname(ncid, var, name); });
}
std::string DimensionName(int ncid, int dimension) {
  return NameFrom([&](char* name) { return nc_inq_dimname(ncid, dimension, name); });
}
std::string AttributeName(int ncid, int var, int index) {
  return NameFrom([&](char* name) { return nc_inq_attname(ncid, var, index, name); });
}

}  // namespace

// --- The open file ------------------------------------------------------------------------------

struct FieldVariable {
  int id = -1;
  std::vector<size_t> shape;  // spatial dimension lengths, slowest first
  size_t size = 1;            // values per field
  std::vector<float> missingMarks;
  // Statistics of the values written.
  double minimum = std::numeric_limits<double>::max();
  double maximum = std::numeric_limits<double>::lowest();
  int64_t missing = 0;
  bool anyValue = false;
};

struct GridStorage {
  int ncid = -1;
  bool writing = false;
  float deleteValue = -1e-30f;
  std::vector<FieldVariable> dynamicVariables, staticVariables;
  // Writing only.
  int timeVariable = -1;
  int timeBoundsVariable = -1;
  std::array<double, 2> timeBounds{};  // s, around each step's time
  double timeStart = 0.0, timeStep = 0.0;
  int64_t stepsWritten = 0;
  std::vector<int> spatialDimensions;  // slowest first
  std::vector<size_t> spatialShape;
  bool compressed = false;
  bool withLonLat = false;
  bool georeferenced = false;
  std::set<std::string> usedNames = kReservedNames;
  bool broken = false;    // a fault of the disk: closing would only fail again
  std::string history;    // as written; the statistics at close are stamped with it
  int64_t timeSteps = 0;  // reading: steps in the file
  bool kept = false;      // reading: stays open for the next opening of the file (KeepFilesOpen)
  std::string path;       // reading: the file, named by the signal handlers when the library fails

  ~GridStorage() {
    if (ncid < 0 || broken) return;
    std::optional<ReadingFile> reading;
    if (!writing) reading.emplace(path);
    nc_close(ncid);
  }
};

namespace {

// Runs one library call on a file being written and keeps the reason of a failure. errno is read
// only for faults of the disk: the library leaves stale values in it after calls that succeed.
bool Writes(GridStorage& storage, const std::function<int()>& call) {
  errno = 0;
  int status = call();
  int error = errno;
  if (Ok(status)) return true;
  if (IsDiskFault(error)) {
    writeFailure = std::strerror(error);
    storage.broken = leftBroken = true;
  } else {
    writeFailure = nc_strerror(status);
  }
  return false;
}

}  // namespace

namespace {

// --- Reading ------------------------------------------------------------------------------------

// Whether the file has a coordinate variable for spatial axis `index`.
bool HasAxisVariable(int ncid, int index) {
  int var;
  return Ok(nc_inq_varid(ncid, kAxisVariables[index], &var)) ||
         Ok(nc_inq_varid(ncid, kAxisDimensions[index], &var));
}

// Spatial axis of a dimension: from the axis variable's attributes, or from equidistant
// coordinate values of a file written by another tool.
bool ReadAxis(int ncid, int dimension, int index, StoredAxis& axis, std::string& problem) {
  size_t length = 0;
  nc_inq_dimlen(ncid, dimension, &length);
  axis.count = static_cast<int64_t>(length);
  const std::string name = kAxisVariables[index];
  int var;
  if (!Ok(nc_inq_varid(ncid, kAxisVariables[index], &var)) &&
      !Ok(nc_inq_varid(ncid, kAxisDimensions[index], &var))) {
    problem = "no coordinate variable " + name + " for dimension " + kAxisDimensions[index];
    return false;
  }
  // Grid points are origin + i·spacing: a spacing that is not a positive number gives no grid.
  auto spacingOk = [&] {
    if (std::isfinite(axis.origin) && std::isfinite(axis.spacing) && axis.spacing > 0.0)
      return true;
    problem = length > 1 || !std::isfinite(axis.origin)
                  ? "axis " + name + " has origin " + std::to_string(axis.origin) +
                        " and spacing " + std::to_string(axis.spacing) +
                        ", expected a finite origin and a spacing > 0"
                  : "axis " + name + " has one point and no spacing > 0 (krv_spacing)";
    return false;
  };
  std::string units;
  if (!GetNumber(ncid, var, "krv_unit_code", axis.unitCode) && GetText(ncid, var, "units", units) &&
      UnitFromUdunits(units) != kUndefinedUnit)
    axis.unitCode = UnitFromUdunits(units);
  if (GetNumber(ncid, var, "krv_origin", axis.origin) &&
      GetNumber(ncid, var, "krv_spacing", axis.spacing))
    return spacingOk();
  if (length > kMaxAxisPoints) {
    problem = "axis " + name + " has " + std::to_string(length) + " points, more than " +
              std::to_string(kMaxAxisPoints);
    return false;
  }
  std::vector<double> values(length);
  if (length == 0 || !Ok(nc_get_var_double(ncid, var, values.data()))) {
    problem = "the values of axis " + name + " cannot be read";
    return false;
  }
  axis.origin = values[0];
  axis.spacing = length > 1 ? values[1] - values[0] : 0.0;
  if (!spacingOk()) return false;
  for (size_t i = 1; i < length; ++i)
    if (!(std::fabs(values[i] - (axis.origin + static_cast<double>(i) * axis.spacing)) <=
          1e-4 * axis.spacing)) {
      problem = "axis " + name + " is uneven at point " + std::to_string(i) + " (" +
                std::to_string(values[i]) + ", expected " +
                std::to_string(axis.origin + static_cast<double>(i) * axis.spacing) + ")";
      return false;
    }
  return true;
}

// Seconds per unit of a time unit word.
double SecondsPer(const std::string& word) {
  if (word == "seconds" || word == "second" || word == "secs" || word == "sec" || word == "s")
    return 1.0;
  if (word == "minutes" || word == "minute" || word == "mins" || word == "min") return 60.0;
  if (word == "hours" || word == "hour" || word == "hrs" || word == "hr" || word == "h")
    return 3600.0;
  if (word == "days" || word == "day" || word == "d") return 86400.0;
  return 0.0;
}

// Time axis: as the engine wrote it, or equidistant values of another tool in any unit.
StoredTimeAxis ReadTimeAxis(int ncid, int timeDimension, std::string& problem) {
  StoredTimeAxis axis;
  size_t length;
  int var;
  if (timeDimension < 0 || !Ok(nc_inq_dimlen(ncid, timeDimension, &length)) ||
      !Ok(nc_inq_varid(ncid, "time", &var))) {
    problem = "no time dimension with a time variable";
    return axis;
  }
  axis.count = static_cast<int64_t>(length);
  std::string units, kind;
  GetText(ncid, var, "units", units);
  std::istringstream words(units);
  std::string unitWord, since;
  words >> unitWord >> since;
  std::getline(words >> std::ws, axis.reference);
  bool calendar = since == "since";
  if (GetText(ncid, var, "krv_time_axis", kind)) {
    if (kind == "equidistant_calendar" && calendar)
      axis.type = kEquidistantCalendar;
    else if (kind == "equidistant_relative")
      axis.type = kEquidistantTime;
    else
      return axis;
    GetNumber(ncid, var, "krv_start_offset", axis.startOffset);
    if (!GetNumber(ncid, var, "krv_time_step", axis.step)) {
      axis.type = 0;
      problem = "time has no krv_time_step";
    } else if (!std::isfinite(axis.startOffset) || !std::isfinite(axis.step) || axis.step < 0.0 ||
               (length > 1 && !(axis.step > 0.0))) {
      axis.type = 0;
      problem = "time has start " + std::to_string(axis.startOffset) + " and step " +
                std::to_string(axis.step) + ", expected finite values and a step > 0";
    }
    return axis;
  }
  double seconds = SecondsPer(unitWord);
  if (length > kMaxAxisPoints) {
    problem = "time has " + std::to_string(length) + " steps, more than " +
              std::to_string(kMaxAxisPoints);
    return axis;
  }
  std::vector<double> values(length);
  if (seconds == 0.0) {
    problem = "time units \"" + units + "\" are none of seconds, minutes, hours or days";
    return axis;
  }
  if (length > 0 && !Ok(nc_get_var_double(ncid, var, values.data()))) {
    problem = "the time values cannot be read";
    return axis;
  }
  for (double& value : values) value *= seconds;
  for (size_t i = 0; i < length; ++i)
    if (!std::isfinite(values[i])) {
      problem = "time value " + std::to_string(i) + " is not finite";
      return axis;
    }
  if (length > 0) axis.startOffset = values[0];
  if (length > 1) axis.step = values[1] - values[0];
  for (size_t i = 1; i < length; ++i)
    if (!(values[i] > values[i - 1])) {
      problem = "time values not increasing at step " + std::to_string(i);
      return axis;
    }
  for (size_t i = 2; i < length; ++i)
    if (std::fabs(values[i] - values[i - 1] - axis.step) > 1e-6 * axis.step) {
      problem = "time values not equidistant at step " + std::to_string(i);
      return axis;
    }
  axis.type = calendar ? kEquidistantCalendar : kEquidistantTime;
  if (!calendar) axis.reference.clear();
  return axis;
}

// The interval the first time step stands for, when the time variable names its bounds as CF
// has them: a variable (time, 2) in the unit of the time values.
void ReadTimeBounds(int ncid, int timeDimension, StoredTimeAxis& axis) {
  int time, var, rank = 0;
  std::string name, units;
  if (axis.type == 0 || axis.count < 1 || !Ok(nc_inq_varid(ncid, "time", &time)) ||
      !GetText(ncid, time, "bounds", name) || !Ok(nc_inq_varid(ncid, name.c_str(), &var)) ||
      !Ok(nc_inq_varndims(ncid, var, &rank)) || rank != 2)
    return;
  int dims[2];
  size_t pair = 0;
  if (!Ok(nc_inq_vardimid(ncid, var, dims)) || dims[0] != timeDimension ||
      !Ok(nc_inq_dimlen(ncid, dims[1], &pair)) || pair != 2)
    return;
  const size_t start[2] = {0, 0}, count[2] = {1, 2}, first = 0;
  double bounds[2], value;
  if (!Ok(nc_get_vara_double(ncid, var, start, count, bounds)) ||
      !Ok(nc_get_var1_double(ncid, time, &first, &value)))
    return;
  GetText(ncid, time, "units", units);
  const double seconds = SecondsPer(units.substr(0, units.find(' ')));
  const double before = (bounds[0] - value) * seconds, after = (bounds[1] - value) * seconds;
  if (seconds == 0.0 || !std::isfinite(before) || !std::isfinite(after)) return;
  axis.hasBounds = true;
  axis.boundsFirst = before;
  axis.boundsLast = after;
}

void ReadStatistics(int ncid, int var, StoredItem& item) {
  std::vector<double> range;
  if (GetNumbers(ncid, var, "actual_range", range) && range.size() == 2) {
    item.hasRange = true;
    item.minimum = range[0];
    item.maximum = range[1];
  }
  item.hasMissingCount = GetNumber(ncid, var, "krv_missing_count", item.missingCount);
}

// Data variables become items; coordinates, auxiliary variables and scalars do not.
// Names of a variable's dimensions for messages: "(time, y, x)".
std::string DimensionNames(int ncid, const std::vector<int>& dims) {
  std::string names = "(";
  for (size_t i = 0; i < dims.size(); ++i)
    names += (i > 0 ? ", " : "") + DimensionName(ncid, dims[i]);
  return names + ")";
}

StorageStatus ReadItems(GridStorage& storage, StoredHeader& header, int timeDimension,
                        const int spatialDimension[3]) {
  int ncid = storage.ncid;
  int count = 0;
  nc_inq_nvars(ncid, &count);
  std::set<std::string> notItems = kReservedNames;
  for (int var = 0; var < count; ++var)
    for (const char* attribute : {"coordinates", "bounds", "grid_mapping"})
      CollectNames(ncid, var, attribute, notItems);
  float firstFill = 0.0f;
  bool haveFirstFill = false;
  for (int var = 0; var < count; ++var) {
    std::string name = VariableName(ncid, var);
    if (notItems.count(name)) continue;
    int rank = 0;
    if (!Ok(nc_inq_varndims(ncid, var, &rank)) || rank < 0) rank = 0;
    std::vector<int> dims(static_cast<size_t>(rank));
    if (rank > 0 && !Ok(nc_inq_vardimid(ncid, var, dims.data()))) continue;
    bool dynamic = rank > 0 && dims[0] == timeDimension;
    int spatial = rank - (dynamic ? 1 : 0);
    if (spatial == 0) continue;
    const char* const expected[] = {"x", "y, x", "z, y, x"};
    auto invalid = [&] {
      header.problem = "variable " + name + " has dimensions " + DimensionNames(ncid, dims) +
                       ", expected " + (dynamic ? "(time, " : "(") +
                       expected[std::min(spatial, 3) - 1] + ")";
      return StorageStatus::kInvalidItem;
    };
    if (spatial > 3) return invalid();
    FieldVariable field;
    field.id = var;
    for (int i = 0; i < spatial; ++i) {
      // Slowest first: z, y, x for three dimensions, y, x for two, x for one.
      const int dimension = dims[static_cast<size_t>(rank - spatial + i)];
      if (dimension != spatialDimension[spatial - 1 - i]) return invalid();
      size_t length;
      nc_inq_dimlen(ncid, dimension, &length);
      field.shape.push_back(length);
      field.size *= length;
    }
    StoredItem item;
    item.dimension = spatial;
    if (!GetText(ncid, var, "long_name", item.name)) item.name = name;
    GetNumber(ncid, var, "krv_item_type", item.typeCode);
    const bool hasUnits = GetText(ncid, var, "units", item.units);
    if (!GetNumber(ncid, var, "krv_unit_code", item.unitCode) && hasUnits)
      item.unitCode = UnitFromUdunits(item.units);
    ReadStatistics(ncid, var, item);
    float fill;
    bool hasFill = GetFloat(ncid, var, "_FillValue", fill);
    if (hasFill)
      field.missingMarks.push_back(fill);
    else
      field.missingMarks.insert(field.missingMarks.end(), {NC_FILL_FLOAT, float(NC_FILL_DOUBLE)});
    float mark;
    if (GetFloat(ncid, var, "missing_value", mark)) field.missingMarks.push_back(mark);
    if (hasFill && !haveFirstFill) {
      firstFill = fill;
      haveFirstFill = true;
    }
    (dynamic ? header.dynamicItems : header.staticItems).push_back(item);
    (dynamic ? storage.dynamicVariables : storage.staticVariables).push_back(field);
  }
  if (!GetNumber(ncid, NC_GLOBAL, "krv_delete_value", header.deleteValue) && haveFirstFill)
    header.deleteValue = firstFill;
  if (std::isnan(header.deleteValue)) header.deleteValue = -1e-30f;
  storage.deleteValue = header.deleteValue;
  return StorageStatus::kOk;
}

void ReadGeoreference(int ncid, StoredHeader& header) {
  int var;
  StoredGeoreference& geo = header.georeference;
  header.georeferenced = Ok(nc_inq_varid(ncid, "crs", &var)) &&
                         GetText(ncid, var, "krv_projection", geo.projection) &&
                         GetNumber(ncid, var, "krv_origin_longitude", geo.originLongitude) &&
                         GetNumber(ncid, var, "krv_origin_latitude", geo.originLatitude) &&
                         GetNumber(ncid, var, "krv_orientation", geo.orientation);
}

// Axes of a georeferenced file whose grid_x or grid_y another tool left out (CDO keeps only the
// 2-D lon/lat of such a grid, also of a part it cut out): the spacing and origin the engine wrote
// on `crs`, shifted to the grid point that lon/lat (0, 0) is in the grid of that georeference.
// A cut-out part also gets the georeference of its own point (0, 0).
bool AxesFromGeolocation(int ncid, const int spatialDimension[3], const bool wanted[3],
                         StoredHeader& header) {
  int crs, lonVar, latVar;
  std::vector<double> origin, spacing;
  if (!header.georeferenced || !Ok(nc_inq_varid(ncid, "crs", &crs)) ||
      !GetNumbers(ncid, crs, "krv_axis_origin", origin) ||
      !GetNumbers(ncid, crs, "krv_axis_spacing", spacing) || origin.size() != 2 ||
      spacing.size() != 2 || !(spacing[0] > 0.0) || !(spacing[1] > 0.0) ||
      !Ok(nc_inq_varid(ncid, "lon", &lonVar)) || !Ok(nc_inq_varid(ncid, "lat", &latVar)))
    return false;
  const size_t first[2] = {0, 0};
  double longitude, latitude;
  StoredGeoreference& geo = header.georeference;
  Cartography cartography(geo.projection, geo.originLongitude, geo.originLatitude, geo.orientation);
  double x, y;
  if (!Ok(nc_get_var1_double(ncid, lonVar, first, &longitude)) ||
      !Ok(nc_get_var1_double(ncid, latVar, first, &latitude)) ||
      !cartography.Geo2Xy(longitude, latitude, x, y))
    return false;
  const double shift[2] = {std::round(x / spacing[0]), std::round(y / spacing[1])};
  if (std::fabs(x / spacing[0] - shift[0]) > 0.01 || std::fabs(y / spacing[1] - shift[1]) > 0.01)
    return false;
  for (int i = 0; i < 2; ++i) {
    if (!wanted[i]) continue;
    size_t length;
    if (!Ok(nc_inq_dimlen(ncid, spatialDimension[i], &length))) return false;
    header.axes[i] = {static_cast<int64_t>(length), spacing[static_cast<size_t>(i)],
                      origin[static_cast<size_t>(i)] + shift[i] * spacing[static_cast<size_t>(i)],
                      1000};
  }
  if (shift[0] != 0.0 || shift[1] != 0.0) {
    const double x0 = shift[0] * spacing[0], y0 = shift[1] * spacing[1];
    if (!cartography.Xy2Geo(x0, y0, geo.originLongitude, geo.originLatitude) ||
        !cartography.GetTrueNorth(x0, y0, geo.orientation))
      return false;
  }
  return true;
}

void ReadGlobals(int ncid, StoredHeader& header) {
  GetText(ncid, NC_GLOBAL, "title", header.title);
  GetText(ncid, NC_GLOBAL, "krv_application_title", header.applicationTitle);
  GetNumber(ncid, NC_GLOBAL, "krv_application_version", header.applicationVersion);
  GetNumber(ncid, NC_GLOBAL, "krv_file_type", header.fileType);
  GetNumber(ncid, NC_GLOBAL, "krv_data_type", header.dataType);
  if (header.fileType == 4) {
    header.fileType = 1;
    header.compressed = true;
  }
  int count = 0;
  nc_inq_natts(ncid, &count);
  for (int i = 0; i < count; ++i) {
    const std::string attribute = AttributeName(ncid, NC_GLOBAL, i);
    const std::string prefix = "krv_custom_";
    if (attribute != "KRV_Misc" && attribute.rfind(prefix, 0) != 0) continue;
    std::vector<double> values;
    GetNumbers(ncid, NC_GLOBAL, attribute.c_str(), values);
    header.customBlocks.push_back(
        {attribute == "KRV_Misc" ? attribute : attribute.substr(prefix.size()),
         std::vector<float>(values.begin(), values.end())});
  }
}

// The hyperslab of a field: a time step of a dynamic item (or the static field), all of it or
// only rows.first .. rows.first + rows.count - 1 of a two-dimensional field. False when the rows
// leave the field or the field has no rows.
struct Slab {
  std::vector<size_t> start, count;
  size_t size = 0;  // values
};
bool SlabOf(const FieldVariable& field, bool dynamic, int64_t step, const StoredRows& rows,
            Slab& slab) {
  if (step < 0) return false;
  slab.start.assign(field.shape.size(), 0);
  slab.count = field.shape;
  slab.size = field.size;
  if (!rows.Whole()) {
    if (field.shape.size() != 2 || rows.first < 0 || rows.count < 1 ||
        rows.first + rows.count > static_cast<int64_t>(field.shape[0]))
      return false;
    slab.start[0] = static_cast<size_t>(rows.first);
    slab.count[0] = static_cast<size_t>(rows.count);
    slab.size = slab.count[0] * field.shape[1];
  }
  if (dynamic) {
    slab.start.insert(slab.start.begin(), static_cast<size_t>(step));
    slab.count.insert(slab.count.begin(), 1);
  }
  return true;
}

StorageStatus ReadField(GridStorage& storage, const FieldVariable& field, bool dynamic,
                        int64_t step, const StoredRows& rows, std::span<float> values) {
  Slab slab;
  if (!SlabOf(field, dynamic, step, rows, slab) || values.size() != slab.size)
    return StorageStatus::kCannotRead;
  {
    ReadingFile reading(storage.path);
    if (!Ok(nc_get_vara_float(storage.ncid, field.id, slab.start.data(), slab.count.data(),
                              values.data())))
      return StorageStatus::kCannotRead;
  }
  for (float& value : values)
    if (std::isnan(value) || std::find(field.missingMarks.begin(), field.missingMarks.end(),
                                       value) != field.missingMarks.end())
      value = storage.deleteValue;
  return StorageStatus::kOk;
}

// --- Writing ------------------------------------------------------------------------------------

// A NetCDF name for an item name: letters, digits and '_', not starting with a digit, unique.
std::string SafeName(const std::string& itemName, std::set<std::string>& used) {
  std::string name;
  for (char c : itemName) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  if (name.empty()) name = "item";
  if (std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(name.begin(), '_');
  std::string candidate = name;
  for (int n = 2; used.count(candidate); ++n) candidate = name + "_" + std::to_string(n);
  used.insert(candidate);
  return candidate;
}

StorageStatus DefineField(GridStorage& storage, const StoredItem& item, bool dynamic) {
  int ncid = storage.ncid;
  std::vector<int> dims = storage.spatialDimensions;
  std::vector<size_t> chunk = storage.spatialShape;
  // One field per chunk, split by rows (the second fastest dimension) beyond the chunk limit.
  size_t fieldBytes = sizeof(float);
  for (size_t length : chunk) fieldBytes *= length;
  if (fieldBytes > kMaxChunkBytes && chunk.size() >= 2) {
    size_t rowBytes = fieldBytes / chunk[chunk.size() - 2];
    chunk[chunk.size() - 2] = std::max<size_t>(1, kMaxChunkBytes / rowBytes);
  }
  if (dynamic) {
    int timeDimension;
    nc_inq_dimid(ncid, "time", &timeDimension);
    dims.insert(dims.begin(), timeDimension);
    chunk.insert(chunk.begin(), 1);
  }
  FieldVariable field;
  field.shape = storage.spatialShape;
  for (size_t length : field.shape) field.size *= length;
  std::string name = SafeName(item.name, storage.usedNames);
  int var;
  if (!Ok(nc_def_var(ncid, name.c_str(), NC_FLOAT, static_cast<int>(dims.size()), dims.data(),
                     &var)) ||
      !Ok(nc_def_var_chunking(ncid, var, NC_CHUNKED, chunk.data())) ||
      (storage.compressed && !Ok(nc_def_var_deflate(ncid, var, 1, 1, 1))) ||
      !Ok(nc_def_var_fill(ncid, var, 0, &kStoredFill)))
    return StorageStatus::kInvalidItem;
  bool ok = PutText(ncid, var, "long_name", item.name) &&
            PutInt(ncid, var, "krv_item_type", item.typeCode) &&
            PutInt(ncid, var, "krv_unit_code", item.unitCode);
  std::string units = UnitUdunits(item.unitCode);
  if (!units.empty()) ok = ok && PutText(ncid, var, "units", units);
  if (storage.georeferenced) ok = ok && PutText(ncid, var, "grid_mapping", "crs");
  if (storage.withLonLat) ok = ok && PutText(ncid, var, "coordinates", "lat lon");
  if (!item.cellMethods.empty()) ok = ok && PutText(ncid, var, "cell_methods", item.cellMethods);
  if (!ok) return StorageStatus::kInvalidItem;
  field.id = var;
  (dynamic ? storage.dynamicVariables : storage.staticVariables).push_back(field);
  return StorageStatus::kOk;
}

// The dimension of two (interval ends), defined once.
bool PairDimension(int ncid, int& dimension) {
  return Ok(nc_inq_dimid(ncid, "nv", &dimension)) || Ok(nc_def_dim(ncid, "nv", 2, &dimension));
}

// The cell edges of a spatial axis: grid_x_bnds(x, nv) and so on.
bool DefineAxisBounds(int ncid, int axis, int dimension, int axisVariable, int& boundsVariable) {
  const std::string name = std::string(kAxisVariables[axis]) + "_bnds";
  int dims[2] = {dimension, -1};
  return PairDimension(ncid, dims[1]) &&
         Ok(nc_def_var(ncid, name.c_str(), NC_DOUBLE, 2, dims, &boundsVariable)) &&
         PutText(ncid, axisVariable, "bounds", name) && PutText(ncid, boundsVariable, "units", "m");
}

bool DefineGlobals(int ncid, const StoredHeader& header) {
  bool ok = PutText(ncid, NC_GLOBAL, "Conventions", "CF-1.8") &&
            PutText(ncid, NC_GLOBAL, "title", header.title) &&
            PutText(ncid, NC_GLOBAL, "krv_application_title", header.applicationTitle) &&
            PutInt(ncid, NC_GLOBAL, "krv_application_version", header.applicationVersion) &&
            PutInt(ncid, NC_GLOBAL, "krv_file_type", header.compressed ? 4 : header.fileType) &&
            PutInt(ncid, NC_GLOBAL, "krv_data_type", header.dataType) &&
            PutFloats(ncid, NC_GLOBAL, "krv_delete_value", {header.deleteValue}) &&
            PutText(ncid, NC_GLOBAL, "history", header.history);
  for (const StoredCustomBlock& block : header.customBlocks)
    ok = ok &&
         PutFloats(ncid, NC_GLOBAL,
                   (block.name == "KRV_Misc" ? block.name : "krv_custom_" + block.name).c_str(),
                   block.values);
  return ok;
}

bool DefineTimeAxis(GridStorage& storage, const StoredTimeAxis& axis) {
  int ncid = storage.ncid, dimension;
  if (!Ok(nc_def_dim(ncid, "time", NC_UNLIMITED, &dimension)) ||
      !Ok(nc_def_var(ncid, "time", NC_DOUBLE, 1, &dimension, &storage.timeVariable)))
    return false;
  int var = storage.timeVariable;
  bool calendar = axis.type == kEquidistantCalendar;
  storage.timeStart = calendar ? 0.0 : axis.startOffset;
  storage.timeStep = axis.step;
  bool ok = PutText(ncid, var, "standard_name", "time") && PutText(ncid, var, "axis", "T") &&
            PutDoubles(ncid, var, "krv_time_step", {axis.step});
  if (axis.hasBounds) {
    int dims[2] = {dimension, -1};
    storage.timeBounds = {axis.boundsFirst, axis.boundsLast};
    ok = ok && PairDimension(ncid, dims[1]) &&
         Ok(nc_def_var(ncid, "time_bnds", NC_DOUBLE, 2, dims, &storage.timeBoundsVariable)) &&
         PutText(ncid, var, "bounds", "time_bnds");
  }
  if (calendar)
    return ok && PutText(ncid, var, "units", "seconds since " + axis.reference) &&
           PutText(ncid, var, "calendar", "proleptic_gregorian") &&
           PutText(ncid, var, "krv_time_axis", "equidistant_calendar");
  return ok && PutText(ncid, var, "units", "seconds") &&
         PutText(ncid, var, "krv_time_axis", "equidistant_relative") &&
         PutDoubles(ncid, var, "krv_start_offset", {axis.startOffset});
}

bool DefineGeoreference(int ncid, const StoredGeoreference& geo, const Cartography& cartography,
                        const StoredHeader& header) {
  int var;
  if (!Ok(nc_def_var(ncid, "crs", NC_INT, 0, nullptr, &var))) return false;
  const auto& gt = cartography.GeoTransform(header.axes[0].spacing, header.axes[1].spacing);
  char text[512];
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %.17g", gt[0], gt[1], gt[2],
                gt[3], gt[4], gt[5]);
  bool ok =
      PutText(ncid, var, "krv_projection", geo.projection) &&
      PutDoubles(ncid, var, "krv_origin_longitude", {geo.originLongitude}) &&
      PutDoubles(ncid, var, "krv_origin_latitude", {geo.originLatitude}) &&
      PutDoubles(ncid, var, "krv_orientation", {geo.orientation}) &&
      PutText(ncid, var, "crs_wkt", cartography.CrsWkt2()) &&
      PutText(ncid, var, "spatial_ref", cartography.CrsWkt1()) &&
      PutText(ncid, var, "GeoTransform", text) &&
      PutDoubles(ncid, var, "krv_axis_origin", {header.axes[0].origin, header.axes[1].origin}) &&
      PutDoubles(ncid, var, "krv_axis_spacing", {header.axes[0].spacing, header.axes[1].spacing});
  for (const GridMappingAttribute& attribute : cartography.GridMapping())
    ok = ok && (attribute.values.empty()
                    ? PutText(ncid, var, attribute.name.c_str(), attribute.text)
                    : PutDoubles(ncid, var, attribute.name.c_str(), attribute.values));
  return ok;
}

// lon(y, x), lat(y, x) and their cell corners lon_bnds, lat_bnds(y, x, nv4); ids[0..3]. They name
// the grid mapping so that GDAL reads them in the same row order as the data. WriteLonLat writes
// every value, so the library is spared filling them first (a pass over the whole file's size and
// a buffer of a megabyte).
bool DefineLonLat(int ncid, const std::vector<int>& dims, int ids[4]) {
  const char* names[2] = {"lon", "lat"};
  const char* longNames[2] = {"longitude", "latitude"};
  const char* units[2] = {"degrees_east", "degrees_north"};
  int corners;
  if (!Ok(nc_def_dim(ncid, "nv4", 4, &corners))) return false;
  int cornerDims[3] = {dims[dims.size() - 2], dims[dims.size() - 1], corners};
  for (int i = 0; i < 2; ++i) {
    const std::string bounds = std::string(names[i]) + "_bnds";
    if (!Ok(nc_def_var(ncid, names[i], NC_DOUBLE, 2, dims.data() + dims.size() - 2, &ids[i])) ||
        !Ok(nc_def_var_fill(ncid, ids[i], NC_NOFILL, nullptr)) ||
        !PutText(ncid, ids[i], "standard_name", longNames[i]) ||
        !PutText(ncid, ids[i], "long_name", longNames[i]) ||
        !PutText(ncid, ids[i], "units", units[i]) ||
        !PutText(ncid, ids[i], "grid_mapping", "crs") || !PutText(ncid, ids[i], "bounds", bounds) ||
        !Ok(nc_def_var(ncid, bounds.c_str(), NC_DOUBLE, 3, cornerDims, &ids[i + 2])) ||
        !Ok(nc_def_var_fill(ncid, ids[i + 2], NC_NOFILL, nullptr)) ||
        !PutText(ncid, ids[i + 2], "units", units[i]))
      return false;
  }
  return true;
}

// Positions of the grid points and of the corners of their cells (counter-clockwise from the lower
// left), a block of rows at a time. The rows of points and of corners of a block are worked out on
// the threads of the run, each thread with PROJ objects of its own; meanwhile the calling thread
// writes the block before, then joins in. No array of the whole grid is held.
class LonLatBlocks {
 public:
  static constexpr size_t kRows = 16;  // rows of points a block

  explicit LonLatBlocks(const StoredHeader& header)
      : jCount_(static_cast<size_t>(header.axes[0].count)),
        kCount_(static_cast<size_t>(header.axes[1].count)),
        dx_(header.axes[0].spacing),
        dy_(header.axes[1].spacing) {
    for (Block& block : blocks_) {
      block.pointLon.resize(kRows * jCount_);
      block.pointLat.resize(kRows * jCount_);
      block.cornerLon.resize((kRows + 1) * (jCount_ + 1));
      block.cornerLat.resize((kRows + 1) * (jCount_ + 1));
    }
  }

  size_t Count() const { return (kCount_ + kRows - 1) / kRows; }
  // Tasks of block b: its corner rows (one more than its rows), then its rows of points.
  int64_t Tasks(size_t b) const { return static_cast<int64_t>(2 * RowsOf(b) + 1); }

  // Task `task` of block b with the given cartography; false when a position fails.
  bool Work(size_t b, int64_t task, const Cartography& own) {
    Block& block = blocks_[b % 2];
    const size_t k0 = b * kRows, rows = RowsOf(b), corners = jCount_ + 1;
    const auto r = static_cast<size_t>(task);
    bool ok = true;
    if (r <= rows) {  // corner row k0 + r lies at y = (k0 + r − ½)·dy
      const double y = (static_cast<double>(k0 + r) - 0.5) * dy_;
      for (size_t j = 0; j < corners && ok; ++j)
        ok = own.Xy2Geo((static_cast<double>(j) - 0.5) * dx_, y, block.cornerLon[r * corners + j],
                        block.cornerLat[r * corners + j]);
    } else {
      const size_t row = r - rows - 1;
      const double y = static_cast<double>(k0 + row) * dy_;
      for (size_t j = 0; j < jCount_ && ok; ++j)
        ok = own.Xy2Geo(static_cast<double>(j) * dx_, y, block.pointLon[row * jCount_ + j],
                        block.pointLat[row * jCount_ + j]);
    }
    return ok;
  }

  // Writes block b, worked out before.
  bool Write(int ncid, const int ids[4], size_t b) {
    const Block& block = blocks_[b % 2];
    const size_t k0 = b * kRows, corners = jCount_ + 1;
    lonCorners_.resize(4 * jCount_);
    latCorners_.resize(4 * jCount_);
    for (size_t row = 0; row < RowsOf(b); ++row) {
      const double* lon = &block.cornerLon[row * corners];
      const double* lat = &block.cornerLat[row * corners];
      for (size_t j = 0; j < jCount_; ++j) {
        const double aroundLon[4] = {lon[j], lon[j + 1], lon[corners + j + 1], lon[corners + j]};
        const double aroundLat[4] = {lat[j], lat[j + 1], lat[corners + j + 1], lat[corners + j]};
        std::copy(aroundLon, aroundLon + 4, lonCorners_.begin() + static_cast<ptrdiff_t>(4 * j));
        std::copy(aroundLat, aroundLat + 4, latCorners_.begin() + static_cast<ptrdiff_t>(4 * j));
      }
      const size_t start[3] = {k0 + row, 0, 0}, count[3] = {1, jCount_, 4};
      if (!Ok(nc_put_vara_double(ncid, ids[0], start, count, &block.pointLon[row * jCount_])) ||
          !Ok(nc_put_vara_double(ncid, ids[1], start, count, &block.pointLat[row * jCount_])) ||
          !Ok(nc_put_vara_double(ncid, ids[2], start, count, lonCorners_.data())) ||
          !Ok(nc_put_vara_double(ncid, ids[3], start, count, latCorners_.data())))
        return false;
    }
    return true;
  }

 private:
  struct Block {
    std::vector<double> pointLon, pointLat, cornerLon, cornerLat;
  };
  size_t RowsOf(size_t b) const { return std::min(kRows, kCount_ - b * kRows); }

  size_t jCount_, kCount_;
  double dx_, dy_;
  std::array<Block, 2> blocks_;  // the block being worked out and the one being written
  std::vector<double> lonCorners_, latCorners_;
};

bool WriteLonLat(int ncid, const int ids[4], const StoredHeader& header,
                 const Cartography& cartography) {
  LonLatBlocks blocks(header);
  // Below this many points the threads cost more than they save.
  constexpr int64_t kParallelPoints = 4096;
  const int threads = int64_t{header.axes[0].count} * header.axes[1].count >= kParallelPoints
                          ? omp_get_max_threads()
                          : 1;
  std::vector<std::optional<Cartography>> copies(static_cast<size_t>(threads));
  std::atomic<bool> failed{false};
  std::fenv_t environment;
  std::fegetenv(&environment);
#pragma omp parallel num_threads(threads)
  {
    std::fesetenv(&environment);
    const auto thread = static_cast<size_t>(omp_get_thread_num());
    if (thread > 0) copies[thread].emplace(cartography.CopyForThread());
    const Cartography& own = thread > 0 ? *copies[thread] : cartography;
    // Every thread goes through every block, also after a failure (which skips the work): the
    // threads meet at the same barriers.
    for (size_t b = 0; b <= blocks.Count(); ++b) {
#pragma omp master
      if (b > 0 && !failed.load() && !blocks.Write(ncid, ids, b - 1)) failed.store(true);
      if (b < blocks.Count()) {
#pragma omp for schedule(dynamic)
        for (int64_t task = 0; task < blocks.Tasks(b); ++task)
          if (!failed.load() && !blocks.Work(b, task, own)) failed.store(true);
      }
#pragma omp barrier
    }
  }
  return !failed.load();
}

void Accumulate(FieldVariable& field, std::span<const float> values, float deleteValue) {
  for (float value : values) {
    if (value == deleteValue || std::isnan(value)) {
      ++field.missing;
      continue;
    }
    field.minimum = std::min(field.minimum, double(value));
    field.maximum = std::max(field.maximum, double(value));
    field.anyValue = true;
  }
}

// A deflated chunk written a block of rows at a time would be read, inflated, deflated and written
// again for every block. While a field is written in blocks its variable gets a cache of two
// chunks (a block may end in the next chunk), so that each chunk is deflated once; after the last
// block the cache goes, and with it the chunks, to the file.
bool CacheChunksOfBlocks(GridStorage& storage, const FieldVariable& field, bool on) {
  if (!storage.compressed) return true;
  size_t bytes = 0;
  if (on) {
    int storageKind;
    std::vector<size_t> chunk(field.shape.size() + 1);  // with time for a dynamic field
    if (!Ok(nc_inq_var_chunking(storage.ncid, field.id, &storageKind, chunk.data()))) return false;
    bytes = 2 * sizeof(float);
    for (size_t length : chunk) bytes *= std::max<size_t>(length, 1);
  }
  return Writes(storage, [&] {
    return nc_set_var_chunk_cache(storage.ncid, field.id, bytes, on ? 7 : 0, 1.0f);
  });
}

StorageStatus WriteField(GridStorage& storage, FieldVariable& field, bool dynamic, int64_t step,
                         const StoredRows& rows, std::span<const float> values) {
  Slab slab;
  if (!SlabOf(field, dynamic, step, rows, slab) || values.size() != slab.size)
    return StorageStatus::kCannotWrite;
  // Missing points are stored as the file's fill value, far from any value of a field: the delete
  // value of the engine, -1e-30, is within the tolerance with which other tools take a value for
  // their "no data" (QGIS, GDAL), and their zeros would vanish with it.
  std::vector<float> stored;
  std::span<const float> written = values;
  if (std::find(values.begin(), values.end(), storage.deleteValue) != values.end()) {
    stored.assign(values.begin(), values.end());
    std::replace(stored.begin(), stored.end(), storage.deleteValue, kStoredFill);
    written = stored;
  }
  // Rows that make the whole field are written as the whole field is.
  const bool inBlocks =
      !rows.Whole() && !(rows.first == 0 && rows.count == static_cast<int64_t>(field.shape[0]));
  const bool firstBlock = inBlocks && rows.first == 0;
  const bool lastBlock =
      inBlocks && rows.first + rows.count == static_cast<int64_t>(field.shape[0]);
  if ((firstBlock && !CacheChunksOfBlocks(storage, field, true)) ||
      !Writes(storage,
              [&] {
                return nc_put_vara_float(storage.ncid, field.id, slab.start.data(),
                                         slab.count.data(), written.data());
              }) ||
      (lastBlock && !CacheChunksOfBlocks(storage, field, false)))
    return StorageStatus::kCannotWrite;
  // The statistics take no account of order: a field written in blocks of rows gets those of the
  // field written whole.
  Accumulate(field, values, storage.deleteValue);
  return StorageStatus::kOk;
}

// The stored statistics of an item hold when this engine's storage wrote them for exactly the
// values in the file: the file's history is the one they were stamped with, and they count as
// many values as the variable holds. Files another tool wrote from ours keep the attributes but
// not the history.
void MarkCurrentStatistics(const GridStorage& storage, StoredHeader& header) {
  std::string history, stamp;
  if (!GetText(storage.ncid, NC_GLOBAL, "history", history) ||
      !GetText(storage.ncid, NC_GLOBAL, "krv_statistics_history", stamp) || history != stamp)
    return;
  for (auto [items, fields] : {std::pair{&header.dynamicItems, &storage.dynamicVariables},
                               std::pair{&header.staticItems, &storage.staticVariables}})
    for (size_t i = 0; i < items->size() && i < fields->size(); ++i) {
      const FieldVariable& field = (*fields)[i];
      StoredItem& item = (*items)[i];
      int64_t counted = -1;
      const int64_t held = static_cast<int64_t>(field.size) *
                           (items == &header.dynamicItems ? header.time.count : 1);
      item.statisticsCurrent =
          GetNumber(storage.ncid, field.id, "krv_statistics_values", counted) && counted == held &&
          item.hasMissingCount && (item.hasRange || item.missingCount == held);
    }
}

// Enters define mode for a file that may already be in it.
bool Redefine(int ncid) {
  int status = nc_redef(ncid);
  return status == NC_NOERR || status == NC_EINDEFINE;
}

// Every field is one chunk and is read or written once, whole: a chunk cache would only hold
// copies. Without it the library moves whole chunks straight between file and caller. (A deflated
// field written in blocks of rows gets a cache of its own while it is written.)
void NoChunkCache() {
  static const bool done = nc_set_chunk_cache(0, 0, 0.0f) == NC_NOERR;
  (void)done;
}

}  // namespace

std::string HistoryLine() {
  const LocalTime now = LocalNow();
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  std::string line = std::string(date) + ": " + ProgramPath();
  for (const std::string& argument : CommandLine()) line += " " + argument;
  return line + " (vavaz " + ProgramVersion() + ")";
}

namespace {

// Statistics of a field over `steps` time steps (a static item: one, with dynamic false).
StorageStatus StatisticsOfValues(GridStorage& storage, const FieldVariable& field, bool dynamic,
                                 int64_t steps, StoredItem& stats) {
  FieldVariable sums = field;
  sums.minimum = std::numeric_limits<double>::max();
  sums.maximum = std::numeric_limits<double>::lowest();
  sums.missing = 0;
  sums.anyValue = false;
  std::vector<float> values(sums.size);
  for (int64_t step = 0; step < steps; ++step) {
    if (StorageStatus status = ReadField(storage, field, dynamic, step, {}, values);
        status != StorageStatus::kOk)
      return status;
    Accumulate(sums, values, storage.deleteValue);
  }
  stats.hasRange = sums.anyValue;
  stats.minimum = float(sums.minimum);
  stats.maximum = float(sums.maximum);
  stats.hasMissingCount = true;
  stats.missingCount = sums.missing;
  stats.statisticsCurrent = true;
  return StorageStatus::kOk;
}

}  // namespace

StorageStatus ComputeStatistics(GridStorage& storage, size_t item, StoredItem& stats) {
  if (item >= storage.dynamicVariables.size()) return StorageStatus::kCannotRead;
  return StatisticsOfValues(storage, storage.dynamicVariables[item], true, storage.timeSteps,
                            stats);
}

StorageStatus ComputeStaticStatistics(GridStorage& storage, size_t item, StoredItem& stats) {
  if (item >= storage.staticVariables.size()) return StorageStatus::kCannotRead;
  return StatisticsOfValues(storage, storage.staticVariables[item], false, 1, stats);
}

namespace {

// The file a path names and its state: a file replaced or changed since is another file.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileState& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<FileState> StateOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileState{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// Files kept open for reading while KeepFilesOpen is on.
struct KeptFile {
  std::string path;
  FileState state;
  StorageHandle storage;
  StoredHeader header;
};
// Never destroyed: the library may be shut down before the destructors of statics run, and it
// closes the files it still has open itself.
bool keepFilesOpen = false;
std::vector<KeptFile>& keptFiles = *new std::vector<KeptFile>;

// Closes the kept files of `path`, or all of them for an empty path.
void CloseKeptFiles(const std::string& path) {
  std::erase_if(keptFiles, [&](KeptFile& file) {
    if (!path.empty() && file.path != path) return false;
    file.storage->kept = false;
    return true;
  });
}

}  // namespace

void KeepFilesOpen(bool keep) {
  keepFilesOpen = keep;
  if (!keep) CloseKeptFiles({});
}

StorageStatus OpenStorage(const std::string& path, StorageHandle& handle, StoredHeader& header) {
  NoChunkCache();
  std::optional<FileState> state = keepFilesOpen ? StateOf(path) : std::nullopt;
  if (state) {
    for (const KeptFile& file : keptFiles)
      if (file.path == path && file.state == *state) {
        handle = file.storage;
        header = file.header;
        return StorageStatus::kOk;
      }
    CloseKeptFiles(path);  // changed since
  }
  header = StoredHeader();
  const std::optional<FileState> probed = StateOf(path);
  const NetcdfProbe probe = ProbeNetcdfFile(path);
  if (!probe.damage.empty()) {
    header.problem = "looks damaged: " + probe.damage;
    return StorageStatus::kCannotOpen;
  }
  auto storage = std::make_shared<GridStorage>();
  storage->path = path;
  // From here to the end of the header, what fails inside the library names the file.
  ReadingFile reading(path);
  if (int opened = nc_open(path.c_str(), NC_NOWRITE, &storage->ncid); !Ok(opened)) {
    storage->ncid = -1;
    // A file that is not there needs no reason; one that is there but is no readable NetCDF
    // file does (another format), and one that begins as a NetCDF file looks damaged.
    if (opened != ENOENT)
      header.problem =
          probe.format == NetcdfFormat::kUnknown
              ? std::string("not a NetCDF file the engine can read: ") + nc_strerror(opened)
              : std::string("looks damaged: the NetCDF library cannot open it (") +
                    nc_strerror(opened) + ")";
    return StorageStatus::kCannotOpen;
  }
  // The names of a classic file fit the library's buffers because the probe saw them: the library
  // must have read the file the probe read.
  if (probe.format == NetcdfFormat::kClassic && StateOf(path) != probed) {
    header.problem = "the file changed while it was opened";
    return StorageStatus::kCannotOpen;
  }
  int ncid = storage->ncid;
  ReadGlobals(ncid, header);
  int timeDimension = -1, spatialDimension[3] = {-2, -2, -2};
  nc_inq_dimid(ncid, "time", &timeDimension);
  for (int i = 0; i < 3; ++i) nc_inq_dimid(ncid, kAxisDimensions[i], &spatialDimension[i]);
  if (StorageStatus status = ReadItems(*storage, header, timeDimension, spatialDimension);
      status != StorageStatus::kOk)
    return status;
  const auto& items = header.dynamicItems.empty() ? header.staticItems : header.dynamicItems;
  header.dimension = items.empty() ? 0 : items.front().dimension;
  ReadGeoreference(ncid, header);
  bool fromGeolocation[3] = {false, false, false};
  for (const auto* list : {&header.dynamicItems, &header.staticItems})
    for (const StoredItem& item : *list)
      for (int i = 0; i < item.dimension; ++i)
        if (header.axes[i].count == 0 && !fromGeolocation[i] &&
            !ReadAxis(ncid, spatialDimension[i], i, header.axes[i], header.problem)) {
          // Another tool may leave out the axis variables of a georeferenced grid; only then do
          // lon/lat give the axis.
          if (i > 1 || HasAxisVariable(ncid, i)) return StorageStatus::kInvalidSpatialAxis;
          fromGeolocation[i] = true;
        }
  if (fromGeolocation[0] || fromGeolocation[1]) {
    if (!AxesFromGeolocation(ncid, spatialDimension, fromGeolocation, header))
      return StorageStatus::kInvalidSpatialAxis;
    header.problem.clear();  // the missing axes came from the georeference
  }
  header.time = ReadTimeAxis(ncid, timeDimension, header.problem);
  ReadTimeBounds(ncid, timeDimension, header.time);
  MarkCurrentStatistics(*storage, header);
  storage->timeSteps = header.time.count;
  // Kept only when it still is the file it was before the library opened it.
  if (state && StateOf(path) == state) {
    storage->kept = true;
    keptFiles.push_back({path, *state, storage, header});
  }
  handle = std::move(storage);
  return StorageStatus::kOk;
}

StorageStatus ReadDynamicField(GridStorage& storage, size_t item, int64_t step,
                               std::span<float> values, const StoredRows& rows) {
  if (item >= storage.dynamicVariables.size()) return StorageStatus::kCannotRead;
  return ReadField(storage, storage.dynamicVariables[item], true, step, rows, values);
}

StorageStatus ReadStaticField(GridStorage& storage, size_t item, std::span<float> values,
                              const StoredRows& rows) {
  if (item >= storage.staticVariables.size()) return StorageStatus::kCannotRead;
  return ReadField(storage, storage.staticVariables[item], false, 0, rows, values);
}

namespace {

// The reason a new file could not be made when the library gave none of the system's: a file
// system left without room (the library reports that as a failure of its own, or not at all).
std::string CreateFailureReason(const std::string& path, int status) {
  if (IsDiskFault(errno)) return std::strerror(errno);
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  struct statvfs space {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &space) == 0) {
    constexpr unsigned long long kNearlyFull = 1 << 20;  // bytes: less than a file's metadata needs
    const auto free = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    if (free < kNearlyFull || space.f_favail == 0) return std::strerror(ENOSPC);
  }
  return status != NC_NOERR ? nc_strerror(status) : std::string();
}

StorageStatus CreateNewStorage(const std::string& path, const StoredHeader& header,
                               StorageHandle& handle);

}  // namespace

StorageStatus CreateStorage(const std::string& path, const StoredHeader& header,
                            StorageHandle& handle) {
  StorageStatus status = CreateNewStorage(path, header, handle);
  if (status == StorageStatus::kCannotCreate && writeFailure.empty())
    writeFailure = CreateFailureReason(path, NC_NOERR);
  return status;
}

namespace {

StorageStatus CreateNewStorage(const std::string& path, const StoredHeader& header,
                               StorageHandle& handle) {
  if (header.dimension < 1 || header.dimension > 3) return StorageStatus::kInvalidSpatialAxis;
  for (int i = 0; i < header.dimension; ++i)
    if (header.axes[i].count < 1) return StorageStatus::kInvalidSpatialAxis;
  Cartography cartography(header.georeference.projection, header.georeference.originLongitude,
                          header.georeference.originLatitude, header.georeference.orientation);
  if (header.georeferenced && !cartography.IsValid()) return StorageStatus::kCannotCreate;

  CloseKeptFiles(path);
  auto storage = std::make_shared<GridStorage>();
  NoChunkCache();
  writeFailure.clear();
  errno = 0;
  if (int status = nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &storage->ncid); !Ok(status)) {
    writeFailure = errno != 0 ? std::strerror(errno) : CreateFailureReason(path, status);
    storage->ncid = -1;
    return StorageStatus::kCannotCreate;
  }
  int ncid = storage->ncid;
  storage->writing = true;
  storage->compressed = header.compressed;
  storage->deleteValue = header.deleteValue;
  storage->georeferenced = header.georeferenced && cartography.IsGeoreferenced();
  storage->withLonLat = storage->georeferenced && header.dimension >= 2;
  StoredHeader withHistory = header;
  if (withHistory.history.empty()) withHistory.history = HistoryLine();
  storage->history = withHistory.history;
  if (!DefineGlobals(ncid, withHistory) || !DefineTimeAxis(*storage, header.time))
    return StorageStatus::kCannotCreate;

  // Axes, slowest first; their variables hold the local grid coordinates.
  int axisVariables[3], axisBounds[3];
  for (int i = header.dimension - 1; i >= 0; --i) {
    const StoredAxis& axis = header.axes[i];
    int dimension;
    if (!Ok(nc_def_dim(ncid, kAxisDimensions[i], static_cast<size_t>(axis.count), &dimension)) ||
        !Ok(nc_def_var(ncid, kAxisVariables[i], NC_DOUBLE, 1, &dimension, &axisVariables[i])) ||
        !PutText(ncid, axisVariables[i], "long_name",
                 std::string("local grid coordinate ") + kAxisDimensions[i]) ||
        !PutText(ncid, axisVariables[i], "units", UnitUdunits(axis.unitCode)) ||
        !PutDoubles(ncid, axisVariables[i], "krv_origin", {axis.origin}) ||
        !PutDoubles(ncid, axisVariables[i], "krv_spacing", {axis.spacing}) ||
        !PutInt(ncid, axisVariables[i], "krv_unit_code", axis.unitCode) ||
        !DefineAxisBounds(ncid, i, dimension, axisVariables[i], axisBounds[i]))
      return StorageStatus::kInvalidSpatialAxis;
    storage->spatialDimensions.push_back(dimension);
    storage->spatialShape.push_back(static_cast<size_t>(axis.count));
  }
  int lonLat[4];
  if (storage->georeferenced &&
      (!DefineGeoreference(ncid, header.georeference, cartography, header) ||
       (storage->withLonLat && !DefineLonLat(ncid, storage->spatialDimensions, lonLat))))
    return StorageStatus::kCannotCreate;
  for (const StoredItem& item : header.dynamicItems)
    if (StorageStatus status = DefineField(*storage, item, true); status != StorageStatus::kOk)
      return status;
  if (!Writes(*storage, [&] { return nc_enddef(ncid); })) return StorageStatus::kCannotCreate;

  for (int i = 0; i < header.dimension; ++i) {
    std::vector<double> values(static_cast<size_t>(header.axes[i].count));
    for (size_t n = 0; n < values.size(); ++n)
      values[n] = header.axes[i].origin + static_cast<double>(n) * header.axes[i].spacing;
    std::vector<double> bounds;
    for (double value : values)
      bounds.insert(bounds.end(),
                    {value - 0.5 * header.axes[i].spacing, value + 0.5 * header.axes[i].spacing});
    if (!Writes(*storage,
                [&] { return nc_put_var_double(ncid, axisVariables[i], values.data()); }) ||
        !Writes(*storage, [&] { return nc_put_var_double(ncid, axisBounds[i], bounds.data()); }))
      return StorageStatus::kCannotCreate;
  }
  if (storage->withLonLat && !WriteLonLat(ncid, lonLat, header, cartography))
    return StorageStatus::kCannotCreate;
  handle = std::move(storage);
  return StorageStatus::kOk;
}

}  // namespace

StorageStatus WriteDynamicField(GridStorage& storage, size_t item, int64_t step,
                                std::span<const float> values, const StoredRows& rows) {
  writeFailure.clear();
  if (!storage.writing || item >= storage.dynamicVariables.size() || step < 0)
    return StorageStatus::kCannotWrite;
  for (; storage.stepsWritten <= step; ++storage.stepsWritten) {
    size_t index = static_cast<size_t>(storage.stepsWritten);
    double time = storage.timeStart + static_cast<double>(index) * storage.timeStep;
    if (!Writes(storage, [&] {
          return nc_put_var1_double(storage.ncid, storage.timeVariable, &index, &time);
        }))
      return StorageStatus::kCannotWrite;
    if (storage.timeBoundsVariable >= 0) {
      const size_t start[2] = {index, 0}, count[2] = {1, 2};
      const double bounds[2] = {time + storage.timeBounds[0], time + storage.timeBounds[1]};
      if (!Writes(storage, [&] {
            return nc_put_vara_double(storage.ncid, storage.timeBoundsVariable, start, count,
                                      bounds);
          }))
        return StorageStatus::kCannotWrite;
    }
  }
  const FieldVariable& field = storage.dynamicVariables[item];
  if (StorageStatus status =
          WriteField(storage, storage.dynamicVariables[item], true, step, rows, values);
      status != StorageStatus::kOk)
    return status;
  const bool lastRows =
      rows.Whole() || rows.first + rows.count == static_cast<int64_t>(field.shape[0]);
  if (item + 1 == storage.dynamicVariables.size() && lastRows &&
      !Writes(storage, [&] { return nc_sync(storage.ncid); }))
    return StorageStatus::kCannotFlush;
  return StorageStatus::kOk;
}

StorageStatus DefineStaticField(GridStorage& storage, const StoredItem& item) {
  writeFailure.clear();
  if (!storage.writing || !Redefine(storage.ncid)) return StorageStatus::kCannotWrite;
  if (DefineField(storage, item, false) != StorageStatus::kOk ||
      !Writes(storage, [&] { return nc_enddef(storage.ncid); }))
    return StorageStatus::kCannotWrite;
  return StorageStatus::kOk;
}

StorageStatus WriteStaticRows(GridStorage& storage, size_t item, const StoredRows& rows,
                              std::span<const float> values) {
  writeFailure.clear();
  if (!storage.writing || item >= storage.staticVariables.size())
    return StorageStatus::kCannotWrite;
  return WriteField(storage, storage.staticVariables[item], false, 0, rows, values);
}

StorageStatus WriteStaticField(GridStorage& storage, const StoredItem& item,
                               std::span<const float> values) {
  if (StorageStatus defined = DefineStaticField(storage, item); defined != StorageStatus::kOk)
    return defined;
  return WriteStaticRows(storage, storage.staticVariables.size() - 1, {}, values);
}

StorageStatus CloseStorage(GridStorage& storage, StoredHeader* written) {
  if (storage.ncid < 0 || storage.kept) return StorageStatus::kOk;
  if (storage.broken) {
    // The disk refused the file's data already; the library cannot close it any more.
    storage.ncid = -1;
    return StorageStatus::kCannotWrite;
  }
  if (storage.writing) writeFailure.clear();
  bool ok = true;
  if (storage.writing) {
    ok = Redefine(storage.ncid);
    for (auto* list : {&storage.dynamicVariables, &storage.staticVariables})
      for (const FieldVariable& field : *list) {
        if (field.anyValue)
          ok = ok && PutFloats(storage.ncid, field.id, "actual_range",
                               {float(field.minimum), float(field.maximum)});
        long long missing = field.missing;
        long long values = static_cast<long long>(field.size) *
                           (list == &storage.dynamicVariables ? storage.stepsWritten : 1);
        ok = ok &&
             Ok(nc_put_att_longlong(storage.ncid, field.id, "krv_missing_count", NC_INT64, 1,
                                    &missing)) &&
             Ok(nc_put_att_longlong(storage.ncid, field.id, "krv_statistics_values", NC_INT64, 1,
                                    &values));
      }
    // The statistics hold for the file as this history leaves it: a tool that rewrites the file
    // adds to its history.
    ok = ok && PutText(storage.ncid, NC_GLOBAL, "krv_statistics_history", storage.history);
    if (written) {
      written->time.count = storage.stepsWritten;
      for (size_t i = 0; i < written->dynamicItems.size() && i < storage.dynamicVariables.size();
           ++i) {
        const FieldVariable& field = storage.dynamicVariables[i];
        StoredItem& item = written->dynamicItems[i];
        item.hasRange = field.anyValue;
        item.minimum = float(field.minimum);  // as stored
        item.maximum = float(field.maximum);
        item.hasMissingCount = true;
        item.missingCount = field.missing;
      }
    }
  }
  if (storage.writing) {
    ok = Writes(storage, [&] { return nc_close(storage.ncid); }) && ok;
  } else {
    ReadingFile reading(storage.path);
    ok = Ok(nc_close(storage.ncid)) && ok;
  }
  storage.ncid = -1;
  return ok ? StorageStatus::kOk : StorageStatus::kCannotWrite;
}

const std::string& LastWriteFailure() { return writeFailure; }
bool StorageLeftBroken() { return leftBroken; }

}  // namespace vavaz::platform
