#!/usr/bin/env bash
# Runs one fuzz target of fuzz/ for a number of seconds on all cores and
# prints the executions and the findings.
# Usage: scripts/fuzz.sh TARGET SECONDS      (TARGET: rom, slot, movie, settings)
#   FUZZ_JOBS   workers at once (default: every core)
# Builds with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/. The corpus grows in build-fuzz/corpus/TARGET from seeds made
# anew from the project's test cartridges; findings land in
# build-fuzz/findings/TARGET (reproduce one: build-fuzz/bin/tinplate-fuzz-TARGET FILE).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target=${1:?usage: fuzz.sh TARGET SECONDS}
seconds=${2:?usage: fuzz.sh TARGET SECONDS}
jobs=${FUZZ_JOBS:-$(nproc)}
build="$here/build-fuzz"

"$here/scripts/install-deps.sh"
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (Debian: clang, libclang-rt-dev)" >&2; exit 2; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINPLATE_FUZZ=ON -DTINPLATE_BUILD_TESTS=OFF -DTINPLATE_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$build" --target "tinplate-fuzz-$target" tinplate-fuzz-seeds >/dev/null

seeds="$build/seeds"
rm -rf "$seeds"
"$build/bin/tinplate-fuzz-seeds" "$seeds" "$build/testroms" >/dev/null
corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
log="$build/fuzz-$target.log"
stamp="$build/fuzz-$target.started"
touch "$stamp"
before=$(find "$findings" -type f | wc -l)

echo "fuzzing $target for $seconds s with $jobs workers (log: $log)"
# Fork mode goes on past a finding and keeps every one.
"$build/bin/tinplate-fuzz-$target" -fork="$jobs" -max_total_time="$seconds" \
  -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10 -rss_limit_mb=2048 -max_len=1100000 \
  -artifact_prefix="$findings/" "$corpus" "$seeds/$target" >"$log" 2>&1 || true

last=$(grep -E '^#[0-9]+' "$log" | tail -1)
execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")
faults=$(grep -oE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' <<<"$last" | cut -d' ' -f2)
echo "$target: ${execs:-0} executions in $seconds s; out of memory/timeouts/crashes: ${faults:-0/0/0}"
echo "corpus: $(find "$corpus" -type f | wc -l) inputs; new findings: $(( $(find "$findings" -type f | wc -l) - before ))"
find "$findings" -type f -newer "$stamp" | sort | sed 's/^/  /'
grep -E 'SUMMARY: |ERROR: libFuzzer' "$log" | sort | uniq -c | sed 's/^/  /' || true
