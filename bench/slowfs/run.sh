#!/usr/bin/env bash
# Slow-media scan benchmark: Kestrune's scan (in the real window, the walk
# alone, and the command line) beside find, bfs and fd on a FUSE mirror that waits in every lookup,
# getattr, opendir and readdir, as a network share or a USB stick makes a scan
# wait on every folder.
#
#   bench/slowfs/run.sh [--runs N] [--delay-us N] [--build DIR]
#
# Installs what it needs (libfuse3-dev, fuse3, bfs, fd-find, time), builds the
# mirror, makes a tree of about 2,000 folders and 20,000 entries with
# thumbs.db files in plain, hidden and link-reached folders, and mounts it
# (default wait 1000 us a call, no entry or attribute caching, requests
# answered on many threads). Then it checks that every tool found the same
# files, times them in interleaved runs (with each tool's peak memory and
# context switches), times the walk alone with 2 to 32 readers, and the time
# from a Stop click to the end of a scan. Needs root
# (or a user allowed to mount FUSE).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir="$source_dir/build"
runs=3
delay_us=1000
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --delay-us) delay_us=$2; shift 2 ;;
    --build) build_dir=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

needed=(libfuse3-dev fuse3 pkg-config bfs fd-find time python3)
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ -e /dev/fuse ] || { echo "no /dev/fuse: FUSE is not available here" >&2; exit 2; }

cmake -S "$source_dir" -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target slowfs scan_window_bench scan_engine_bench kestrune >/dev/null
slowfs="$build_dir/bench/slowfs/slowfs"
window="$build_dir/bench/scan/scan_window_bench"
engine="$build_dir/bench/scan/scan_engine_bench"
cli="$build_dir/kestrune"
export QT_QPA_PLATFORM=offscreen
source "$source_dir/bench/scan/common.sh"

trees=${KESTRUNE_BENCH_DIR:-/tmp/kestrune-bench}
if [ ! -e "$trees/slow/.complete" ]; then
  echo "making the slow tree in $trees/slow ..." >&2
  rm -rf "${trees:?}/slow"
  python3 "$source_dir/bench/scan/make_tree.py" "$trees/slow" --preset slow
  touch "$trees/slow/.complete"
fi

mountpoint=$(mktemp -d /tmp/kestrune-slowfs.XXXXXX)
"$slowfs" "$trees/slow" "$mountpoint" --delay-us "$delay_us" -o ro,max_threads=128,max_idle_threads=128
unmount() { fusermount3 -u "$mountpoint" 2>/dev/null || umount -l "$mountpoint" 2>/dev/null || true; rmdir "$mountpoint" 2>/dev/null || true; }
trap unmount EXIT
tree="$mountpoint"

set_tools "$tree"
check_same_files
entries=$(find "$trees/slow" | wc -l)
folders=$(find "$trees/slow" -type d | wc -l)

time_interleaved "$runs" true 1
print_times "slow file system, $delay_us us a call: $folders folders, $entries entries, $runs runs each, $(nproc) cores"
add_goal_row "slow file system, $delay_us us a call" window=0.25 engine=0.2 cli=0.25

# The walk alone with a fixed pool: readers grow to this many on slow reads.
echo
echo "the walk alone by readers (median of $runs runs):"
for readers in 2 4 8 16 32; do
  commands[engine$readers]="$engine $tree --readers $readers"
done
saved_order=("${order[@]}")
order=(engine2 engine4 engine8 engine16 engine32 bfs)
time_interleaved "$runs" true 0
for readers in 2 4 8 16 32; do
  printf '  %2d readers: %7.3f s, %.2f x bfs\n' "$readers" "$(echo "${times[engine$readers]}" | median)" "$(ratio_to_bfs "engine$readers")"
done
order=("${saved_order[@]}")

# Stop: from the click to the end of the scan.
worst=0
for ((run = 1; run <= 5; run++)); do
  s=$("$window" "$tree" --stop-after 300 2>/dev/null | cut -d' ' -f1)
  worst=$(echo "$s $worst" | awk '{print ($1 > $2) ? $1 : $2}')
done
echo
echo "stop on the slow file system: at most $(echo "$worst" | awk '{printf "%.1f", $1*1000}') ms from the click to the end of the scan (5 runs)"

# The window's 10 ms timer while the pool grows on slow reads: its longest gap.
worst=0
for ((run = 1; run <= 5; run++)); do
  g=$("$window" "$tree" --timer-gaps 2>/dev/null | cut -d' ' -f1)
  worst=$(echo "$g $worst" | awk '{print ($1 > $2) ? $1 : $2}')
done
echo "a 10 ms timer in the window during a scan of the slow file system: longest gap $(echo "$worst" | awk '{printf "%.1f", $1*1000}') ms (5 runs)"

print_goal_rows
