"""vavaz-plot as the maker of a report's figures, on the georeferenced run of the client checks
(UTM zone 32, grid turned 20 degrees, a subarea from j = 3, k = 3) and on small local grids
written here: each format and page size gives a file of that format and size; a point asked by
indices, coordinates or degrees is the cell that holds it, said with its distance; --item and
--set draw the values of that item and set of an input file; wide and tall grids keep the map at
the grid's shape and the colour bar no longer than its side, all within the page; the north arrow
points where the file's longitudes stay, the field arrows and the arrow key and scale bar agree
with the map's scale and the grid's orientation; labels in degrees name the longitude and
latitude of the cells under them. Expected values come from the files' own coordinates (lon, lat,
GeoTransform) and values, not from the program's functions.
Usage: check_plot_report.py VAVAZ_PLOT FOLDER_OF_THE_RUN"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
import netCDF4  # noqa: E402
import numpy as np  # noqa: E402

plot, run = sys.argv[1], sys.argv[2]
# The package the program runs, beside it in the build tree.
sys.path.insert(0, os.path.dirname(os.path.abspath(plot)))
from vavaz_pictures import Options, Page, parse_point, pictures  # noqa: E402

generated = os.path.join(run, "generated")
HD, WAVES, RESULT, SERIES = (os.path.join(generated, n) for n in (
    "estuary_hd.nc", "estuary_waves.nc", "estuary_result.nc", "estuary_transport_ts.nc"))
scratch = tempfile.mkdtemp()
M_PER_DEGREE_LAT = 111_250.0  # m, along the meridian near 55.4°N (WGS 84, to 0.1 %)


def vavaz_plot(*args, status=0):
    done = subprocess.run(["/usr/bin/python3", plot, "-o", scratch, *args], capture_output=True,
                          text=True)
    assert done.returncode == status, (args, done.returncode, done.stderr)
    return done.stdout.split(), done.stderr


class FileGrid:
    """The positions of a file's cells as it states them: GeoTransform (corner of cell (0, 0),
    then the plane's vectors of one cell along j and along k), lon/lat of the centres, and the
    first indices from grid_x/grid_y."""

    def __init__(self, path):
        with netCDF4.Dataset(path) as ds:
            self.gt = [float(v) for v in ds["crs"].GeoTransform.split()]
            self.lon, self.lat = ds["lon"][:].astype(float), ds["lat"][:].astype(float)
            gx = ds["grid_x"][:]
            self.j0 = int(round(gx[0] / (gx[1] - gx[0])))
            gy = ds["grid_y"][:]
            self.k0 = int(round(gy[0] / (gy[1] - gy[0])))
            self.orientation = float(ds["crs"].krv_orientation)
        self.ny, self.nx = self.lon.shape

    def centre(self, j, k):
        g = self.gt
        return (g[0] + (j + 0.5) * g[1] + (k + 0.5) * g[2],
                g[3] + (j + 0.5) * g[4] + (k + 0.5) * g[5])

    def cell_of(self, x, y):
        g = self.gt
        a = np.array([[g[1], g[2]], [g[4], g[5]]])
        fj, fk = np.linalg.solve(a, np.array([np.ravel(x) - g[0], np.ravel(y) - g[3]]))
        return np.floor(fj).astype(int), np.floor(fk).astype(int)


def angle(vector):
    """Degrees clockwise from up of a vector on the page."""
    return np.degrees(np.arctan2(vector[0], vector[1]))


def figure_of(path, **options):
    """The first picture of a file, drawn through the package the program runs."""
    with netCDF4.Dataset(path) as ds:
        ds.set_auto_mask(True)
        notes = []
        name, fig = next(pictures(ds, path, Options(**options), notes))
    fig.canvas.draw()
    return fig


def found(fig, gid):
    return fig.findobj(lambda artist: artist.get_gid() == gid)


def axes(fig, label):
    return next(a for a in fig.axes if a.get_label() == label)


def write_grid(path, nx, ny, flux=(1.0, 0.5), transform=None):
    """A local grid (no georeference) of nx × ny cells of 50 m, three sets of a uniform depth
    and flux; with a GeoTransform (six numbers, degrees), a LONG/LAT grid."""
    with netCDF4.Dataset(path, "w") as ds:
        if transform:
            crs = ds.createVariable("crs", "i4")
            crs.krv_projection, crs.krv_orientation = "LONG/LAT", 0.0
            crs.GeoTransform = " ".join(str(v) for v in transform)
        ds.title = f"{nx} x {ny} cells"
        for name, size in (("time", 3), ("y", ny), ("x", nx)):
            ds.createDimension(name, size)
        t = ds.createVariable("time", "f8", ("time",))
        t.units = "seconds since 2024-01-01 00:00:00"
        t[:] = np.arange(3) * 3600.0
        for axis, n in (("grid_x", nx), ("grid_y", ny)):
            v = ds.createVariable(axis, "f8", (axis[-1],))
            v[:] = np.arange(n) * 50.0
            v.krv_spacing = 50.0
        for name, code, value in (("H", 1000, 2.0), ("P", 4700, flux[0]), ("Q", 4700, flux[1])):
            v = ds.createVariable(name, "f4", ("time", "y", "x"))
            v.long_name, v.krv_unit_code = name, code
            v[:] = value
    return path


def check_formats():
    """Each format and page: the file's signature and its size in pixels (PNG) or points."""
    cases = [  # options, format, map size, size over time (pixels, or points for PDF and SVG)
        ([], "png", (800, 650), (800, 450)),
        (["--dpi", "150", "--size", "6x4"], "png", (900, 600), (900, 600)),
        (["--format", "pdf", "--dpi", "300", "--size", "16x12cm"], "pdf", (453.54, 340.16),
         (453.54, 340.16)),
        (["--format", "svg", "--size", "120x90mm"], "svg", (340.16, 255.12), (340.16, 255.12)),
    ]
    for options, form, map_size, series_size in cases:
        printed, _ = vavaz_plot(*options, "--point", "30,30", RESULT, SERIES)
        assert len(printed) == 5, printed
        for path in printed:
            assert path.endswith("." + form), (options, path)
            expected = series_size if "_point_" in path else map_size
            data = open(path, "rb").read()
            if form == "png":
                assert data.startswith(b"\x89PNG\r\n\x1a\n"), path
                size = mpimg.imread(path).shape[1::-1]
            elif form == "pdf":
                assert data.startswith(b"%PDF-"), path
                box = re.search(rb"/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]", data)
                size = (float(box.group(1)), float(box.group(2)))
            else:
                root = ElementTree.fromstring(data)
                assert root.tag == "{http://www.w3.org/2000/svg}svg", (path, root.tag)
                size = tuple(float(root.get(a).rstrip("pt")) for a in ("width", "height"))
            assert np.allclose(size, expected, atol=0.5), (options, path, size, expected)
    print(f"formats: {len(cases)} pages, signatures and sizes as asked")


