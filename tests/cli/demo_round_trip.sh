#!/usr/bin/env bash
# On the demo game folder: every package installed, then every package removed (the
# last installed first), and after that every file outside dlc/ must hold the bytes
# of the fresh folder; the archives too, not only their members.
# Usage: demo_round_trip.sh ORVANE_DEMO ORVANE_DLC DECOMPRESS BSPATCH BSDIFF WORK
set -uo pipefail
demo=$1 cli=$2 decompress=$3 bspatch=$4 bsdiff=$5 work=$6
rm -rf "$work"
mkdir -p "$work"
QT_QPA_PLATFORM=offscreen "$demo" "$work/fresh" "$decompress" "$bspatch" "$bsdiff" \
  >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; echo "the demo builder failed"; exit 1; }
cp -a "$work/fresh" "$work/game"
mapfile -t packages < <("$cli" --game "$work/game" list | awk -F '\t' '$1 == "pending" { print $2 }')
[ ${#packages[@]} -ge 2 ] || { echo "the demo has ${#packages[@]} packages"; exit 1; }
for p in "${packages[@]}"; do
  "$cli" --game "$work/game" install "$p" >/dev/null || { echo "install $p failed"; exit 1; }
done
"$cli" --game "$work/game" verify >"$work/verify.txt" || { cat "$work/verify.txt"; echo "verify after the installs failed"; exit 1; }
for ((i = ${#packages[@]} - 1; i >= 0; i--)); do
  "$cli" --game "$work/game" uninstall "${packages[i]}" >/dev/null ||
    { echo "uninstall ${packages[i]} failed"; exit 1; }
done
if ! diff -r --exclude=dlc "$work/fresh" "$work/game"; then
  echo "files outside dlc/ differ from the fresh demo folder"
  exit 1
fi
echo "${#packages[@]} packages installed and removed; every game file as shipped"
