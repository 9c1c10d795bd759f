#!/usr/bin/env bash
# Installs what is needed, builds and starts Tinplate with the game given,
# or with the demo cartridge when none is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
dir="$here/../${TINPLATE_BUILD_DIR:-build}/bin"
if [ $# -eq 0 ]; then
  exec "$dir/tinplate" "$dir/demo.nes"
fi
exec "$dir/tinplate" "$@"