def check_points():
    """The point asked is the cell that holds it: its indices, its coordinates and the distance
    said on standard error, the series named after it; a point outside the grid is an error."""
    g = FileGrid(SERIES)
    ex = np.array([g.gt[1], g.gt[4]]) / np.hypot(g.gt[1], g.gt[4])
    x25, y25 = np.array(g.centre(25, 12)) + 30.0 * ex       # 30 m along the grid's x axis
    x10, y10 = g.centre(10, 30)
    north = 25.0 / M_PER_DEGREE_LAT                           # 25 m north, in degrees
    cases = [  # arguments, array indices expected, distance said (m), its tolerance
        (["--at", f"j={33},k={20}"], (30, 17), None, None),
        (["--point", "33,20"], (30, 17), None, None),
        (["--at", f"x={x25:.3f},y={y25:.3f}"], (25, 12), 30.0, 0.01),
        (["--at", f"lon={g.lon[10, 40]:.8f},lat={g.lat[10, 40] + north:.8f}"], (40, 10), 25.0,
         0.2),
        (["--degrees", "--at", f"{g.lon[30, 10]:.8f},{g.lat[30, 10]:.8f}"], (10, 30), 0.0, 0.05),
        (["--at", f"{x10:.3f},{y10:.3f}"], (10, 30), 0.0, 0.01),
    ]
    for args, (j, k), distance, tolerance in cases:
        printed, said = vavaz_plot(*args, SERIES)
        grid_j, grid_k = j + g.j0, k + g.k0
        assert f"point j = {grid_j}, k = {grid_k} " in said, (args, said)
        assert printed == [os.path.join(scratch, f"estuary_transport_ts_point_{grid_j}_{grid_k}"
                                                  ".png")], printed
        lon, lat = (float(v) for v in re.search(r"([\d.]+)°E, ([\d.]+)°N", said).groups())
        assert abs(lon - g.lon[k, j]) < 1e-5 and abs(lat - g.lat[k, j]) < 1e-5, (said, args)
        x, y = (float(v) for v in re.search(r"x = ([\d.]+) m, y = ([\d.]+) m", said).groups())
        assert np.allclose((x, y), g.centre(j, k), atol=0.06), (said, g.centre(j, k))
        if distance is not None:
            told = float(re.search(r", ([\d.]+) m from the point asked", said).group(1))
            assert abs(told - distance) <= tolerance, (args, told, distance)
    x_out, y_out = np.array(g.centre(g.nx - 1, 5)) + 3 * 100.0 * ex  # 3 cells beyond the edge
    for args in (["--at", "j=2,k=20"], ["--at", f"x={x_out:.1f},y={y_out:.1f}"],
                 ["--at", f"lon={g.lon[:, 0].min() - 0.1},lat={g.lat[20, 0]}"]):
        _, said = vavaz_plot(*args, SERIES, status=1)
        assert "lies outside the grid" in said, (args, said)
    print(f"points: {len(cases)} asked points taken and said, 3 outside refused")


