#!/usr/bin/env bash
# Runs every public test cartridge (every .nes under ../shared/testroms/) and
# every test cartridge of the project for 600 frames in the runner built
# with AddressSanitizer and UndefinedBehaviorSanitizer, with both renderers,
# each with accurate emulation off and on.
# A run passes when it ends normally with no sanitizer report.
# Usage: scripts/sweep.sh [FRAMES]     (build in build-asan/, as sanitize.sh;
#        SWEEP_JOBS runs at a time, all cores by default)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
frames=${1:-600}
"$here/scripts/install-deps.sh"
TINPLATE_BUILD_DIR=build-asan CMAKE_BUILD_TYPE=Debug "$here/scripts/build.sh" -DTINPLATE_SANITIZE=ON >/dev/null
runner="$here/build-asan/bin/tinplate-headless"

roms=()
while IFS= read -r -d '' rom; do roms+=("$rom"); done < <(
  { [ -d "$here/../shared/testroms" ] && find "$here/../shared/testroms" -name '*.nes' -print0
    find "$here/build-asan/testroms" -name '*.nes' -print0; } | sort -z)

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export runner frames logs
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One run: ROM and mode (line, tile, line-acc, tile-acc); prints "ok" or
# "FAILED" with the reason.
one() {
  rom=$1 mode=$2
  extra=()
  case "$mode" in tile*) extra+=(--tile-based) ;; esac
  case "$mode" in *-acc) extra+=(--accurate) ;; esac
  log="$logs/$(basename "$rom" .nes).$mode.log"
  status=0
  "$runner" "$rom" --frames "$frames" "${extra[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'runtime error|AddressSanitizer|LeakSanitizer' "$log"; then
    echo "FAILED $(basename "$rom") ($mode): exit $status"
    grep -E 'runtime error|ERROR: |SUMMARY' "$log" | head -3 | sed 's/^/    /'
  else
    echo "ok     $(basename "$rom") ($mode)"
  fi
}
export -f one

results=$(for rom in "${roms[@]}"; do for mode in line tile line-acc tile-acc; do printf '%s\0%s\0' "$rom" "$mode"; done; done |
  xargs -0 -n 2 -P "${SWEEP_JOBS:-$(nproc)}" bash -c 'one "$0" "$1"')
printf '%s\n' "$results" | sort -k2
passed=$(grep -c '^ok' <<<"$results" || true)
failed=$(grep -c '^FAILED' <<<"$results" || true)
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
