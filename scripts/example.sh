#!/usr/bin/env bash
# Builds vavaz (installing what is missing), generates the inputs of the example case when they
# are missing, runs vavaz on it with the progress shown on the console, and prints where the log
# and the result files are, with a few figures from the result. The exit status is vavaz's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
case_dir=examples/estuary
spc="$case_dir/run.spc"
generated="$case_dir/generated"
# Output files as named in run.spc.
result="$generated/estuary_result.nc"
series="$generated/estuary_transport_ts.nc"

if [ ! -f "$generated/estuary_hd.nc" ]; then
  echo "Generating the inputs of the example in $generated"
  build/tools/example/vavaz-example "$generated"
  echo
fi

# Results of an earlier run must not pass for this run's.
rm -f "$result" "$series"
echo "Running: vavaz $spc"
status=0
started=$(date +%s%N)
KORVA_PROGRESS=STDOUT build/src/run/vavaz "$spc" || status=$?
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))  # ms
log="${spc%.*}.log"
echo
printf 'Exit status: %d (after %d.%03d s)\n' "$status" $((elapsed / 1000)) $((elapsed % 1000))
echo "Run log:     $log"
echo "----- last lines of the run log -----"
tail -n 15 "$log" || true
echo "-------------------------------------"
if [ -f "$series" ]; then echo "Time series: $series"; fi
if [ -f "$result" ]; then
  echo "Result file: $result"
  /usr/bin/python3 scripts/result_figures.py "$result" || echo "(no figures from $result)"
elif [ "$status" -eq 0 ]; then
  echo "No result file: this run wrote none."
fi
exit "$status"