def face_to_points(p, q):
    """Face values to the points, the face of a point and the one before it."""
    pa, qb = p.copy(), q.copy()
    pa[:, 1:] = 0.5 * (p[:, 1:] + p[:, :-1])
    qb[1:, :] = 0.5 * (q[1:, :] + q[:-1, :])
    return pa, qb


def check_items():
    """--item and --set draw the values of that item and set (land grey), inputs included."""
    with netCDF4.Dataset(HD) as hd:
        land = hd["Bathymetry"][:] >= hd.KRV_Misc[3]
        wet_depth = 1.5 * max(0.0002, float(hd.KRV_Misc[1]))
        h7, p7, q7 = (hd[n][7].astype(float) for n in ("H", "P", "Q"))
        h5 = hd["H"][5].astype(float)
        bed = hd["Bathymetry"][:].astype(float)
    pa, qb = face_to_points(p7, q7)
    dry = land | ~(h7 > wet_depth)
    with netCDF4.Dataset(WAVES) as waves:
        hs3 = waves["Hs"][3].astype(float)
    with netCDF4.Dataset(RESULT) as result:
        ps = result["avrg__Ps"][0].astype(float)
        result_land = result["Static_item"][:] >= result.KRV_Misc[3]
    cases = [  # file, item, set, values expected, points grey, words of the title
        (HD, "H", 5, h5, land, "set 5, 2024-03-11 11:"),
        (HD, "speed", 7, np.hypot(pa, qb) / np.where(dry, 1.0, h7), dry, "set 7"),
        (WAVES, "Hs", 3, hs3, np.zeros_like(land), "set 3"),
        (HD, "Bathymetry", None, bed, land, "Bathymetry (m)"),
        (RESULT, "avrg. Ps", None, ps, result_land, "mean of 2024-03-11 06:00"),
    ]
    for path, name, number, expected, grey, title in cases:
        fig = figure_of(path, items=[name], set=number)
        drawn = found(fig, "field")[0].get_array()
        drawn = np.ma.masked_array(drawn).reshape(expected.shape)
        assert np.array_equal(np.ma.getmaskarray(drawn), grey), (path, name)
        assert np.allclose(drawn.compressed(), expected[~grey], rtol=1e-6, atol=1e-9), (path, name)
        heading = fig.texts[0].get_text()
        assert title in heading, (name, heading)
        matplotlib.pyplot.close(fig)
    printed, said = vavaz_plot("--item", "H", "--item", "speed", "--set", "5", "--point", "40,20",
                               HD)
    assert [os.path.basename(p) for p in printed] == [
        "estuary_hd_h_set_005.png", "estuary_hd_h_point_40_20.png",
        "estuary_hd_speed_set_005.png", "estuary_hd_speed_point_40_20.png"], printed
    assert all(mpimg.imread(p)[..., :3].std() > 0.05 for p in printed), printed
    _, said = vavaz_plot("--item", "Nothing", HD, status=1)
    assert 'no item "Nothing"' in said and '"H", "P", "Q", "Bathymetry"' in said, said
    _, said = vavaz_plot("--item", "H", "--set", "12", HD, status=1)
    assert "sets 0 to 11" in said, said
    vavaz_plot("--set", "2", HD, status=2)
    # The point asked is marked on the map at its cell's centre.
    g = FileGrid(HD)
    fig = figure_of(HD, items=["H"], at=parse_point("j=40,k=20"))
    marker = found(fig, "asked-point")[0]
    assert np.allclose(np.ravel(marker.get_data()), g.centre(40, 20)), marker.get_data()
    matplotlib.pyplot.close(fig)
    print(f"items: {len(cases)} items drawn with their values, the point marked, errors said")


