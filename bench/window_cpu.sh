#!/usr/bin/env bash
# The window's CPU at 60 fps with sound, as a player's desktop would see it:
# a private PulseAudio server with a null sink, a private X server (Xvfb) of
# 1280x1024, the window started on a cartridge at a zoom, and the CPU time
# (utime + stime from /proc) of the whole process, of each of its threads
# (by name) and of the sound server, over a span after the start.
# Not part of the test command: it needs xvfb, pulseaudio, pulseaudio-utils and
# (for PAUSED) xdotool.
#
# Usage: bench/window_cpu.sh BINARY ROM ZOOM [SECONDS] [RUNS]
#   ROM: a cartridge, or - for the window without a game;
#   ZOOM: 0 (1x), 1 (2x), 2 (3x) or 3 (Full); SECONDS: the span (default 20);
#   RUNS: how many times (default 2).
# Environment: WINDOW_ENV, extra VAR=value words for the window's environment;
#   SETTLE, seconds from the start to the span (default 6);
#   PAUSED=1: the span is taken with the game paused (Ctrl+P);
#   FULL_SCREEN=1: the span is taken in full screen (F11);
#   PROBE, a command run over the span with PID replaced by the window's
#   process id (e.g. "perf record -g -p PID -o /tmp/perf.data"), ended by
#   SIGINT at the span's end.
# The program runs without the capability to raise its threads' priority, as
# an ordinary user's would.
set -euo pipefail
binary=$(readlink -f "$1")
game=()
[ "$2" = - ] || game=("$(readlink -f "$2")")
zoom=$3
span=${4:-20}
runs=${5:-2}
settle=${SETTLE:-6}
hz=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/window-cpu.XXXXXX)
trap 'kill "${app:-}" "${pa:-}" "${xvfb:-}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/rt XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Tinplate"
chmod 700 "$XDG_RUNTIME_DIR"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$work/pa.log" \
  -L "module-null-sink sink_name=rec rate=48000 channels=2" -L "module-native-protocol-unix" &
pa=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink rec
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native

# CPU ticks of a process (all its threads) and of each thread by name.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
thread_ticks() {
  for t in /proc/"$1"/task/*; do
    name=$(cat "$t/comm" 2>/dev/null) || continue
    echo "$name $(awk '{print $14 + $15}' "$t/stat" 2>/dev/null || echo 0)"
  done | awk '{sum[$1] += $2} END {for (n in sum) print n, sum[n]}' | sort
}

for run in $(seq "$runs"); do
  printf '[StartUp]\nZoom=%s\n' "$zoom" >"$XDG_CONFIG_HOME/Tinplate/Tinplate.ini"
  # shellcheck disable=SC2086
  env ${WINDOW_ENV:-} setpriv --bounding-set -sys_nice --inh-caps -sys_nice "$binary" "${game[@]}" >"$work/app.log" 2>&1 &
  app=$!
  sleep "$settle"
  pid=$app
  [ -d "/proc/$pid" ] || { echo "window_cpu.sh: the window did not start" >&2; cat "$work/app.log" >&2; exit 1; }
  if [ "${FULL_SCREEN:-0}" = 1 ]; then
    window=$(xdotool search --onlyvisible --pid "$pid" --name . | head -1)
    xdotool windowfocus --sync "$window" key F11
    sleep 2
  fi
  if [ "${PAUSED:-0}" = 1 ]; then
    window=$(xdotool search --onlyvisible --pid "$pid" --name . | head -1)
    xdotool windowfocus --sync "$window" key ctrl+p
    sleep 2
  fi
  a0=$(ticks "$pid"); s0=$(ticks "$pa"); thread_ticks "$pid" >"$work/t0"
  probe=
  if [ -n "${PROBE:-}" ]; then
    # shellcheck disable=SC2086
    timeout -s INT "$span" ${PROBE//PID/$pid} >"$work/probe.log" 2>&1 &
    probe=$!
  fi
  sleep "$span"
  a1=$(ticks "$pid"); s1=$(ticks "$pa"); thread_ticks "$pid" >"$work/t1"
  [ -n "$probe" ] && { wait "$probe" 2>/dev/null || true; }
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  awk -v a="$((a1 - a0))" -v s="$((s1 - s0))" -v hz="$hz" -v span="$span" -v zoom="$zoom" -v run="$run" -v load="$load" \
    'BEGIN {printf "zoom %s run %s: process %.1f %%, sound server %.1f %% of a core over %s s (load %s)\n",
            zoom, run, 100 * a / hz / span, 100 * s / hz / span, span, load}'
  join -a 2 "$work/t0" "$work/t1" | awk -v hz="$hz" -v span="$span" \
    '{d = (NF == 3 ? $3 - $2 : $2); if (d > 0) printf "    %-16s %.1f %%\n", $1, 100 * d / hz / span}'
  kill "$pid" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
done
