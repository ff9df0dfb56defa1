#!/usr/bin/env bash
# Screenshots of the three windows on a fresh demo game folder, taken on a virtual
# display: form1.png, frmImgPrev.png and frmChar.png of the Qt windows in OUT_FOLDER
# (default BUILD/screenshots), and win32-form1.png, win32-frmImgPrev.png and
# win32-frmChar.png of the Win32 windows under Wine when WINBUILD (default
# build-windows beside BUILD) holds orvane-dlc-manager.exe.
# Usage: scripts/screenshots.sh [BUILD_FOLDER] [OUT_FOLDER] [WINBUILD]
# Also log.png: `orvane-dlc log` after an install and a removal, in an xterm.
# Needs xvfb-run (xvfb), xdotool and ImageMagick's import; wine for the Win32 ones,
# xterm for the log.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-$build/screenshots}
winbuild=${3:-$(dirname "$build")/build-windows}
[ -d "$winbuild" ] && winbuild=$(cd "$winbuild" && pwd)
if [ -z "${ORVANE_SHOTS_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
    env ORVANE_SHOTS_DISPLAY=1 "$0" "$build" "$out" "$winbuild"
fi

mkdir -p "$out"
work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  [ -n "${WINEPREFIX:-}" ] && timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
demo() {  # folder
  "$build/tools/demo/orvane-demo" "$1" "$build/tools/decompress/orvane_decompress" \
    "$(command -v bspatch)" "$(command -v bsdiff)" >/dev/null
}

# The window's own part of a screenshot of the whole screen.
shot() {  # window-id file
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

# Waits (up to a minute) until a visible window of that name is there; its id.
window() {  # name
  timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -1
}

demo "$work/game"
"$build/src/shell/qt/orvane-dlc-manager" "$work/game" &
pid=$!
main=$(window "Orvane DLC Manager 2.5 Beta by Telmar")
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
sorter=$(window "Character Content ID Sorter")
sleep 1
shot "$sorter" "$out/frmChar.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "$out/form1.png $out/frmImgPrev.png $out/frmChar.png"

# The action log after an install and a removal, as `orvane-dlc log` shows it in a
# terminal (xterm, when it is there).
if command -v xterm >/dev/null 2>&1; then
  cli=$build/src/cli/orvane-dlc
  first=$("$cli" --game "$work/game" list | sed -n "s/^pending\t//p" | head -1)
  "$cli" --game "$work/game" install "$first" >/dev/null
  "$cli" --game "$work/game" uninstall "$first" >/dev/null
  xterm -geometry 120x24 -fa Monospace -fs 10 -title "orvane-dlc log" \
    -e sh -c "'$cli' --game '$work/game' log; sleep 60" &
  term=$!
  logwin=$(window "orvane-dlc log")
  sleep 1
  shot "$logwin" "$out/log.png"
  kill "$term" 2>/dev/null || true
  echo "$out/log.png"
else
  echo "screenshots: no xterm; the log's screenshot is left out" >&2
fi

exe=$winbuild/src/shell/win32/orvane-dlc-manager.exe
if [ ! -f "$exe" ] || ! command -v wine >/dev/null 2>&1; then
  echo "screenshots: no $exe or no wine; the Win32 windows are left out" >&2
  exit 0
fi
# A prefix of its own that draws on the display (the tests' one has no display).
export WINEPREFIX=$winbuild/wineprefix-screenshots WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
timeout 300 wineboot -i >/dev/null 2>&1 || true
demo "$work/wingame"
wine "$exe" "$(winepath -w "$work/wingame")" >/dev/null 2>&1 &
pid=$!
main=$(window "Orvane DLC Manager 2.5 Beta by Telmar")
# The keyboard, as Wine draws the window's frame itself: the focus starts in the
# pending list, Down selects its first package.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --window "$main" Down
sleep 1
shot "$main" "$out/win32-form1.png"

# The picture lies well inside x 296..585, y 40..202 of the client area.
xdotool mousemove --window "$main" 440 150 click 1
big=$(window "Form2")
sleep 1
import -window root "$out/win32-frmImgPrev.png"
xdotool mousemove --window "$big" 800 400 click 1
sleep 1

# Tab from the list to "Character Sorting Tool", the last of the tab order.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --window "$main" Tab Tab Tab Tab Tab Tab space
sorter=$(window "Character Content ID Sorter")
sleep 1
shot "$sorter" "$out/win32-frmChar.png"
echo "$out/win32-form1.png $out/win32-frmImgPrev.png $out/win32-frmChar.png"
