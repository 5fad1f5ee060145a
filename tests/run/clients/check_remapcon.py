"""CDO remaps the mean transport of a georeferenced result conservatively onto a regular lon/lat
grid over the area: the cell corners (lon_bnds, lat_bnds) let it, the remapped values stay within
those of the source, and the area mean of the remapped field is that of the source.
Usage: check_remapcon.py RESULT"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import xarray as xr

from client_tools import need

need("cdo")
result = sys.argv[1]
src = xr.open_dataset(result, decode_times=False)
assert "lon_bnds" in src and "lat_bnds" in src, list(src.variables)
lon0, lon1 = float(src.lon_bnds.min()), float(src.lon_bnds.max())
lat0, lat1 = float(src.lat_bnds.min()), float(src.lat_bnds.max())
step = 0.002  # degrees, about the cell size
work = tempfile.mkdtemp()
grid = os.path.join(work, "lonlat.txt")
with open(grid, "w") as f:
    f.write(f"gridtype = lonlat\nxsize = {int((lon1 - lon0) / step) + 1}\n"
            f"ysize = {int((lat1 - lat0) / step) + 1}\nxfirst = {lon0 + step / 2}\n"
            f"xinc = {step}\nyfirst = {lat0 + step / 2}\nyinc = {step}\n")
out = os.path.join(work, "remapped.nc")
subprocess.run(["cdo", "-s", f"remapcon,{grid}", "-selname,avrg__Ps", result, out], check=True)
remapped = xr.open_dataset(out, decode_times=False)["avrg__Ps"].values[0]
source = src["avrg__Ps"].values[0]
valid = np.isfinite(remapped)
assert valid.sum() > 0.3 * remapped.size, (valid.sum(), remapped.size)
tolerance = 1e-4 * np.abs(source).max()
assert remapped[valid].min() >= source.min() - tolerance, remapped[valid].min()
assert remapped[valid].max() <= source.max() + tolerance, remapped[valid].max()
# Area means: target cells weighted by their area on the sphere (cos lat) and the part covered.
lat = xr.open_dataset(out, decode_times=False)["lat"].values
weights = np.cos(np.radians(lat))[:, None] * np.ones_like(remapped)
mean = float((remapped[valid] * weights[valid]).sum() / weights[valid].sum())
print(f"remapped mean {mean:.4f}, source mean {source.mean():.4f} m3/year/m")
assert abs(mean - source.mean()) < 0.1 * np.abs(source).mean(), (mean, source.mean())
