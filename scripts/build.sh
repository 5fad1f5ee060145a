#!/usr/bin/env bash
# Configures and builds vavaz in build/ (Release-like, warnings as errors). Extra arguments go to
# the CMake configure step; VAVAZ_BUILD_TARGETS (blank-separated) builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVAZ_WERROR=ON "$@" >/dev/null
targets=()
for target in ${VAVAZ_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
