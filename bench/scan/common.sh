# Shared by the scan benchmarks (bench/scan/run.sh, bench/slowfs/run.sh): the
# same-files check, interleaved timed runs, medians and the goals table.
# set_tools fills `commands` (name -> command line) and `order` for a tree.

# The tools timed side by side on `tree`: the window's scan and the walk
# alone ($window and $engine, set by the caller), the command line as a whole
# process and the one-thread floor ($cli and $floor, where the caller sets
# them), find, bfs and fdfind, each finding thumbs.db in any case and passing
# over hidden folders. With `pin` set (a taskset command), every tool runs
# under it.
set_tools() { # tree
  local tree=$1 p=${pin:+$pin }
  declare -gA commands=(
    [window]="${p}$window $tree"
    [engine]="${p}$engine $tree"
    [find]="${p}find $tree -name .* -prune -o -iname thumbs.db -print"
    [bfs]="${p}bfs $tree -name .* -prune -o -iname thumbs.db -print"
    [fdfind]="${p}fdfind --no-ignore --glob --ignore-case thumbs.db $tree"
  )
  order=(window engine)
  if [ -n "${cli:-}" ]; then commands[cli]="${p}$cli --list $tree"; order+=(cli); fi
  order+=(find bfs fdfind)
  if [ -n "${floor:-}" ]; then commands[floor]="${p}$floor $tree"; order+=(floor); fi
}

# Every tool's finds as real paths: a folder reached through a link counts
# once, under whatever name.
real_paths() { python3 -c '
import os, sys
for line in sys.stdin.buffer.read().split(b"\n"):
    if line.startswith(b"/"):
        print(os.path.realpath(line).decode("utf-8", "surrogateescape"))
' | sort -u; }

# Fails unless every tool in `order` finds the same files as the first.
check_same_files() {
  local reference="" name cmd found count
  for name in "${order[@]}"; do
    cmd=${commands[$name]}
    case $name in
      window|engine) found=$(set -f; $cmd --list 2>/dev/null | real_paths) ;;
      *) found=$(set -f; $cmd 2>/dev/null | real_paths) ;;
    esac
    count=$(printf '%s\n' "$found" | grep -c . || true)
    [ -z "$reference" ] && reference=$found
    if [ "$found" != "$reference" ]; then
      echo "MISMATCH: $name found $count files, not the same as ${order[0]}" >&2
      return 1
    fi
    echo "$name finds $count files"
  done
}

# One timed run of a tool, in seconds. The window's scan and the walk alone
# are timed by their own clock (from the Scan click, or the walk's start, to
# its end), finer than time's 10 ms; every other tool, the command line among
# them, as a whole process from its start to its exit.
time_once() { # name
  local cmd=${commands[$1]}
  case $1 in
    window|engine*) (set -f; $cmd 2>/dev/null | head -1 | cut -d' ' -f1) ;;
    *) (set -f; python3 -c 'import subprocess,sys,time; s=time.perf_counter(); subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); print(f"{time.perf_counter()-s:.6f}")' $cmd) ;;
  esac
}

# Interleaved runs of every tool in `order`, `before_each` run before each
# one (e.g. dropping the cache); fills `times` and, with peaks=1, `peaks`
# (peak memory, KiB) and `switches` (context switches: the times a thread of
# the process gave up its processor or was made to, summed over its threads).
declare -A times peaks switches
time_interleaved() { # runs before_each measure_peaks
  local runs=$1 before_each=$2 measure_peaks=$3 run name peak_file
  times=()
  peaks=()
  switches=()
  for ((run = 1; run <= runs; run++)); do
    for name in "${order[@]}"; do
      if [ "$measure_peaks" = 1 ]; then
        $before_each
        peak_file=$(mktemp)
        (set -f; /usr/bin/time -o "$peak_file" -f '%M %w %c' ${commands[$name]} >/dev/null 2>&1) || true
        read -r peak waits preempted < <(tail -1 "$peak_file")
        peaks[$name]=$peak
        switches[$name]+="$((waits + preempted)) "
        rm -f "$peak_file"
      fi
      $before_each
      times[$name]+="$(time_once "$name") "
    done
  done
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

ratio_to_bfs() { # name
  echo "$(echo "${times[$1]}" | median) $(echo "${times[bfs]}" | median)" | awk '{printf "%.2f", $1/$2}'
}

# The medians of the last timed runs, with their ratio to bfs.
print_times() { # title
  local name m bfs_median s
  bfs_median=$(echo "${times[bfs]}" | median)
  echo
  echo "$1"
  printf '%-8s %10s %12s %12s %10s\n' tool median_s ratio_to_bfs peak_KiB switches
  for name in "${order[@]}"; do
    m=$(echo "${times[$name]}" | median)
    s=-
    [ -n "${switches[$name]:-}" ] && s=$(echo "${switches[$name]}" | median)
    printf '%-8s %10.3f %12.2f %12s %10s\n' "$name" "$m" "$(echo "$m $bfs_median" | awk '{print $1/$2}')" "${peaks[$name]:--}" "$s"
  done
}

# One row of the goals table from the last timed runs: for the window's scan,
# the walk alone, the command line, fdfind and the floor, the ratio to bfs,
# beside its goal where one is given as name=goal (e.g. window=0.6).
declare -a goal_rows
add_goal_row() { # case [name=goal ...]
  local title=$1 name cell row goal
  shift
  declare -A goals=()
  for goal in "$@"; do goals[${goal%%=*}]=${goal#*=}; done
  row="| $title |"
  for name in window engine cli fdfind floor; do
    if [ -z "${times[$name]:-}" ]; then
      row+=" |"
      continue
    fi
    cell="$(ratio_to_bfs "$name") × bfs"
    [ -n "${goals[$name]:-}" ] && cell+=" (goal ≤ ${goals[$name]})"
    row+=" $cell |"
  done
  goal_rows+=("$row")
}

print_goal_rows() {
  echo
  echo "| case | window's scan | engine alone | \`kestrune --list\` (whole process) | fdfind | floor (one thread) |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${goal_rows[@]}"
}

# Drops the page cache and the dentry and inode caches; false where that is
# not allowed.
drop_caches() { sync && echo 3 > /proc/sys/vm/drop_caches; } 2>/dev/null
