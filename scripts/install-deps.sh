#!/usr/bin/env bash
# Installs the Debian 12 packages Tinplate builds, runs and tests with.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config cc65 libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libfluidsynth-dev timgm6mb-soundfont libsdl2-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
