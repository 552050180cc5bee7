#!/usr/bin/env bash
# Scan benchmark: Kestrune's scan (in the real window, the walk alone, and the
# command line as a whole process) beside find, bfs, fd and a one-thread
# floor on the same tree on the local disk.
#
#   bench/scan/run.sh [--runs N] [--large] [--build DIR]
#
# Checks that every tool found the same files, then times them in interleaved
# runs (median, ratio to bfs, peak memory, context switches): warm cache on
# the whole machine, idle and with one core kept busy by a spinning process
# this script starts and ends; the same pinned to 2 of the machine's
# processors (taskset), as under a container's CPU limit, idle and with one of
# the two kept busy; and with a cold cache (the caches dropped before every
# run, where that is allowed). Then the command line's start-up, the memory
# per row with 100,000 rows in the list and the command line's peak memory on
# a tree of 2,000,000 entries, the longest gap of a 10 ms timer in the window
# during a scan, the time from a Stop click to the end of a scan on the large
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

for tool in bfs fdfind /usr/bin/time python3 taskset strace; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install bfs fd-find time python3 util-linux strace)" >&2; exit 2; }
done
cmake --build "$build_dir" --target scan_window_bench scan_engine_bench floor_walk kestrune >/dev/null
window="$build_dir/bench/scan/scan_window_bench"
engine="$build_dir/bench/scan/scan_engine_bench"
cli="$build_dir/kestrune"
floor="$build_dir/bench/scan/floor_walk"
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

# Two processors this process may use, for the pinned cases: the first two of
# its affinity mask.
pair=$(python3 -c 'import os; print(",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))')
usable=$(python3 -c 'import os; print(len(os.sched_getaffinity(0)))')

pin=""
set_tools "$tree"
check_same_files
entries=$(find "$tree" | wc -l)
folders=$(find "$tree" -type d | wc -l)
for name in "${order[@]}"; do (set -f; ${commands[$name]} >/dev/null 2>&1); done

spin() { exec python3 -c 'while True: pass'; }
spinner=""
start_spinner() { # [cpu]
  if [ -n "${1:-}" ]; then taskset -c "$1" python3 -c 'while True: pass' & else spin & fi
  spinner=$!
  trap 'kill $spinner 2>/dev/null || true' EXIT
}
stop_spinner() { kill "$spinner"; wait "$spinner" 2>/dev/null || true; trap - EXIT; }

# Warm cache, the whole machine.
time_interleaved "$runs" true 1
print_times "warm cache, idle machine, all $usable processors: $tree ($entries entries, $folders folders), $runs runs each"
add_goal_row "warm, idle, all $usable processors" engine=0.5
start_spinner
time_interleaved "$runs" true 0
stop_spinner
print_times "warm cache, one core busy (a spinning process), all $usable processors: $runs runs each"
add_goal_row "warm, one core busy, all $usable processors" window=1.3 engine=1.0

# Warm cache, pinned to 2 processors.
pin="taskset -c $pair"
set_tools "$tree"
time_interleaved "$runs" true 1
print_times "warm cache, idle, every tool pinned to processors $pair: $runs runs each"
add_goal_row "warm, idle, pinned to 2 processors" window=0.6 engine=0.6 cli=0.6
start_spinner "${pair%%,*}"
time_interleaved "$runs" true 0
stop_spinner
print_times "warm cache, pinned to processors $pair, one of them kept busy: $runs runs each"
add_goal_row "warm, one of 2 processors busy" window=0.9
pin=""
set_tools "$tree"

# Cold cache.
if drop_caches; then
  cold_runs=$(( runs < 5 ? runs : 5 ))
  time_interleaved "$cold_runs" drop_caches 0
  print_times "cold cache (dropped before every run): $cold_runs runs each"
  add_goal_row "cold cache, all $usable processors" window=0.7 engine=0.6
else
  echo
  echo "cold cache: skipped, the cache cannot be dropped here (needs root outside a container)"
  goal_rows+=("| cold cache | skipped: the cache cannot be dropped here | | | | |")
fi

