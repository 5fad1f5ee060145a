"""Prints a few figures of a vavaz result map file: the largest mean sediment transport, the range
of the initial rate of bed change and, when the file has the new bed, the range of the bed change
of the step.

With --compare it then sets the transport of the file against that of a second result file of the
same grid (a run without waves) over the surf zone: the points where, in at least one
hydrodynamic set, the waves of the wave file are at their depth limit (a significant height of
at least 95 % of the largest Hs/h found in the file, the breaker index) and at least
--min-height high, so that the short waves of sheltered flats do not count.

Usage: /usr/bin/python3 scripts/result_figures.py RESULT_FILE
       /usr/bin/python3 scripts/result_figures.py RESULT_FILE --compare OTHER_RESULT
                        --waves WAVE_FILE --hd HD_FILE [--min-height METRES]
                        [--comparison-only]
The wave file's first item is taken as the significant wave height, and the hydrodynamic file's
item of type 100001 (or named H) as the water depth, set by set.
Exit status 0, or 1 when a file is missing or is not of the expected kind."""
import argparse
import os
import sys

import numpy as np
import netCDF4


def fail(message):
    print(f"result_figures: {message}", file=sys.stderr)
    sys.exit(1)


def find_item(ds, name):
    """The data variable whose long_name is the item name (names are stored blank-padded)."""
    for var in ds.variables.values():
        if getattr(var, "long_name", "").strip() == name:
            return var
    return None


def last_step(var):
    """The last time step of a dynamic item as a masked array (delete values masked)."""
    return np.ma.masked_invalid(np.ma.asarray(var[-1, ...], dtype=np.float64))


def where(ds, index):
    """Text naming a point (k, j) of the file's grid, with its geographic position if known."""
    k, j = (int(i) for i in index)
    text = f"point j = {j}, k = {k} of the result grid"
    if "lon" in ds.variables and "lat" in ds.variables:
        text += f" ({float(ds['lon'][k, j]):.5f} E, {float(ds['lat'][k, j]):.5f} N)"
    return text


def open_file(path, what):
    if not os.path.isfile(path):
        fail(f"{what} {path} not found")
    try:
        return netCDF4.Dataset(path)
    except OSError as error:
        fail(f"cannot read {path} as a NetCDF file: {error}")


def result_items(ds, path):
    """The mean transport components and dz/dt of a result map file."""
    items = {name: find_item(ds, name) for name in ("avrg. Ps", "avrg. Qs", "init. dz/dt")}
    missing = [name for name, var in items.items() if var is None]
    if missing:
        fail(f"{path} has no item {', '.join(repr(m) for m in missing)}: not a result map file")
    if len(ds.dimensions["time"]) < 1:
        fail(f"{path} holds no time step")
    return items


def dynamic_items(ds):
    return [v for v in ds.variables.values() if v.dimensions[:1] == ("time",) and v.ndim == 3]


def window_origin(result, full, path):
    """(k, j) of the result grid's first point in the grid of the input file `full`: a result file
    covers the run's subarea, found here by its geographic position."""
    ny, nx = result.variables["lon"].shape if "lon" in result.variables else (0, 0)
    fy, fx = full.variables["lon"].shape if "lon" in full.variables else (0, 0)
    if not ny or not fy:
        if result.dimensions["x"].size == full.dimensions["x"].size and \
                result.dimensions["y"].size == full.dimensions["y"].size:
            return 0, 0
        fail(f"{path} is not georeferenced and not of the input grid's size")
    distance = np.hypot(np.asarray(full["lon"][...]) - float(result["lon"][0, 0]),
                        np.asarray(full["lat"][...]) - float(result["lat"][0, 0]))
    k, j = np.unravel_index(np.argmin(distance), distance.shape)
    if k + ny > fy or j + nx > fx:
        fail(f"{path} does not lie inside the grid of the input files")
    return int(k), int(j)


def surf_zone(waves, hd, min_height):
    """Points where the waves break in at least one set, the breaker index found and the number of
    sets (see the module text)."""
    heights = dynamic_items(waves)
    depths = [v for v in dynamic_items(hd) if getattr(v, "krv_item_type", 0) == 100001
              or getattr(v, "long_name", "").strip() == "H"]
    if not heights or not depths:
        fail("the wave file has no wave height or the hydrodynamic file no depth H")
    hs = np.ma.filled(np.ma.asarray(heights[0][...], dtype=np.float64), 0.0)
    h = np.ma.filled(np.ma.asarray(depths[0][...], dtype=np.float64), 0.0)
    if hs.shape != h.shape:
        fail(f"wave heights {hs.shape} and depths {h.shape} differ in sets or grid")
    wet = h > 0.1  # m; thinner water says little about the waves
    ratio = np.where(wet, hs / np.where(wet, h, 1.0), 0.0)
    gamma = float(ratio.max())
    breaking = wet & (ratio >= 0.95 * gamma) & (hs >= min_height)
    return breaking.any(axis=0), gamma, hs.shape[0]


