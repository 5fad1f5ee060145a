"""vavaz-gridinfo against an independent reading of the same files. netCDF4 gives the items (the
data variables as docs/grid-file.md defines them, static ones too), their values, units and
types and the time axis (cftime its dates); pyproj places the grid's corners from the file's CRS,
origin and orientation. --json must parse and carry those figures, and the text report the same
figures as --json.
Usage: check_gridinfo.py GRIDINFO FILE..."""
import json
import math
import subprocess
import sys

import cftime
import netCDF4
import numpy as np
import pyproj

gridinfo, paths = sys.argv[1], sys.argv[2:]
assert paths, __doc__

SPATIAL = ("z", "y", "x")
NOT_ITEMS = {"time", "grid_x", "grid_y", "grid_z", "lon", "lat", "crs"}
SECONDS = {"seconds": 1.0, "second": 1.0, "s": 1.0, "minutes": 60.0, "hours": 3600.0,
           "days": 86400.0}


def run(*arguments):
    done = subprocess.run([gridinfo, *arguments], capture_output=True)
    assert done.returncode == 0, (arguments, done.returncode, done.stderr)
    assert done.stderr == b"", (arguments, done.stderr)
    return done.stdout.decode("utf-8")


def items_of(ds):
    """Dynamic items in definition order, then static ones: (variable, dynamic)."""
    named = set(NOT_ITEMS)
    for var in ds.variables.values():
        for attribute in ("coordinates", "bounds", "grid_mapping"):
            named.update(w.rstrip(":") for w in str(var.__dict__.get(attribute, "")).split())
    found = []
    for name, var in ds.variables.items():
        dims = var.dimensions
        if name in named or (len(dims) == 1 and dims[0] == name):  # CF coordinate variable
            continue
        spatial = dims[1:] if dims and dims[0] == "time" else dims
        if spatial and spatial == SPATIAL[-len(spatial):]:
            found.append((var, dims[0] == "time"))
    return [f for f in found if f[1]] + [f for f in found if not f[1]]


def float32_equal(figure, value):
    return figure is not None and np.float32(figure) == np.float32(value)


def check_item(entry, var, dynamic, number):
    values = var[:]  # masked where _FillValue, missing_value or the default fill stand
    data = np.ma.getdata(values).astype(np.float32)
    missing = np.ma.getmaskarray(values) | np.isnan(data)
    valid = data[~missing]
    where = f"{var.name} ({entry['name']})"
    assert entry["number"] == number, (where, entry["number"], number)
    assert entry["kind"] == ("dynamic" if dynamic else "static"), where
    assert entry["name"] == var.__dict__.get("long_name", var.name), where
    assert entry["type_code"] == int(var.__dict__.get("krv_item_type", 999)), where
    if "krv_unit_code" in var.ncattrs():
        assert entry["unit_code"] == int(var.krv_unit_code), where
    assert entry["units"] == var.__dict__.get("units"), (where, entry["units"])
    assert entry["dimension"] == len(var.dimensions) - (1 if dynamic else 0), where
    assert entry["values"] == data.size, (where, entry["values"], data.size)
    assert entry["missing"] == int(missing.sum()), (where, entry["missing"], int(missing.sum()))
    if valid.size == 0:
        assert entry["minimum"] is None and entry["maximum"] is None, where
    else:
        # The values as stored: a transport per year stays per year.
        assert float32_equal(entry["minimum"], valid.min()), (where, entry["minimum"], valid.min())
        assert float32_equal(entry["maximum"], valid.max()), (where, entry["maximum"], valid.max())


def date_text(value, units, calendar):
    date = cftime.num2date(value, units, calendar=calendar)
    return date.strftime("%Y-%m-%d %H:%M:%S")  # fractions of a second cut, as the report cuts


def close(a, b, scale=1.0):
    return abs(a - b) <= 1e-9 * max(abs(a), abs(b), scale)


