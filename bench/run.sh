#!/usr/bin/env bash
# Speed figures of the headless runner, every frame drawn, no speed
# regulation, as one table. Per cartridge (the public test cartridges beside
# the project and the project's own):
#   - the median frames per second of both renderers over RUNS runs of
#     FRAMES frames, taken in alternating runs,
#   - the peer emulator's median over as many runs, measured in between, and
#     the ratio of the line-based renderer to it,
#   - host instructions per frame for both renderers, counted by callgrind:
#     a run of 2N frames less a run of N, so start-up and shut-down do not
#     count, and for the line-based one with the loop check off
#     (--no-loop-check), which counting repeated loops must never exceed,
#   - the peak resident memory of a line-based run,
#   - and a second table with accurate emulation on (--accurate): both
#     renderers' fps, taken in the same alternation, the ratio to the same
#     renderer without the switch, and the host instructions per frame,
#   - and a third with the console's sound chip on (--console-sound): the
#     line-based renderer's fps beside the same runs without it, and the host
#     instructions per frame with and without it and their ratio.
# Usage: bench/run.sh [FRAMES [RUNS [N]]]   (defaults 3000, 5 and 200)
# Environment: PEERBENCH, the peer's median script (default
# ../shared/tools/peerbench/peerbench-median); its column shows "-" where the
# peer is not installed. NO_CALLGRIND=1 leaves the instruction counts out.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
frames=${1:-3000}
runs=${2:-5}
counted=${3:-200}
build="$here/build-bench"
peer=${PEERBENCH:-$here/../shared/tools/peerbench/peerbench-median}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINPLATE_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$build" --target tinplate-headless tinplate_test_roms tinplate_demo >/dev/null
runner="$build/bin/tinplate-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

