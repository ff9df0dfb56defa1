#!/usr/bin/env bash
# Runs every GoogleTest program that the Windows build lists (test-programs.txt)
# under Wine, each under a time limit, then check_bspatch.sh; fails when any test
# fails, a program hangs or one ends without GoogleTest's summary. Each program's
# line shows its PASSED line, its time and where and why tests were skipped.
# Usage: tests/winsmoke/run_tests.sh [build-windows]
# ORVANE_WINE_JOBS: programs at a time (default 2).
# ORVANE_WINE_TEST_LIMIT: seconds a program may take (default 900; the slowest, the
# transaction tests with their fault loops, take minutes on a busy machine).
set -uo pipefail

build=$(cd "${1:-build-windows}" && pwd) || exit 1
label=windows-test
log="$build/windows-test.log"
. "$(dirname "$0")/wine.sh"

list="$build/test-programs.txt"
programs=()
[ -f "$list" ] && mapfile -t programs < <(grep -v '^$' "$list")
if [ ${#programs[@]} -eq 0 ]; then
  say "no test programs listed in $list (configured with -DORVANE_WINE_TESTS=OFF?)"
  exit 1
fi

failed=0
limit=${ORVANE_WINE_TEST_LIMIT:-900}
# Programs run ORVANE_WINE_JOBS at a time (default 2), the slowest (the transaction
# tests with their fault loops) first, so that the others run beside it; each one's
# lines are shown together, in the listed order.
jobs_max=${ORVANE_WINE_JOBS:-2}
results="$build/windows-test-results"
rm -rf "$results"
mkdir -p "$results"

# one EXE: runs it and says how it went, into RESULTS/NAME.out and NAME.status.
one() {
  local exe=$1 name start passed
  name=$(basename "$exe")
  log="$results/$name.log"  # run() keeps each program's Wine chatter apart
  : >"$log"
  if [ ! -f "$exe" ]; then
    say "$name: not built"
    return 1
  fi
  start=$SECONDS
  run "$limit" "$name" "$exe" --gtest_brief=1 || return 1
  passed=$(printf '%s\n' "$out" | tr -d '\r' | grep -E '^\[  PASSED  \]')
  if [ -z "$passed" ]; then
    say "$name: ended without GoogleTest's summary"
    return 1
  fi
  say "$name: $passed ($((SECONDS - start)) s)"
  # A skipped test's place and reason.
  printf '%s\n' "$out" | tr -d '\r' | grep -A1 ': Skipped$' | grep -v '^--$' |
    sed 's/^/  /' >&2
  return 0
}

order=()
for exe in "${programs[@]}"; do
  case "$(basename "$exe")" in test_transaction*) order=("$exe" "${order[@]}") ;; *) order+=("$exe") ;; esac
done
for exe in "${order[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  name=$(basename "$exe")
  ( if one "$exe"; then echo 0; else echo 1; fi >"$results/$name.status" ) \
    >"$results/$name.out" 2>&1 &
done
wait
: >"$log"
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  cat "$results/$name.out" >&2
  cat "$results/$name.log" >>"$log" 2>/dev/null
  [ "$(cat "$results/$name.status" 2>/dev/null)" = 0 ] && continue
  # Under load Wine has failed to start a process now and then: a program that failed
  # runs once more alone, and both runs are shown; it passes only if the second does.
  if [ -f "$exe" ]; then
    say "$name: failed beside another program; running it again alone"
    if ( one "$exe" ) 2>&1 | sed 's/^/  again: /' >&2 && [ "${PIPESTATUS[0]}" = 0 ]; then
      say "$name: passed when run again alone (the first run's failure is above)"
      continue
    fi
  fi
  failed=1
done

"$(dirname "$0")/check_bspatch.sh" "$build" || failed=1

[ $failed -eq 0 ] && say "passed" || say "FAILED"
exit $failed
