#!/usr/bin/env bash
# Builds and runs the settings-store benchmark in one go:
#   bench/store/run.sh [build-folder] [--values N] [--rounds N]
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$source_dir/build}
shift || true
cmake -S "$source_dir" -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" -j2 --target bench_store
"$build_dir/bench/store/bench_store" "$@"
