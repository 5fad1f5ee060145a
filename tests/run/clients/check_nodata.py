"""GDAL, and QGIS, which reads through it, take a point for "no data" only where the file stores
its fill value: zeros of the transport and of dz/dt (still water, land-locked wet points) stay
valid. Every field of the result is read twice, through netCDF4 (the points that are not missing)
and through GDAL's mask band, and the two must agree point by point. QGIS compares a value with
the no-data value with an absolute tolerance of about 1e-15 (4 machine epsilons): no valid value
may lie that close to it, as zeros did to a fill value of -1e-30. The two libraries bring their
own builds of HDF5 and cannot share a process, so netCDF4 reads in a child.
Usage: check_nodata.py RESULT"""
import json
import subprocess
import sys

import numpy as np

from client_tools import need


def read_with_netcdf4(path):
    """Per field: the points that are not missing and those that are zero, as nested lists."""
    import netCDF4
    fields = {}
    with netCDF4.Dataset(path) as ds:
        for name, v in ds.variables.items():
            if v.dimensions[-2:] != ("y", "x") or v.dtype != np.float32 or name in ("lon", "lat"):
                continue
            stored = v[:]
            stored = stored.reshape((-1,) + stored.shape[-2:])[0]  # the first (only) step
            valid = ~np.ma.getmaskarray(stored)
            fields[name] = {"valid": valid.tolist(),
                            "zero": (valid & (np.ma.getdata(stored) == 0.0)).tolist()}
    return fields


if len(sys.argv) == 3 and sys.argv[1] == "--netcdf4":
    json.dump(read_with_netcdf4(sys.argv[2]), sys.stdout)
    sys.exit(0)

need("gdalinfo")
from osgeo import gdal  # noqa: E402  (after the check that GDAL is there)

gdal.UseExceptions()
path = sys.argv[1]
reference = json.loads(subprocess.run([sys.executable, __file__, "--netcdf4", path],
                                      capture_output=True, text=True, check=True).stdout)
assert reference, "no field in " + path
zeros_total = 0
for name, ref in reference.items():
    valid, zeros = np.array(ref["valid"]), np.array(ref["zero"])
    dataset = gdal.Open(f'NETCDF:"{path}":{name}')  # kept: its band lives only as long
    band = dataset.GetRasterBand(1)
    mask = band.GetMaskBand().ReadAsArray() > 0
    # GDAL turns a grid whose y axis grows into rows from the north: compare either way up.
    if not (np.array_equal(mask, valid) or np.array_equal(mask[::-1], valid)):
        sys.exit(f"{name}: GDAL counts {int(mask.sum())} valid points, netCDF4 {int(valid.sum())} "
                 f"of which {int(zeros.sum())} are zero (nodata {band.GetNoDataValue()})")
    values = band.ReadAsArray().astype(np.float64)
    nodata = band.GetNoDataValue()
    kQgisTolerance = 4 * np.finfo(np.float64).eps
    near = (np.abs(values - nodata) <= kQgisTolerance) & mask
    if near.any():
        sys.exit(f"{name}: {int(near.sum())} valid points within {kQgisTolerance:.1e} of the "
                 f"no-data value {nodata:g}: QGIS shows them as no data")
    zeros_total += int(zeros.sum())
    print(f"{name}: {int(valid.sum())} valid points, {int(zeros.sum())} of them zero, "
          f"nodata {band.GetNoDataValue():g}")
if zeros_total == 0:
    sys.exit("no zero in any field: the check would not see zeros taken for no data")
