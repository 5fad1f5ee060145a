"""vavaz-plot draws the results of a run: the four maps of the result file, the transport over time
at a point of the time-series file and one map per record of the lightweight mode. Each picture
opens as a PNG of the expected size, and the transport map shows a field, not a blank frame.
Usage: check_plot.py VAVAZ_PLOT FOLDER_OF_THE_RUN"""
import os
import subprocess
import sys
import tempfile

import matplotlib.image as mpimg
import netCDF4
import numpy as np

plot, run = sys.argv[1], sys.argv[2]
generated = os.path.join(run, "generated")
out = tempfile.mkdtemp()
files = [os.path.join(generated, n) for n in
         ("estuary_result.nc", "estuary_transport_ts.nc", "estuary_lite.nc")]
printed = subprocess.run(["/usr/bin/python3", plot, "-o", out, "--point", "30,30", *files],
                         capture_output=True, text=True, check=True).stdout.split()
names = sorted(os.path.basename(p) for p in printed)
maps = ["estuary_result_bedchange.png", "estuary_result_dzdt.png", "estuary_result_newbed.png",
        "estuary_result_transport.png"]
# One map per record of the lightweight file.
with netCDF4.Dataset(files[2]) as lite:
    count = len(lite.dimensions["time"])
assert count > 1, count
records = [f"estuary_lite_record_{n:03d}.png" for n in range(1, count + 1)]
assert names == sorted(maps + records + ["estuary_transport_ts_point_30_30.png"]), names
for path in printed:
    image = mpimg.imread(path)
    height, width = image.shape[:2]
    expected = (450, 800) if "_point_" in path else (650, 800)
    assert (height, width) == expected, (path, image.shape)
    assert image[..., :3].std() > 0.05, path
transport = mpimg.imread(os.path.join(out, "estuary_result_transport.png"))[..., :3]
colours = np.unique((transport.reshape(-1, 3) * 255).astype(int), axis=0)
assert len(colours) > 200, len(colours)   # a colour scale, not a few flat areas
# The viridis field covers much of the frame: pixels neither white nor grey.
rgb = transport.reshape(-1, 3)
coloured = (rgb.max(axis=1) - rgb.min(axis=1)) > 0.15
assert coloured.mean() > 0.15, coloured.mean()
print(f"{len(printed)} pictures; the transport map has {len(colours)} colours")
