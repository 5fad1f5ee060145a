"""A grid data file as the pictures read it: its items by name, its grid in the coordinates it is
drawn in, its time axis, and the points that are land or dry."""
import datetime

import netCDF4
import numpy as np

# Unit codes of the grid files, as they are written on a picture.
UNITS = {4701: "m³/year per m", 4700: "m³/s per m", 2006: "m/day", 1000: "m", 1400: "s",
         2401: "°"}
# Variables of a grid file that are not items (docs/grid-file.md).
NOT_ITEMS = {"time", "time_bnds", "grid_x", "grid_y", "grid_x_bnds", "grid_y_bnds", "lon", "lat",
             "lon_bnds", "lat_bnds", "crs"}


class PictureError(Exception):
    """What a picture cannot be drawn from, said for the person who asked for it."""


class Grid:
    """Cell corners and centres of a file's grid in the coordinates it is drawn in (the projected
    coordinates of its CRS, longitude and latitude for a LONG/LAT grid, the local grid metres
    without a georeference), the directions of its axes there, and the longitude and latitude of
    its cells when the file holds them."""

    def __init__(self, ds):
        self.nx, self.ny = len(ds.dimensions["x"]), len(ds.dimensions["y"])
        gx, gy = ds["grid_x"][:].astype(float), ds["grid_y"][:].astype(float)
        self.dx = gx[1] - gx[0] if self.nx > 1 else float(ds["grid_x"].krv_spacing)
        self.dy = gy[1] - gy[0] if self.ny > 1 else float(ds["grid_y"].krv_spacing)
        # Grid indices of the file's point (0, 0) in the hydrodynamic grid.
        self.j0, self.k0 = int(round(gx[0] / self.dx)), int(round(gy[0] / self.dy))
        crs = ds.variables.get("crs")
        transform = getattr(crs, "GeoTransform", None) if crs is not None else None
        self.orientation = None  # ° clockwise from true north of the y axis, at point (0, 0)
        self.geographic = False
        self.crs_name = ""
        if transform:
            gt = [float(v) for v in transform.split()]
            projection = getattr(crs, "krv_projection", "")
            wkt = getattr(crs, "crs_wkt", "")
            self.crs_name = wkt.split('"')[1] if '"' in wkt else projection
            self.geographic = projection.strip().upper() == "LONG/LAT"
            orientation = getattr(crs, "krv_orientation", None)
            self.orientation = float(orientation) if orientation is not None else None
            self.labels = (("longitude (°)", "latitude (°)") if self.geographic else
                           ("easting (m)", "northing (m)"))
        else:  # the local plane, grid metres
            gt = [gx[0] - 0.5 * self.dx, self.dx, 0.0, gy[0] - 0.5 * self.dy, 0.0, self.dy]
            self.labels = ("x (m, local grid)", "y (m, local grid)")
        self.georeferenced = bool(transform)
        self.gt = gt
        j, k = np.meshgrid(np.arange(self.nx + 1), np.arange(self.ny + 1))
        self.cx, self.cy = self.place(j, k)
        j, k = np.meshgrid(np.arange(self.nx) + 0.5, np.arange(self.ny) + 0.5)
        self.x, self.y = self.place(j, k)
        # Unit vectors of the grid's x and y axes in the drawing plane.
        self.ex = np.array([gt[1], gt[4]]) / np.hypot(gt[1], gt[4])
        self.ey = np.array([gt[2], gt[5]]) / np.hypot(gt[2], gt[5])
        self.lon, self.lat = lon_lat(ds, "lon"), lon_lat(ds, "lat")
        self.lon_corners, self.lat_corners = cell_corners(ds, "lon"), cell_corners(ds, "lat")

    def place(self, j, k):
        """Drawing coordinates of the fractional corner indices j, k (cell (0, 0) spans 0 to 1)."""
        gt = self.gt
        return gt[0] + j * gt[1] + k * gt[2], gt[3] + j * gt[4] + k * gt[5]

    def indices(self, x, y):
        """Fractional cell indices (the centre of cell (0, 0) at 0, 0) of drawing coordinates."""
        gt = self.gt
        a, b, c, d = gt[1], gt[2], gt[4], gt[5]
        u, v = x - gt[0], y - gt[3]
        det = a * d - b * c
        return (d * u - b * v) / det - 0.5, (a * v - c * u) / det - 0.5

    def east_north(self, qa, qb):
        """Components along the grid's axes turned to the axes of the drawing plane. In longitude
        and latitude, whose degree of latitude the page draws longer (aspect), the northern
        component is shortened by as much, so that the arrow keeps its direction and its length
        in units of x."""
        east = qa * self.ex[0] + qb * self.ey[0]
        north = qa * self.ex[1] + qb * self.ey[1]
        return east, north / self.aspect()

    def degrees_per_cell(self, j, k):
        """[[dlon/dj, dlon/dk], [dlat/dj, dlat/dk]] at cell (j, k), from its corners (°)."""
        along_j = [0.5 * (c[k, j + 1] - c[k, j] + c[k + 1, j + 1] - c[k + 1, j])
                   for c in (self.lon_corners, self.lat_corners)]
        along_k = [0.5 * (c[k + 1, j] - c[k, j] + c[k + 1, j + 1] - c[k, j + 1])
                   for c in (self.lon_corners, self.lat_corners)]
        return np.array([[along_j[0], along_k[0]], [along_j[1], along_k[1]]])

    def extent(self, margin=0.02):
        """The drawing coordinates the map spans: the grid's cells and a margin (a share of each
        side) where the arrows at its edges end."""
        x0, x1, y0, y1 = self.cx.min(), self.cx.max(), self.cy.min(), self.cy.max()
        pad_x, pad_y = margin * (x1 - x0), margin * (y1 - y0)
        return x0 - pad_x, x1 + pad_x, y0 - pad_y, y1 + pad_y

    def aspect(self):
        """Drawing units of y per drawing unit of x on the page: 1 in a plane, 1/cos(latitude)
        for longitude and latitude, so that a degree of latitude is as long as it is on the
        ground."""
        if not self.geographic:
            return 1.0
        return 1.0 / np.cos(np.radians(0.5 * (self.cy.min() + self.cy.max())))

    def cell_size(self):
        """Lengths of a cell's sides along x and y, in drawing units."""
        return np.hypot(self.gt[1], self.gt[4]), np.hypot(self.gt[2], self.gt[5])


