#!/usr/bin/env bash
# Checks the build's Windows bspatch.exe and bsdiff.exe under Wine against Debian's:
# the same bytes from the same patch, the same patch from the same files, and a
# damaged patch fails and leaves no file.
# Usage: tests/winsmoke/check_bspatch.sh [build-windows]
set -uo pipefail

build=$(cd "${1:-build-windows}" && pwd) || exit 1
label=windows-bspatch
log="$build/windows-bspatch.log"
. "$(dirname "$0")/wine.sh"

exe="$build/tools/bspatch.exe"
diff_exe="$build/tools/bsdiff.exe"
for f in "$exe" "$diff_exe"; do
  if [ ! -f "$f" ]; then
    say "$f is not built (scripts/build-bspatch-windows.sh $build builds it)"
    exit 1
  fi
done
for tool in bsdiff bspatch perl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    say "$tool is not installed (scripts/deps.sh windows installs it)"
    exit 1
  fi
done

dir="$build/bspatch-check"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 1

# An old file of CRLF records around pseudo-random bytes (every byte value, \r, \n
# and ^Z among them, which text mode would alter) and a run of NULs; the new file
# edits records and moves, inserts, drops and changes bytes.
perl -e '
  srand(20240);
  sub bytes { join "", map { chr int rand 256 } 1 .. $_[0] }
  my $rec = sub { join "", map { sprintf "entry %04d = value %d\r\n", $_, $_ * 7919 % 10007 } @_ };
  my $old = $rec->(1 .. 700) . bytes(16384) . ("\0" x 4096) . $rec->(701 .. 1100);
  open my $o, ">:raw", "old" or die; print $o $old; close $o;
  my $new = $old;
  $new =~ s/value (\d*3)\r\n/value x$1\r\n/g;
  substr($new, 21000, 0) = bytes(3000);
  substr($new, 30000, 1000) = "";
  substr($new, 26000 + 97 * $_, 1) = chr(($_ * 31) % 256) for 0 .. 40;
  $new .= bytes(2000);
  open my $n, ">:raw", "new" or die; print $n $new; close $n;
' || { say "could not write the test files"; exit 1; }

failed=0
if ! bsdiff old new patch || ! bspatch old native patch || ! cmp -s native new; then
  say "native bsdiff and bspatch do not reproduce the new file"
  exit 1
fi

if run 300 "bspatch.exe" "$exe" old windows patch; then
  if cmp -s windows native; then
    say "bspatch.exe: the same $(stat -c %s native) bytes as the native bspatch"
  else
    say "bspatch.exe: output differs from the native bspatch's: $(cmp windows native 2>&1)"
    failed=1
  fi
else
  failed=1
fi

if run 300 "bsdiff.exe" "$diff_exe" old new windows-patch; then
  if cmp -s windows-patch patch; then
    say "bsdiff.exe: the same $(stat -c %s patch)-byte patch as the native bsdiff"
  else
    say "bsdiff.exe: patch differs from the native bsdiff's: $(cmp windows-patch patch 2>&1)"
    failed=1
  fi
else
  failed=1
fi

# Cut short, the patch's last bzip2 stream ends early.
head -c $(($(stat -c %s patch) * 2 / 3)) patch >damaged
if bspatch old native-damaged damaged 2>/dev/null || [ -e native-damaged ]; then
  say "native bspatch accepts the damaged patch; the check below would mean nothing"
  exit 1
fi
timeout --kill-after=10 120 wine "$exe" old windows-damaged damaged >/dev/null 2>"$log.err"
rc=$?
{ echo "== bspatch.exe, damaged patch (status $rc)"; cat "$log.err"; } >>"$log"
if [ $rc -ne 1 ] || ! grep -q 'Corrupt patch' "$log.err"; then
  say "bspatch.exe, damaged patch: exit status $rc; expected 1 and \"Corrupt patch\" on standard error; see $log"
  failed=1
elif [ -e windows-damaged ]; then
  say "bspatch.exe, damaged patch: left $(stat -c %s windows-damaged) bytes in its output file"
  failed=1
else
  say "bspatch.exe, damaged patch: exit status 1, no output file"
fi

[ $failed -eq 0 ] && say "passed" || say "FAILED"
exit $failed
