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
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