def check_time(report, ds):
    var = ds["time"]
    raw = np.asarray(var[:], dtype=float)
    units = var.units
    calendar = var.__dict__.get("calendar", "standard")
    factor = SECONDS[units.split()[0]]
    dated = "since" in units.split()
    time = report["time"]
    assert time["axis"] == ("calendar" if dated else "relative"), time
    assert time["steps"] == raw.size, time
    step = float(var.krv_time_step) if "krv_time_step" in var.ncattrs() else \
        (raw[1] - raw[0]) * factor if raw.size > 1 else 0.0
    assert close(time["step_seconds"], step), (time, step)
    start = 0.0 if dated else float(var.__dict__.get("krv_start_offset", raw[0] * factor))
    assert close(time["start_seconds"], start), (time, start)
    assert close(time["end_seconds"], start + (raw.size - 1) * step), time
    if dated:
        assert time["start"] == date_text(raw[0], units, calendar), time
        assert time["end"] == date_text(raw[-1], units, calendar), time
    else:
        assert time["start"] is None and time["end"] is None, time
    if "bounds" not in var.ncattrs():
        assert time["bounds"] is None, time
        return
    raw_bounds = np.asarray(ds[var.bounds][0, :], dtype=float)
    bounds = time["bounds"]
    assert bounds is not None, "the file's time bounds are left out"
    for key, value in zip(("first", "last"), raw_bounds):
        assert close(bounds[key + "_seconds"], (value - raw[0]) * factor, 1.0), (bounds, value)
        assert bounds[key] == (date_text(value, units, calendar) if dated else None), bounds


def plane_azimuth_of_north(transformer, lon, lat):
    """Azimuth in the projection plane (clockwise from grid north, radians) of true north at a
    point: the image of the meridian, by a central difference along it."""
    step = 1e-5
    e1, n1 = transformer.transform(lon, lat - step)
    e2, n2 = transformer.transform(lon, lat + step)
    return math.atan2(e2 - e1, n2 - n1)


def check_corners(report, ds):
    crs = ds["crs"]
    plane = pyproj.CRS.from_wkt(crs.crs_wkt)
    assert all(a.unit_name in ("metre", "meter") for a in plane.axis_info[:2]), plane
    forward = pyproj.Transformer.from_crs(plane.geodetic_crs, plane, always_xy=True)
    back = pyproj.Transformer.from_crs(plane, plane.geodetic_crs, always_xy=True)
    lon0, lat0 = float(crs.krv_origin_longitude), float(crs.krv_origin_latitude)
    e0, n0 = forward.transform(lon0, lat0)
    # The grid's y axis points `orientation` degrees clockwise from true north at the origin.
    azimuth = plane_azimuth_of_north(forward, lon0, lat0) + math.radians(
        float(crs.krv_orientation))
    dx = float(ds["grid_x"].krv_spacing)
    nj = len(ds.dimensions["x"])
    if "y" in ds.dimensions:  # the outer edges of the corner cells
        dy, nk = float(ds["grid_y"].krv_spacing), len(ds.dimensions["y"])
        expected = [(-0.5, -0.5), (nj - 0.5, -0.5), (nj - 0.5, nk - 0.5), (-0.5, nk - 0.5)]
    else:  # a row: its two ends
        dy, nk = 0.0, 1
        expected = [(-0.5, 0.0), (nj - 0.5, 0.0)]
    corners = report["corners"]
    assert [(c["j"], c["k"]) for c in corners] == expected, corners
    # The file's own cell corners, counter-clockwise from (j - 1/2, k - 1/2).
    cells = [(0, 0, 0), (0, nj - 1, 1), (nk - 1, nj - 1, 2), (nk - 1, 0, 3)]
    for corner, (k, j, n) in zip(corners, cells):
        x, y = corner["j"] * dx, corner["k"] * dy
        east = e0 + x * math.cos(azimuth) + y * math.sin(azimuth)
        north = n0 - x * math.sin(azimuth) + y * math.cos(azimuth)
        lon, lat = back.transform(east, north)
        assert abs(corner["longitude"] - lon) < 1e-7, (corner, lon)
        assert abs(corner["latitude"] - lat) < 1e-7, (corner, lat)
        if "lon_bnds" in ds.variables:
            assert abs(corner["longitude"] - float(ds["lon_bnds"][k, j, n])) < 1e-9, corner
            assert abs(corner["latitude"] - float(ds["lat_bnds"][k, j, n])) < 1e-9, corner


