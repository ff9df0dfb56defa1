#!/usr/bin/env bash
# Screenshots of the three windows on a fresh demo game folder, taken on a virtual
# display: form1.png, frmImgPrev.png and frmChar.png of the Qt windows in OUT_FOLDER
# (default BUILD/screenshots), and win32-form1-DPI.png, win32-frmImgPrev-DPI.png and
# win32-frmChar-DPI.png of the Win32 windows under Wine at 96, 144 and 192 dpi when
# WINBUILD (default build-windows beside BUILD) holds orvane-dlc-manager.exe.
# Usage: scripts/screenshots.sh [BUILD_FOLDER] [OUT_FOLDER] [WINBUILD]
# Also log.png: `orvane-dlc log` after an install and a removal, in an xterm; and
# progress-1s.png, progress-3s.png (win32-progress-1s.png, win32-progress-3s.png): the
# main window 1 s and 3 s into a slow install, under openbox when it is there.
# Needs xvfb-run (xvfb), xdotool and ImageMagick's import; wine for the Win32 ones,
# xterm for the log, openbox for the progress shots with a window manager.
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
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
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

# A demo game folder whose decompressor takes 5 s a run (the tool double, its steps
# in $work/steps): installing its first package, which patches an asset, is slow.
slow_demo() {  # folder tool-double decompressor
  "$build/tools/demo/orvane-demo" "$1" "$2" "$(command -v bspatch)" "$(command -v bsdiff)" \
    >/dev/null
  mkdir -p "$work/steps"
  printf 'sleep 5000\nrun %s $@\n' "$3" >"$work/steps/decompress.exe"
}
with_window_manager() {
  wm=
  if command -v openbox >/dev/null 2>&1; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
  fi
}
without_window_manager() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=
}
# The screen where a window is, with the frame the window manager gives it.
framed_shot() {  # window-id file
  local x y w h
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "$((w + 16))x$((h + 40))+$((x - 8))+$((y - 32))" +repage "$2"
}
# The main window 1 s and 3 s after Install was pressed, with its first package.
progress_shots() {  # window-id prefix
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  xdotool key --window "$1" alt+i
  sleep 1
  framed_shot "$1" "$out/${2}progress-1s.png"
  sleep 2
  framed_shot "$1" "$out/${2}progress-3s.png"
  echo "$out/${2}progress-1s.png $out/${2}progress-3s.png"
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

with_window_manager
slow_demo "$work/slowgame" "$build/tools/tool_double/orvane_tool_double" \
  "$build/tools/decompress/orvane_decompress"
ORVANE_TOOL_SCRIPTS="$work/steps" "$build/src/shell/qt/orvane-dlc-manager" "$work/slowgame" &
pid=$!
main=$(window "Orvane DLC Manager 2.5 Beta by Telmar")
sleep 1
xdotool mousemove --window "$main" 40 50 click 1
sleep 0.5
progress_shots "$main" ""
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
without_window_manager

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

# The client area's origin in the window's own part of the screen, for a layout of
# width x height twips at dpi: Wine draws the frame, as wide at the bottom and the
# sides as it is.
client_origin() {  # window-id width-twips height-twips dpi
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local cw=$(( ($2 * $4 + 720) / 1440 )) ch=$(( ($3 * $4 + 720) / 1440 ))
  local side=$(( (WIDTH - cw) / 2 ))
  echo "$side $(( HEIGHT - ch - side ))"
}

# The three windows at each dpi, set as Wine takes it: the registry value LogPixels,
# read when the prefix's programs start.
for dpi in 96 144 192; do
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1
  timeout 60 wineserver -w || true
  wine "$exe" "$(winepath -w "$work/wingame")" >/dev/null 2>&1 &
  pid=$!
  main=$(window "Orvane DLC Manager 2.5 Beta by Telmar")
  sleep 2
  # The keyboard, as Wine draws the window's frame itself: the focus starts in the
  # pending list, Down selects its first package.
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key --window "$main" Down
  sleep 1
  shot "$main" "$out/win32-form1-$dpi.png"

  # The middle of the picture: 4440 + 4335 / 2 and 600 + 2430 / 2 twips.
  read -r ox oy < <(client_origin "$main" 8910 6690 "$dpi")
  xdotool mousemove --window "$main" $(( ox + 6607 * dpi / 1440 )) $(( oy + 1815 * dpi / 1440 )) \
    click 1
  big=$(window "Form2")
  sleep 1
  import -window root "$out/win32-frmImgPrev-$dpi.png"
  xdotool mousemove --window "$big" 800 400 click 1
  sleep 1

  # Tab from the list to "Character Sorting Tool", the last of the tab order.
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key --window "$main" Tab Tab Tab Tab Tab Tab space
  sorter=$(window "Character Content ID Sorter")
  sleep 1
  shot "$sorter" "$out/win32-frmChar-$dpi.png"
  kill "$pid" 2>/dev/null || true
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  wait "$pid" 2>/dev/null || true
  pid=
  echo "$out/win32-form1-$dpi.png $out/win32-frmImgPrev-$dpi.png $out/win32-frmChar-$dpi.png"
done

# The progress window at 96 dpi, under the window manager.
timeout 60 wineserver -k >/dev/null 2>&1 || true
timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f \
  >/dev/null 2>&1
timeout 60 wineserver -w || true
with_window_manager
slow_demo "$work/winslowgame" "$winbuild/tools/tool_double/orvane_tool_double.exe" \
  "$(winepath -w "$winbuild/tools/decompress/orvane_decompress.exe")"
ORVANE_TOOL_SCRIPTS="$(winepath -w "$work/steps")" wine "$exe" "$(winepath -w "$work/winslowgame")" \
  >/dev/null 2>&1 &
pid=$!
main=$(window "Orvane DLC Manager 2.5 Beta by Telmar")
sleep 2
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --window "$main" Down
sleep 1
progress_shots "$main" "win32-"
kill "$pid" 2>/dev/null || true
timeout 60 wineserver -k >/dev/null 2>&1 || true
wait "$pid" 2>/dev/null || true
pid=
without_window_manager

# The sorter on a screen 1000 pixels high at 192 dpi, and with Qt at a scale of 2:
# drawn smaller than its layout, its buttons on the screen.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -dpi 96 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
timeout 60 wineserver -k >/dev/null 2>&1 || true
wine "$exe" "$(winepath -w "$work/wingame")" >/dev/null 2>&1 &
pid=$!
main=$(window "Orvane DLC Manager 2.5 Beta by Telmar")
sleep 2
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --window "$main" Tab Tab Tab Tab Tab Tab space
sorter=$(window "Character Content ID Sorter")
sleep 1
import -window root "$out/win32-frmChar-192-1000px-screen.png"
kill "$pid" 2>/dev/null || true
timeout 60 wineserver -k >/dev/null 2>&1 || true
wait "$pid" 2>/dev/null || true
pid=
QT_SCALE_FACTOR=2 "$build/src/shell/qt/orvane-dlc-manager" "$work/game" &
pid=$!
main=$(window "Orvane DLC Manager 2.5 Beta by Telmar")
sleep 1
xdotool mousemove --window "$main" 880 860 click 1
sorter=$(window "Character Content ID Sorter")
sleep 1
import -window root "$out/frmChar-scale2-1000px-screen.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
kill "$xvfb" 2>/dev/null || true
echo "$out/win32-frmChar-192-1000px-screen.png $out/frmChar-scale2-1000px-screen.png"
