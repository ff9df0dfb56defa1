#!/usr/bin/env bash
# Runs the cross-built programs under Wine, headless, each under a time limit:
# orvane-dlc.exe --version and the file-layer check fs_smoke.exe.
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
  elif ! printf '%s' "$out" | grep -Eqx 'orvane-dlc [0-9]+(\.[0-9]+)*'; then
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

[ $failed -eq 0 ] && say "passed" || say "FAILED"
exit $failed
