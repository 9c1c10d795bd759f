#!/usr/bin/env bash
# Reads every #include of the program's folders and fails on one that runs
# against the order they depend in, naming its file and line:
#
#   frontend/   the window
#   tools/      the headless runner, the palette generator
#   machine/    the machine, wiring the components
#   cpu/ ppu/ cartridge/ sound/   the components, which never include each other
#   core/       shared types and the state-field tables; includes nothing
#   platform/   the services the emulation calls; includes nothing
#
# A folder includes itself and what lies below it. Outside frontend/ no
# header of Qt Widgets is included, and the core (machine/ and below)
# includes no Qt header at all. Tests, fuzzers and the demo sit on top and
# are not checked.
#
# Usage: check-includes.sh [ROOT]   (ROOT: the source tree, default the one
# this script is in)
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2

# What each folder may include besides itself.
declare -A below=(
  [frontend]="tools machine cpu ppu cartridge sound core platform"
  [tools]="machine cpu ppu cartridge sound core platform"
  [machine]="cpu ppu cartridge sound core platform"
  [cpu]="core platform"
  [ppu]="core platform"
  [cartridge]="core platform"
  [sound]="core platform"
  [core]=""
  [platform]=""
)
core_folders=" machine cpu ppu cartridge sound core platform "

# Qt's Widgets headers, where Qt is installed; without it that rule is skipped.
widgets=""
for dir in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  [ -d "$dir" ] && widgets="$dir" && break
done

faults=0
report() {
  echo "$1" >&2
  faults=$((faults + 1))
}

for folder in frontend tools machine cpu ppu cartridge sound core platform; do
  [ -d "$folder" ] || continue
  allowed=" $folder ${below[$folder]} "
  while IFS= read -r -d '' file; do
    number=0
    while IFS= read -r line || [ -n "$line" ]; do
      number=$((number + 1))
      [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
      kind="${BASH_REMATCH[1]}"
      target="${BASH_REMATCH[2]}"
      if [ "$kind" = "<" ]; then
        [[ "$target" == Q* ]] || continue
        if [[ "$core_folders" == *" $folder "* ]]; then
          report "$file:$number: #include <$target>: $folder/ is part of the core, which includes no Qt header"
        elif [ "$folder" != frontend ] && [ -n "$widgets" ] &&
             { [[ "$target" == QtWidgets* ]] || [ -e "$widgets/$target" ]; }; then
          report "$file:$number: #include <$target>: only frontend/ includes Qt Widgets"
        fi
        continue
      fi
      # A header beside the file is the folder's own.
      [ -e "$(dirname "$file")/$target" ] && [[ "$target" != */* ]] && continue
      included="${target%%/*}"
      [ "$included" = "$target" ] && continue
      [ -n "${below[$included]+known}" ] || continue
      if [[ "$allowed" != *" $included "* ]]; then
        report "$file:$number: #include \"$target\": $folder/ may not include $included/"
      fi
    done < "$file"
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) -print0 | sort -z)
done

if [ "$faults" -gt 0 ]; then
  echo "check-includes.sh: $faults include(s) against the order of the folders" >&2
  exit 1
fi
echo "check-includes.sh: every include follows the order of the folders"
