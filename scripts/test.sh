#!/usr/bin/env bash
# Builds vavaz and runs every test: first the optimised build, then each fuzz harness for a short
# while, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

# A short run of each fuzz harness (clang, libFuzzer); scripts/fuzz.sh TARGET SECONDS runs longer
# campaigns.
for target in parameter_file transport_table grid_file; do
  scripts/fuzz.sh "$target" "${VAVAZ_FUZZ_SECONDS:-15}"
done

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVAVAZ_WERROR=ON -DVAVAZ_SANITIZE=ON \
  -DVAVAZ_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
