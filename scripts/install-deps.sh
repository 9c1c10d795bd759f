#!/usr/bin/env bash
# Installs the Debian 12 packages Tinplate builds, runs and tests with.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config      # the build
  libfluidsynth-dev timgm6mb-soundfont  # the synthesizer and a General MIDI bank for it
  cc65 libgtest-dev                     # the tests: the test cartridges' assembler, GoogleTest
  qt6-base-dev libsdl2-dev              # the window and the runner's PNG files; the joystick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "install-deps.sh: installing them needs root, and there is no sudo here; run as root:" >&2
    echo "  su -c 'bash $(cd "$(dirname "$0")" && pwd)/install-deps.sh'" >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
