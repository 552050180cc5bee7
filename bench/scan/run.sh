#!/usr/bin/env bash
# Scan benchmark: Kestrune's scan (in the real window, and the walk alone)
# beside find, bfs and fd on the same warm tree.
#
#   bench/scan/run.sh [--runs N] [--large] [--build DIR]
#
# Prints the median time of each tool with its ratio to bfs and its peak
# memory, checks that every tool found the same files, then the memory per
# row with 100,000 rows in the list and the time from a Stop click to the end
# of a scan on the large tree, with a cold cache (when the cache can be
# dropped) and a warm one. Trees are made once under $KESTRUNE_BENCH_DIR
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

declare -A commands=(
  [window]="$window $tree"
  [engine]="$engine $tree"
  [find]="find $tree -name .* -prune -o -iname thumbs.db -print"
  [bfs]="bfs $tree -name .* -prune -o -iname thumbs.db -print"
  [fdfind]="fdfind --no-ignore --glob --ignore-case thumbs.db $tree"
)
order=(window engine find bfs fdfind)

# Same files: every tool's finds, as real paths (a folder reached through a
# link counts once, under whatever name).
real_paths() { python3 -c '
import os, sys
for line in sys.stdin.buffer.read().split(b"\n"):
    if line and not line.startswith(b"0.") and b" " not in line[:12] or (line and line.startswith(b"/")):
        if line.startswith(b"/"):
            print(os.path.realpath(line).decode("utf-8", "surrogateescape"))
' | sort -u; }
reference=""
for name in "${order[@]}"; do
  cmd=${commands[$name]}
  case $name in window|engine) found=$($cmd --list 2>/dev/null | real_paths) ;; *) found=$(set -f; $cmd 2>/dev/null | real_paths) ;; esac
  count=$(printf '%s\n' "$found" | grep -c . || true)
  if [ -z "$reference" ]; then reference=$found; fi
  if [ "$found" != "$reference" ]; then
    echo "MISMATCH: $name found $count files, not the same as the window's scan" >&2
    exit 1
  fi
  echo "$name finds $count files"
done

# Warm-up, then interleaved timed runs.
for name in "${order[@]}"; do (set -f; ${commands[$name]} >/dev/null 2>&1); done
declare -A times peaks
for ((run = 1; run <= runs; run++)); do
  for name in "${order[@]}"; do
    peak_file=$(mktemp)
    (set -f; /usr/bin/time -o "$peak_file" -f '%M' ${commands[$name]} >/dev/null 2>&1) || true
    peaks[$name]=$(tail -1 "$peak_file")
    rm -f "$peak_file"
    # The programs' own clock is finer than time's 10 ms; use it where they print one.
    case $name in
      window|engine) t=$(set -f; ${commands[$name]} 2>/dev/null | head -1 | cut -d' ' -f1) ;;
      *) t=$(set -f; python3 -c 'import subprocess,sys,time; s=time.perf_counter(); subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); print(f"{time.perf_counter()-s:.6f}")' ${commands[$name]}) ;;
    esac
    times[$name]+="$t "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
bfs_median=$(echo "${times[bfs]}" | median)
echo
echo "tree: $tree ($(find "$tree" | wc -l) entries), $runs runs each, $(nproc) cores"
printf '%-8s %10s %12s %12s\n' tool median_s ratio_to_bfs peak_KiB
for name in "${order[@]}"; do
  m=$(echo "${times[$name]}" | median)
  printf '%-8s %10.3f %12.2f %12s\n' "$name" "$m" "$(echo "$m $bfs_median" | awk '{print $1/$2}')" "${peaks[$name]}"
done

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
    if ! { sync && echo 3 > /proc/sys/vm/drop_caches; } 2>/dev/null; then
      echo "stop, cold cache: cannot drop the page cache here (needs root outside a container)"
      continue
    fi
  else
    find "$trees/large" >/dev/null 2>&1
  fi
  worst=0
  for ((run = 1; run <= 5; run++)); do
    [ $cache = cold ] && { sync; echo 3 > /proc/sys/vm/drop_caches; }
    s=$("$window" "$trees/large" --stop-after $stop_ms 2>/dev/null | cut -d' ' -f1)
    worst=$(echo "$s $worst" | awk '{print ($1 > $2) ? $1 : $2}')
  done
  echo "stop, $cache cache: at most $(echo "$worst" | awk '{printf "%.1f", $1*1000}') ms from the click to the end of the scan (5 runs)"
done
