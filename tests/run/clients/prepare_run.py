"""Runs vavaz on a small georeferenced example for the client checks: the tidal inlet of the
example on 75 x 50 points of 100 m (UTM zone 32, turned 20 degrees), computed on a subarea that
starts at j = 3, k = 3, with the time series saved and the lightweight mode on. Usage: prepare_run.py EXAMPLE VAVAZ SPC DIR"""
import os
import re
import shutil
import subprocess
import sys

example, vavaz, spc, folder = sys.argv[1:5]
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
subprocess.run([example, "--size", "75x50", os.path.join(folder, "generated")], check=True,
               stdout=subprocess.DEVNULL)
text = open(spc).read()
text = re.sub(r"J_last = \d+", "J_last = 72", text)
text = re.sub(r"K_last = \d+", "K_last = 47", text)
# The lightweight mode on, as its comment in the parameter file says.
text = re.sub(r"// (Use_lite_DUNA|lite_steps|lite_savefreq|liteDUNA_FileName) =", r"\1 =", text)
text = re.sub(r"lite_steps = \d+", "lite_steps = 6", text)  # two records are enough here
with open(os.path.join(folder, "run.spc"), "w") as f:
    f.write(text)
env = dict(os.environ, KORVA_PROGRESS="NONE")
subprocess.run([vavaz, os.path.join(folder, "run.spc")], check=True, env=env)
for name in ("estuary_result.nc", "estuary_transport_ts.nc", "estuary_lite.nc"):
    assert os.path.exists(os.path.join(folder, "generated", name)), name
print("run written in", folder)
