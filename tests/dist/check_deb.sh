#!/usr/bin/env bash
# Checks the Debian package of make linux-dist: its fields and dependencies, its files
# unpacked into a scratch root (dpkg -x), orvane-dlc --version from there, and the
# window started from there on the demo game folder under a virtual display. With
# ORVANE_DPKG_INSTALL=1, as root (CI), it is also installed with dpkg -i, run, and
# removed again, and nothing of it may be left.
# Usage: tests/dist/check_deb.sh [build]
set -uo pipefail

build=$(cd "${1:-build}" && pwd) || exit 1
say() { echo "linux-dist: $*" >&2; }
failed=0
fail() { say "$*"; failed=1; }

debs=("$build"/orvane-dlc-manager_*.deb)
if [ ! -f "${debs[0]}" ] || [ ${#debs[@]} -ne 1 ]; then
  say "expected one orvane-dlc-manager_*.deb in $build (make linux-dist)"
  exit 1
fi
deb=${debs[0]}
say "$(basename "$deb")"
dpkg-deb --info "$deb" >&2 || { say "dpkg-deb cannot read $deb"; exit 1; }

depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 zlib1g libarchive13 qt6-qpa-plugins; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg -x "$deb" "$root" || { say "dpkg -x failed"; exit 1; }
required=(
  usr/bin/orvane-dlc-manager
  usr/bin/orvane-dlc
  usr/share/applications/orvane-dlc-manager.desktop
  usr/share/icons/hicolor/256x256/apps/orvane-dlc-manager.png
  usr/share/man/man1/orvane-dlc.1.gz
  usr/share/doc/orvane-dlc-manager/copyright
  usr/share/doc/orvane-dlc-manager/README.md
)
for file in "${required[@]}"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/usr/share/applications/orvane-dlc-manager.desktop" ||
    fail "the desktop entry does not validate"
fi
grep -q '^Exec=orvane-dlc-manager %f$' "$root/usr/share/applications/orvane-dlc-manager.desktop" ||
  fail "the desktop entry does not start orvane-dlc-manager with the file"
man=$(zcat "$root/usr/share/man/man1/orvane-dlc.1.gz") || fail "the manual page does not unpack"
for part in '^\.TH ORVANE-DLC 1' '^\.SS add$' '^\.SS install$' 'orvane-dlc add \[OPTIONS\] PATH'; do
  grep -qE "$part" <<<"$man" || fail "the manual page lacks $part"
done
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$root/usr/share/man/man1/orvane-dlc.1.gz" 2>&1 >/dev/null | grep . &&
    fail "man warns about the manual page"
fi
grep -q 'MIT License' "$root/usr/share/doc/orvane-dlc-manager/copyright" ||
  fail "the copyright file lacks the program's licence"

version=$(env -u ORVANE_GAME "$root/usr/bin/orvane-dlc" --version) || fail "orvane-dlc --version failed"
[[ $version == "orvane-dlc "* ]] || fail "orvane-dlc --version said: $version"
say "from the scratch root: $version"

# The window from the scratch root on a fresh demo game folder, under Xvfb: it is up
# once its main window is mapped.
window_check() {
  local gui=$1 game=$2
  command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 ||
    { fail "xvfb-run and xdotool are needed (scripts/deps.sh native)"; return; }
  ORVANE_GUI=$gui ORVANE_GAME_DIR=$game xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
    home=$(mktemp -d)
    mkdir -m 700 "$home/run"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run \
      "$ORVANE_GUI" "$ORVANE_GAME_DIR" &
    pid=$!
    up=1
    for _ in $(seq 1 100); do
      if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then up=0; break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    exit $up' || fail "the window of $gui did not open on $game"
}
demo=$build/tools/demo/orvane-demo
if [ -x "$demo" ]; then
  "$demo" "$scratch/game" "$build/tools/decompress/orvane_decompress" \
    "$(command -v bspatch || true)" "$(command -v bsdiff || true)" >/dev/null ||
    fail "the demo game folder could not be made"
  window_check "$root/usr/bin/orvane-dlc-manager" "$scratch/game"
  listed=$(env -u ORVANE_GAME "$root/usr/bin/orvane-dlc" --game "$scratch/game" list) ||
    fail "orvane-dlc list on the demo game failed"
  [ -n "$listed" ] || fail "orvane-dlc list shows no package of the demo game"
else
  fail "$demo is not built"
fi

if [ "${ORVANE_DPKG_INSTALL:-0}" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    fail "ORVANE_DPKG_INSTALL=1 needs root"
  elif dpkg-query -W orvane-dlc-manager >/dev/null 2>&1; then
    fail "orvane-dlc-manager is installed already; not touching it"
  else
    if dpkg -i "$deb" >&2; then
      installed=$(env -u ORVANE_GAME orvane-dlc --version) || fail "the installed orvane-dlc fails"
      [ "$installed" = "$version" ] || fail "the installed orvane-dlc said: $installed"
      window_check /usr/bin/orvane-dlc-manager "$scratch/game"
      dpkg -r orvane-dlc-manager >&2 || fail "dpkg -r failed"
      for file in "${required[@]}"; do
        [ ! -e "/$file" ] || fail "/$file is left after the removal"
      done
      dpkg-query -W -f='${Status}' orvane-dlc-manager 2>/dev/null | grep -q 'install ok' &&
        fail "dpkg still lists orvane-dlc-manager as installed"
      say "installed with dpkg -i, run and removed"
    else
      fail "dpkg -i failed (are its dependencies installed? scripts/deps.sh native)"
    fi
  fi
fi

[ $failed -eq 0 ] && say "$(basename "$deb"): every check passed" || say "FAILED"
exit $failed