# The command line's start-up: the whole process on an empty folder, and on
# the slow benchmark's tree of about 20,000 entries on the local disk, beside
# bfs; and the time from its exec to its first read of the folder (strace,
# stopping the process only at those two calls).
make_tree slow
empty=$(mktemp -d)
saved_order=("${order[@]}")
commands[cli_empty]="$cli --list $empty"
commands[bfs_empty]="bfs $empty -name .* -prune -o -iname thumbs.db -print"
commands[cli_small]="$cli --list $trees/slow"
commands[bfs_small]="bfs $trees/slow -name .* -prune -o -iname thumbs.db -print"
order=(cli_empty bfs_empty cli_small bfs_small)
time_interleaved "$runs" true 0
first_read() { # command...: milliseconds from exec to the first getdents64
  { strace --seccomp-bpf -f -ttt -e trace=execve,getdents64 "$@" 2>&1 >/dev/null || true; } | awk '
    {sub(/^\[pid +[0-9]+\] /, "")}
    /execve\(/ && !start {start=$1}
    /getdents64\(/ && !done {printf "%.2f", ($1-start)*1000; done=1}'
}
starts_cli="" starts_bfs=""
for ((run = 1; run <= runs; run++)); do
  starts_cli+="$(first_read "$cli" --list "$empty") "
  starts_bfs+="$(first_read bfs "$empty" -name '.*' -prune -o -iname thumbs.db -print) "
done
ratio() { echo "$(echo "${times[$1]}" | median) $(echo "${times[$2]}" | median)" | awk '{printf "%.2f", $1/$2}'; }
empty_ms=$(echo "${times[cli_empty]}" | median | awk '{printf "%.1f", $1*1000}')
first_cli=$(echo "$starts_cli" | median)
first_bfs=$(echo "$starts_bfs" | median)
small_entries=$(find "$trees/slow" | wc -l)
echo
echo "start-up of kestrune --list (medians of $runs runs): on an empty folder $empty_ms ms, $(ratio cli_empty bfs_empty) × bfs;"
echo "  on $trees/slow ($small_entries entries) $(ratio cli_small bfs_small) × bfs;"
echo "  exec to the first read of the folder $first_cli ms (bfs $first_bfs ms, both under strace)"
rmdir "$empty"
goal_rows+=("| \`kestrune --list\` start-up: exec to its first folder read | | | $first_cli ms (goal ≤ 10; bfs $first_bfs ms) | | |")
goal_rows+=("| \`kestrune --list\`, whole process, tree of $small_entries entries | | | $(ratio cli_small bfs_small) × bfs | | |")
order=("${saved_order[@]}")

# Memory per row: 100,000 rows against an empty list.
make_tree rows
empty=$(mktemp -d)
read -r empty_before empty_after _ < <("$window" "$empty" --memory 2>/dev/null)
read -r rows_before rows_after rows < <("$window" "$trees/rows" --memory 2>/dev/null)
rmdir "$empty"
echo
echo "memory with $rows rows: $(( ((rows_after - rows_before) - (empty_after - empty_before)) / rows )) bytes per row above an empty list (heap in use after the scan)"

# Peak memory and time of the command line on 2,000,000 entries, beside bfs.
make_tree huge
commands[cli_huge]="$cli --list $trees/huge"
commands[bfs_huge]="bfs $trees/huge -name .* -prune -o -iname thumbs.db -print"
order=(cli_huge bfs_huge)
huge_runs=$(( runs < 3 ? runs : 3 ))
time_interleaved "$huge_runs" true 1
huge_entries=$(find "$trees/huge" | wc -l)
huge_mib=$(echo "${peaks[cli_huge]}" | awk '{printf "%.1f", $1/1024}')
bfs_huge_mib=$(echo "${peaks[bfs_huge]}" | awk '{printf "%.1f", $1/1024}')
per_entry() { echo "$(echo "${times[$1]}" | median) $2" | awk '{printf "%.2f", $1/$2*1e6}'; }
echo "kestrune --list on $huge_entries entries: peak $huge_mib MiB (bfs $bfs_huge_mib MiB), $(ratio cli_huge bfs_huge) × bfs's time"
echo "  time per entry: $(per_entry cli_huge "$huge_entries") us at $huge_entries entries (bfs $(per_entry bfs_huge "$huge_entries"))"
goal_rows+=("| \`kestrune --list\`, $huge_entries entries: peak memory | | | $huge_mib MiB (goal ≤ 40; bfs $bfs_huge_mib MiB), $(ratio cli_huge bfs_huge) × bfs's time | | |")
order=("${saved_order[@]}")

# The window during a scan: the longest gap between two ticks of a 10 ms
# timer, up to the end of the Scan command, on this tree and with 100,000
# rows: in the plain list, with the list kept scrolled to its last row while
# rows arrive, and in a second scan (which first empties the list of 100,000
# rows); drawn off screen, and under Xvfb where xvfb-run is installed.
echo
timer_gaps() { # label tree [option], prefixed by a platform's environment
  local worst=0 at=0 rows=0 g
  for ((run = 1; run <= 5; run++)); do
    read -r g _ _ end_s end_rows < <("$@" 2>/dev/null)
    if awk -v a="$g" -v b="$worst" 'BEGIN {exit !(a > b)}'; then worst=$g at=$end_s rows=$end_rows; fi
  done
  worst_ms=$(echo "$worst" | awk '{printf "%.1f", $1*1000}')
  echo "  longest gap $worst_ms ms (5 runs), ending $(echo "$at" | awk '{printf "%.0f", $1*1000}') ms after the click, at $rows rows"
}
platforms=(offscreen)
command -v xvfb-run >/dev/null && platforms+=(xcb)
for platform in "${platforms[@]}"; do
  for gap_case in "$tree" "$trees/rows" "$trees/rows --follow-end" "$trees/rows --again"; do
    gap_tree=${gap_case%% *}
    gap_option=${gap_case#"$gap_tree"}
    echo "a 10 ms timer in the window ($platform) during a scan of $gap_case:"
    # shellcheck disable=SC2086 # no option gives no argument
    if [ "$platform" = xcb ]; then
      timer_gaps xvfb-run -a env QT_QPA_PLATFORM=xcb "$window" "$gap_tree" --timer-gaps $gap_option
    else
      timer_gaps "$window" "$gap_tree" --timer-gaps $gap_option
    fi
    gaps+=("$worst_ms")
  done
done
goal_rows+=("| the window's 10 ms timer during a scan: longest gap | ${gaps[0]} ms; ${gaps[1]} ms with 100,000 rows, ${gaps[2]} ms scrolled to the end, ${gaps[3]} ms in a second scan (goal ≤ 50) | | | | |")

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
