#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (address and undefined-behaviour
# sanitizers, as fuzz/CMakeLists.txt sets them) and runs each one: first over its
# seeds in fuzz/corpus/<target> (a regression run), then for FUZZ_TIME seconds of new
# fuzzing. What the new fuzzing finds goes to BUILD/corpus-<target>, never into the
# source tree; an input that crashes is kept in BUILD/artifacts. Fails when a target
# fails. FUZZ_PARALLEL targets run at a time (default 2). Installs clang and its fuzzing runtime when missing (scripts/deps.sh fuzz).
# With FUZZ_BUILT=1 the folder is one that has them built already (make asan's, which
# builds them beside the tests): it is neither configured nor built here.
# Usage: scripts/fuzz.sh [BUILD_FOLDER] [TARGET...]   (FUZZ_TIME, JOBS from the environment)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
shift || true
seconds=${FUZZ_TIME:-30}
jobs=${JOBS:-$(nproc)}

scripts/deps.sh fuzz
built=${FUZZ_BUILT:-0}
[ "$built" = 1 ] || cmake -S . -B "$build" -G Ninja -DORVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_GUI=OFF -DORVANE_BENCH=OFF ${CMAKE_FLAGS:-}
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzz.cpp; do
    name=$(basename "$f" _fuzz.cpp)
    targets+=("$name")
  done
fi
[ "$built" = 1 ] || cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

# The targets that work on files make a small scratch folder under TMPDIR; in memory
# they run about twice as fast.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"

# fuzz_one TARGET: its seeds, then the new fuzzing; what it says goes to
# BUILD/fuzz-TARGET.out, its summary line to BUILD/fuzz-TARGET.summary.
fuzz_one() {
  local t=$1
  local program="$build/fuzz/fuzz_$t" seeds="fuzz/corpus/$t" work="$build/corpus-$t"
  local log="$build/fuzz-$t.log"
  mkdir -p "$work" "$seeds"
  local common=(-timeout=30 -rss_limit_mb=2048 "-artifact_prefix=$build/artifacts/$t-")
  echo "== $t: the seeds ($(ls "$seeds" | wc -l) inputs)"
  if ! "$program" "${common[@]}" -runs=0 "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "== $t: FAILED on its seeds (log: $log)"
    return 1
  fi
  echo "== $t: ${seconds} s of new fuzzing"
  if ! "$program" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work" "$seeds" \
      >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "== $t: FAILED (log: $log; the input is in $build/artifacts)"
    return 1
  fi
  echo "$t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)" >"$build/fuzz-$t.summary"
}

# Each target runs on one core; FUZZ_PARALLEL of them at a time (two by default).
parallel=${FUZZ_PARALLEL:-2}
pids=()
for t in "${targets[@]}"; do
  rm -f "$build/fuzz-$t.summary" "$build/fuzz-$t.status"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  ( if fuzz_one "$t" >"$build/fuzz-$t.out" 2>&1; then echo 0; else echo 1; fi \
      >"$build/fuzz-$t.status" ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

summary=()
failed=0
for t in "${targets[@]}"; do
  cat "$build/fuzz-$t.out"
  if [ "$(cat "$build/fuzz-$t.status" 2>/dev/null)" != 0 ]; then
    failed=1
  elif [ -f "$build/fuzz-$t.summary" ]; then
    summary+=("$(cat "$build/fuzz-$t.summary")")
  fi
done

echo "== fuzzing summary"
printf '  %s\n' "${summary[@]}"
exit "$failed"