roms=()
for rom in "$here"/../shared/testroms/*.nes "$build"/testroms/*.nes "$build"/bin/demo.nes; do
  [ -f "$rom" ] && roms+=("$rom")
done

# The median of the numbers given, "-" for none (a peer not installed).
median() { tr ' ' '\n' | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

# Frames per second of one run of the runner; extra arguments go to it.
runner_fps() {
  "$runner" "$1" --frames "$frames" --dir "$work" --bench "${@:2}" 2>/dev/null |
    awk '$1 == "bench" { for (i = 1; i <= NF; ++i) if ($i == "frames/s,") print $(i - 1) }'
}

peer_fps() {
  [ -x "$peer" ] || return 0
  "$peer" "$1" "$frames" 1 2>/dev/null | awk '{ print $2 }' || true
}

# Host instructions of a whole run of the runner under callgrind.
host_instructions() {
  local out
  out=$(mktemp "$work/cg.XXXXXX")
  valgrind --tool=callgrind --callgrind-out-file="$out" "$runner" "$@" --dir "$work" >/dev/null 2>&1
  awk '$1 == "summary:" || $1 == "totals:" { print $2; exit }' "$out"
  rm -f "$out"
}

# Runner options of a mode: line, tile, line-acc, tile-acc.
mode_options() {
  case "$1" in
    tile) echo --tile-based ;;
    line-acc) echo --accurate ;;
    line-noloop) echo --no-loop-check ;;
    tile-acc) echo --tile-based --accurate ;;
    line-snd) echo --console-sound ;;
  esac
}

per_frame() {
  local rom=$1 mode=$2 extra
  read -r -a extra <<< "$(mode_options "$mode")"
  local once twice
  once=$(host_instructions "$rom" --frames "$counted" "${extra[@]}")
  twice=$(host_instructions "$rom" --frames $((2 * counted)) "${extra[@]}")
  echo $(((twice - once) / counted))
}

# The instruction counts do not depend on the load of the machine, so they
# run side by side; the timed runs come afterwards, one at a time.
if [ "${NO_CALLGRIND:-0}" != 1 ] && command -v valgrind >/dev/null; then
  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  for rom in "${roms[@]}"; do
    for mode in line line-noloop tile line-acc tile-acc line-snd; do
      echo "$rom $mode"
    done
  done | xargs -P "$jobs" -n 2 bash -c '
    '"$(declare -f host_instructions mode_options per_frame)"'
    runner="$0"; work="$1"; counted="$2"; rom="$3"; mode="$4"
    per_frame "$rom" "$mode" > "$work/$(basename "$rom" .nes).$mode.ir"
  ' "$runner" "$work" "$counted"
fi

echo "cores: $(nproc)   frames: $frames   runs: $runs   callgrind: frames $counted to $((2 * counted))"
printf '%-26s %9s %9s %9s %8s %8s %12s %14s %12s %8s\n' cartridge line-fps tile-fps peer-fps line/peer tile/line \
  line-Ir/frame loopoff-Ir/frame tile-Ir/frame rss-MB
fps_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
accurate_rows=()
sound_rows=()
for rom in "${roms[@]}"; do
  name=$(basename "$rom" .nes)
  line="" tile="" other="" line_acc="" tile_acc="" line_snd=""
  for _ in $(seq "$runs"); do
    line="$line $(runner_fps "$rom")"
    line_snd="$line_snd $(runner_fps "$rom" --console-sound)"
    line_acc="$line_acc $(runner_fps "$rom" --accurate)"
    tile="$tile $(runner_fps "$rom" --tile-based)"
    tile_acc="$tile_acc $(runner_fps "$rom" --tile-based --accurate)"
    other="$other $(peer_fps "$rom")"
  done
  line=$(echo "$line" | median)
  tile=$(echo "$tile" | median)
  line_acc=$(echo "$line_acc" | median)
  tile_acc=$(echo "$tile_acc" | median)
  line_snd=$(echo "$line_snd" | median)
  other=$(echo "$other" | median)
  ratio="-" tile_ratio="-"
  [ "$other" != "-" ] && ratio=$(awk -v a="$line" -v b="$other" 'BEGIN { printf "%.2f", a / b }')
  tile_ratio=$(awk -v a="$tile" -v b="$line" 'BEGIN { printf "%.2f", a / b }')
  rss="-"
  if [ -x /usr/bin/time ]; then
    rss=$(/usr/bin/time -f '%M' "$runner" "$rom" --frames "$frames" --dir "$work" 2>&1 >/dev/null | tail -n 1 |
      awk '{ printf "%.1f", $1 / 1024 }')
  fi
  irl=$(cat "$work/$name.line.ir" 2>/dev/null || echo -)
  irt=$(cat "$work/$name.tile.ir" 2>/dev/null || echo -)
  irn=$(cat "$work/$name.line-noloop.ir" 2>/dev/null || echo -)
  printf '%-26s %9s %9s %9s %8s %8s %12s %14s %12s %8s\n' "$name" "$line" "$tile" "$other" "$ratio" "$tile_ratio" \
    "$irl" "$irn" "$irt" "$rss"
  iral=$(cat "$work/$name.line-acc.ir" 2>/dev/null || echo -)
  irat=$(cat "$work/$name.tile-acc.ir" 2>/dev/null || echo -)
  accurate_rows+=("$(printf '%-26s %9s %9s %9s %9s %8s %8s %12s %12s' "$name" "$line" "$line_acc" "$tile" "$tile_acc" \
    "$(fps_ratio "$line_acc" "$line")" "$(fps_ratio "$tile_acc" "$tile")" "$iral" "$irat")")
  irls=$(cat "$work/$name.line-snd.ir" 2>/dev/null || echo -)
  ir_ratio="-"
  [ "$irl" != "-" ] && [ "$irls" != "-" ] && ir_ratio=$(fps_ratio "$irls" "$irl")
  sound_rows+=("$(printf '%-26s %9s %9s %8s %12s %12s %8s' "$name" "$line" "$line_snd" "$(fps_ratio "$line_snd" "$line")" \
    "$irl" "$irls" "$ir_ratio")")
done

echo
echo "accurate emulation (--accurate), the same runs:"
printf '%-26s %9s %9s %9s %9s %8s %8s %12s %12s\n' cartridge line-fps acc-fps tile-fps tacc-fps acc/line \
  tacc/tile acc-Ir/frame tacc-Ir/frame
printf '%s\n' "${accurate_rows[@]}"

echo
echo "console sound (--console-sound), line-based, the same runs:"
printf '%-26s %9s %9s %8s %12s %12s %8s\n' cartridge line-fps snd-fps snd/line line-Ir/frame snd-Ir/frame Ir-ratio
printf '%s\n' "${sound_rows[@]}"