def check_layout():
    """Wide and tall grids: the map at the grid's shape (the whole grid in view), as large as the
    page lets it, the colour bar beside or under it and no longer than its side, everything
    within the page."""
    wide = write_grid(os.path.join(scratch, "wide.nc"), 160, 10)
    tall = write_grid(os.path.join(scratch, "tall.nc"), 10, 160)
    cases = [  # file, item, page size (inches; None: the default), colour bar expected
        (wide, "flux", None, "horizontal"),
        (tall, "flux", None, "vertical"),
        (wide, "H", (4.0, 6.0), "horizontal"),
        (tall, "H", (10.0, 3.0), "vertical"),
        (RESULT, "transport", None, "vertical"),
        (RESULT, "transport", (3.5, 6.0), "horizontal"),
    ]
    for path, name, size, side in cases:
        fig = figure_of(path, items=[name], page=Page(size=size))
        renderer = fig.canvas.get_renderer()
        ax, bar = axes(fig, "map"), found(fig, "colour-bar-outline")[0]
        box, outline = ax.get_window_extent(renderer), bar.get_window_extent(renderer)
        x0, x1 = ax.get_xlim()
        y0, y1 = ax.get_ylim()
        # The map at the grid's shape: equal scales on both axes, all cells in view.
        assert abs((box.width / (x1 - x0)) / (box.height / (y1 - y0)) - 1.0) < 0.01, path
        with netCDF4.Dataset(path) as ds:
            nx, ny = len(ds.dimensions["x"]), len(ds.dimensions["y"])
        if path == RESULT:
            g = FileGrid(path)
            cx, cy = zip(*(g.centre(j - 0.5, k - 0.5) for j in (0, nx) for k in (0, ny)))
        else:
            cx, cy = (-25.0, nx * 50.0 - 25.0), (-25.0, ny * 50.0 - 25.0)
        assert x0 <= min(cx) and max(cx) <= x1 and y0 <= min(cy) and max(cy) <= y1, path
        if side == "vertical":
            assert outline.width < outline.height, (path, size)
            assert outline.height <= box.height + 1 and outline.height >= 0.95 * box.height
            assert box.y0 - 1 <= outline.y0 and outline.y1 <= box.y1 + 1, (path, size)
            assert outline.x0 >= box.x1, (path, size)
        else:
            assert outline.width > outline.height, (path, size)
            assert outline.width <= box.width + 1 and outline.width >= 0.95 * box.width
            assert outline.y1 < ax.get_tightbbox(renderer).y0, (path, size)
        # Everything on the page, and the map as large as the page's shape lets it.
        parts = [a.get_tightbbox(renderer) for a in fig.axes] + \
                [t.get_window_extent(renderer) for t in fig.texts] + \
                [found(fig, "furniture")[0].get_window_extent(renderer)]
        page = fig.bbox
        for part in parts:
            assert (part.x0 >= page.x0 - 1 and part.y0 >= page.y0 - 1 and
                    part.x1 <= page.x1 + 1 and part.y1 <= page.y1 + 1), (path, size, part)
        assert max(box.width / page.width, box.height / page.height) > 0.55, (path, size, box)
        matplotlib.pyplot.close(fig)
    print(f"layout: {len(cases)} grids and pages, colour bars within the map's side")


