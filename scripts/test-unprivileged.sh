#!/usr/bin/env bash
# The tests about refused writes skip themselves when run as root (root may write
# anywhere). When this runs as root, run those tests again as the user "nobody",
# from a copy of the test programs in a folder that user can read.
# Usage: scripts/test-unprivileged.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
[ "$(id -u)" -eq 0 ] || exit 0
if ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
  echo "test-unprivileged: no setpriv or no user nobody; the refused-write tests stay skipped"
  exit 0
fi

# program (relative to the build folder) and the tests that need an ordinary user
cases=(
  "tests/platform/test_platform:Files.ReplaceInAFolderThatCannotBeWrittenFailsAndKeepsTheOldFile"
  "tests/platform/test_platform:Files.RefusedWritesNameTheDestination"
  "tests/profile/test_profile:ProfileTest.WriteToAReadOnlyFileThrows"
  "tests/ui/test_ui:StartUp.WithoutRightsEndsAfterTheMessage"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0
for c in "${cases[@]}"; do
  program=${c%%:*}
  filter=${c#*:}
  [ -x "$build/$program" ] || continue
  copy="$work/$(basename "$program")"
  cp "$build/$program" "$copy"
  chmod 755 "$copy"
  home="$work/home-$(basename "$program")"
  mkdir -p "$home"
  chown nobody "$home"
  out="$work/out.txt"
  if ! (cd "$home" && HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" \
        QT_QPA_PLATFORM=offscreen setpriv --reuid=nobody --regid=nogroup --clear-groups \
        "$copy" --gtest_filter="$filter" >"$out" 2>&1); then
    cat "$out"
    failed=1
  elif grep -q '\[  SKIPPED \]' "$out"; then
    cat "$out"
    echo "test-unprivileged: $filter skipped even as nobody"
    failed=1
  else
    echo "test-unprivileged: $filter passed as nobody"
  fi
done
exit $failed
