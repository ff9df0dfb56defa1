#!/usr/bin/env bash
# Runs every GoogleTest program that the Windows build lists (test-programs.txt)
# under Wine, each under a time limit, then check_bspatch.sh; fails when any test
# fails, a program hangs or one ends without GoogleTest's summary. Each program's
# line shows its PASSED line, its time and where and why tests were skipped.
# Usage: tests/winsmoke/run_tests.sh [build-windows]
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
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  if [ ! -f "$exe" ]; then
    say "$name: not built"
    failed=1
    continue
  fi
  start=$SECONDS
  if run "$limit" "$name" "$exe" --gtest_brief=1; then
    passed=$(printf '%s\n' "$out" | tr -d '\r' | grep -E '^\[  PASSED  \]')
    if [ -z "$passed" ]; then
      say "$name: ended without GoogleTest's summary"
      failed=1
      continue
    fi
    say "$name: $passed ($((SECONDS - start)) s)"
    # A skipped test's place and reason.
    printf '%s\n' "$out" | tr -d '\r' | grep -A1 ': Skipped$' | grep -v '^--$' |
      sed 's/^/  /' >&2
  else
    failed=1
  fi
done

"$(dirname "$0")/check_bspatch.sh" "$build" || failed=1

[ $failed -eq 0 ] && say "passed" || say "FAILED"
exit $failed
