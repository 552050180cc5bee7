#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds each:
#
#   fuzz/run.sh [SECONDS]        (600 when not given)
#
# The targets are built with clang into build-fuzz (KESTRUNE_FUZZ_BUILD_DIR
# overrides it). Each starts from its seed corpus in fuzz/corpus/<target>/,
# which it only reads; the inputs it finds go to <build>/fuzz-work/<target>/,
# its log to <build>/fuzz-logs/<target>.log, and an input that breaks it to
# <build>/fuzz-findings/. Once the fault is fixed, copy that input into
# fuzz/corpus/<target>/ so that CI runs it for ever after.
#
# KESTRUNE_FUZZ_PARALLEL=2 runs two targets at a time (on an otherwise idle
# machine with two cores or more).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-600}
BUILD_DIR=${KESTRUNE_FUZZ_BUILD_DIR:-build-fuzz}
PARALLEL=${KESTRUNE_FUZZ_PARALLEL:-1}
TARGETS=(language_file registry_file registry_document version_answer)

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DKESTRUNE_BUILD_FUZZERS=ON -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build "$BUILD_DIR" --target kestrune_fuzzers

mkdir -p "$BUILD_DIR/fuzz-logs" "$BUILD_DIR/fuzz-findings"

# Longest input tried per target: a language file needs room for a value of
# more than 2047 UTF-16 units.
max_len_of() {
  case $1 in
    language_file | registry_file) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

run_target() {
  local target=$1
  local work="$BUILD_DIR/fuzz-work/$target"
  local options=(-max_total_time="$SECONDS_EACH" -max_len="$(max_len_of "$target")" -print_final_stats=1
    -artifact_prefix="$BUILD_DIR/fuzz-findings/$target-")
  [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
  mkdir -p "$work"
  if "$BUILD_DIR/fuzz/fuzz_$target" "${options[@]}" "$work" "fuzz/corpus/$target" \
    >"$BUILD_DIR/fuzz-logs/$target.log" 2>&1; then
    echo "$target: no finding in ${SECONDS_EACH}s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
      "$BUILD_DIR/fuzz-logs/$target.log" | grep -o '[0-9]*$') runs)"
  else
    echo "$target: FINDING, see $BUILD_DIR/fuzz-logs/$target.log and $BUILD_DIR/fuzz-findings/"
    return 1
  fi
}

failed=0
running=0
for target in "${TARGETS[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
