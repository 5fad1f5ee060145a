"""xarray aligns a subarea result with its hydrodynamic input on grid_x/grid_y: the result's
coordinates are those of the same points of the input, so new bed minus the input's bathymetry
is the bed change of the step over exactly the area. Usage: check_alignment.py HD RESULT"""
import sys

import numpy as np
import xarray as xr

hd = xr.open_dataset(sys.argv[1]).swap_dims(x="grid_x", y="grid_y")
result = xr.open_dataset(sys.argv[2]).swap_dims(x="grid_x", y="grid_y")
new = result["new_bathy"].isel(time=0)
change = new - hd["Bathymetry"]
assert change.shape == new.shape, (change.shape, new.shape)
assert float(change.grid_x[0]) == float(result.grid_x[0]) > 0.0, float(change.grid_x[0])
step = (new - result["Static_item"]).values
assert np.array_equal(change.transpose("grid_y", "grid_x").values, step)
assert np.abs(step).max() > 0.0
# Averaged fields say so, over the sets averaged.
ps = result["avrg__Ps"]
assert ps.attrs["cell_methods"] == "time: mean", ps.attrs
bounds = result[result.time.attrs["bounds"]].values[0]
assert bounds[1] - bounds[0] == np.timedelta64(11 * 3726, "s"), bounds
assert "vavaz" in result.attrs["history"] and "run.spc" in result.attrs["history"]
print("result and input line up on grid_x/grid_y")
