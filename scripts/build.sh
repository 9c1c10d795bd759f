#!/usr/bin/env bash
# Configures and builds Tinplate in build/ (or $TINPLATE_BUILD_DIR); extra
# arguments go to CMake. The window and what it needs come first, then the
# rest (the runner, the tests, the fuzz targets); with TINPLATE_WINDOW_ONLY=1
# only the window is built, as scripts/run.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${TINPLATE_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
# Without Qt there is no window to build first.
if ninja -C "$dir" -t query tinplate >/dev/null 2>&1; then
  cmake --build "$dir" --target tinplate
  [ "${TINPLATE_WINDOW_ONLY:-0}" = 1 ] && exit 0
fi
cmake --build "$dir"
