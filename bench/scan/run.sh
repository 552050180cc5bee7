#!/usr/bin/env bash
# Scan benchmark: Kestrune's scan (in the real window, and the walk alone)
# beside find, bfs and fd on the same tree on the local disk.
#
#   bench/scan/run.sh [--runs N] [--large] [--build DIR]
#
# Checks that every tool found the same files, then times them in interleaved
# runs (median, ratio to bfs, peak memory) three ways: warm cache on an idle
# machine; warm cache with one core kept busy by a spinning process this
# script starts and ends; and with a cold cache (the caches dropped before
# every run, where that is allowed). Then the memory per row with 100,000 rows
# in the list, the time from a Stop click to the end of a scan on the large
# tree, and the goals table. Trees are made once under $KESTRUNE_BENCH_DIR
# (default /tmp/kestrune-bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir="$source_dir/build"
runs=10
preset=standard
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --large) preset=large; shift ;;
    --build) build_dir=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

for tool in bfs fdfind /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install bfs fd-find time python3)" >&2; exit 2; }
done
cmake --build "$build_dir" --target scan_window_bench scan_engine_bench >/dev/null
window="$build_dir/bench/scan/scan_window_bench"
engine="$build_dir/bench/scan/scan_engine_bench"
export QT_QPA_PLATFORM=offscreen
source "$here/common.sh"

trees=${KESTRUNE_BENCH_DIR:-/tmp/kestrune-bench}
make_tree() { # preset
  if [ ! -e "$trees/$1/.complete" ]; then
    echo "making the $1 tree in $trees/$1 ..." >&2
    rm -rf "${trees:?}/$1"
    python3 "$here/make_tree.py" "$trees/$1" --preset "$1"
    touch "$trees/$1/.complete"
  fi
}
make_tree "$preset"
tree="$trees/$preset"

set_tools "$tree"
check_same_files
entries=$(find "$tree" | wc -l)

# Warm cache, idle machine.
for name in "${order[@]}"; do (set -f; ${commands[$name]} >/dev/null 2>&1); done
time_interleaved "$runs" true 1
print_times "warm cache, idle machine: $tree ($entries entries), $runs runs each, $(nproc) cores"
add_goal_row "local disk, warm, idle machine" 1.0 0.8

# Warm cache, one core kept busy.
spin() { exec python3 -c 'while True: pass'; }
spin & spinner=$!
trap 'kill $spinner 2>/dev/null || true' EXIT
time_interleaved "$runs" true 0
kill "$spinner"; wait "$spinner" 2>/dev/null || true
trap - EXIT
print_times "warm cache, one core busy (a spinning process): $runs runs each"
add_goal_row "local disk, warm, one core busy" 1.3 1.0

# Cold cache.
if drop_caches; then
  cold_runs=$(( runs < 5 ? runs : 5 ))
  time_interleaved "$cold_runs" drop_caches 0
  print_times "cold cache (dropped before every run): $cold_runs runs each"
  add_goal_row "local disk, cold cache" 0.7 0.6
else
  echo
  echo "cold cache: skipped, the cache cannot be dropped here (needs root outside a container)"
  goal_rows+=("| local disk, cold cache | skipped: the cache cannot be dropped here | |")
fi

# Memory per row: 100,000 rows against an empty list.
make_tree rows
empty=$(mktemp -d)
read -r empty_before empty_after _ < <("$window" "$empty" --memory 2>/dev/null)
read -r rows_before rows_after rows < <("$window" "$trees/rows" --memory 2>/dev/null)
rmdir "$empty"
echo
echo "memory with $rows rows: $(( ((rows_after - rows_before) - (empty_after - empty_before)) / rows )) bytes per row above an empty list (heap in use after the scan)"

# Stop: from the click to the end of the scan, on the large tree.
make_tree large
stop_ms=150
echo
for cache in cold warm; do
  if [ $cache = cold ]; then
    if ! drop_caches; then
      echo "stop, cold cache: cannot drop the page cache here (needs root outside a container)"
      continue
    fi
  else
    find "$trees/large" >/dev/null 2>&1
  fi
  worst=0
  for ((run = 1; run <= 5; run++)); do
    [ $cache = cold ] && drop_caches
    s=$("$window" "$trees/large" --stop-after $stop_ms 2>/dev/null | cut -d' ' -f1)
    worst=$(echo "$s $worst" | awk '{print ($1 > $2) ? $1 : $2}')
  done
  echo "stop, $cache cache: at most $(echo "$worst" | awk '{printf "%.1f", $1*1000}') ms from the click to the end of the scan (5 runs)"
done

print_goal_rows
