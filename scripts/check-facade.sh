#!/usr/bin/env bash
# The window drives the machine only through its facade, machine/Emulator.h.
# It holds the machine as a const reference (Emulator::View), so the
# compiler refuses any write to it; this check fails, naming file and line,
# on what would get round that in frontend/:
#
#   - a const_cast, or a call of the facade's MachineForTests;
#   - a Machine reference, pointer or object that is not const;
#   - an include of a core header other than the facade, the machine's
#     types, the platform services and the window's own sound devices (the
#     frame loop, slots, movies and game start are the facade's to call).
#
# Usage: check-facade.sh [ROOT]   (ROOT: the source tree, default the one
# this script is in)
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root/frontend" 2>/dev/null || { echo "check-facade.sh: no frontend/ in $root" >&2; exit 2; }

allowed=" machine/Emulator.h machine/Machine.h cartridge/Cartridge.h cartridge/Mapper.h sound/FluidSynthDevice.h sound/MidiDevice.h sound/SmfRecorder.h sound/WavRecorder.h "
core_folders=" machine cpu ppu cartridge sound core "

faults=0
report() {
  echo "$1" >&2
  faults=$((faults + 1))
}

while IFS= read -r -d '' file; do
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    code="${line%%//*}"  # comments may name anything
    if [[ "$code" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target="${BASH_REMATCH[1]}"
      folder="${target%%/*}"
      if [[ "$core_folders" == *" $folder "* ]] && [[ "$allowed" != *" $target "* ]]; then
        report "frontend/$file:$number: #include \"$target\": the window reaches the machine through machine/Emulator.h"
      fi
      continue
    fi
    [[ "$code" == *const_cast* ]] && report "frontend/$file:$number: const_cast: the machine is the facade's to change"
    [[ "$code" == *MachineForTests* ]] && report "frontend/$file:$number: MachineForTests is for tests"
    # Every mention of the Machine type must be a const one (a forward
    # declaration aside).
    rest="$code"
    while [[ "$rest" =~ (^|[^[:alnum:]_])((const[[:space:]]+)?)Machine([^[:alnum:]_].*|$) ]]; do
      qualifier="${BASH_REMATCH[2]}"
      after="${BASH_REMATCH[4]}"
      if [ -z "$qualifier" ] && ! [[ "$after" =~ ^[[:space:]]*\;[[:space:]]*$ && "$code" =~ struct[[:space:]]+Machine ]]; then
        report "frontend/$file:$number: a Machine that is not const: the window reads the machine and commands the facade"
        break
      fi
      rest="$after"
    done
  done < "$file"
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0' | sort -z)

if [ "$faults" -gt 0 ]; then
  echo "check-facade.sh: $faults place(s) in frontend/ reach round the facade" >&2
  exit 1
fi
echo "check-facade.sh: frontend/ reaches the machine only through its facade"
