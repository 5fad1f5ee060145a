"""Prints a few figures of a vavaz result map file: the largest mean sediment transport, the range
of the initial rate of bed change and, when the file has the new bed, the range of the bed change
of the step.

Usage: /usr/bin/python3 scripts/result_figures.py RESULT_FILE
Exit status 0, or 1 when the file is missing or is not a result map file."""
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


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    path = sys.argv[1]
    if not os.path.isfile(path):
        fail(f"result file {path} not found (the run wrote no result file)")
    try:
        ds = netCDF4.Dataset(path)
    except OSError as error:
        fail(f"cannot read {path} as a NetCDF file: {error}")

    items = {name: find_item(ds, name) for name in ("avrg. Ps", "avrg. Qs", "init. dz/dt")}
    missing = [name for name, var in items.items() if var is None]
    if missing:
        fail(f"{path} has no item {', '.join(repr(m) for m in missing)}: not a result map file")
    if len(ds.dimensions["time"]) < 1:
        fail(f"{path} holds no time step")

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
    ds.close()


if __name__ == "__main__":
    main()
