#!/usr/bin/env bash
# Configures and builds Tinplate in build/ (or $TINPLATE_BUILD_DIR); extra
# arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${TINPLATE_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$dir"
