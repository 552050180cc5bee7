#!/bin/bash
# Installs the program into a temporary prefix and starts the installed copy
# through its link in bin/: it must run from <prefix>/lib/kestrune/ and look
# for its language files there, and everything a desktop needs (entry,
# metadata, icons) must be in place and valid.
#
# Usage: test_install.sh <source dir> <build dir>
# Needs desktop-file-validate (desktop-file-utils), appstreamcli (appstream),
# man (man-db) and python3.
set -euo pipefail

source_dir=$1
build_dir=$2
app_id=org.norvasel.Kestrune

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"
program_dir="$prefix/lib/kestrune"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check_file() {
    [[ -f "$1" ]] || fail "missing $1"
}

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    exit 1
}

# The program with its data folders beside it, and the relative link.
[[ -x "$program_dir/kestrune" ]] || fail "program not installed in lib/kestrune"
check_file "$program_dir/sound/music-box-tolvern.wav"
[[ -d "$program_dir/Langs" ]] || fail "Langs/ not installed beside the program"
for language in "$source_dir"/Langs/*.ini; do
    [[ -e "$language" ]] || continue
    check_file "$program_dir/Langs/$(basename "$language")"
done
[[ ! -e "$program_dir/Langs/.gitkeep" && ! -e "$program_dir/sound/.gitkeep" ]] ||
    fail "placeholder files installed"
[[ -L "$prefix/bin/kestrune" ]] || fail "bin/kestrune is not a link"
[[ "$(readlink "$prefix/bin/kestrune")" == ../lib/kestrune/kestrune ]] ||
    fail "bin/kestrune does not point to ../lib/kestrune/kestrune"

# Desktop integration, checked by the validators the desktops use.
desktop_file="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
check_file "$desktop_file"
check_file "$metainfo"
desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "appstreamcli rejects the metadata"; }
grep -qx "Exec=kestrune %f" "$desktop_file" || fail "desktop entry does not start kestrune with the folder given"
grep -qx "MimeType=inode/directory;" "$desktop_file" || fail "desktop entry does not offer to open folders"
icon=$(sed -n 's/^Icon=//p' "$desktop_file")
for size in 16 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    check_file "$png"
    [[ -f "$png" ]] || continue
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [[ "$width" == "$size" && "$height" == "$size" ]] ||
        fail "$png is ${width}x$height, not ${size}x$size"
done
check_file "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"

# The manual page, compressed, readable by man; the licence and changelog.
man_page="$prefix/share/man/man1/kestrune.1.gz"
check_file "$man_page"
[[ -f "$man_page" ]] && { MANWIDTH=80 man -l "$man_page" 2>&1 | grep -q -- "--one-file-system" ||
    fail "man cannot read the manual page"; }
check_file "$prefix/share/doc/kestrune/copyright"
check_file "$prefix/share/doc/kestrune/changelog.gz"

# The command line of the installed program, without a display.
mkdir -p "$work/tree/a"
echo cache >"$work/tree/a/Thumbs.db"
listed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kestrune" --list "$work/tree") ||
    fail "kestrune --list failed"
[[ "$listed" == "$work/tree/a/Thumbs.db" ]] || fail "kestrune --list printed: $listed"

# Start the installed program through the link, as the desktop entry does,
# and watch it for a few seconds: it must keep running, run from the prefix,
# and list its language folder there once its window is up.
cat >"$work/watch.py" <<'EOF'
import ctypes, os, select, signal, struct, subprocess, sys, time

program, langs_dir, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
arguments = sys.argv[4:]
IN_OPEN = 0x20
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
if fd < 0 or libc.inotify_add_watch(fd, langs_dir.encode(), IN_OPEN) < 0:
    sys.exit("inotify unavailable")

child = subprocess.Popen([program, *arguments], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
langs_opened = False
deadline = time.monotonic() + seconds
while time.monotonic() < deadline and child.poll() is None:
    if select.select([fd], [], [], 0.1)[0]:
        data = os.read(fd, 65536)
        while data:
            _, mask, _, length = struct.unpack_from("iIII", data)
            langs_opened |= bool(mask & IN_OPEN)
            data = data[16 + length:]
status = child.poll()
exe = os.readlink(f"/proc/{child.pid}/exe") if status is None else ""
if status is None:
    child.send_signal(signal.SIGTERM)
    child.wait()
print(f"running={status is None}")
print(f"exit_status={status}")
print(f"exe={exe}")
print(f"langs_opened={langs_opened}")
sys.stderr.write(child.stderr.read().decode(errors="replace"))
EOF

mkdir -p "$work/home"
# No display and no session bus: nothing may reach the desktop of the person
# running the tests, nor start a bus of its own that would outlive the test.
report=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" http_proxy= https_proxy= \
    python3 "$work/watch.py" "$prefix/bin/kestrune" "$program_dir/Langs" 3 2>"$work/program.log") ||
    fail "could not watch the installed program"
echo "$report"
grep -qx "running=True" <<<"$report" || { cat "$work/program.log" >&2; fail "the installed program did not keep running"; }
grep -qx "exe=$program_dir/kestrune" <<<"$report" || fail "the running program is not the one in the prefix"
grep -qx "langs_opened=True" <<<"$report" || fail "the installed program did not look into its Langs folder"

# Started with a folder, as "Open With Kestrune" starts it, the window scans
# that folder at once: the scan opens the folder below it.
report=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" http_proxy= https_proxy= \
    python3 "$work/watch.py" "$prefix/bin/kestrune" "$work/tree/a" 3 "$work/tree" 2>"$work/program.log") ||
    fail "could not watch the installed program"
grep -qx "running=True" <<<"$report" || { cat "$work/program.log" >&2; fail "the program given a folder did not keep running"; }
grep -qx "langs_opened=True" <<<"$report" || fail "the program given a folder did not scan it"

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installation checks passed"