def check_directions():
    """North arrow to true north (where the file's longitudes stay), field arrows at the grid's
    orientation from it, arrow key and scale bar at the map's scale."""
    g = FileGrid(HD)
    # True north in the plane at the middle of the grid from the lon/lat of the cells around it:
    # the step in (j, k) that keeps the longitude and raises the latitude.
    j, k = g.nx // 2, g.ny // 2
    per_cell = np.array([[g.lon[k, j + 1] - g.lon[k, j - 1], g.lon[k + 1, j] - g.lon[k - 1, j]],
                         [g.lat[k, j + 1] - g.lat[k, j - 1], g.lat[k + 1, j] - g.lat[k - 1, j]]])
    step = np.linalg.solve(per_cell, [0.0, 1.0])
    north_expected = angle(np.array([[g.gt[1], g.gt[2]], [g.gt[4], g.gt[5]]]) @ step)
    assert 0.3 < north_expected < 0.8, north_expected  # west of zone 32's central meridian

    def north_of(fig):
        tip, _, notch, _ = found(fig, "north-arrow")[0].get_xy()[:4]
        return angle(tip - notch)

    fig = figure_of(HD, items=["flux"], set=6)
    north = north_of(fig)
    assert abs(north - north_expected) < 0.02, (north, north_expected)
    # Each field arrow's bearing from true north: the grid's orientation turned by the angle of
    # the flux from the grid's y axis.
    with netCDF4.Dataset(HD) as hd:
        pa, qb = face_to_points(np.ma.filled(hd["P"][6], 0.0).astype(float),
                                np.ma.filled(hd["Q"][6], 0.0).astype(float))
    arrows = found(fig, "field-arrows")[0]
    cj, ck = g.cell_of(arrows.X, arrows.Y)
    bearing = (angle(np.array([arrows.U, arrows.V])) - north) % 360.0
    expected = (g.orientation + angle(np.array([pa[ck, cj], qb[ck, cj]]))) % 360.0
    off = (bearing - expected + 180.0) % 360.0 - 180.0
    assert len(off) > 50 and np.abs(off).max() < 0.15, np.abs(off).max()
    matplotlib.pyplot.close(fig)

    # Linear arrows (flux) on a uniform field: the key's arrow is as long per unit as the field's.
    local = write_grid(os.path.join(scratch, "uniform.nc"), 40, 30, flux=(3.0, 4.0))
    fig = figure_of(local, items=["flux"])
    assert abs(north_of(fig)) < 1e-9, north_of(fig)  # the local plane: its y axis
    renderer = fig.canvas.get_renderer()
    ax = axes(fig, "map")
    per_unit = ax.get_window_extent(renderer).width / np.ptp(ax.get_xlim())  # pixels per m
    arrows = found(fig, "field-arrows")[0]
    field_px = np.hypot(arrows.U, arrows.V) / arrows.scale * per_unit
    key = found(fig, "arrow-key")[0].get_window_extent(renderer).width
    magnitude = float(found(fig, "arrow-key-label")[0].get_text().split()[0])
    assert abs(key / magnitude - field_px.mean() / 5.0) < 0.02 * key / magnitude, \
        (key, magnitude, field_px.mean())
    assert np.angle(arrows.U.mean() + 1j * arrows.V.mean(), deg=True).round(3) == \
        np.round(np.degrees(np.arctan2(4.0, 3.0)), 3)
    matplotlib.pyplot.close(fig)

    # A LONG/LAT grid drawn with a degree of latitude 1/cos(latitude) times a degree of longitude:
    # the arrows keep their bearing on the page, north is up.
    geographic = write_grid(os.path.join(scratch, "geographic.nc"), 40, 30, flux=(3.0, 4.0),
                            transform=(8.0, 0.0015, 0.0, 60.0, 0.0, 0.0009))
    fig = figure_of(geographic, items=["flux"])
    assert abs(north_of(fig)) < 1e-9, north_of(fig)
    arrows = found(fig, "field-arrows")[0]
    start = axes(fig, "map").transData.transform(np.c_[arrows.X, arrows.Y])
    end = axes(fig, "map").transData.transform(np.c_[arrows.X + arrows.U / arrows.scale,
                                                     arrows.Y + arrows.V / arrows.scale])
    on_page = angle((end - start).T)
    assert np.allclose(on_page, np.degrees(np.arctan2(3.0, 4.0)), atol=0.01), on_page
    matplotlib.pyplot.close(fig)

    # Square-root arrows (transport): an arrow of a magnitude below the top of the scale is the
    # key's length times the square root of the ratio of the two.
    fig = figure_of(RESULT)
    renderer = fig.canvas.get_renderer()
    ax = axes(fig, "map")
    per_unit = ax.get_window_extent(renderer).width / np.ptp(ax.get_xlim())
    arrows = found(fig, "field-arrows")[0]
    r = FileGrid(RESULT)
    with netCDF4.Dataset(RESULT) as result:
        qa, qb = face_to_points(np.ma.filled(result["avrg__Ps"][0], 0.0).astype(float),
                                np.ma.filled(result["avrg__Qs"][0], 0.0).astype(float))
    cj, ck = r.cell_of(arrows.X, arrows.Y)
    size = np.hypot(qa, qb)[ck, cj]
    below = size < np.percentile(size, 90)
    key = found(fig, "arrow-key")[0].get_window_extent(renderer).width
    label = found(fig, "arrow-key-label")[0].get_text()
    assert "√" in label and "m³/year per m" in label, label
    magnitude = float(label.split()[0])
    drawn = np.hypot(arrows.U, arrows.V)[below] / arrows.scale * per_unit
    assert np.allclose(drawn, key * np.sqrt(size[below] / magnitude), rtol=0.03, atol=0.3), \
        np.abs(drawn - key * np.sqrt(size[below] / magnitude)).max()
    # The scale bar: its label's length at the map's scale.
    bar = found(fig, "scale-bar")[0]
    words = found(fig, "scale-bar-label")[0].get_text().split()
    metres = float(words[0]) * (1000.0 if words[1] == "km" else 1.0)
    assert abs(bar.get_window_extent(renderer).width - metres * per_unit) < 1.5, words
    matplotlib.pyplot.close(fig)
    print(f"directions: north {north:.3f}° (expected {north_expected:.3f}°), "
          f"arrows within {np.abs(off).max():.3f}° of the orientation, key and scale bar to scale")


