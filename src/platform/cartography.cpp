/*
 * Places a local metric grid on the earth through PROJ. The constructor turns the projection
 * string into a PROJ definition and unwraps it to a horizontal CRS, replacing a geographic one
 * with an azimuthal equidistant plane at the origin. It then builds a geographic-to-plane
 * transform and stores the origin's plane coordinates and the plane azimuth alpha_ of the grid's y
 * axis. Xy2Geo and Geo2Xy combine the PlaneOf rotation with the inverse or forward transform, and
 * GetTrueNorth adds the meridian convergence back to alpha_. Every constructor failure sets
 * problem_, and a valid non-local cartography holds proj_, which the methods that call PROJ rely
 * on.
 */
#include "platform/cartography.h"

#include <proj.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace vavaz::platform {

namespace {

// Multiplies degrees into radians; dividing by it turns radians into degrees.
constexpr double kDegree = std::numbers::pi / 180.0;
// Step along the meridian for the convergence, degrees (about 11 m): long enough that the
// rounding of projected coordinates stays below 1e-8 degrees, short enough that the central
// difference is exact far beyond that.
constexpr double kMeridianStep = 1e-4;

// Lets unique_ptr release PROJ objects with proj_destroy, so every early return frees them.
struct PjDeleter {
  void operator()(PJ* pj) const { proj_destroy(pj); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// True for a non-finite value or for the no-georeference marker -1e-30, including the value it
// becomes after passing through float, where it is no longer exactly the double -1e-30.
bool Undefined(double value) {
  return !std::isfinite(value) || value == -1e-30 || value == double(-1e-30f);
}

std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Six-degree zones numbered eastward from 180°W: longitude 7.5 gives floor(187.5 / 6) + 1 = 32,
// while longitude 180 would give 61 and is clamped to 60.
int UtmZone(double longitude) {
  int zone = static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1;
  return zone < 1 ? 1 : (zone > 60 ? 60 : zone);
}

// The PROJ definition of a projection string, or empty when the string names no UTM zone
// properly ("UTM-99").
std::string Definition(const std::string& projection, double longitude, double latitude) {
  std::string upper = Upper(projection);
  // An empty or plain "UTM" picks the WGS 84 zone of the origin: EPSG 326NN for the north and
  // 327NN for the south, split at the equator.
  if (upper.empty() || upper == "UTM") {
    return "EPSG:" + std::to_string((latitude >= 0.0 ? 32600 : 32700) + UtmZone(longitude));
  }
  // "UTM-32S" leaves "32S" after the prefix; the trailing S marks the south, and "32" passes the
  // one-or-two-digit check to give EPSG:32732. "UTM-", "UTM-123" and "UTM-0" give empty.
  if (upper.rfind("UTM-", 0) == 0) {
    std::string zoneText = upper.substr(4);
    bool south = !zoneText.empty() && zoneText.back() == 'S';
    if (south) zoneText.pop_back();
    if (zoneText.empty() || zoneText.size() > 2 ||
        zoneText.find_first_not_of("0123456789") != std::string::npos)
      return {};
    int zone = std::stoi(zoneText);
    if (zone < 1 || zone > 60) return {};
    return "EPSG:" + std::to_string((south ? 32700 : 32600) + zone);
  }
  if (upper == "LONG/LAT") return "EPSG:4326";
  // projection is non-empty here because the empty case returned above; a PROJ string needs
  // +type=crs for proj_create to make a CRS rather than an operation.
  if (projection[0] == '+' && projection.find("+type=crs") == std::string::npos)
    return projection + " +type=crs";
  return projection;
}

// The horizontal CRS of what PROJ made of a definition (a bound or compound CRS is unwrapped).
PjPtr HorizontalCrs(PjPtr crs) {
  // Loops because a bound CRS may wrap a compound one and the reverse; each reset frees the
  // wrapper, and a null from PROJ ends the loop and is returned.
  while (crs) {
    PJ_TYPE type = proj_get_type(crs.get());
    if (type == PJ_TYPE_BOUND_CRS)
      crs.reset(proj_get_source_crs(nullptr, crs.get()));
    else if (type == PJ_TYPE_COMPOUND_CRS)
      crs.reset(proj_crs_get_sub_crs(nullptr, crs.get(), 0));
    else
      break;
  }
  return crs;
}

bool IsGeographic(const PJ* crs) {
  PJ_TYPE type = proj_get_type(crs);
  return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
}

// Geographic coordinates have no plane to lay a grid in metres on: the grid then lies in the
// azimuthal equidistant plane centred on its origin, on the CRS's ellipsoid.
PjPtr LocalPlaneOf(const PJ* geographic, double longitude, double latitude) {
  // Defaults are the WGS 84 axes, kept when the CRS yields no ellipsoid.
  PjPtr ellipsoid(proj_get_ellipsoid(nullptr, geographic));
  double a = 6378137.0, b = 6356752.314245179;
  if (ellipsoid) proj_ellipsoid_get_parameters(nullptr, ellipsoid.get(), &a, &b, nullptr, nullptr);
  char definition[256];
  // Twelve significant digits centre the plane on the origin far below a millimetre.
  std::snprintf(definition, sizeof definition,
                "+proj=aeqd +lat_0=%.12g +lon_0=%.12g +a=%.12g +b=%.12g +units=m +type=crs",
                latitude, longitude, a, b);
  return PjPtr(proj_create(nullptr, definition));
}

// Empty when PROJ has no such WKT form for the CRS, which CrsWkt1 uses to fall back to WKT2.
std::string Wkt(const PJ* crs, PJ_WKT_TYPE type) {
  const char* text = proj_as_wkt(nullptr, crs, type, nullptr);
  return text ? std::string(text) : std::string();
}

// CF names of the parameters of the projection methods that CF and EPSG share.
struct CfParameter {
  int epsgCode;
  const char* cfName;
};
struct CfMethod {
  int epsgCode;
  const char* cfName;
  std::vector<CfParameter> parameters;
};
// EPSG method codes paired with their CF grid_mapping_name and parameter names; only these three
// methods get CF parameters in GridMapping. Two EPSG parameters of 9802 share the name
// standard_parallel and end up as two values of one attribute.
const std::vector<CfMethod>& CfMethods() {
  static const std::vector<CfMethod> methods = {
      {9807,
       "transverse_mercator",
       {{8801, "latitude_of_projection_origin"},
        {8802, "longitude_of_central_meridian"},
        {8805, "scale_factor_at_central_meridian"},
        {8806, "false_easting"},
        {8807, "false_northing"}}},
      {9802,
       "lambert_conformal_conic",
       {{8821, "latitude_of_projection_origin"},
        {8822, "longitude_of_central_meridian"},
        {8823, "standard_parallel"},
        {8824, "standard_parallel"},
        {8826, "false_easting"},
        {8827, "false_northing"}}},
      {9801,
       "lambert_conformal_conic",
       {{8801, "latitude_of_projection_origin"},
        {8802, "longitude_of_central_meridian"},
        {8805, "scale_factor_at_projection_origin"},
        {8806, "false_easting"},
        {8807, "false_northing"}}},
  };
  return methods;
}

// Appends to an attribute of the same name when one exists, which is how the second
// standard_parallel becomes a second value; otherwise adds a new numeric attribute.
void AddValue(std::vector<GridMappingAttribute>& attributes, const char* name, double value) {
  for (auto& attribute : attributes)
    if (attribute.name == name) {
      attribute.values.push_back(value);
      return;
    }
  attributes.push_back({name, {}, {value}});
}

}  // namespace

// Trimmed text other than a case-blind "UTM" is kept as it is. A blank at longitude 7.5, latitude
// -10 gives "UTM-32S", the same zone Definition picks for that position.
std::string ExplicitProjection(std::string_view projection, double longitude, double latitude) {
  std::string text = Trimmed(projection);
  if (!text.empty() && Upper(text) != "UTM") return text;
  return "UTM-" + std::to_string(UtmZone(longitude)) + (latitude >= 0.0 ? "" : "S");
}

struct ContextDeleter {
  void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};

// The PROJ objects of one cartography; proj_ is null without a georeference or after a failed
// construction.
struct Cartography::Proj {
  // The context of a copy for another thread, none for PROJ's default context. Declared first, it
  // goes after the objects.
  std::unique_ptr<PJ_CONTEXT, ContextDeleter> context;
  PjPtr crs;        // as the projection string gave it (for WKT)
  PjPtr transform;  // geographic (longitude, latitude) to plane (east, north)
};

Cartography::Cartography(std::string_view projection, double originLongitude, double originLatitude,
                         double orientation) {
  // PROJ reads its database (proj.db) through SQLite, the only user of SQLite in the engine. Left
  // alone, SQLite keeps some megabytes of that database's pages in memory from the first
  // cartography to the end of the run, beside the run's fields. The few look-ups of a run are as
  // fast from the pages the system holds in its file cache.
  constexpr sqlite3_int64 kSqliteHeapLimit = 256 * 1024;  // bytes
  // A function-local static applies the limit once per process, on the first cartography built,
  // even when several threads build at once.
  static const bool limited = (sqlite3_soft_heap_limit64(kSqliteHeapLimit), true);
  (void)limited;
  // Silences PROJ's log on the default context; failures are reported through problem_ instead.
  proj_log_level(nullptr, PJ_LOG_NONE);
  // Without an origin the cartography stays valid, with problem_ empty, but local: it holds no
  // PROJ objects, and the conversions hand positions back unchanged.
  local_ = Undefined(originLongitude) || Undefined(originLatitude);
  if (Undefined(orientation)) orientation = 0.0;
  if (local_) return;

  std::string text = Trimmed(projection);
  std::string definition = Definition(text, originLongitude, originLatitude);
  if (definition.empty()) {
    problem_ = "not a UTM zone: " + text;
    return;
  }
  // proj_create may return null; HorizontalCrs passes it through to the check below.
  PjPtr crs = HorizontalCrs(PjPtr(proj_create(nullptr, definition.c_str())));
  if (!crs || !proj_is_crs(crs.get())) {
    problem_ = "PROJ does not know the projection " + text;
    return;
  }
  // For a geographic CRS such as "LONG/LAT", grid metres stay metres in a plane at the origin.
  // LocalPlaneOf may return null, which leaves geographic and transform null.
  if (IsGeographic(crs.get())) crs = LocalPlaneOf(crs.get(), originLongitude, originLatitude);
  PjPtr geographic(crs ? proj_crs_get_geodetic_crs(nullptr, crs.get()) : nullptr);
  // The transform starts from the CRS's own geodetic CRS, so no datum shift enters.
  PjPtr transform(geographic ? proj_create_crs_to_crs_from_pj(nullptr, geographic.get(), crs.get(),
                                                              nullptr, nullptr)
                             : nullptr);
  // Forces longitude-first input and easting-first output whatever the axis order of the CRSs, as
  // ToPlane and Xy2Geo assume.
  if (transform) transform.reset(proj_normalize_for_visualization(nullptr, transform.get()));
  if (!transform) {
    problem_ = "no conversion to the plane of the projection " + text;
    return;
  }
  // The first axis's factor to metres (e.g. 0.3048 for feet) scales every offset from the origin;
  // without a usable factor, metres are assumed.
  PjPtr system(proj_crs_get_coordinate_system(nullptr, crs.get()));
  double factor = 1.0;
  if (system &&
      proj_cs_get_axis_info(nullptr, system.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr,
                            nullptr, nullptr) &&
      factor > 0.0)
    metresPerUnit_ = factor;
  // proj_ is set before ToPlane and Convergence, which use it; a null context means PROJ's default
  // context serves these objects.
  proj_ = std::make_unique<Proj>(Proj{nullptr, std::move(crs), std::move(transform)});

  // An origin the transform cannot project makes the cartography invalid, and it then keeps no
  // PROJ objects.
  double gamma = 0.0;
  if (!ToPlane(originLongitude, originLatitude, east0_, north0_) ||
      !Convergence(originLongitude, originLatitude, gamma)) {
    problem_ = "the origin lies outside the projection " + text;
    proj_.reset();
    return;
  }
  // Turns the bearing from true north into a plane azimuth: with orientation 30° and convergence
  // 2°, the y axis runs 28° clockwise from grid north.
  alpha_ = orientation * kDegree - gamma;
  orientation_ = orientation;
}

Cartography::Cartography(Cartography&&) noexcept = default;
Cartography& Cartography::operator=(Cartography&&) noexcept = default;
Cartography::~Cartography() = default;

// Numbers are copied as they are; only the PROJ objects are cloned into a fresh context. The copy
// of a local or invalid cartography carries none, like its source.
Cartography Cartography::CopyForThread() const {
  Cartography copy;
  copy.problem_ = problem_;
  copy.local_ = local_;
  copy.east0_ = east0_;
  copy.north0_ = north0_;
  copy.alpha_ = alpha_;
  copy.orientation_ = orientation_;
  copy.metresPerUnit_ = metresPerUnit_;
  if (!proj_) return copy;
  auto proj = std::make_unique<Proj>();
  proj->context.reset(proj_context_create());
  PJ_CONTEXT* context = proj->context.get();
  if (context) proj_log_level(context, PJ_LOG_NONE);
  // A failed context or clone leaves the copy invalid with its own problem, not sharing the
  // source's objects.
  proj->crs.reset(context ? proj_clone(context, proj_->crs.get()) : nullptr);
  proj->transform.reset(context ? proj_clone(context, proj_->transform.get()) : nullptr);
  if (!proj->crs || !proj->transform)
    copy.problem_ = "PROJ could not copy the projection for another thread";
  else
    copy.proj_ = std::move(proj);
  return copy;
}

bool Cartography::IsGeoreferenced() const { return !local_ && IsValid(); }

// Only called with proj_ set; takes degrees, as the normalized transform expects, and returns
// false on PROJ's error values.
bool Cartography::ToPlane(double longitude, double latitude, double& east, double& north) const {
  PJ_COORD c = proj_trans(proj_->transform.get(), PJ_FWD, proj_coord(longitude, latitude, 0, 0));
  east = c.xy.x;
  north = c.xy.y;
  return std::isfinite(east) && std::isfinite(north) && east != HUGE_VAL;
}

// Meridian convergence (radians, grid north clockwise from true north) by a central difference
// along the meridian: proj_factors is not trusted for CRSs with northing-first axes or feet.
bool Cartography::Convergence(double longitude, double latitude, double& gamma) const {
  double e1, n1, e2, n2;
  // Points 1e-4 degrees either side along the meridian, clamped to the poles, where the difference
  // becomes one-sided.
  if (!ToPlane(longitude, std::min(latitude + kMeridianStep, 90.0), e2, n2) ||
      !ToPlane(longitude, std::max(latitude - kMeridianStep, -90.0), e1, n1))
    return false;
  // If the northward meridian moves 1 unit east per 100 north in the plane, gamma is about -0.01
  // rad.
  gamma = -std::atan2(e2 - e1, n2 - n1);
  return true;
}

void Cartography::PlaneOf(double x, double y, double& east, double& north) const {
  // Rotates the local offset by alpha_ and converts metres to CRS units: with alpha_ 90° the local
  // (0, 1) lies one metre east, and with feet axes and alpha_ 0 the local x 3.048 lies 10 units
  // east.
  double c = std::cos(alpha_), s = std::sin(alpha_);
  east = east0_ + (x * c + y * s) / metresPerUnit_;
  north = north0_ + (-x * s + y * c) / metresPerUnit_;
}

bool Cartography::Xy2Geo(double x, double y, double& longitude, double& latitude) const {
  if (!IsValid()) return false;
  if (local_) {
    longitude = x;
    latitude = y;
    return true;
  }
  double east, north;
  PlaneOf(x, y, east, north);
  PJ_COORD c = proj_trans(proj_->transform.get(), PJ_INV, proj_coord(east, north, 0, 0));
  if (!std::isfinite(c.lp.lam) || c.lp.lam == HUGE_VAL) return false;
  longitude = c.lp.lam;
  latitude = c.lp.phi;
  return true;
}

// The forward transform, then the offset in metres rotated by -alpha_, the transpose of PlaneOf,
// so Geo2Xy after Xy2Geo returns (x, y) up to PROJ's rounding.
bool Cartography::Geo2Xy(double longitude, double latitude, double& x, double& y) const {
  if (!IsValid()) return false;
  if (local_) {
    x = longitude;
    y = latitude;
    return true;
  }
  double east, north;
  if (!ToPlane(longitude, latitude, east, north)) return false;
  // The rotation of PlaneOf undone.
  const double c = std::cos(alpha_), s = std::sin(alpha_);
  const double de = (east - east0_) * metresPerUnit_, dn = (north - north0_) * metresPerUnit_;
  x = de * c - dn * s;
  y = de * s + dn * c;
  return true;
}

bool Cartography::GetTrueNorth(double x, double y, double& bearing) const {
  if (!IsValid()) return false;
  if (local_) {
    bearing = 0.0;
    return true;
  }
  if (x == 0.0 && y == 0.0) {  // the orientation is given there
    bearing = orientation_;
    return true;
  }
  double longitude, latitude, gamma;
  if (!Xy2Geo(x, y, longitude, latitude) || !Convergence(longitude, latitude, gamma)) return false;
  // Away from the origin, the convergence at the point itself is added to the fixed plane azimuth,
  // so the bearing changes across a large grid.
  bearing = (alpha_ + gamma) / kDegree;
  return true;
}

std::string Cartography::CrsWkt2() const {
  return IsGeoreferenced() ? Wkt(proj_->crs.get(), PJ_WKT2_2019) : std::string();
}

// GDAL's WKT1 flavour is empty for a CRS without a WKT1 form; WKT2 is returned then.
std::string Cartography::CrsWkt1() const {
  if (!IsGeoreferenced()) return {};
  std::string wkt = Wkt(proj_->crs.get(), PJ_WKT1_GDAL);
  return wkt.empty() ? CrsWkt2() : wkt;
}

// The corner lies half a cell back from the origin. The terms follow GDAL's order (corner east,
// east per column, east per row, corner north, north per column, north per row), rotated by alpha_
// and in CRS units, with rows running along +y.
std::array<double, 6> Cartography::GeoTransform(double dx, double dy) const {
  double east, north;
  PlaneOf(-0.5 * dx, -0.5 * dy, east, north);
  double c = std::cos(alpha_) / metresPerUnit_, s = std::sin(alpha_) / metresPerUnit_;
  return {east, dx * c, dy * s, north, -dx * s, dy * c};
}

// A method outside CfMethods gives no grid_mapping_name, but the ellipsoid attributes are still
// added.
std::vector<GridMappingAttribute> Cartography::GridMapping() const {
  std::vector<GridMappingAttribute> attributes;
  if (!IsGeoreferenced()) return attributes;
  const PJ* crs = proj_->crs.get();
  PjPtr operation(proj_crs_get_coordoperation(nullptr, crs));
  const char* code = nullptr;
  if (operation &&
      proj_coordoperation_get_method_info(nullptr, operation.get(), nullptr, nullptr, &code) &&
      code) {
    for (const CfMethod& method : CfMethods()) {
      // atoi of a non-numeric code gives 0, which matches no entry.
      if (method.epsgCode != std::atoi(code)) continue;
      attributes.push_back({"grid_mapping_name", method.cfName, {}});
      int count = proj_coordoperation_get_param_count(nullptr, operation.get());
      // Matched by EPSG code rather than position, so attributes follow the table's order.
      for (const CfParameter& parameter : method.parameters)
        for (int i = 0; i < count; ++i) {
          const char* parameterCode = nullptr;
          const char* category = nullptr;
          double value = 0.0, factor = 1.0;
          proj_coordoperation_get_param(nullptr, operation.get(), i, nullptr, nullptr,
                                        &parameterCode, &value, nullptr, &factor, nullptr, nullptr,
                                        nullptr, &category);
          if (!parameterCode || std::atoi(parameterCode) != parameter.epsgCode) continue;
          // Angles in degrees; lengths stay in the CRS's unit as CF asks.
          bool angle = category && std::string_view(category) == "angular";
          // For angles, factor converts the value's unit to radians, so dividing by kDegree yields
          // degrees from any angular unit.
          AddValue(attributes, parameter.cfName, angle ? value * factor / kDegree : value);
        }
    }
  }
  PjPtr ellipsoid(proj_get_ellipsoid(nullptr, crs));
  double a, b, inverseFlattening;
  if (ellipsoid && proj_ellipsoid_get_parameters(nullptr, ellipsoid.get(), &a, &b, nullptr,
                                                 &inverseFlattening)) {
    AddValue(attributes, "semi_major_axis", a);
    AddValue(attributes, "inverse_flattening", inverseFlattening);
  }
  return attributes;
}

}  // namespace vavaz::platform
