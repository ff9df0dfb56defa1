#!/usr/bin/env bash
# Opens the program on the bundled demo game folder.
set -euo pipefail
build=${1:-build}
if [ ! -x "$build/src/shell/orvane-dlc-manager" ]; then
  echo "The windows are not built yet; the command line is at $build/src/cli/orvane-dlc."
  exit 0
fi
exec "$build/src/shell/orvane-dlc-manager"
