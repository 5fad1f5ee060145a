#!/usr/bin/env bash
# The grid-file fuzz harness's dictionary holds every krv_ attribute name the storage reads or
# writes, so that its inputs reach every branch of the reader.
#   check_fuzz_dictionary.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: check_fuzz_dictionary.sh SOURCE_DIR}"
status=0
for name in $(grep -o '"krv_[a-z_]*"' src/platform/netcdf_storage.cpp | sort -u); do
  grep -qxF "$name" tests/fuzz/grid_file.dict || { echo "missing in tests/fuzz/grid_file.dict: $name"; status=1; }
done
exit $status
