#!/usr/bin/env bash
# End-to-end time and peak memory of the example case on 1 and on 2 threads, against the bytes of
# the run's grid fields. Usage: bench/run/example_run.sh [RUNS] [SPC]   (after scripts/build.sh)
# SPC defaults to examples/estuary/run.spc; examples/estuary/run_waves.spc is the case with waves.
# Prints the wall-clock time of every run, the median per thread count and the speed-up from 1 to
# 2 threads (on a machine busy with other work the speed-up says little).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-3}
spc=${2:-examples/estuary/run.spc}
engine=build/src/run/vavaz
[ -f examples/estuary/generated/estuary_hd.nc ] && [ -f examples/estuary/generated/estuary_waves.nc ] ||
  build/tools/example/vavaz-example examples/estuary/generated >/dev/null

rss_kb=0
declare -A walls
for threads in 1 2; do
  walls[$threads]=""
  for i in $(seq "$runs"); do
    report=$(OMP_NUM_THREADS=$threads KORVA_PROGRESS=NONE /usr/bin/time -v "$engine" "$spc" 2>&1 >/dev/null)
    walls[$threads]+="$(echo "$report" | awk -F': ' '/Elapsed \(wall clock\)/ {print $2}') "
    rss=$(echo "$report" | awk -F': ' '/Maximum resident set size/ {print $2}')
    [ "$rss" -gt "$rss_kb" ] && rss_kb=$rss
  done
done

# Bytes of the grid fields a run uses: on the computation area 13 single and 4 double precision
# fields, on the hydrodynamic grid 9 single precision fields, on the wave grid 3 (a pure-current
# run has one wave point).
/usr/bin/python3 - "$rss_kb" "${spc%.*}.log" "${walls[1]}" "${walls[2]}" <<'PY'
import re, statistics, sys
import netCDF4
rss_kb = int(sys.argv[1]); log = open(sys.argv[2]).read()
def seconds(text):
    parts = [float(p) for p in text.split(":")]
    return sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
walls = {1: [seconds(w) for w in sys.argv[3].split()], 2: [seconds(w) for w in sys.argv[4].split()]}
value = lambda key: int(re.search(r"^\s+%s : (-?\d+)" % key, log, re.M).group(1))
area = (value("J_last") - value("J_first") + 1) * (value("K_last") - value("K_first") + 1)
with netCDF4.Dataset("examples/estuary/generated/estuary_hd.nc") as hd:
    grid = len(hd.dimensions["x"]) * len(hd.dimensions["y"])
waves = grid if "Incl_Waves : 1" in log else 1
field_bytes = area * (13 * 4 + 4 * 8) + grid * 9 * 4 + waves * 3 * 4
target = 1.3 * field_bytes + 30e6
for threads, times in walls.items():
    print("%d thread(s), wall clock per run  : %s s (median %.2f s)"
          % (threads, ", ".join("%.2f" % t for t in times), statistics.median(times)))
print("speed-up from 1 to 2 threads     : %.2f" % (statistics.median(walls[1]) / statistics.median(walls[2])))
print("grid fields                      : %.1f MB (%d area points, %d grid points)" % (field_bytes / 1e6, area, grid))
print("peak resident memory (largest)   : %.1f MB" % (rss_kb * 1024 / 1e6))
print("target (1.3 x fields + 30 MB)    : %.1f MB -> %s" % (target / 1e6, "met" if rss_kb * 1024 <= target else "NOT met"))
PY
