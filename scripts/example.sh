#!/usr/bin/env bash
# Builds vavaz (installing what is missing) and runs it on the bundled example case, with the
# progress shown on the console.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
case_dir=examples/estuary
spc="$case_dir/run.spc"
echo "Running: vavaz $spc"
status=0
KORVA_PROGRESS=STDOUT build/src/run/vavaz "$spc" || status=$?
log="${spc%.*}.log"
echo
echo "Exit status: $status"
echo "Run log:     $log"
echo "----- last lines of the run log -----"
tail -n 15 "$log"
exit "$status"
