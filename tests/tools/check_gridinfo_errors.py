"""vavaz-gridinfo on files it cannot read: one line on standard error that names the file and
says why (the system's reason where the system refused it), nothing on standard output, exit
status 1, with and without --json. A wrong command line is status 2.
Usage: check_gridinfo_errors.py GRIDINFO GOOD_FILE"""
import errno
import os
import shutil
import subprocess
import sys
import tempfile

import netCDF4

gridinfo, good = sys.argv[1:3]
work = tempfile.mkdtemp()


def path(name):
    return os.path.join(work, name)


with open(path("notes.nc"), "w") as f:
    f.write("not a grid\n")
os.mkdir(path("folder.nc"))
# The first part of a good file: its HDF5 superblock says the file is longer.
with open(good, "rb") as f, open(path("cut.nc"), "wb") as cut:
    cut.write(f.read(2048))
with netCDF4.Dataset(path("no_items.nc"), "w") as ds:
    ds.createDimension("time", 2)
    ds.createVariable("time", "f8", ("time",))[:] = [0.0, 60.0]
    ds["time"].units = "seconds"
with netCDF4.Dataset(path("uneven_time.nc"), "w") as ds:
    for name, size in (("time", 3), ("x", 2)):
        ds.createDimension(name, size)
    ds.createVariable("time", "f8", ("time",))[:] = [0.0, 60.0, 180.0]
    ds["time"].units = "seconds"
    ds.createVariable("grid_x", "f8", ("x",))[:] = [0.0, 1.0]
    ds.createVariable("a", "f4", ("time", "x"))[:] = 1.0

cases = [
    # file, what follows "Unable to open FILE: " (whole, or its start for "...")
    (path("missing.nc"), os.strerror(errno.ENOENT)),
    (path("folder.nc"), os.strerror(errno.EISDIR)),
    (path("notes.nc/inner.nc"), os.strerror(errno.ENOTDIR)),
    (path("notes.nc"), "not a NetCDF file the engine can read: NetCDF: Unknown file format"),
    (path("cut.nc"), "looks damaged: the file has 2048 bytes, its HDF5 superblock says ..."),
    (path("no_items.nc"), "no items: no data variable over time and grid"),
    (path("uneven_time.nc"), "invalid time axis: time values not equidistant at step 2"),
]
for name, reason in cases:
    for options in ([], ["--json"]):
        done = subprocess.run([gridinfo, *options, name], capture_output=True, text=True)
        expected = f"vavaz-gridinfo: Unable to open {name}: {reason}"
        what = (options, name, done.stderr)
        assert done.returncode == 1, what
        assert done.stdout == "", what
        if expected.endswith("..."):
            assert done.stderr.startswith(expected[:-3]) and done.stderr.count("\n") == 1, what
        else:
            assert done.stderr == expected + "\n", what
    print("refused:", done.stderr.strip())

for arguments in ([], ["--json"], ["--json", good, good], ["--frobnicate"], [good, "--json"]):
    done = subprocess.run([gridinfo, *arguments], capture_output=True, text=True)
    assert done.returncode == 2 and done.stdout == "", (arguments, done)
    assert "usage: vavaz-gridinfo FILE" in done.stderr, (arguments, done.stderr)
shutil.rmtree(work)
print("wrong command lines: status 2 and the usage")
