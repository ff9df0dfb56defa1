#!/usr/bin/env bash
# Runs the cross-built programs under Wine, headless, each under a time limit:
# orvane-dlc.exe --version, the file-layer check fs_smoke.exe, and the version
# resources and manifests of the programs and of tools/bspatch.exe.
# Usage: tests/winsmoke/run.sh [build-windows]
set -uo pipefail

build=$(cd "${1:-build-windows}" && pwd) || exit 1
label=windows-smoke
log="$build/windows-smoke.log"
. "$(dirname "$0")/wine.sh"
failed=0

exe="$build/src/cli/orvane-dlc.exe"
# The first run also creates the prefix, which takes a while.
if run 300 "orvane-dlc.exe --version" "$exe" --version; then
  if printf '%s' "$out" | grep -q $'\r'; then
    say "orvane-dlc.exe --version: carriage return in the output (standard output not binary)"
    failed=1
  elif ! printf '%s' "$out" | grep -Eqx 'orvane-dlc [0-9]+(\.[0-9]+)+( [A-Z][a-z]+)?'; then
    say "orvane-dlc.exe --version: unexpected output: $out"
    failed=1
  else
    say "orvane-dlc.exe --version: $out"
  fi
else
  failed=1
fi

smoke="$build/tests/winsmoke/fs_smoke.exe"
if [ -f "$smoke" ]; then
  if run 120 "fs_smoke.exe" "$smoke"; then
    say "fs_smoke.exe: $out"
  else
    failed=1
  fi
fi

checker="$build/tests/winsmoke/resources_check.exe"
checks=()
[ -f "$build/resource-checks.txt" ] && mapfile -t checks <"$build/resource-checks.txt"
# bspatch.exe carries the version of the Debian bsdiff package it is built from.
changelog=$(ls "$build"/bspatch-src/src/bsdiff-*/debian/changelog 2>/dev/null | head -n 1)
if [ -f "$build/tools/bspatch.exe" ] && [ -n "$changelog" ]; then
  v=$(sed -n '1s/^bsdiff (\([^)]*\)).*/\1/p' "$changelog")
  upstream=${v%-*}
  checks+=("$build/tools/bspatch.exe"$'\t'"$upstream.0.${v##*-}"$'\t'"$v"$'\t''level="asInvoker"'$'\t''>true</longPathAware>')
else
  say "tools/bspatch.exe or its unpacked bsdiff source is missing (scripts/build-bspatch-windows.sh $build)"
  failed=1
fi
if [ ! -f "$checker" ] || [ ${#checks[@]} -lt 2 ]; then
  say "resources_check.exe or $build/resource-checks.txt is missing"
  failed=1
else
  for line in "${checks[@]}"; do
    IFS=$'\t' read -r -a fields <<<"$line"
    if run 60 "resources_check.exe $(basename "${fields[0]}")" "$checker" "${fields[@]}"; then
      say "$(printf '%s' "$out" | tr -d '\r')"
    else
      failed=1
    fi
  done
fi

[ $failed -eq 0 ] && say "passed" || say "FAILED"
exit $failed
