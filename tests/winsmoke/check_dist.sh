#!/usr/bin/env bash
# Lists the players' zip and fails when an entry that the README promises is missing:
# the two programs and bspatch.exe where they go in the game's data folder, the
# README, this project's licence and the licences of everything linked in.
# Usage: tests/winsmoke/check_dist.sh [build-windows]
set -uo pipefail

build=$(cd "${1:-build-windows}" && pwd) || exit 1
say() { echo "windows-dist: $*" >&2; }
command -v unzip >/dev/null 2>&1 || { say "unzip is not installed (scripts/deps.sh windows)"; exit 1; }

zips=("$build"/orvane-dlc-manager-*-windows.zip)
if [ ! -f "${zips[0]}" ] || [ ${#zips[@]} -ne 1 ]; then
  say "expected one orvane-dlc-manager-*-windows.zip in $build (make windows-dist)"
  exit 1
fi
zip=${zips[0]}
listing=$(unzip -l "$zip") || { say "unzip cannot list $zip"; exit 1; }
printf '%s\n' "$listing"

required=(
  orvane-dlc-manager.exe
  orvane-dlc.exe
  README.txt
  LICENSE.txt
  dlc/tools/bspatch.exe
  dlc/tools/bspatch.txt
  licences/bsdiff.txt
  licences/bzip2.txt
  licences/zlib.txt
  licences/libarchive.txt
  licences/xz.txt
  licences/mingw-w64-runtime.txt
  licences/gcc-runtime.txt
  licences/cli11.txt
  licences/nlohmann-json.txt
)
names=$(unzip -Z1 "$zip")
failed=0
for entry in "${required[@]}"; do
  if ! grep -qxF "$entry" <<<"$names"; then
    say "$(basename "$zip") lacks $entry"
    failed=1
  fi
done
# Nothing outside the data folder's contents: no top folder around them.
if grep -qv -e '^[^/]*$' -e '^dlc/tools/[^/]*$' -e '^licences/[^/]*$' <<<"$names"; then
  say "$(basename "$zip") holds entries outside the data folder's layout:"
  grep -v -e '^[^/]*$' -e '^dlc/tools/[^/]*$' -e '^licences/[^/]*$' <<<"$names" >&2
  failed=1
fi
# Every file named in the README is in the zip.
readme=$(unzip -p "$zip" README.txt | tr -d '\r')
for entry in "${required[@]}"; do
  base=$(basename "$entry")
  case $entry in
    licences/*) continue ;;  # the README names the folder
  esac
  grep -qF "$base" <<<"$readme" || { say "README.txt does not name $base"; failed=1; }
done
grep -qF 'licences\' <<<"$readme" || { say "README.txt does not name the licences folder"; failed=1; }

[ $failed -eq 0 ] && say "$(basename "$zip"): every entry is there" || say "FAILED"
exit $failed