def dms(text):
    """8°21′E or 55°23′30″N to signed degrees."""
    d, m, s, side = re.fullmatch(r"(\d+)°(?:(\d+)′)?(?:(\d+)″)?([ENSW])", text).groups()
    value = int(d) + int(m or 0) / 60.0 + int(s or 0) / 3600.0
    return -value if side in "SW" else value


def check_degrees():
    """Labels in degrees: each tick's value is the longitude (latitude) of the cells under the
    line through it; a file without lon/lat cannot be labelled so."""
    g = FileGrid(RESULT)
    fig = figure_of(RESULT, degrees=True)
    ax = axes(fig, "map")
    checked = 0
    for ticks, labels, degrees_of, along in (
            (ax.get_xticks(), ax.get_xticklabels(), g.lon, "x"),
            (ax.get_yticks(), ax.get_yticklabels(), g.lat, "y")):
        assert len(ticks) >= 2, [t.get_text() for t in labels]
        for tick, label in zip(ticks, labels):
            value = dms(label.get_text())
            other = np.linspace(*(ax.get_ylim() if along == "x" else ax.get_xlim()), 400)
            x, y = (np.full_like(other, tick), other) if along == "x" else \
                (other, np.full_like(other, tick))
            cj, ck = g.cell_of(x, y)
            inside = (cj >= 0) & (cj < g.nx) & (ck >= 0) & (ck < g.ny)
            if not inside.any():
                continue
            under = degrees_of[ck[inside], cj[inside]]
            assert under.min() - 0.002 <= value <= under.max() + 0.002, \
                (label.get_text(), under.min(), under.max())
            checked += 1
    assert checked >= 4, checked
    matplotlib.pyplot.close(fig)
    local = write_grid(os.path.join(scratch, "local.nc"), 20, 10)
    _, said = vavaz_plot("--degrees", "--item", "H", local, status=1)
    assert "cannot be labelled in degrees" in said, said
    print(f"degrees: {checked} tick labels name the cells under them")


check_formats()
check_points()
check_items()
check_layout()
check_directions()
check_degrees()
