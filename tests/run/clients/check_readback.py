"""Files that NCO and CDO write from the engine's results open through the grid-file layer
(vavaz-gridinfo) with the right axes, and the statistics it shows are those of their values: an
ncra average and a cdo timmean of the time series, and a cdo selindexbox cut of the result map.
Usage: check_readback.py GRIDINFO HD RESULT SERIES"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import xarray as xr

from client_tools import need

need("ncra", "cdo")
gridinfo, hd, result, series = sys.argv[1:5]
work = tempfile.mkdtemp()


def summary(path):
    done = subprocess.run([gridinfo, "--json", path], capture_output=True, text=True)
    assert done.returncode == 0, (path, done.stderr)
    report = json.loads(done.stdout)
    axes = {a["name"]: [a["count"], a["spacing"], a["origin"]] for a in report["axes"]}
    return report, axes


def check(path, x0, y0, nx, ny, items):
    report, axes = summary(path)
    assert axes["x"] == [nx, 100.0, x0], (path, axes)
    assert axes["y"] == [ny, 100.0, y0], (path, axes)
    ds = xr.open_dataset(path, decode_times=False)
    for name, variable in items:
        item = next(i for i in report["items"] if i["name"] == name)
        values = ds[variable].values.astype(np.float32)
        # The report gives the stored floats themselves.
        assert np.float32(item["minimum"]) == np.nanmin(values), (path, name, item["minimum"])
        assert np.float32(item["maximum"]) == np.nanmax(values), (path, name, item["maximum"])
        assert item["missing"] == 0, (path, name, item["missing"])
    print(f"{os.path.basename(path)}: axes and statistics as in the values")


# The series' time mean has a smaller range than its sets: a stale actual_range would show.
averaged = os.path.join(work, "ncra.nc")
subprocess.run(["ncra", "-O", series, averaged], check=True)
check(averaged, 300.0, 300.0, 70, 45, [("Ps", "Ps"), ("Qs", "Qs")])
timmean = os.path.join(work, "timmean.nc")
subprocess.run(["cdo", "-s", "timmean", series, timmean], check=True, stderr=subprocess.DEVNULL)
check(timmean, 300.0, 300.0, 70, 45, [("Ps", "Ps"), ("Qs", "Qs")])
ranges = xr.open_dataset(series, decode_times=False)["Ps"].attrs["actual_range"]
assert ranges[1] > float(xr.open_dataset(timmean, decode_times=False)["Ps"].max()), ranges
# A cut of columns 5..30 and rows 3..20 (CDO counts from 1): grid points j = 4.., k = 2.. of the
# result, 3 + 4 and 3 + 2 of the hydrodynamic grid.
box = os.path.join(work, "box.nc")
subprocess.run(["cdo", "-s", "selindexbox,5,30,3,20", result, box], check=True,
               stderr=subprocess.DEVNULL)
check(box, 700.0, 500.0, 26, 18, [("avrg. Ps", "avrg__Ps"), ("new bathy", "new_bathy")])
cut = xr.open_dataset(box, decode_times=False)
whole = xr.open_dataset(result, decode_times=False)
assert np.array_equal(cut["new_bathy"].values[0], whole["new_bathy"].values[0, 2:20, 4:30])
report, _ = summary(box)
# The cut is placed at its own first point: the result's point (4, 2).
lon = float(whole.lon.values[2, 4])
assert abs(report["georeference"]["origin_longitude"] - lon) < 1e-9, (lon, report)
