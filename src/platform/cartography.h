// Cartography of a grid: where its points lie on the earth and which way true north points.
// A grid is placed by a projection (CRS), the geographic position of its point (0, 0) and the
// bearing of its y axis (k direction) there. Local grid metres are metres of the projection plane
// (converted to the CRS's own unit where that is not the metre). Without an origin the grid has
// no georeference and everything stays in the local plane.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vavaz::platform {

// A CF grid-mapping attribute of a CRS: a text or one or more numbers.
struct GridMappingAttribute {
  std::string name;
  std::string text;
  std::vector<double> values;
};

// The projection string with a blank or "UTM" made explicit ("UTM-NN", "UTM-NNS") for the zone
// that holds the given position: a grid placed elsewhere (a part of it) keeps the same zone.
std::string ExplicitProjection(std::string_view projection, double longitude, double latitude);

class Cartography {
 public:
  // Projection strings: blank or "UTM" (the WGS 84 UTM zone holding the origin), "UTM-NN" (zone
  // NN north), "UTM-NNS" (zone NN south), "LONG/LAT", or anything PROJ reads (EPSG code, WKT,
  // PROJ string). Origin in degrees; orientation in degrees clockwise from true north. An origin
  // of -1e-30 (or not finite) means no georeference.
  Cartography(std::string_view projection, double originLongitude, double originLatitude,
              double orientation);
  Cartography(Cartography&&) noexcept;
  Cartography& operator=(Cartography&&) noexcept;
  ~Cartography();

  // False when the projection string could not be made a CRS; the reason is in Problem().
  bool IsValid() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }
  // True when the grid is placed on the earth (valid CRS and an origin).
  bool IsGeoreferenced() const;

  // Local grid position (x, y in metres) to longitude and latitude in degrees; without a
  // georeference the local position itself. False on failure.
  bool Xy2Geo(double x, double y, double& longitude, double& latitude) const;
  // Longitude and latitude (degrees) to the local grid position (x, y in metres); without a
  // georeference the position itself. False on failure.
  bool Geo2Xy(double longitude, double latitude, double& x, double& y) const;
  // Bearing of the grid's y axis at (x, y), degrees clockwise from true north; 0 without a
  // georeference. False on failure.
  bool GetTrueNorth(double x, double y, double& bearing) const;

  // For georeferenced files: the CRS as WKT (WKT2 for CF's crs_wkt, WKT1 as GDAL knows it where
  // the CRS has a WKT1 form), the GDAL geotransform of a grid with cells dx by dy whose cell
  // (0, 0) is centred on the origin, and the CF grid-mapping attributes that the CRS has.
  std::string CrsWkt2() const;
  std::string CrsWkt1() const;
  std::array<double, 6> GeoTransform(double dx, double dy) const;
  std::vector<GridMappingAttribute> GridMapping() const;

  // The same cartography for another thread: PROJ's objects serve one thread at a time. The copy
  // has PROJ context of its own and gives the same positions, bit for bit.
  Cartography CopyForThread() const;

 private:
  Cartography() = default;
  struct Proj;
  bool ToPlane(double longitude, double latitude, double& east, double& north) const;
  bool Convergence(double longitude, double latitude, double& gamma) const;
  void PlaneOf(double x, double y, double& east, double& north) const;

  std::unique_ptr<Proj> proj_;
  std::string problem_;
  bool local_ = true;
  double east0_ = 0.0, north0_ = 0.0;  // origin in the projection plane, CRS units
  double alpha_ = 0.0;                 // radians, plane azimuth of the grid's y axis
  double orientation_ = 0.0;           // degrees, at the origin
  double metresPerUnit_ = 1.0;         // of the CRS's axes
};

}  // namespace vavaz::platform
