#!/usr/bin/python3
"""vavaz-plot: quick-look pictures (PNG) of vavaz result files.

  vavaz-plot [-o FOLDER] [--point J,K | --at X,Y] FILE...

A result map file gives four maps: the mean transport magnitude with arrows turned to east and
north, the initial rate of bed change on a scale centred on zero, the new bed and the bed change of
the step (the last two only when the file holds the new bed). A time-series file gives the
transport over time at one point: grid indices J,K of the hydrodynamic grid (--point), projected
coordinates X,Y (--at), or by default the point of the largest mean transport. A lightweight
morphology file gives one map per record. Land (bed at or above the land value of the file) and
points where nothing moves (dry in every set, or without sediment) are grey. Georeferenced files
are drawn in their projected coordinates (longitude and latitude for a LONG/LAT grid), others in
the local grid metres. The pictures go beside the file (or into FOLDER); their paths are printed.
"""
import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.colors as mcolors  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import netCDF4  # noqa: E402
import numpy as np  # noqa: E402

UNITS = {4701: "m³/year per m", 4700: "m³/s per m", 2006: "m/day", 1000: "m"}
LAND_GREY = "0.75"


class Grid:
    """Cell corners and centres of a file's grid in the coordinates it is drawn in, and the
    directions of its axes there."""

    def __init__(self, ds):
        self.nx, self.ny = len(ds.dimensions["x"]), len(ds.dimensions["y"])
        gx, gy = ds["grid_x"][:].astype(float), ds["grid_y"][:].astype(float)
        self.dx = gx[1] - gx[0] if self.nx > 1 else float(ds["grid_x"].krv_spacing)
        self.dy = gy[1] - gy[0] if self.ny > 1 else float(ds["grid_y"].krv_spacing)
        self.j0, self.k0 = int(round(gx[0] / self.dx)), int(round(gy[0] / self.dy))
        crs = ds.variables.get("crs")
        transform = getattr(crs, "GeoTransform", None) if crs is not None else None
        if transform:
            gt = [float(v) for v in transform.split()]
            projection = getattr(crs, "krv_projection", "")
            wkt = getattr(crs, "crs_wkt", "")
            name = wkt.split('"')[1] if '"' in wkt else projection
            geographic = projection.strip().upper() == "LONG/LAT"
            self.labels = (("longitude (°)", "latitude (°)") if geographic else
                           (f"easting (m), {name}", f"northing (m), {name}"))
        else:  # the local plane, grid metres
            gt = [gx[0] - 0.5 * self.dx, self.dx, 0.0, gy[0] - 0.5 * self.dy, 0.0, self.dy]
            self.labels = ("x (m, local grid)", "y (m, local grid)")
        self.gt = gt
        j, k = np.meshgrid(np.arange(self.nx + 1), np.arange(self.ny + 1))
        self.cx, self.cy = self.place(j, k)
        j, k = np.meshgrid(np.arange(self.nx) + 0.5, np.arange(self.ny) + 0.5)
        self.x, self.y = self.place(j, k)
        # Unit vectors of the grid's x and y axes in the drawing plane.
        self.ex = np.array([gt[1], gt[4]]) / np.hypot(gt[1], gt[4])
        self.ey = np.array([gt[2], gt[5]]) / np.hypot(gt[2], gt[5])

    def place(self, j, k):
        gt = self.gt
        return gt[0] + j * gt[1] + k * gt[2], gt[3] + j * gt[4] + k * gt[5]

    def east_north(self, qa, qb):
        return qa * self.ex[0] + qb * self.ey[0], qa * self.ex[1] + qb * self.ey[1]


def item(ds, long_name):
    for var in ds.variables.values():
        if getattr(var, "long_name", None) == long_name:
            return var
    return None


def values(var, step=None):
    data = var[step] if step is not None else var[:]
    return np.ma.masked_invalid(np.ma.filled(data.astype(float), np.nan))


def unit(var):
    return UNITS.get(int(getattr(var, "krv_unit_code", 0)), getattr(var, "units", ""))


def point_transport(ps, qs):
    """Face transport averaged to the points (the face of a point and the one before it)."""
    qa, qb = ps.copy(), qs.copy()
    qa[:, 1:] = 0.5 * (ps[:, 1:] + ps[:, :-1])
    qb[1:, :] = 0.5 * (qs[1:, :] + qs[:-1, :])
    return qa, qb


def land_mask(ds, grid):
    bed_var = item(ds, "Static item")
    misc = getattr(ds, "KRV_Misc", None)
    if bed_var is None or misc is None or not np.isfinite(misc[3]) or abs(misc[3]) < 1e-20:
        return np.zeros((grid.ny, grid.nx), bool)
    return values(bed_var).filled(np.nan) >= float(misc[3])


