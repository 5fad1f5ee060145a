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

# The engine without MPI still builds and runs the example case (one process only).
cmake -S . -B build-nompi -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVAZ_WERROR=ON -DVAVAZ_MPI=OFF \
  -DVAVAZ_TESTS=OFF -DVAVAZ_BENCHMARKS=OFF >/dev/null
cmake --build build-nompi -j"$(nproc)" --target vavaz
example=$(mktemp -d)
cp examples/estuary/run.spc "$example/"
mkdir "$example/generated"
build/tools/example/vavaz-example --size 75x50 --sets 2 "$example/generated" >/dev/null
sed -i -e 's/J_last = 299/J_last = 73/' -e 's/K_last = 196/K_last = 48/' \
  -e 's/End_Time_of_Sediment_Calc = 11/End_Time_of_Sediment_Calc = 1/' "$example/run.spc"
(cd "$example" && KORVA_PROGRESS=NONE "$OLDPWD/build-nompi/src/run/vavaz" run.spc >/dev/null)
grep -q "Successful completion" "$example/run.log"
rm -rf "$example"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVAVAZ_WERROR=ON -DVAVAZ_SANITIZE=ON \
  -DVAVAZ_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
