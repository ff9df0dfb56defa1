#!/usr/bin/env bash
# Runs every GoogleTest program that the Windows build lists (test-programs.txt)
# under Wine, each under a time limit, then check_bspatch.sh; fails when any test
# fails, a program hangs or one ends without GoogleTest's summary. Each program's
# line shows its PASSED line, its time and where and why tests were skipped.
# Usage: tests/winsmoke/run_tests.sh [build-windows]
# ORVANE_WINE_JOBS: programs at a time (default 4; they mostly wait on Wine).
# ORVANE_WINE_SHARDS: the programs that run as several processes, each with a share of
# their tests (GoogleTest's sharding), as NAME=COUNT words (default
# "test_transaction=4 test_removal=2": the fault loops are most of the time).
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
# Programs run ORVANE_WINE_JOBS at a time, the slowest (the transaction tests with
# their fault loops) first, so that the others run beside it; each one's lines are
# shown together, in the listed order.
jobs_max=${ORVANE_WINE_JOBS:-4}
shards=${ORVANE_WINE_SHARDS:-test_transaction=4 test_removal=2}
# shards_of NAME: how many processes share the tests of the program NAME.exe
shards_of() {
  local word
  for word in $shards; do
    [ "${word%%=*}" = "$1" ] && { echo "${word#*=}"; return; }
  done
  echo 1
}
results="$build/windows-test-results"
rm -rf "$results"
mkdir -p "$results"

# one EXE [INDEX COUNT]: runs it (or its share INDEX of COUNT of its tests) and says
# how it went, into RESULTS/NAME.out and NAME.status.
one() {
  local exe=$1 index=${2:-0} count=${3:-1} name start passed
  name=$(basename "$exe")
  if [ "$count" -gt 1 ]; then
    name="$name.$((index + 1))-of-$count"
    export GTEST_TOTAL_SHARDS=$count GTEST_SHARD_INDEX=$index
  fi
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

# The units of work, the shards of the slow programs first: unit_exe, unit_index and
# unit_count give each one's program and its share of the tests.
unit_exe=() unit_index=() unit_count=()
add_units() {
  local exe count i
  for exe in "${programs[@]}"; do
    count=$(shards_of "$(basename "$exe" .exe)")
    { [ "$count" -gt 1 ] && [ "$1" = sharded ]; } || { [ "$count" -eq 1 ] && [ "$1" = whole ]; } ||
      continue
    for ((i = 0; i < count; i++)); do
      unit_exe+=("$exe") unit_index+=("$i") unit_count+=("$count")
    done
  done
}
add_units sharded
add_units whole
unit_name() {
  local u=$1
  if [ "${unit_count[u]}" -gt 1 ]; then
    echo "$(basename "${unit_exe[u]}").$((unit_index[u] + 1))-of-${unit_count[u]}"
  else
    basename "${unit_exe[u]}"
  fi
}
run_unit() { one "${unit_exe[$1]}" "${unit_index[$1]}" "${unit_count[$1]}"; }
for ((u = 0; u < ${#unit_exe[@]}; u++)); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  name=$(unit_name "$u")
  ( if run_unit "$u"; then echo 0; else echo 1; fi >"$results/$name.status" ) \
    >"$results/$name.out" 2>&1 &
done
wait
: >"$log"
# The results in the listed order of the programs.
for exe in "${programs[@]}"; do
  for ((u = 0; u < ${#unit_exe[@]}; u++)); do
    [ "${unit_exe[u]}" = "$exe" ] || continue
    name=$(unit_name "$u")
    cat "$results/$name.out" >&2
    cat "$results/$name.log" >>"$log" 2>/dev/null
    [ "$(cat "$results/$name.status" 2>/dev/null)" = 0 ] && continue
    # Under load Wine has failed to start a process now and then: a program that failed
    # runs once more alone, and both runs are shown; it passes only if the second does.
    if [ -f "$exe" ]; then
      say "$name: failed beside other programs; running it again alone"
      if ( run_unit "$u" ) 2>&1 | sed 's/^/  again: /' >&2 && [ "${PIPESTATUS[0]}" = 0 ]; then
        say "$name: passed when run again alone (the first run's failure is above)"
        continue
      fi
    fi
    failed=1
  done
done

"$(dirname "$0")/check_bspatch.sh" "$build" || failed=1

[ $failed -eq 0 ] && say "passed" || say "FAILED"
exit $failed
