#!/usr/bin/env bash
# Builds and runs the Delete benchmark in one go:
#   bench/delete/run.sh [build-folder] [benchmark options]
# Options: --rounds N, --small-files N, --small-kib N, --large-mib N, --dir FOLDER
# (the files are made under FOLDER, or the temporary folder; about 600 MiB).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$source_dir/build-bench}
shift || true
command -v shred >/dev/null || { echo "shred (coreutils) is needed" >&2; exit 1; }
cmake -S "$source_dir" -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target bench_delete
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build_dir/bench/delete/bench_delete" "$@"
