#!/usr/bin/env bash
# Installs what is needed, builds the window (only what it needs, so the
# first start is quick) and starts Tinplate with the game given, or with the
# demo cartridge when none is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
TINPLATE_WINDOW_ONLY=1 "$here/build.sh"
dir="$here/../${TINPLATE_BUILD_DIR:-build}/bin"
if [ ! -x "$dir/tinplate" ]; then
  echo "run.sh: the window was not built: it needs Qt 6 Widgets (Debian: qt6-base-dev)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  exec "$dir/tinplate" "$dir/demo.nes"
fi
exec "$dir/tinplate" "$@"
