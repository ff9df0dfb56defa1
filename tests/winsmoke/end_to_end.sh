#!/usr/bin/env bash
# What a Windows player runs, against what runs natively: the demo game folder is
# built once and copied twice. The Linux copy keeps the native tools; the Windows copy
# gets the Windows decompressor stand-in and bspatch.exe in dlc/tools. Every demo
# package is installed one after another, then removed in reverse order, by the
# native orvane-dlc on the Linux copy and by orvane-dlc.exe under Wine on the Windows
# copy; each step must end with status 0 and its done message. After the installs and
# after the removals the two folders must hold the same files with the same bytes
# (the archives compared by their decoded members), and after the removals every file
# outside dlc/ must hold the bytes of the fresh folder.
# Usage: tests/winsmoke/end_to_end.sh [build] [build-windows]
set -uo pipefail

native=$(cd "${1:-build}" && pwd) || exit 1
build=$(cd "${2:-build-windows}" && pwd) || exit 1
label=windows-e2e
log="$build/windows-e2e.log"
. "$(dirname "$0")/wine.sh"

demo_builder=$native/tools/demo/orvane-demo
cli=$native/src/cli/orvane-dlc
decompress=$native/tools/decompress/orvane_decompress
win_cli=$build/src/cli/orvane-dlc.exe
win_decompress=$build/tools/decompress/orvane_decompress.exe
win_bspatch=$build/tools/bspatch.exe
for f in "$demo_builder" "$cli" "$decompress"; do
  [ -x "$f" ] || { say "$f is not built (make build; the demo builder needs Qt)"; exit 1; }
done
for f in "$win_cli" "$win_decompress" "$win_bspatch"; do
  [ -f "$f" ] || { say "$f is not built (make windows)"; exit 1; }
done
for tool in bspatch bsdiff; do
  command -v "$tool" >/dev/null 2>&1 || { say "$tool is not installed (scripts/deps.sh)"; exit 1; }
done

work=$build/e2e
rm -rf "$work"
mkdir -p "$work"
linux=$work/linux
windows=$work/windows

if ! timeout 120 "$demo_builder" "$work/demo" "$decompress" "$(command -v bspatch)" \
    "$(command -v bsdiff)" >"$work/demo.log" 2>&1; then
  cat "$work/demo.log" >&2
  say "the demo builder failed"
  exit 1
fi
cp -a "$work/demo" "$linux"
cp -a "$work/demo" "$windows"
cp "$win_decompress" "$windows/dlc/tools/decompress.exe"
cp "$win_bspatch" "$windows/dlc/tools/bspatch.exe"

# The Windows copy as Wine names it: the prefix maps drive Z: to /.
if [ "$(readlink "$WINEPREFIX/dosdevices/z:" 2>/dev/null)" != / ] &&
   [ -d "$WINEPREFIX/dosdevices" ]; then
  say "drive Z: of $WINEPREFIX is not /; cannot name $windows for Wine"
  exit 1
fi
win_game="Z:${windows//\//\\}"

# native LIMIT NAME ARGS...: the native CLI on the Linux copy; stdout to $out.
native() {
  local limit=$1 name=$2
  shift 2
  out=$(timeout --kill-after=10 "$limit" "$cli" --game "$linux" "$@" 2>"$log.err")
  local rc=$?
  { echo "== native $name (status $rc)"; cat "$log.err"; } >>"$log"
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    say "native $name: timed out after ${limit}s"
    return 1
  fi
  if [ $rc -ne 0 ]; then
    say "native $name: exit status $rc"
    [ -n "$out" ] && printf '%s\n' "$out" >&2
    cat "$log.err" >&2
    return 1
  fi
}

# step SIDE COMMAND PACKAGE DONE: one install or removal, which must end with status
# 0 and print DONE as its last line.
step() {
  local side=$1 command=$2 package=$3 done=$4
  local name="$command \"$package\""
  if [ "$side" = linux ]; then
    native 120 "$name" "$command" "$package" || return 1
  else
    run 180 "orvane-dlc.exe $name" "$win_cli" --game "$win_game" "$command" "$package" || return 1
  fi
  local last
  last=$(printf '%s\n' "$out" | tail -n 1)
  if [ "$last" != "$done" ]; then
    say "$side $name: ended with status 0 but printed \"$last\", not \"$done\""
    printf '%s\n' "$out" >&2
    return 1
  fi
  say "$side $name: $done"
}

# The archives are compared by their decoded members: the path prefix, the header
# and each member file, as the native CLI's single pipeline stages give them.
decode() {
  local archive=$1 into=$2
  mkdir -p "$into"
  timeout 60 "$cli" --game "$linux" archive decompress "$archive" "$into.plain" </dev/null \
      >>"$log" 2>&1 &&
    timeout 60 "$cli" --game "$linux" archive unpack "$into.plain" "$into" </dev/null \
      >"$into/prefix" 2>>"$log"
}

is_archive() {
  case $1 in
    config/coalesced.ini | localization/coalesced.*) return 0 ;;
  esac
  return 1
}

