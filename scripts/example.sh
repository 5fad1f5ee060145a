#!/usr/bin/env bash
# Builds vavaz (installing what is missing), generates the inputs of the example case when they
# are missing, and runs vavaz on its two parameter files with the progress shown on the console:
# run.spc (current only) and run_waves.spc (waves and current). For each run it prints where the
# log and the result files are, with a few figures from the result and the paths of its pictures
# (vavaz-plot), and at the end it compares the transport of the two runs where the waves break.
# The exit status is 0 when both runs succeed, otherwise that of the first run that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the programs the example runs (vavaz-plot is made when the build is configured); the tests
# and benchmarks are built by scripts/test.sh.
VAVAZ_BUILD_TARGETS="vavaz vavaz-example" scripts/build.sh
case_dir=examples/estuary
generated="$case_dir/generated"
hd="$generated/estuary_hd.nc"
waves="$generated/estuary_waves.nc"

if [ ! -f "$hd" ] || [ ! -f "$waves" ]; then
  echo "Generating the inputs of the example in $generated"
  build/tools/example/vavaz-example "$generated"
  echo
fi

# run_case SPC RESULT [SERIES]: runs vavaz on SPC and prints the figures of RESULT; the output
# files as named in SPC. Returns vavaz's exit status.
run_case() {
  local spc=$1 result=$2 series=${3:-}
  # Results of an earlier run must not pass for this run's.
  rm -f "$result" ${series:+"$series"}
  echo "Running: vavaz $spc"
  local status=0 started elapsed
  started=$(date +%s%N)
  KORVA_PROGRESS=STDOUT build/src/run/vavaz "$spc" || status=$?
  elapsed=$(( ($(date +%s%N) - started) / 1000000 ))  # ms
  local log="${spc%.*}.log"
  echo
  printf 'Exit status: %d (after %d.%03d s)\n' "$status" $((elapsed / 1000)) $((elapsed % 1000))
  echo "Run log:     $log"
  echo "----- last lines of the run log -----"
  tail -n 15 "$log" || true
  echo "-------------------------------------"
  if [ -n "$series" ] && [ -f "$series" ]; then echo "Time series: $series"; fi
  if [ -f "$result" ]; then
    /usr/bin/python3 scripts/result_figures.py "$result" || echo "(no figures from $result)"
    echo "Pictures (vavaz-plot):"
    build/tools/plot/vavaz-plot "$result" ${series:+"$series"} | sed 's/^/  /' ||
      echo "(no pictures of $result)"
  elif [ "$status" -eq 0 ]; then
    echo "No result file: this run wrote none."
  fi
  echo
  return "$status"
}

current_result="$generated/estuary_result.nc"
waves_result="$generated/estuary_waves_result.nc"
status=0
run_case "$case_dir/run.spc" "$current_result" "$generated/estuary_transport_ts.nc" || status=$?
waves_status=0
run_case "$case_dir/run_waves.spc" "$waves_result" || waves_status=$?
if [ "$status" -eq 0 ]; then status=$waves_status; fi

if [ -f "$current_result" ] && [ -f "$waves_result" ]; then
  echo "Waves and current against current only, where the waves break:"
  /usr/bin/python3 scripts/result_figures.py "$waves_result" --compare "$current_result" \
    --waves "$waves" --hd "$hd" --comparison-only || echo "(no comparison)"
fi
exit "$status"
