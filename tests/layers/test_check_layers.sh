#!/usr/bin/env bash
# The layer check passes on the tree and catches includes that break the layering, on a copy.
set -uo pipefail
check=$1 src=$2
passed=0 failed=0
expect() {  # expect NAME WANTED_STATUS PATTERN -- copy edited by the caller in $copy
  local name=$1 wanted=$2 pattern=$3 out rc
  out=$("$check" "$copy" 2>&1); rc=$?
  if [ "$rc" -eq "$wanted" ] && grep -qE "$pattern" <<<"$out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAILED: $name (status $rc)"; echo "$out"
  fi
}
fresh() { rm -rf "$copy"; cp -r "$src" "$copy"; }
copy=$(mktemp -d)/src
trap 'rm -rf "$(dirname "$copy")"' EXIT

fresh
expect "the tree as it is" 0 "every include"

fresh; echo '#include "run/time_loop.h"' >>"$copy/core/text.h"
expect "core including the top layer" 1 '^core/text.h:[0-9]+: src/core \(layer 1\) includes from src/run'

fresh; echo '  #  include "morphology/bed_update.h"' >>"$copy/transport/transport_field.cpp"
expect "a folder including one beside it" 1 'transport/transport_field.cpp:[0-9]+: .* from src/morphology'

fresh; echo '#include "setup/run_spec.h"' >>"$copy/gridfile/grid_file.h"
expect "gridfile including setup" 1 'gridfile/grid_file.h'

fresh; mkdir "$copy/extra"; echo '#include "core/text.h"' >"$copy/extra/a.h"
expect "a folder without a layer" 1 'src/extra: a folder with no layer'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
