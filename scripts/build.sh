#!/usr/bin/env bash
# Configures and builds vavaz in build/ (Release-like, warnings as errors). Extra arguments go to
# the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAVAZ_WERROR=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