def lon_lat(ds, name):
    var = ds.variables.get(name)
    return None if var is None else np.ma.filled(var[:].astype(float), np.nan)


def cell_corners(ds, name):
    """The (ny + 1, nx + 1) corners of the cells from the bounds variable (four corners a cell,
    counter-clockwise from the corner at j - 1/2, k - 1/2), or None."""
    var = ds.variables.get(name + "_bnds")
    if var is None:
        return None
    b = np.ma.filled(var[:].astype(float), np.nan)
    ny, nx = b.shape[:2]
    corners = np.empty((ny + 1, nx + 1))
    corners[:ny, :nx] = b[:, :, 0]
    corners[:ny, nx] = b[:, -1, 1]
    corners[ny, :nx] = b[-1, :, 3]
    corners[ny, nx] = b[-1, -1, 2]
    return corners


def data_items(ds):
    """The variables of the file that are items: on the (y, x) grid, with or without time, and
    neither coordinates nor variables another one names as its coordinates, bounds or mapping."""
    named = set(NOT_ITEMS)
    for var in ds.variables.values():
        for attribute in ("coordinates", "bounds", "grid_mapping"):
            named.update(str(getattr(var, attribute, "")).split())
    return [var for name, var in ds.variables.items()
            if name not in named and var.dimensions[-2:] == ("y", "x")]


