#!/usr/bin/env bash
# Installs what is needed, builds and starts Tinplate.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
dir="$here/../${TINPLATE_BUILD_DIR:-build}/bin"
if [ -x "$dir/tinplate" ]; then
  exec "$dir/tinplate" "$@"
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 ROM.nes [headless options]" >&2
  exit 2
fi
exec "$dir/tinplate-headless" "$@"
