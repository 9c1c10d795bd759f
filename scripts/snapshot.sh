#!/usr/bin/env bash
# Records what every cartridge does, so a change that must not alter
# behaviour can be checked: for each public test cartridge and each of the
# project's own, with both renderers, the frame-600 hash, the machine state
# and the MIDI log.
# Usage: scripts/snapshot.sh OUTDIR [RUNNER [FRAMES]]
#        then: diff -r OLD NEW   (no output: the same behaviour)
#   SNAPSHOT_ARGS   more runner options for every run (--accurate, say)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out=${1:?usage: snapshot.sh OUTDIR [RUNNER [FRAMES]]}
runner=${2:-$here/build/bin/tinplate-headless}
frames=${3:-600}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
roms=()
for rom in "$here"/../shared/testroms/*.nes "$here"/build/testroms/*.nes "$here"/build/bin/demo.nes; do
  [ -f "$rom" ] && roms+=("$rom")
done
for rom in "${roms[@]}"; do
  name=$(basename "$rom" .nes)
  for mode in line tile; do
    extra=()
    [ "$mode" = tile ] && extra=(--tile-based)
    # Each run starts from an empty folder: no battery save or other file of
    # an earlier run reaches it.
    dir=$(mktemp -d "$work/run.XXXXXX")
    # shellcheck disable=SC2086
    "$runner" "$rom" --frames "$frames" --dir "$dir" --print-hash --dump "$out/$name.$mode.state" \
      --midi-log "$out/$name.$mode.midi" "${extra[@]}" ${SNAPSHOT_ARGS:-} 2>/dev/null | grep '^hash' > "$out/$name.$mode.hash" || true
  done
done
echo "${#roms[@]} cartridges recorded in $out"
