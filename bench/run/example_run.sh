#!/usr/bin/env bash
# End-to-end time and peak memory of the example case, against the bytes of the run's grid
# fields. Usage: bench/run/example_run.sh [RUNS]   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-3}
engine=build/src/run/vavaz
spc=examples/estuary/run.spc
[ -f examples/estuary/generated/estuary_hd.nc ] || build/tools/example/vavaz-example examples/estuary/generated >/dev/null

walls=()
for i in $(seq "$runs"); do
  report=$(KORVA_PROGRESS=NONE /usr/bin/time -v "$engine" "$spc" 2>&1 >/dev/null)
  walls+=("$(echo "$report" | awk -F': ' '/Elapsed \(wall clock\)/ {print $2}')")
  rss_kb=$(echo "$report" | awk -F': ' '/Maximum resident set size/ {print $2}')
done

# Bytes of the grid fields: on the computation area 14 single and 4 double precision fields, on the
# hydrodynamic grid 10 single precision fields, on the wave grid 10 (a pure-current run has one
# wave point).
/usr/bin/python3 - "$rss_kb" "${walls[@]}" <<'PY'
import re, sys
import netCDF4
rss_kb = int(sys.argv[1]); walls = sys.argv[2:]
log = open("examples/estuary/run.log").read()
value = lambda key: int(re.search(r"^\s+%s : (-?\d+)" % key, log, re.M).group(1))
area = (value("J_last") - value("J_first") + 1) * (value("K_last") - value("K_first") + 1)
with netCDF4.Dataset("examples/estuary/generated/estuary_hd.nc") as hd:
    grid = len(hd.dimensions["x"]) * len(hd.dimensions["y"])
field_bytes = area * (14 * 4 + 4 * 8) + grid * 10 * 4 + 10 * 4
target = 1.3 * field_bytes + 30e6
print("example run, wall clock per run :", ", ".join(walls))
print("grid fields                     : %.1f MB (%d area points, %d grid points)" % (field_bytes / 1e6, area, grid))
print("peak resident memory            : %.1f MB" % (rss_kb * 1024 / 1e6))
print("target (1.3 x fields + 30 MB)   : %.1f MB -> %s" % (target / 1e6, "met" if rss_kb * 1024 <= target else "NOT met"))
PY
