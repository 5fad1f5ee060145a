"""The grid point a time series is drawn at: asked by grid indices, by coordinates in the file's
CRS or by longitude and latitude, and said back with the distance from the point asked.

Forms of a point (--at): "j=J,k=K" grid indices of the hydrodynamic grid; "x=X,y=Y" coordinates
in the file's CRS (the local grid metres without a georeference); "lon=LON,lat=LAT" degrees; "A,B"
the coordinates the axes of the maps show (x, y, or longitude, latitude with --degrees)."""
import re
from dataclasses import dataclass

import numpy as np

from .geo import degrees_text, metres_per_degree
from .gridfile import PictureError

_NUMBER = r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"
FORMS = {
    "index": re.compile(r"j\s*=\s*([-+]?\d+)\s*,\s*k\s*=\s*([-+]?\d+)"),
    "xy": re.compile(rf"x\s*=\s*{_NUMBER}\s*,\s*y\s*=\s*{_NUMBER}"),
    "lonlat": re.compile(rf"lon\s*=\s*{_NUMBER}\s*,\s*lat\s*=\s*{_NUMBER}"),
    "axes": re.compile(rf"{_NUMBER}\s*,\s*{_NUMBER}"),
}


@dataclass
class PointRequest:
    kind: str   # index, xy, lonlat, axes
    a: float
    b: float
    text: str


@dataclass
class Point:
    """A grid point: its array indices in the file, its indices in the hydrodynamic grid, its
    centre in drawing coordinates and in degrees (None where the file has no lon/lat), and its
    distance (m) from the point asked (None when it was asked by its indices)."""
    j: int
    k: int
    grid_j: int
    grid_k: int
    x: float
    y: float
    lon: float = None
    lat: float = None
    distance: float = None


def parse_point(text):
    """The point asked by text in one of the forms of the module's description."""
    for kind, pattern in FORMS.items():
        match = pattern.fullmatch(text.strip().lower())
        if match:
            number = int if kind == "index" else float
            return PointRequest(kind, number(match.group(1)), number(match.group(2)), text.strip())
    raise PictureError(f'"{text}" is no point: expected j=J,k=K, x=X,y=Y, lon=LON,lat=LAT or '
                       'two numbers A,B in the coordinates of the axes')


def point_at(grid, j, k, distance=None):
    """The point of array indices j, k."""
    have_degrees = grid.lon is not None and grid.lat is not None
    return Point(int(j), int(k), int(j) + grid.j0, int(k) + grid.k0, float(grid.x[k, j]),
                 float(grid.y[k, j]), float(grid.lon[k, j]) if have_degrees else None,
                 float(grid.lat[k, j]) if have_degrees else None, distance)


def _outside(path, request, j, k, distance):
    return PictureError(f"the point {request.text} lies outside the grid of {path}: "
                        f"{distance:.1f} m from its nearest cell, j = {j}, k = {k}")


def _drawing_metres(grid, dx, dy):
    """A distance in drawing units in metres (degrees on a LONG/LAT grid)."""
    if not grid.geographic:
        return float(np.hypot(dx, dy))
    per_lon, per_lat = metres_per_degree(0.5 * (grid.cy.min() + grid.cy.max()))
    return float(np.hypot(dx * per_lon, dy * per_lat))


def _by_coordinates(grid, path, request, x, y):
    fj, fk = grid.indices(x, y)
    j = int(np.clip(np.floor(fj + 0.5), 0, grid.nx - 1))
    k = int(np.clip(np.floor(fk + 0.5), 0, grid.ny - 1))
    distance = _drawing_metres(grid, x - grid.x[k, j], y - grid.y[k, j])
    limit = 0.5 + 1e-9
    if not (-limit <= fj <= grid.nx - 1 + limit and -limit <= fk <= grid.ny - 1 + limit):
        raise _outside(path, request, j + grid.j0, k + grid.k0, distance)
    return point_at(grid, j, k, distance)


def _by_degrees(grid, path, request, lon, lat):
    if grid.geographic:
        return _by_coordinates(grid, path, request, lon, lat)
    if grid.lon is None or grid.lat is None or grid.lon_corners is None:
        raise PictureError(f"{path} holds no longitude and latitude of its cells (lon, lat and "
                           f"their bounds): ask for {request.text} as x=X,y=Y or j=J,k=K")
    per_lon, per_lat = metres_per_degree(lat)
    squared = ((grid.lon - lon) * per_lon) ** 2 + ((grid.lat - lat) * per_lat) ** 2
    k, j = np.unravel_index(np.nanargmin(squared), squared.shape)
    distance = float(np.sqrt(squared[k, j]))
    # The nearest centre is that of the cell holding the point, unless the point lies beyond
    # an edge: its offset in cells from the centre tells.
    offset = np.linalg.solve(grid.degrees_per_cell(j, k), [lon - grid.lon[k, j], lat - grid.lat[k, j]])
    limit = 0.5 + 1e-6
    if ((j == 0 and offset[0] < -limit) or (j == grid.nx - 1 and offset[0] > limit) or
            (k == 0 and offset[1] < -limit) or (k == grid.ny - 1 and offset[1] > limit)):
        raise _outside(path, request, j + grid.j0, k + grid.k0, distance)
    return point_at(grid, j, k, distance)


def find_point(grid, path, request, degrees=False):
    """The grid point asked by request (a PointRequest) in the file at path."""
    if request.kind == "index":
        j, k = int(request.a) - grid.j0, int(request.b) - grid.k0
        if not (0 <= j < grid.nx and 0 <= k < grid.ny):
            raise PictureError(
                f"the point j = {request.a}, k = {request.b} lies outside the grid of {path}: "
                f"j {grid.j0} to {grid.j0 + grid.nx - 1}, k {grid.k0} to {grid.k0 + grid.ny - 1}")
        return point_at(grid, j, k)
    kind = request.kind
    if kind == "axes":
        kind = "lonlat" if degrees and not grid.geographic else "xy"
    if kind == "lonlat":
        return _by_degrees(grid, path, request, request.a, request.b)
    return _by_coordinates(grid, path, request, request.a, request.b)


def describe(point, grid, asked=None):
    """'point j = J, k = K (x = .., y = .. m; lon°E, lat°N), D m from ASKED'."""
    if grid.geographic:
        where = degrees_text(point.x, point.y)
    else:
        where = f"x = {point.x:.1f} m, y = {point.y:.1f} m"
        if point.lon is not None:
            where += "; " + degrees_text(point.lon, point.lat)
    text = f"point j = {point.grid_j}, k = {point.grid_k} ({where})"
    if point.distance is not None and asked:
        text += f", {point.distance:.1f} m from the point asked, {asked}"
    return text
