#!/usr/bin/env bash
# Runs the cross-built programs under Wine, headless, each under a time limit:
# orvane-dlc.exe --version and the file-layer check fs_smoke.exe.
# Usage: tests/winsmoke/run.sh [build-windows]
set -uo pipefail

build=$(cd "${1:-build-windows}" && pwd) || exit 1
say() { echo "windows-smoke: $*" >&2; }

if ! command -v wine >/dev/null 2>&1; then
  say "wine is not installed (scripts/deps.sh windows installs it)"
  exit 1
fi

# A throwaway prefix in the build folder; no Mono or Gecko installers, no display.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT

log="$build/windows-smoke.log"
: >"$log"
failed=0

# run LIMIT NAME EXE [ARGS...]: stdout to $out; standard error (with Wine's
# chatter) to the log, and shown when the run fails.
run() {
  local limit=$1 name=$2
  shift 2
  local err="$build/windows-smoke.err"
  out=$(timeout --kill-after=10 "$limit" wine "$@" 2>"$err")
  local rc=$?
  { echo "== $name (status $rc)"; cat "$err"; } >>"$log"
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    say "$name: timed out after ${limit}s (Wine hung?); see $log"
    return 1
  fi
  if [ $rc -ne 0 ]; then
    say "$name: exit status $rc"
    [ -n "$out" ] && printf '%s\n' "$out" >&2
    grep -v '^wine: ' "$err" >&2
    return 1
  fi
}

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
