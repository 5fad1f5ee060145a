"""Positions on the ground: true north in the drawing plane, the length of a degree, and longitude
and latitude anywhere in a map's frame from those the file gives its cells."""
import numpy as np

# WGS 84, the ellipsoid of the CRSs the engine writes. The lengths below serve scale bars and
# distances of a few cells, where another ellipsoid would not show.
SEMI_MAJOR_AXIS = 6378137.0  # m
FLATTENING = 1.0 / 298.257223563
ECCENTRICITY_SQUARED = FLATTENING * (2.0 - FLATTENING)


def metres_per_degree(latitude):
    """Lengths (m) of a degree of longitude (along the parallel) and of a degree of latitude (along
    the meridian) at latitude (°): the radii of curvature of the ellipsoid, N·cos φ and M."""
    phi = np.radians(latitude)
    w = np.sqrt(1.0 - ECCENTRICITY_SQUARED * np.sin(phi) ** 2)
    meridian = SEMI_MAJOR_AXIS * (1.0 - ECCENTRICITY_SQUARED) / w ** 3
    normal = SEMI_MAJOR_AXIS / w
    return np.radians(1.0) * normal * np.cos(phi), np.radians(1.0) * meridian


def degrees_text(lon, lat, decimals=5):
    """'8.30000°E, 55.38000°N'."""
    return (f"{abs(lon):.{decimals}f}°{'E' if lon >= 0 else 'W'}, "
            f"{abs(lat):.{decimals}f}°{'N' if lat >= 0 else 'S'}")


def true_north(grid):
    """Unit vector of true north in the drawing plane at the middle of the grid: where the
    longitude of the cells stays and their latitude grows. A file without the longitude and
    latitude of its cells gives the bearing of its y axis from true north (the orientation) and
    the direction of that axis in the plane (GeoTransform): north lies the orientation
    anticlockwise from the y axis there, at the grid's point (0, 0). Up for longitude and
    latitude and for the local plane, whose north is its y axis."""
    if grid.geographic or not grid.georeferenced:
        return np.array([0.0, 1.0])
    if grid.lon_corners is not None:
        j, k = grid.nx // 2, grid.ny // 2
        cells = np.linalg.solve(grid.degrees_per_cell(j, k), [0.0, 1.0])
        plane = np.array([[grid.gt[1], grid.gt[2]], [grid.gt[4], grid.gt[5]]]) @ cells
        return plane / np.hypot(*plane)
    if grid.orientation is None:
        return np.array([0.0, 1.0])
    y_axis = np.degrees(np.arctan2(grid.ey[0], grid.ey[1]))  # clockwise from up
    bearing = np.radians(y_axis - grid.orientation)
    return np.array([np.sin(bearing), np.cos(bearing)])


class LonLatFit:
    """Longitude and latitude as cubic polynomials of the drawing coordinates, fitted to the cells
    of the file: they reach the corners of the frame beyond the grid (a turned grid leaves them
    empty) for the graticule and the labels in degrees."""

    def __init__(self, grid):
        x, y, lon, lat = grid.x, grid.y, grid.lon, grid.lat
        if grid.lon_corners is not None:  # the corners reach the grid's edges
            x = np.concatenate([x.ravel(), grid.cx.ravel()])
            y = np.concatenate([y.ravel(), grid.cy.ravel()])
            lon = np.concatenate([lon.ravel(), grid.lon_corners.ravel()])
            lat = np.concatenate([lat.ravel(), grid.lat_corners.ravel()])
        x, y, lon, lat = (np.ravel(v) for v in (x, y, lon, lat))
        good = np.isfinite(lon) & np.isfinite(lat)
        stride = max(1, int(good.sum() // 20000))
        x, y, lon, lat = (v[good][::stride] for v in (x, y, lon, lat))
        self.centre = np.array([x.mean(), y.mean()])
        self.span = max(np.ptp(x), np.ptp(y), 1e-9)
        terms = self._terms(x, y)
        self.lon_coefficients = np.linalg.lstsq(terms, lon, rcond=None)[0]
        self.lat_coefficients = np.linalg.lstsq(terms, lat, rcond=None)[0]
        self.residual = max(np.abs(terms @ self.lon_coefficients - lon).max(),
                            np.abs(terms @ self.lat_coefficients - lat).max())  # °

    def _terms(self, x, y):
        u = (np.asarray(x, float) - self.centre[0]) / self.span
        v = (np.asarray(y, float) - self.centre[1]) / self.span
        return np.stack([np.ones_like(u), u, v, u * u, u * v, v * v, u ** 3, u * u * v,
                         u * v * v, v ** 3], axis=-1)

    def __call__(self, x, y):
        terms = self._terms(x, y)
        return terms @ self.lon_coefficients, terms @ self.lat_coefficients