def check_georeference(report, ds):
    crs = ds.variables.get("crs")
    if crs is None or "krv_projection" not in crs.ncattrs():
        assert report["georeference"] is None and report["corners"] is None, report
        return
    geo = report["georeference"]
    assert geo["projection"] == crs.krv_projection, geo
    assert geo["origin_longitude"] == float(crs.krv_origin_longitude), geo
    assert geo["origin_latitude"] == float(crs.krv_origin_latitude), geo
    assert geo["orientation"] == float(crs.krv_orientation), geo
    try:
        pyproj.CRS(crs.__dict__.get("crs_wkt", crs.krv_projection))
    except pyproj.exceptions.CRSError:  # no CRS: the grid cannot be placed, the file is read
        assert geo["problem"] and crs.krv_projection in geo["problem"], geo
        assert report["corners"] is None, report["corners"]
        return
    assert geo["problem"] is None, geo
    check_corners(report, ds)


def printable(text):
    return "".join(c if c >= " " and c != "\x7f" else {"\n": "\\n", "\t": "\\t"}.get(
        c, f"\\x{ord(c):02x}") for c in text)


def check_text(text, report):
    """The text report shows what --json holds, with the same figures."""
    lines = text.splitlines()
    assert f"Title       : {printable(report['title'])}" in lines, text
    time = report["time"]
    time_line = next(l for l in lines if l.startswith("Time        : "))
    assert f"{time['steps']} step" in time_line, time_line
    for date in (time["start"], time["end"]):
        assert date is None or date in time_line, (time_line, date)
    assert any(l.startswith("Time bounds : ") for l in lines) == (time["bounds"] is not None)
    if time["bounds"] and time["bounds"]["first"]:
        assert f"{time['bounds']['first']} to {time['bounds']['last']}" in text, text
    for item in report["items"]:
        prefix = f"{item['number']:>6}  {printable(item['name'])}"
        row = next((l for l in lines if l.startswith(prefix + " ")), None)
        assert row is not None, (prefix, text)
        rest = row[len(prefix):].lstrip()
        assert rest.startswith(item["type"] + " "), (row, item["type"])
        minimum, maximum, missing, unit = rest[len(item["type"]):].split(None, 3)
        for shown, figure in ((minimum, item["minimum"]), (maximum, item["maximum"])):
            assert (shown == "-") if figure is None else float32_equal(float(shown), figure), \
                (row, figure)
        assert int(missing) == item["missing"], row
        assert unit == printable(item["unit"]), (row, item["unit"])
    geo = report["georeference"]
    if geo is None:
        assert "Georeference: none" in lines, text
    elif geo["problem"]:
        assert f"Corners     : cannot be placed: {geo['problem']}" in lines, text
    for corner in report["corners"] or []:
        position = f"longitude {corner['longitude']:.9f}, latitude {corner['latitude']:.9f}"
        assert position in text, (position, text)


for path in paths:
    report = json.loads(run("--json", path))
    with netCDF4.Dataset(path) as ds:
        assert report["file"] == path, report["file"]
        assert report["title"] == ds.__dict__.get("title", ""), report["title"]
        found = items_of(ds)
        assert len(report["items"]) == len(found), ([i["name"] for i in report["items"]],
                                                     [v.name for v, _ in found])
        assert report["dimension"] == len(found[0][0].dimensions) - 1, report["dimension"]
        assert [a["name"] for a in report["axes"]] == ["x", "y", "z"][:report["dimension"]]
        for axis in report["axes"]:
            name = axis["name"]
            coordinate = ds.variables.get("grid_" + name, ds.variables.get(name))
            points = np.asarray(coordinate[:], dtype=float)
            assert axis["count"] == len(ds.dimensions[name]) == points.size, axis
            assert np.float32(axis["origin"]) == np.float32(points[0]), (axis, points[0])
            if points.size > 1:
                assert np.float32(axis["spacing"]) == np.float32(points[1] - points[0]), axis
        counts = {True: 0, False: 0}
        for entry, (var, dynamic) in zip(report["items"], found):
            counts[dynamic] += 1
            check_item(entry, var, dynamic, counts[dynamic] * (1 if dynamic else -1))
        check_time(report, ds)
        check_georeference(report, ds)
    check_text(run(path), report)
    placed = "corners" if report["corners"] else "not placed" if report["georeference"] else \
        "no georeference"
    print(f"{path}: {len(report['items'])} items, {report['time']['steps']} steps, {placed}: "
          "as netCDF4 and pyproj have them")