def new_axes(grid, title, hidden=None):
    """Axes in the grid's coordinates; the hidden points (land, nothing moving) in grey."""
    fig, ax = plt.subplots(figsize=(8, 6.5), dpi=100)
    if hidden is not None and hidden.any():
        ax.pcolormesh(grid.cx, grid.cy, np.ma.masked_array(np.ones(hidden.shape), ~hidden),
                      cmap=mcolors.ListedColormap([LAND_GREY]), shading="flat")
    ax.set_aspect("equal")
    ax.set_xlabel(grid.labels[0])
    ax.set_ylabel(grid.labels[1])
    ax.set_title(title, fontsize=10)
    ax.ticklabel_format(useOffset=False, style="plain")
    return fig, ax


def save(fig, path, written):
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
    written.append(path)


def map_field(grid, field, title, label, path, written, diverging=False, cmap="viridis"):
    fig, ax = new_axes(grid, title, np.ma.getmaskarray(field))
    norm, extend = None, "neither"
    if diverging:
        # Centred on 0 and, like the transport, up to the 99th percentile of the size of the
        # change, so that a few peaks do not leave the rest white.
        size = np.ma.abs(field).compressed()
        limit = float(np.percentile(size, 99)) if size.size else 0.0
        if not limit > 0.0:
            limit = float(size.max()) if size.size and size.max() > 0.0 else 1.0
        norm = mcolors.TwoSlopeNorm(vcenter=0.0, vmin=-limit, vmax=limit)
        cmap, extend = "RdBu_r", "both"
    mesh = ax.pcolormesh(grid.cx, grid.cy, field, cmap=cmap, norm=norm, shading="flat")
    fig.colorbar(mesh, ax=ax, label=label, shrink=0.85, extend=extend)
    save(fig, path, written)


