# Sourced by run.sh and run_tests.sh: a throwaway Wine prefix in the build
# folder and run(), which starts one program under a time limit.
# Set before sourcing: build (absolute build folder), label (prefix of messages),
# log (file that collects each run's standard error).

say() { echo "$label: $*" >&2; }

if ! command -v wine >/dev/null 2>&1; then
  say "wine is not installed (scripts/deps.sh windows installs it)"
  exit 1
fi

# No Mono or Gecko installers, no display. ORVANE_WINEPREFIX puts the prefix elsewhere:
# the tests' temporary game folders are in the prefix's own temporary folder (Wine
# sets TEMP for its programs), so CI puts it in memory.
export WINEPREFIX="${ORVANE_WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
: >"$log"

# A prefix is ready when Wine has made its system folder and the null graphics
# driver is set (Windows without an X server; a running wineserver keeps the old
# setting until it ends).
prefix_ready() {
  [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] &&
    grep -qs '"Graphics"="null"' "$WINEPREFIX/user.reg"
}

# make_prefix: wineboot, then the driver. Under load wineboot has once left an empty
# system32 ("could not load kernel32.dll"); such a prefix is made again once.
make_prefix() {
  timeout 300 wineboot -i >>"$log" 2>&1
  timeout 120 wineserver -w || true
  timeout 300 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1
  timeout 120 wineserver -w || true
}

if ! prefix_ready; then
  for attempt in 1 2; do
    make_prefix
    prefix_ready && break
    if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
      what="Wine made no system32\\kernel32.dll"
    else
      what="the null graphics driver is not set"
    fi
    if [ $attempt -eq 2 ]; then
      say "could not make the Wine prefix $WINEPREFIX: $what (twice); see $log"
      exit 1
    fi
    say "the Wine prefix is not usable ($what); making it again"
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
  done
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

