#!/usr/bin/env bash
# The table of "Console sound" against the peer emulator: for each public
# cartridge with music and the demo, the runner's --wav and the peer's
# PEERBENCH_WAV over the same frames (with the same buttons held), compared
# by bench/sound_compare.py (loudness envelope per frame, spectra). Not part
# of the test command: it needs the peer (see ../shared/tools/peerbench) and
# Python 3 with NumPy (Debian: python3-numpy).
# Usage: bench/sound_compare.sh [FRAMES]   (default 3600)
# Environment: PEERBENCH_BIN (default /tmp/peerbench-bin/peerbench), PEER_CORE
# (default the nestopia libretro core), PYTHON (a python3 with NumPy).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
frames=${1:-3600}
peer=${PEERBENCH_BIN:-/tmp/peerbench-bin/peerbench}
core=${PEER_CORE:-/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so}
build="$here/build-bench"
python=${PYTHON:-}
if [ -z "$python" ]; then
  for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import numpy' 2>/dev/null; then python=$candidate; break; fi
  done
fi
[ -n "$python" ] || { echo "sound_compare.sh: needs Python 3 with NumPy (apt-get install python3-numpy)" >&2; exit 2; }
[ -x "$peer" ] && [ -f "$core" ] || { echo "sound_compare.sh: the peer is not installed (see ../shared/tools/peerbench/README.md)" >&2; exit 2; }

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINPLATE_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$build" --target tinplate-headless tinplate_demo >/dev/null
runner="$build/bin/tinplate-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# cartridge, and the buttons held (runner syntax; the peer's is the same)
cartridges=(
  "$here/../shared/testroms/spritecans.nes|"
  "$here/../shared/testroms/deadline_console_invitro.nes|"
  "$here/../shared/testroms/quantum_disco_brothers.nes|"
  "$here/../shared/testroms/smwstomp.nes|"
  "$here/../shared/testroms/nes15-NTSC.nes|start:120-125"
  "$build/bin/demo.nes|"
)
printf '%-26s %6s %9s %4s %15s %7s %5s %5s %6s\n' cartridge frames envelope lag "tempo (x)" bands dB dBmax gain
for entry in "${cartridges[@]}"; do
  rom=${entry%%|*}
  hold=${entry#*|}
  [ -f "$rom" ] || continue
  name=$(basename "$rom" .nes)
  ours_hold=() 
  [ -n "$hold" ] && ours_hold=(--hold "$hold")
  "$runner" "$rom" --frames "$frames" --dir "$work" --wav "$work/$name.ours.wav" "${ours_hold[@]}" >/dev/null
  PEERBENCH_WAV="$work/$name.peer.wav" PEERBENCH_HOLD="$hold" "$peer" "$core" "$rom" "$frames" >/dev/null
  "$python" "$here/bench/sound_compare.py" "$work/$name.ours.wav" "$work/$name.peer.wav" "$frames" "$name"
done