# Left out of the comparison:
#  dlc/tools/decompress.exe, dlc/tools/bspatch.exe: the two copies hold the Linux
#    and the Windows builds of the tools by design.
# Compared with a difference allowed:
#  dlc/orvane.log: each action's first line starts with the time it ran, and the
#    log names the game's files with the system's separator ("\\" escaped on
#    Windows, "/" elsewhere); times and separators are evened out first.
#  dlc/.orvane/records.index: each record file's line ends with the stamp that its
#    folder lists for it, which the two systems count differently; it is evened out.
skip() {
  case $1 in
    dlc/tools/decompress.exe | dlc/tools/bspatch.exe) return 0 ;;
  esac
  return 1
}
untimed() {
  sed -E -e 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\t/<time>\t/' \
    -e 's|\\\\|/|g' "$1"
}

unstamped() {
  sed -E 's/^(file\t.*\t)[0-9]+$/\1<stamp>/' "$1"
}

# compare STAGE: the two copies, entry by entry; prints every difference.
compare() {
  local stage=$1 bad=0
  local listing=$work/$stage
  mkdir -p "$listing"
  for side in linux windows; do
    (cd "$work/$side" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort) |
      while read -r type path; do skip "$path" || echo "$type $path"; done >"$listing/$side.txt"
  done
  if ! diff -u --label "linux ($stage)" --label "windows ($stage)" \
      "$listing/linux.txt" "$listing/windows.txt" >"$listing/entries.diff"; then
    say "$stage: the two folders hold different files and folders (- Linux, + Windows):"
    cat "$listing/entries.diff" >&2
    bad=1
  fi
  local files=0 type path a b
  while read -r type path; do
    [ "$type" = f ] || continue
    a=$linux/$path
    b=$windows/$path
    [ -f "$b" ] || continue  # reported above
    files=$((files + 1))
    if is_archive "$path"; then
      local d=$listing/decoded/$path
      if ! decode "$a" "$d/linux" || ! decode "$b" "$d/windows"; then
        say "$stage: $path: the native CLI cannot decode it; see $log"
        bad=1
      elif ! diff -r -u -a "$d/linux" "$d/windows" >"$d.diff"; then
        say "$stage: $path: decoded members differ (- Linux, + Windows):"
        sed "s|$d/||g" "$d.diff" | cat -v >&2  # ^M is a CR, ^@ a NUL
        bad=1
      fi
    elif [ "$path" = dlc/.orvane/records.index ]; then
      if ! diff -u --label "linux $path" --label "windows $path" <(unstamped "$a") \
          <(unstamped "$b") >"$listing/index.diff"; then
        say "$stage: $path differs beyond the record files' stamps (- Linux, + Windows):"
        cat "$listing/index.diff" >&2
        bad=1
      fi
    elif [ "$path" = dlc/orvane.log ]; then
      if ! diff -u --label "linux $path" --label "windows $path" <(untimed "$a") \
          <(untimed "$b") >"$listing/log.diff"; then
        say "$stage: $path differs beyond the times and separators (- Linux, + Windows):"
        cat "$listing/log.diff" >&2
        bad=1
      fi
    elif ! cmp -s "$a" "$b"; then
      say "$stage: $path differs: $(cmp "$a" "$b" 2>&1 | sed "s|$work/||g")"
      if grep -Iq . "$a" && grep -Iq . "$b"; then
        diff -u --label "linux $path" --label "windows $path" "$a" "$b" | head -n 40 >&2
      fi
      bad=1
    fi
  done <"$listing/linux.txt"
  if [ $bad -eq 0 ]; then
    say "$stage: the two folders match ($files files; archives by their decoded members)"
  fi
  return $bad
}

# The packages in the order the native CLI lists them; Windows must list the same.
if ! native 60 list list; then
  say "FAILED"
  exit 1
fi
mapfile -t packages < <(printf '%s\n' "$out" | awk -F '\t' '$1 == "pending" { print $2 }')
native_list=$out
if [ ${#packages[@]} -lt 2 ]; then
  say "the demo game folder has ${#packages[@]} pending packages; expected several"
  exit 1
fi
# The first run also creates the prefix, which takes a while.
if ! run 300 "orvane-dlc.exe list" "$win_cli" --game "$win_game" list; then
  say "FAILED"
  exit 1
fi
if [ "$out" != "$native_list" ]; then
  say "orvane-dlc.exe list differs from the native list:"
  diff -u --label linux --label windows <(printf '%s\n' "$native_list") <(printf '%s\n' "$out") >&2
  say "FAILED"
  exit 1
fi
say "packages: ${packages[*]}"

failed=0
for side in linux windows; do
  for package in "${packages[@]}"; do
    step "$side" install "$package" "$package Installed!" || { failed=1; break; }
  done
done
if [ $failed -eq 0 ]; then
  compare installed || failed=1
  for side in linux windows; do
    for ((i = ${#packages[@]} - 1; i >= 0; i--)); do
      step "$side" uninstall "${packages[i]}" "${packages[i]} UnInstalled!" || { failed=1; break; }
    done
  done
  [ $failed -eq 0 ] && { compare removed || failed=1; }
  # Every package off: the game's own files are the very bytes it shipped.
  for side in linux windows; do
    [ $failed -eq 0 ] || break
    if diff -r --exclude=dlc "$work/demo" "$work/$side" >"$work/$side-shipped.diff"; then
      say "$side: every file outside dlc/ as the game shipped it"
    else
      say "$side: files outside dlc/ differ from the fresh folder:"
      cat "$work/$side-shipped.diff" >&2
      failed=1
    fi
  done
fi

[ $failed -eq 0 ] && say "passed" || say "FAILED (the folders are kept in $work)"
exit $failed
