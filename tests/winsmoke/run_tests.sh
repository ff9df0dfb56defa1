#!/usr/bin/env bash
# Runs the modules' GoogleTest programs of the Windows build under Wine, each
# under a time limit, then check_bspatch.sh; fails when any test fails or a
# program hangs.
# Usage: tests/winsmoke/run_tests.sh [build-windows]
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
# The first run may also create the prefix; test_transaction's fault loops take minutes.
limit=300
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  if [ ! -f "$exe" ]; then
    say "$name: not built"
    failed=1
    continue
  fi
  if run "$limit" "$name" "$exe" --gtest_brief=1; then
    say "$name: $(printf '%s\n' "$out" | grep -E '^\[  PASSED  \]' | tr -d '\r')"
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
