#!/usr/bin/env bash
# Opens the program on the demo game folder, building the folder into demo/game first
# when it is missing.  Usage: scripts/run.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
gui=$build/src/shell/qt/orvane-dlc-manager
demo=$build/tools/demo/orvane-demo
game=$root/demo/game

if [ ! -x "$gui" ] || [ ! -x "$demo" ]; then
  echo "The windows are not built in $build (is qt6-base-dev installed?);" \
       "the command line is at $build/src/cli/orvane-dlc." >&2
  exit 1
fi
if [ ! -d "$game" ]; then
  # Built aside and moved in whole, so a failed build leaves no half folder behind.
  partial=$build/demo-game.partial
  rm -rf "$partial"
  "$demo" "$partial" "$build/tools/decompress/orvane_decompress" \
    "$(command -v bspatch || true)" "$(command -v bsdiff || true)" >/dev/null
  mkdir -p "$(dirname "$game")"
  mv "$partial" "$game"
  echo "Demo game folder: $game"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: DISPLAY is not set, so the windows cannot open here." >&2
  echo "Run 'make run' on a desktop, or under a virtual display: xvfb-run -a make run" >&2
  echo "The demo game folder is ready at $game." >&2
  exit 1
fi
exec "$gui" "$game"