def magnitude_of(ds, path):
    items = result_items(ds, path)
    return np.ma.sqrt(last_step(items["avrg. Ps"])**2 + last_step(items["avrg. Qs"])**2)


def compare(ds, path, args):
    """Prints the transport of both runs over the surf zone and elsewhere."""
    other = open_file(args.compare, "result file")
    waves = open_file(args.waves, "wave file")
    hd = open_file(args.hd, "hydrodynamic file")
    here, there = magnitude_of(ds, path), magnitude_of(other, args.compare)
    if here.shape != there.shape:
        fail(f"{path} and {args.compare} differ in grid: {here.shape} and {there.shape}")
    zone, gamma, sets = surf_zone(waves, hd, args.min_height)
    k0, j0 = window_origin(ds, hd, path)
    ny, nx = here.shape
    zone = zone[k0:k0 + ny, j0:j0 + nx]
    both = ~np.ma.getmaskarray(here) & ~np.ma.getmaskarray(there)
    print(f"Surf zone: {int((zone & both).sum())} points of the result grid where, in at least one"
          f" of {sets} sets, Hs >= {args.min_height:g} m is at its depth limit"
          f" (Hs/h >= 0.95 x {gamma:.3f})")
    print(f"  {'transport |(Ps, Qs)|, m3/year per metre':<42}{'largest':>12}{'mean':>12}"
          f"{'mean elsewhere':>16}")
    means = []
    for label, field in ((f"with waves ({os.path.basename(path)})", here),
                         (f"current only ({os.path.basename(args.compare)})", there)):
        inside = np.ma.filled(field, np.nan)[zone & both]
        outside = np.ma.filled(field, np.nan)[~zone & both]
        if inside.size == 0:
            fail("the surf zone holds no point of the result grid")
        means.append(float(inside.mean()))
        print(f"  {label:<42}{float(inside.max()):>12.4g}{means[-1]:>12.4g}"
              f"{float(outside.mean()):>16.4g}")
    if means[1] > 0.0:
        print(f"  In the surf zone the mean transport with waves is {means[0] / means[1]:.3g} times"
              f" that of the current alone.")
    for f in (other, waves, hd):
        f.close()


def figures(ds, path, items):
    """Prints the figures of one result map file."""
    ps = last_step(items["avrg. Ps"])
    qs = last_step(items["avrg. Qs"])
    rate = last_step(items["init. dz/dt"])

    title = getattr(ds, "title", "").strip()
    ny, nx = ps.shape
    print(f"Result file: {path}")
    if title:
        print(f"  Title: {title}")
    print(f"  Grid: {nx} x {ny} points")

    # Ps and Qs are the transport through the x-face and the y-face of a point; their vector sum
    # is the transport at the point.
    magnitude = np.ma.sqrt(ps**2 + qs**2)
    if magnitude.count() == 0:
        print("  Transport: no values")
    else:
        at = np.unravel_index(np.ma.argmax(magnitude), magnitude.shape)
        print(f"  Largest transport |(Ps, Qs)|: {float(magnitude[at]):.4g} m3/year per metre"
              f" at {where(ds, at)}")
        print(f"  Largest |Ps|: {float(np.ma.max(np.ma.abs(ps))):.4g}, largest |Qs|:"
              f" {float(np.ma.max(np.ma.abs(qs))):.4g}")

    if rate.count() == 0:
        print("  dz/dt: no values")
    else:
        low = np.unravel_index(np.ma.argmin(rate), rate.shape)
        high = np.unravel_index(np.ma.argmax(rate), rate.shape)
        print(f"  dz/dt from {float(rate[low]):.4g} to {float(rate[high]):.4g} m/day")
        print(f"    largest erosion at {where(ds, low)}")
        print(f"    largest deposition at {where(ds, high)}")

    new_bed = find_item(ds, "new bathy")
    initial = [v for v in ds.variables.values()
               if v.dimensions == ("y", "x") and v.name not in ("lon", "lat")]
    if new_bed is not None and initial:
        change = last_step(new_bed) - np.ma.masked_invalid(np.ma.asarray(initial[0][...],
                                                                         dtype=np.float64))
        if change.count() > 0:
            print(f"  Bed change of the step: from {float(change.min()):.4g} to"
                  f" {float(change.max()):.4g} m")


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("result", nargs="?")
    parser.add_argument("--compare")
    parser.add_argument("--waves")
    parser.add_argument("--hd")
    parser.add_argument("--min-height", type=float, default=0.5)
    parser.add_argument("--comparison-only", action="store_true")
    parser.add_argument("-h", "--help", action="store_true")
    args, extra = parser.parse_known_args()
    if args.help or extra or not args.result or (args.compare and not (args.waves and args.hd)):
        print(__doc__, file=sys.stderr)
        sys.exit(0 if args.help else 2)
    path = args.result
    if not os.path.isfile(path):
        fail(f"result file {path} not found (the run wrote no result file)")
    ds = open_file(path, "result file")
    items = result_items(ds, path)
    if not (args.compare and args.comparison_only):
        figures(ds, path, items)
    if args.compare:
        compare(ds, path, args)
    ds.close()


if __name__ == "__main__":
    main()
