# Sourced by run.sh and run_tests.sh: a throwaway Wine prefix in the build
# folder and run(), which starts one program under a time limit.
# Set before sourcing: build (absolute build folder), label (prefix of messages),
# log (file that collects each run's standard error).

say() { echo "$label: $*" >&2; }

if ! command -v wine >/dev/null 2>&1; then
  say "wine is not installed (scripts/deps.sh windows installs it)"
  exit 1
fi

# No Mono or Gecko installers, no display.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
: >"$log"

# Windows without an X server: Wine's null graphics driver, set before the first
# program runs (a running wineserver keeps the old setting until it ends).
if ! grep -qs '"Graphics"="null"' "$WINEPREFIX/user.reg"; then
  if ! timeout 300 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
      >>"$log" 2>&1; then
    say "could not set the null graphics driver in $WINEPREFIX; see $log"
    exit 1
  fi
  timeout 60 wineserver -w || true
fi

# run LIMIT NAME EXE [ARGS...]: stdout to $out; standard error (with Wine's
# chatter) to the log, and shown when the run fails.
run() {
  local limit=$1 name=$2
  shift 2
  local err="$log.err"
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