def map_transport(grid, ps, qs, hidden, title, label, path, written):
    qa, qb = point_transport(ps.filled(0.0), qs.filled(0.0))
    magnitude = np.ma.masked_array(np.hypot(qa, qb), hidden)
    # A few peaks (an inlet gorge) would leave the rest of the map in one colour: the scale and the
    # arrows stop at the 99th percentile, larger values show as the top colour and full arrows.
    top = float(np.percentile(magnitude.compressed(), 99)) if magnitude.count() else 0.0
    top = top if top > 0.0 else 1.0
    fig, ax = new_axes(grid, title, hidden)
    mesh = ax.pcolormesh(grid.cx, grid.cy, magnitude, cmap="viridis", vmin=0.0, vmax=top,
                         shading="flat")
    fig.colorbar(mesh, ax=ax, label=label, shrink=0.85, extend="max")
    every = max(1, max(grid.nx, grid.ny) // 20)
    pick = (slice(every // 2, None, every), slice(every // 2, None, every))
    shown = ~hidden[pick] & (magnitude.filled(0.0)[pick] > 0.0)
    if shown.any():
        # Arrow length grows with the square root of the transport, so that the direction shows
        # where little moves too.
        m = magnitude.filled(0.0)
        length = np.sqrt(np.minimum(m, top) / top) * top
        factor = np.where(m > 0.0, length / np.where(m > 0.0, m, 1.0), 0.0)
        east, north = grid.east_north(qa * factor, qb * factor)
        spacing = every * min(np.hypot(grid.gt[1], grid.gt[4]), np.hypot(grid.gt[2], grid.gt[5]))
        ax.quiver(grid.x[pick][shown], grid.y[pick][shown], east[pick][shown],
                  north[pick][shown], color="white", edgecolor="black", linewidth=0.3,
                  width=0.003, headwidth=4, headlength=4, headaxislength=3.5, angles="xy",
                  scale_units="xy", scale=top / (1.2 * spacing))
    save(fig, path, written)


def result_maps(ds, grid, stem, folder, written):
    ps, qs = values(item(ds, "avrg. Ps"), 0), values(item(ds, "avrg. Qs"), 0)
    rate_var = item(ds, "init. dz/dt")
    rate = values(rate_var, 0)
    still = (ps.filled(0.0) == 0.0) & (qs.filled(0.0) == 0.0) & (rate.filled(0.0) == 0.0)
    hidden = land_mask(ds, grid) | still
    title = ds.title.strip()
    map_transport(grid, ps, qs, hidden, f"{title}\nmean transport (arrows: √ of it)",
                  f"mean transport ({unit(item(ds, 'avrg. Ps'))})",
                  os.path.join(folder, stem + "_transport.png"), written)
    map_field(grid, np.ma.masked_array(rate, hidden), f"{title}\ninitial rate of bed change",
              f"dz/dt ({unit(rate_var)})", os.path.join(folder, stem + "_dzdt.png"), written,
              diverging=True)
    new_var, bed_var = item(ds, "new bathy"), item(ds, "Static item")
    if new_var is not None:
        new = values(new_var, 0)
        map_field(grid, np.ma.masked_array(new, land_mask(ds, grid)), f"{title}\nnew bed",
                  "bed level (m)", os.path.join(folder, stem + "_newbed.png"), written,
                  cmap="terrain")
        if bed_var is not None:
            change = new - values(bed_var)
            map_field(grid, np.ma.masked_array(change, hidden),
                      f"{title}\nbed change of the step", "bed change (m)",
                      os.path.join(folder, stem + "_bedchange.png"), written, diverging=True)


def chosen_point(grid, ps, qs, point, at):
    if point:
        j, k = (int(v) for v in point.split(","))
        j, k = j - grid.j0, k - grid.k0
    elif at:
        x, y = (float(v) for v in at.split(","))
        distance = np.hypot(grid.x - x, grid.y - y)
        k, j = np.unravel_index(np.argmin(distance), distance.shape)
    else:
        mean = np.hypot(ps.mean(axis=0), qs.mean(axis=0))
        k, j = np.unravel_index(np.ma.argmax(mean), mean.shape)
    if not (0 <= j < grid.nx and 0 <= k < grid.ny):
        sys.exit("vavaz-plot: the point lies outside the file's grid")
    return int(j), int(k)


def series_plot(ds, grid, stem, folder, written, point, at):
    ps_var, qs_var = item(ds, "Ps"), item(ds, "Qs")
    ps, qs = values(ps_var), values(qs_var)
    j, k = chosen_point(grid, ps, qs, point, at)
    times = netCDF4.num2date(ds["time"][:], ds["time"].units,
                             getattr(ds["time"], "calendar", "standard"),
                             only_use_cftime_datetimes=False, only_use_python_datetimes=True)
    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    ax.plot(times, ps[:, k, j], "o-", label="Ps (along x, j)")
    ax.plot(times, qs[:, k, j], "s-", label="Qs (along y, k)")
    ax.plot(times, np.hypot(ps[:, k, j], qs[:, k, j]), "k--", label="magnitude")
    ax.axhline(0.0, color="0.5", linewidth=0.8)
    ax.set_ylabel(f"transport ({unit(ps_var)})")
    ax.set_xlabel("time")
    x, y = grid.x[k, j], grid.y[k, j]
    ax.set_title(f"{ds.title.strip()}\npoint j = {j + grid.j0}, k = {k + grid.k0} "
                 f"({x:.1f}, {y:.1f})", fontsize=10)
    ax.legend()
    fig.autofmt_xdate()
    save(fig, os.path.join(folder, f"{stem}_point_{j + grid.j0}_{k + grid.k0}.png"), written)


def lite_maps(ds, grid, stem, folder, written):
    ps_var, qs_var = item(ds, "avrg. Ps"), item(ds, "avrg. Qs")
    hidden = land_mask(ds, grid)
    for record in range(len(ds.dimensions["time"])):
        map_transport(grid, values(ps_var, record), values(qs_var, record), hidden,
                      f"{ds.title.strip()}\nlightweight mode, record {record + 1}: transport",
                      f"transport ({unit(ps_var)})",
                      os.path.join(folder, f"{stem}_record_{record + 1:03d}.png"), written)


def plot_file(path, folder, point, at):
    written = []
    stem = os.path.splitext(os.path.basename(path))[0]
    folder = folder or os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    with netCDF4.Dataset(path) as ds:
        ds.set_auto_mask(True)
        grid = Grid(ds)
        if item(ds, "init. dz/dt") is not None:
            result_maps(ds, grid, stem, folder, written)
        elif item(ds, "z") is not None and item(ds, "avrg. Ps") is not None:
            lite_maps(ds, grid, stem, folder, written)
        elif item(ds, "Ps") is not None and item(ds, "Qs") is not None:
            series_plot(ds, grid, stem, folder, written, point, at)
        else:
            sys.exit(f"vavaz-plot: {path} is no result, time-series or lightweight mode file")
    return written


def main():
    parser = argparse.ArgumentParser(prog="vavaz-plot", description=__doc__.split("\n\n", 2)[2],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("-o", "--output", metavar="FOLDER", help="folder of the pictures")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--point", metavar="J,K", help="time series at grid point J,K")
    where.add_argument("--at", metavar="X,Y", help="time series at the point nearest X,Y")
    args = parser.parse_args()
    for path in args.files:
        if not os.path.exists(path):
            sys.exit(f"vavaz-plot: {path} does not exist")
        for picture in plot_file(path, args.output, args.point, args.at):
            print(picture)


if __name__ == "__main__":
    main()
