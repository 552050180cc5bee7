#!/usr/bin/env bash
# Windows scan benchmark under Wine: the real window's scan beside `cmd /c dir /s /b` on the same trees.
#
#   bench/windows/run.sh [--runs N] [--build DIR]
#
# Builds the benchmark program in the Windows build folder (default
# build-windows, from ./dev windows), makes the trees once under
# DIR/bench-trees (10,000 and 100,000 leaf folders, a thumbs.db in each),
# then prints, under a virtual display of its own: the scan of 10,000 hits
# beside dir /s /b (medians of N interleaved runs, and their ratio); the
# memory a row takes with 100,000 rows (the growth of the Wine process's
# resident memory from an empty list, less what its heap holds freed); the
# time from a Stop click to the end of a scan (five stops). The program runs
# with the shipped language files beside it, as the installed program does.
# Needs Wine and xvfb-run.
set -euo pipefail
# One virtual display for the whole run: Wine's desktop process of the
# prefix keeps the display it started on.
if [ -z "${KESTRUNE_BENCH_ON_DISPLAY:-}" ]; then
  exec env KESTRUNE_BENCH_ON_DISPLAY=1 xvfb-run -a "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir="$source_dir/build-windows"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --build) build_dir=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
cmake --build "$build_dir" --target scan_window_bench_win32 >/dev/null
bench_dir="$build_dir/bench/windows"
program="$bench_dir/scan_window_bench_win32.exe"
rm -rf "$bench_dir/Langs"
cp -r "$source_dir/Langs" "$bench_dir/Langs"

export WINEPREFIX="$build_dir/wineprefix-bench" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w
fi
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

trees="$build_dir/bench-trees"
make_tree() { # name widths...
  if [ ! -e "$trees/$1/.complete" ]; then
    echo "making $trees/$1 ..." >&2
    rm -rf "${trees:?}/$1"
    python3 "$here/make_tree.py" "$trees/$1" "${@:2}"
    touch "$trees/$1/.complete"
  fi
}
make_tree hits10k 10 20 50
make_tree hits100k 10 100 100
windows_path() { wine winepath -w "$1" 2>/dev/null </dev/null; }
small=$(windows_path "$trees/hits10k")
large=$(windows_path "$trees/hits100k")

# The window's figures, its output through a file (see
# tests/windows/run-gui-test.sh).
window() {
  local output
  output=$(mktemp)
  wine "$program" "$@" </dev/null >"$output" 2>/dev/null
  head -1 "$output" | tr -d "\r"
  rm -f "$output"
}
seconds_of() { /usr/bin/env python3 -c 'import sys,subprocess,time; t=time.monotonic(); subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); print(f"{time.monotonic()-t:.3f}")' "$@"; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "10,000 hits ($small), $runs interleaved runs each"
scan_times=() dir_times=()
for _ in $(seq "$runs"); do
  read -r seconds rows < <(window "$small")
  [ "$rows" = 10000 ] || { echo "the scan listed $rows rows, not 10000" >&2; exit 1; }
  scan_times+=("$seconds")
  dir_times+=("$(seconds_of wine cmd /c dir /s /b "$small")")
done
scan=$(printf '%s\n' "${scan_times[@]}" | median)
dir=$(printf '%s\n' "${dir_times[@]}" | median)
ratio=$(python3 -c "print(f'{$scan / $dir:.2f}')")
echo "  window's scan: $scan s; cmd /c dir /s /b: $dir s; ratio $ratio (goal <= 1.5)"

echo "100,000 hits ($large): memory"
# The program finds its Linux process by this value in its environment.
read -r resident_empty resident_full heap_empty heap_full rows path_bytes < <(KESTRUNE_BENCH_RUN="$$-$RANDOM" window "$large" --memory)
[ "$rows" = 100000 ] || { echo "the scan listed $rows rows, not 100000" >&2; exit 1; }
python3 - "$resident_empty" "$resident_full" "$heap_empty" "$heap_full" "$rows" "$path_bytes" <<'EOF'
import sys
resident_empty, resident_full, heap_empty, heap_full, rows, path_bytes = map(int, sys.argv[1:])
grown = resident_full - resident_empty
kept_free = heap_full - heap_empty
in_use = grown - kept_free
print(f"  {rows} rows: {in_use / rows:.0f} bytes a row in use (goal <= 300), of which {path_bytes / rows:.0f} "
      f"the path's bytes; the process grew by {grown / rows:.0f} bytes a row, {kept_free / rows:.0f} of them "
      f"heap the walk freed and Wine keeps")
EOF

echo "Stop: the time from the click to the end of the scan, five stops on the large tree"
stops=()
for after_ms in 500 900 1300 1700 2100; do
  read -r seconds rows < <(window "$large" --stop-after "$after_ms")
  stops+=("$(python3 -c "print(f'{$seconds * 1000:.1f}')")")
done
echo "  ${stops[*]} ms (goal <= 50 ms each)"
