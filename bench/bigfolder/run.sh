#!/usr/bin/env bash
# Builds and runs the large-folder benchmark in one go (under a minute):
#   bench/bigfolder/run.sh [build-folder] [--sizes N,N,...] [--runs N] [--dir FOLDER]
# The folder is made in /dev/shm where there is one (else under TMPDIR) and
# removed at the end; find is timed beside Kestrune, and bfs when installed.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$source_dir/build}
shift || true
cmake -S "$source_dir" -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target kestrune bench_big_folder >/dev/null
"$build_dir/bench/bigfolder/bench_big_folder" --program "$build_dir/kestrune" "$@"
