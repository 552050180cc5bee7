#!/bin/bash
# Takes docs/screenshot-windows.png: the Windows program's main window under Wine on a virtual X display, after a scan.
#
# tools/screenshot-windows.sh [build folder]   (default: build-windows, as ./dev windows makes it)
# Needs wine, xvfb-run and ImageMagick's import and convert.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
program="$build/kestrune.exe"
probe="$build/window_probe.exe"
[ -x "$program" ] && [ -x "$probe" ] || {
    echo "build the Windows program first (./dev windows)" >&2
    exit 1
}

export WINEPREFIX="$build/wineprefix-screenshot"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine wineboot -i </dev/null >/dev/null 2>&1
wineserver -w

# The photo folders that the Linux screenshot shows.
demo="$WINEPREFIX/drive_c/kestrune-demo/Photos"
rm -rf "$WINEPREFIX/drive_c/kestrune-demo"
make_file() { # path kilobytes
    mkdir -p "$(dirname "$1")"
    head -c $(($2 * 1024)) /dev/zero >"$1"
}
make_file "$demo/Thumbs.db" 47
make_file "$demo/2019 Summer/Thumbs.db" 124
make_file "$demo/2019 Summer/Beach/thumbs.db" 20
make_file "$demo/Wallpapers/Thumbs.db" 3
make_file "$demo/Scans/Family/Thumbs.db" 9
make_file "$demo/2020 Winter/Thumbs.db" 1577

# Wine's own virtual desktop draws the window's frame, as no window manager
# runs on the virtual display; it fills the display exactly. Every program of
# the prefix goes to it, the probe included, which finds the window only on
# its own desktop.
width=1000
height=640
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "${width}x${height}" /f </dev/null >/dev/null 2>&1
wineserver -w
shot_script=$(mktemp)
trap 'rm -f "$shot_script"; wineserver -k >/dev/null 2>&1 || true' EXIT
cat >"$shot_script" <<'SHOT'
set -euo pipefail
program=$1 probe=$2 target=$3 width=$4 height=$5
wine "$program" </dev/null >/dev/null 2>&1 &
place=$(wine "$probe" "Kestrune v1.2" 'C:\kestrune-demo\Photos' </dev/null 2>/dev/null | sed -n 's/^window: //p')
[ -n "$place" ] || { echo "the window did not show its scan" >&2; exit 1; }
read -r left top w h <<<"$place"
sleep 1 # let the last repaint reach the display
import -window root -crop "${w}x${h}+${left}+${top}" +repage "$target"
wine "$probe" "Kestrune v1.2" </dev/null >/dev/null 2>&1 || true
SHOT
xvfb-run -a -s "-screen 0 ${width}x${height}x24" bash "$shot_script" "$program" "$probe" \
    "$root/docs/screenshot-windows.png" "$width" "$height" </dev/null
echo "$root/docs/screenshot-windows.png"
