#!/usr/bin/env bash
# Speed figures of the headless runner: every frame drawn, no regulation.
# Usage: bench/run.sh [FRAMES]   (builds build-bench/ in Release first)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
frames=${1:-3000}
roms="$here/../shared/testroms"
TINPLATE_BUILD_DIR=build-bench CMAKE_BUILD_TYPE=Release "$here/scripts/build.sh" -DTINPLATE_BUILD_TESTS=OFF >/dev/null
runner="$here/build-bench/bin/tinplate-headless"
echo "cores: $(nproc)"
for rom in nestest spritecans nes15-NTSC deadline_console_invitro 240pee quantum_disco_brothers smwstomp oam3; do
  [ -f "$roms/$rom.nes" ] || continue
  for mode in line tile; do
    extra=""
    [ "$mode" = tile ] && extra="--tile-based"
    line=$("$runner" "$roms/$rom.nes" --frames "$frames" --bench $extra | grep '^bench')
    printf '%-26s %-5s %s\n' "$rom" "$mode" "${line#bench }"
  done
done
