"""gdalwarp places every cell of a georeferenced file at the same spot through the 2-D lon/lat
arrays (-geoloc) as through the file's GeoTransform: both warps of a field that numbers the cells
go onto one fine UTM grid, and the centre of each cell's pixels must agree within a tenth of a
cell. Usage: check_geoloc.py FILE VARIABLE EPSG"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import xarray as xr

from client_tools import need

need("gdalwarp", "gdal_translate", "gdalinfo")

path, variable, epsg = sys.argv[1], sys.argv[2], sys.argv[3]
ds = xr.open_dataset(path, decode_times=False)
ny, nx = ds.sizes["y"], ds.sizes["x"]
dx = float(ds.grid_x[1] - ds.grid_x[0])
work = tempfile.mkdtemp()
# A file like the input whose variable numbers its cells: id = j + nx * k.
ids = xr.Dataset({variable: (("y", "x"), (np.arange(nx)[None, :] + nx * np.arange(ny)[:, None])
                             .astype("float32"), {"grid_mapping": "crs",
                                                  "coordinates": "lat lon"})},
                 coords={"lon": ds.lon, "lat": ds.lat})
ids["crs"] = ds.crs
for name in ("grid_x", "grid_y"):
    ids[name] = ds[name]
numbered = os.path.join(work, "ids.nc")
ids.to_netcdf(numbered)


def warp(extra, out):
    subprocess.run(["gdalwarp", "-q", "-overwrite", "-t_srs", "EPSG:" + epsg, "-tr",
                    str(dx / 4), str(dx / 4), "-r", "near", "-dstnodata", "-1",
                    "-te", *extent, *extra, f'NETCDF:"{numbered}":{variable}', out],
                   check=True)
    return out


# The target extent from the GeoTransform warp, then the same grid for the geolocation warp.
first = os.path.join(work, "gt.tif")
subprocess.run(["gdalwarp", "-q", "-overwrite", "-t_srs", "EPSG:" + epsg, "-tr", str(dx / 4),
                str(dx / 4), f'NETCDF:"{numbered}":{variable}', first], check=True)
info = subprocess.run(["gdalinfo", first], capture_output=True, text=True, check=True).stdout
lines = info.splitlines()
ul = next(l for l in lines if l.startswith("Upper Left")).split("(")[1].split(")")[0].split(",")
lr = next(l for l in lines if l.startswith("Lower Right")).split("(")[1].split(")")[0].split(",")
extent = [ul[0].strip(), lr[1].strip(), lr[0].strip(), ul[1].strip()]
by_transform = warp([], os.path.join(work, "gt2.tif"))
by_geoloc = warp(["-geoloc"], os.path.join(work, "geoloc.tif"))


def centres(tif):
    subprocess.run(["gdal_translate", "-q", "-of", "XYZ", tif, tif + ".xyz"], check=True)
    xyz = np.loadtxt(tif + ".xyz")
    xyz = xyz[xyz[:, 2] >= 0]
    ids = xyz[:, 2].astype(int)
    count = np.bincount(ids, minlength=nx * ny)
    cx = np.bincount(ids, xyz[:, 0], minlength=nx * ny)
    cy = np.bincount(ids, xyz[:, 1], minlength=nx * ny)
    return count, cx, cy


n1, x1, y1 = centres(by_transform)
n2, x2, y2 = centres(by_geoloc)
# Cells away from the rim, seen whole in both warps.
inner = np.zeros((ny, nx), bool)
inner[2:-2, 2:-2] = True
inner = inner.ravel() & (n1 >= 12) & (n2 >= 12)
assert inner.sum() > 0.5 * (nx - 4) * (ny - 4), inner.sum()
distance = np.hypot(x1[inner] / n1[inner] - x2[inner] / n2[inner],
                    y1[inner] / n1[inner] - y2[inner] / n2[inner])
print(f"{inner.sum()} cells; largest distance {distance.max():.3f} m = "
      f"{distance.max() / dx:.3f} cell")
assert distance.max() < 0.1 * dx, distance.max()