def item_name(var):
    return str(getattr(var, "long_name", var.name)).strip()


def find_item(ds, name):
    """The item called name (its item name, else its variable name; case is ignored when only
    that differs), or None."""
    items = data_items(ds)
    for key in (lambda v: item_name(v), lambda v: v.name):
        for var in items:
            if key(var) == name:
                return var
    for key in (lambda v: item_name(v).lower(), lambda v: v.name.lower()):
        for var in items:
            if key(var) == name.strip().lower():
                return var
    return None


def values(var, step=None):
    data = var[step] if step is not None else var[:]
    return np.ma.masked_invalid(np.ma.filled(data.astype(float), np.nan))


def unit(var):
    return UNITS.get(int(getattr(var, "krv_unit_code", 0)), getattr(var, "units", ""))


def has_time(var):
    return len(var.dimensions) == 3


def misc_value(ds, index):
    """Value index (0-based) of the file's KRV_Misc block, or None where it is undefined."""
    misc = getattr(ds, "KRV_Misc", None)
    if misc is None or len(np.atleast_1d(misc)) <= index:
        return None
    value = float(np.atleast_1d(misc)[index])
    return value if np.isfinite(value) and abs(value) >= 1e-20 else None


def bed_item(ds):
    """The file's bed level: its static item ("Static item" in the result files, the bathymetry
    of a hydrodynamic file)."""
    static = [var for var in data_items(ds) if not has_time(var)]
    named = [var for var in static if item_name(var) == "Static item"]
    return (named or static or [None])[0]


def land_mask(ds, grid):
    """Land: the bed at or above the land value of the file (KRV_Misc value 4)."""
    bed_var, land = bed_item(ds), misc_value(ds, 3)
    if bed_var is None or land is None:
        return np.zeros((grid.ny, grid.nx), bool)
    return values(bed_var).filled(np.nan) >= land


def wet_depth(ds):
    """The depth (m) above which a point is wet, as the engine takes it: 1.5 times the drying depth
    of the file (KRV_Misc value 2), at least 0.2 mm."""
    drying = misc_value(ds, 1)
    return 1.5 * max(0.0002, drying if drying is not None else 0.0)


def times(ds):
    """The times of the file's steps as datetimes (None without a calendar axis)."""
    if "time" not in ds.variables or "since" not in getattr(ds["time"], "units", ""):
        return None
    return netCDF4.num2date(ds["time"][:], ds["time"].units,
                            getattr(ds["time"], "calendar", "standard"),
                            only_use_cftime_datetimes=False, only_use_python_datetimes=True)


def when(moment):
    return moment.strftime("%Y-%m-%d %H:%M") if isinstance(moment, datetime.datetime) else ""


def mean_period(ds):
    """'mean of TIME to TIME': the sets a result file's mean stands for (its time bounds)."""
    bounds_name = getattr(ds.variables.get("time"), "bounds", None)
    if not bounds_name or bounds_name not in ds.variables:
        return ""
    bounds = ds[bounds_name][0]
    first, last = netCDF4.num2date(bounds, ds["time"].units,
                                   getattr(ds["time"], "calendar", "standard"),
                                   only_use_cftime_datetimes=False,
                                   only_use_python_datetimes=True)
    return f"mean of {when(first)} to {when(last)}"


def set_count(ds):
    return len(ds.dimensions["time"]) if "time" in ds.dimensions else 0


def check_set(ds, path, number):
    count = set_count(ds)
    if count == 0:
        raise PictureError(f"{path} has no time axis, so no set {number}")
    if not 0 <= number < count:
        raise PictureError(f"{path} has sets 0 to {count - 1}, not set {number}")
    return number


def set_period(ds, number):
    """'set N, TIME': the set of a file with a time axis."""
    moments = times(ds)
    return f"set {number}" + (f", {when(moments[number])}" if moments is not None else "")
