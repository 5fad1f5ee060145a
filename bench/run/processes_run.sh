#!/usr/bin/env bash
# Time per set and peak resident memory per process of the example inlet on a large grid, run as
# 1 and as 2 MPI processes (one thread each): the pure-current case (Engelund & Hansen, with the
# time series that process 0 writes set by set) and the case with waves (Bijker). Usage:
# bench/run/processes_run.sh [SIZE] [SETS] [RUNS]   (after scripts/build.sh; SIZE default
# 1000x1000, SETS default 6, RUNS default 3). The time per set is taken from the console's progress
# lines, one per set, as they arrive: (time of the last set's line - time of the first's) / (SETS
# - 1), where a set's line is the first progress line that names it (the launcher gives process
# 0 a terminal, where the line is rewritten in place), so that start-up, the bed update and the
# result file do not count. Medians over RUNS runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
size=${1:-1000x1000}
sets=${2:-6}
runs=${3:-3}
engine=$PWD/build/src/run/vavaz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/example/vavaz-example --size "$size" --sets "$sets" "$work/generated" >/dev/null
nj=${size%x*}
nk=${size#*x}
root=()
[ "$(id -u)" -ne 0 ] || root=(--allow-run-as-root)

# The example's parameter file on the large grid: its area keeps 1 % of the grid off each border.
spc() {  # CASE
  sed -e "s/J_first = 3/J_first = $((nj / 100 + 1))/" -e "s/J_last = 299/J_last = $((nj - nj / 100 - 1))/" \
      -e "s/K_first = 3/K_first = $((nk / 100 + 1))/" -e "s/K_last = 196/K_last = $((nk - nk / 100 - 1))/" \
      -e "s/End_Time_of_Sediment_Calc = 11/End_Time_of_Sediment_Calc = $((sets - 1))/" \
      "examples/estuary/$1" >"$work/run.spc"
}

# Runs the case with N processes; prints the seconds per set and leaves rss.<rank> (KiB).
run() {  # PROCESSES
  rm -f "$work"/rss.* "$work"/generated/estuary_*result.nc "$work"/generated/estuary_transport_ts.nc
  (cd "$work" && OMP_NUM_THREADS=1 KORVA_PROGRESS=STDOUT mpirun "${root[@]}" --oversubscribe -n "$1" \
     sh -c '/usr/bin/time -f %M -o rss.$OMPI_COMM_WORLD_RANK "$0" run.spc' "$engine") |
    /usr/bin/python3 -c '
import os, re, time
first, tail = {}, b""
while True:
    chunk = os.read(0, 4096)
    if not chunk:
        break
    now, tail = time.monotonic(), tail + chunk
    for m in re.finditer(rb"Set (\d+) of \d+", tail):
        first.setdefault(int(m.group(1)), now)
    tail = tail[-64:]
sets = sorted(first)
print("%.4f" % ((first[sets[-1]] - first[sets[0]]) / (sets[-1] - sets[0])))'
}

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

for case in run.spc run_waves.spc; do
  spc "$case"
  declare -A perSet peak
  for processes in 1 2; do
    perSet[$processes]=$(for _ in $(seq "$runs"); do run "$processes"; done | median)
    peak[$processes]=$(cat "$work"/rss.* | sort -n | tail -1)
    echo "$case, $processes process(es): ${perSet[$processes]} s per set (median of $runs runs of $sets sets);" \
         "peak memory per process" \
         "$(for f in "$work"/rss.*; do printf '%.1f MB ' "$(echo "$(cat "$f") * 1024 / 1000000" | bc -l)"; done)"
  done
  printf '%s: time per set, 2 against 1 process  : %.3f (target <= 0.55)\n' "$case" \
    "$(echo "${perSet[2]} / ${perSet[1]}" | bc -l)"
  printf '%s: peak memory per process, 2 against 1: %.4f (target <= 0.6)\n' "$case" \
    "$(echo "${peak[2]} / ${peak[1]}" | bc -l)"
done
