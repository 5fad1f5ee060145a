#!/usr/bin/env bash
# Time per set and peak resident memory per process of the example inlet on a large grid, run as
# 1 and as 2 MPI processes (one thread each). Usage: bench/run/processes_run.sh [SIZE] [SETS]
# (after scripts/build.sh; SIZE default 1000x1000, SETS default 6). The time per set is the
# difference between a run of SETS sets and a run of one set, divided by SETS - 1, so that
# start-up, the bed update and the output writing drop out.
set -euo pipefail
cd "$(dirname "$0")/../.."
size=${1:-1000x1000}
sets=${2:-6}
engine=$PWD/build/src/run/vavaz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/example/vavaz-example --size "$size" --sets "$sets" "$work/generated" >/dev/null
nj=${size%x*}
nk=${size#*x}
root=()
[ "$(id -u)" -ne 0 ] || root=(--allow-run-as-root)

# The example's parameter file on the large grid: its area keeps 1 % of the grid off each border.
spc() {  # LAST_SET
  sed -e "s/J_first = 3/J_first = $((nj / 100 + 1))/" -e "s/J_last = 299/J_last = $((nj - nj / 100 - 1))/" \
      -e "s/K_first = 3/K_first = $((nk / 100 + 1))/" -e "s/K_last = 196/K_last = $((nk - nk / 100 - 1))/" \
      -e "s/End_Time_of_Sediment_Calc = 11/End_Time_of_Sediment_Calc = $1/" \
      examples/estuary/run.spc >"$work/run.spc"
}

# Runs the case with N processes; prints the wall-clock seconds and leaves rss.<rank> (KiB).
run() {  # PROCESSES
  rm -f "$work"/rss.* "$work"/generated/estuary_result.nc "$work"/generated/estuary_transport_ts.nc
  local start end
  start=$(date +%s.%N)
  (cd "$work" && OMP_NUM_THREADS=1 KORVA_PROGRESS=NONE mpirun "${root[@]}" --oversubscribe -n "$1" \
     sh -c '/usr/bin/time -f %M -o rss.$OMPI_COMM_WORLD_RANK "$0" run.spc >/dev/null' "$engine")
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

declare -A perSet peak
for processes in 1 2; do
  spc 0
  one=$(run "$processes")
  spc $((sets - 1))
  all=$(run "$processes")
  perSet[$processes]=$(echo "scale=3; ($all - $one) / ($sets - 1)" | bc)
  peak[$processes]=$(cat "$work"/rss.* | sort -n | tail -1)
  echo "$processes process(es): $sets sets in $all s, 1 set in $one s; per set ${perSet[$processes]} s;" \
       "peak memory per process $(for f in "$work"/rss.*; do printf '%.1f MB ' "$(echo "$(cat "$f") * 1024 / 1000000" | bc -l)"; done)"
done
echo "time per set, 2 against 1 process  : $(echo "scale=3; ${perSet[2]} / ${perSet[1]}" | bc) (target <= 0.55)"
echo "peak memory per process, 2 against 1: $(echo "scale=3; ${peak[2]} / ${peak[1]}" | bc) (target <= 0.6)"
