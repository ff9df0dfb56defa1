#!/usr/bin/env bash
# Screenshots of the three windows on a fresh demo game folder, taken on a virtual
# display: form1.png, frmImgPrev.png and frmChar.png in OUT_FOLDER (default BUILD/screenshots).
# Usage: scripts/screenshots.sh [BUILD_FOLDER] [OUT_FOLDER]
# Needs xvfb-run (xvfb), xdotool and ImageMagick's import.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-$build/screenshots}
if [ -z "${ORVANE_SHOTS_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
    env ORVANE_SHOTS_DISPLAY=1 "$0" "$build" "$out"
fi

mkdir -p "$out"
work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$build/tools/demo/orvane-demo" "$work/game" "$build/tools/decompress/orvane_decompress" \
  "$(command -v bspatch)" "$(command -v bsdiff)" >/dev/null

# The window's own part of a screenshot of the whole screen.
shot() {  # window-id file
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

"$build/src/shell/qt/orvane-dlc-manager" "$work/game" &
pid=$!
main=$(xdotool search --sync --onlyvisible --name "Orvane DLC Manager 2.5 Beta by Telmar" | head -1)
sleep 1
# The first pending package (the list starts at 8,40 in the window), then its description.
xdotool mousemove --window "$main" 40 50 click 1
sleep 1
shot "$main" "$out/form1.png"

# The preview opens the enlarged window over the whole screen width.
xdotool mousemove --window "$main" 440 120 click 1
sleep 1
import -window root "$out/frmImgPrev.png"
xdotool mousemove 800 600 click 1
sleep 1

xdotool mousemove --window "$main" 440 430 click 1
sorter=$(xdotool search --sync --onlyvisible --name "Character Content ID Sorter" | head -1)
sleep 1
shot "$sorter" "$out/frmChar.png"
echo "$out/form1.png $out/frmImgPrev.png $out/frmChar.png"
