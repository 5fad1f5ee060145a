"""xarray opens a result-like file of the engine: calendar time axis decoded to dates, the delete
value read as missing, lon/lat found as coordinates. Usage: check_xarray.py FILE"""
import sys

import numpy as np
import xarray as xr

ds = xr.open_dataset(sys.argv[1])
expected = np.array(["2021-03-04T06:00", "2021-03-05T06:00", "2021-03-06T06:00"],
                    dtype="datetime64[ns]")
assert (ds.time.values == expected).all(), ds.time.values
ps = ds["avrg__Ps"]
assert ps.attrs["long_name"] == "avrg. Ps"
assert np.isnan(ps.values[:, 0, 0]).all(), ps.values[:, 0, 0]
assert int(np.isnan(ps.values).sum()) == 3
assert ps.values[1, 0, 1] == 100.5, ps.values[1, 0, 1]
assert "lon" in ps.coords and "lat" in ps.coords, list(ps.coords)
assert ds.lon.dims == ("y", "x") and ds.lon.shape == (8, 12)
assert 15.4 < float(ds.lon.min()) and float(ds.lon.max()) < 15.6, float(ds.lon.min())
assert 52.2 < float(ds.lat.min()) and float(ds.lat.max()) < 52.3
print("xarray reads the file as CF says")
