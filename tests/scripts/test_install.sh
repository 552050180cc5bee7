#!/bin/bash
# Installs the programs into a temporary prefix and starts the installed copy
# through its link in bin/: the command line runs from <prefix>/lib/kestrune/
# and starts the window beside it, which looks for its language files there;
# everything a desktop needs (entry, metadata, icons, the file managers'
# actions) must be in place and valid, and Kestrune must not become the
# desktop's handler of folders. The command line's component installed alone
# must work as a command line and say how to get the window.
#
# Usage: test_install.sh <source dir> <build dir>
# Needs desktop-file-validate and update-desktop-database (desktop-file-utils),
# appstreamcli (appstream), xdg-mime (xdg-utils), man (man-db) and python3.
# In a build without the window, the command line's part is checked alone.
set -euo pipefail

source_dir=$1
build_dir=$2
app_id=org.norvasel.Kestrune

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"
program_dir="$prefix/lib/kestrune"
window_built=false
[[ -x "$build_dir/kestrune-qt" ]] && window_built=true

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check_file() {
    [[ -f "$1" ]] || fail "missing $1"
}
install_into() {
    cmake --install "$build_dir" --prefix "$@" >"$work/install.log" || {
        cat "$work/install.log" >&2
        exit 1
    }
}

install_into "$prefix"

# The command line with the relative link to it.
[[ -x "$program_dir/kestrune" ]] || fail "command line not installed in lib/kestrune"
[[ -L "$prefix/bin/kestrune" ]] || fail "bin/kestrune is not a link"
[[ "$(readlink "$prefix/bin/kestrune")" == ../lib/kestrune/kestrune ]] ||
    fail "bin/kestrune does not point to ../lib/kestrune/kestrune"

# The manual page, compressed, readable by man; the licence and changelog of
# each package; the shell completions and the systemd units.
man_page="$prefix/share/man/man1/kestrune.1.gz"
check_file "$man_page"
[[ -f "$man_page" ]] && { MANWIDTH=80 man -l "$man_page" 2>&1 | grep -q -- "--one-file-system" ||
    fail "man cannot read the manual page"; }
packages=(kestrune)
$window_built && packages+=(kestrune-qt)
for package in "${packages[@]}"; do
    check_file "$prefix/share/doc/$package/copyright"
    check_file "$prefix/share/doc/$package/changelog.gz"
done
check_file "$prefix/share/bash-completion/completions/kestrune"
check_file "$prefix/share/zsh/vendor-completions/_kestrune"
check_file "$prefix/share/fish/vendor_completions.d/kestrune.fish"
check_file "$prefix/lib/systemd/system/kestrune-clean@.service"
check_file "$prefix/lib/systemd/system/kestrune-clean@.timer"

# The command line of the installed program, without a display.
mkdir -p "$work/tree/a"
echo cache >"$work/tree/a/Thumbs.db"
listed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kestrune" --list "$work/tree") ||
    fail "kestrune --list failed"
[[ "$listed" == "$work/tree/a/Thumbs.db" ]] || fail "kestrune --list printed: $listed"

# The command line's component alone, as its package installs it: a command
# line without the window, which says where the window is to be had.
cli_prefix="$work/command line only"
install_into "$cli_prefix" --component cli
[[ ! -e "$cli_prefix/lib/kestrune/kestrune-qt" && ! -e "$cli_prefix/lib/kestrune/Langs" &&
    ! -e "$cli_prefix/share/applications" ]] || fail "the command line's component installs the window's files"
listed=$("$cli_prefix/bin/kestrune" --list "$work/tree") || fail "kestrune --list failed without the window"
[[ "$listed" == "$work/tree/a/Thumbs.db" ]] || fail "kestrune --list printed without the window: $listed"
status=0
message=$(DISPLAY=:99 "$cli_prefix/bin/kestrune" "$work/tree" 2>&1) || status=$?
[[ $status == 2 && "$message" == *"install the package kestrune-qt"* ]] ||
    fail "kestrune without its window said (status $status): $message"

if ! $window_built; then
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "installation checks passed (the command line; this build has no window)"
    exit 0
fi

# The window with its data folders beside it.
[[ -x "$program_dir/kestrune-qt" ]] || fail "window not installed in lib/kestrune"
check_file "$program_dir/sound/music-box-tolvern.wav"
[[ -d "$program_dir/Langs" ]] || fail "Langs/ not installed beside the program"
for language in "$source_dir"/Langs/*.ini; do
    [[ -e "$language" ]] || continue
    check_file "$program_dir/Langs/$(basename "$language")"
done
[[ ! -e "$program_dir/Langs/.gitkeep" && ! -e "$program_dir/sound/.gitkeep" ]] ||
    fail "placeholder files installed"

# Desktop integration, checked by the validators the desktops use.
desktop_file="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
check_file "$desktop_file"
check_file "$metainfo"
desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "appstreamcli rejects the metadata"; }
grep -qx "Exec=kestrune %f" "$desktop_file" || fail "desktop entry does not start kestrune with the folder given"
! grep -q "^MimeType=" "$desktop_file" || fail "desktop entry declares types it would open"

# Kestrune is no folder handler: beside a file manager whose entry sorts
# after Kestrune's in one applications folder (as pcmanfm's does in
# /usr/share/applications), folders still open in the file manager.
desktop="$work/desktop"
mkdir -p "$desktop/data/applications" "$desktop/config" "$desktop/home"
cp "$desktop_file" "$desktop/data/applications/"
cat >"$desktop/data/applications/pcmanfm.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=File Manager
Exec=pcmanfm %U
MimeType=inode/directory;
ENTRY
update-desktop-database "$desktop/data/applications"
handler=$(env HOME="$desktop/home" XDG_DATA_HOME="$desktop/home" XDG_CONFIG_HOME="$desktop/config" \
    XDG_CONFIG_DIRS="$desktop/config" XDG_DATA_DIRS="$desktop/data" XDG_CURRENT_DESKTOP=LXDE \
    xdg-mime query default inode/directory)
[[ "$handler" == pcmanfm.desktop ]] || fail "folders open in $handler, not in the file manager"

# "Scan for thumbs.db" on a folder: Dolphin's service menu and Nemo's action.
# desktop-file-validate knows applications, not KDE's service menus: a
# service menu's MimeType and Actions are all it may object to.
service_menu="$prefix/share/kio/servicemenus/$app_id.scan.desktop"
check_file "$service_menu"
complaints=$(desktop-file-validate "$service_menu" 2>&1 |
    grep -v -e 'key "MimeType" is present in group "Desktop Entry", but the type is "Service"' \
        -e 'key "Actions" is present in group "Desktop Entry", but the type is "Service"' || true)
[[ -z "$complaints" ]] || fail "desktop-file-validate rejects the service menu: $complaints"
grep -qx "Exec=kestrune %f" "$service_menu" || fail "the service menu does not start kestrune on the folder"
grep -qx "MimeType=inode/directory;" "$service_menu" || fail "the service menu is not offered on folders"
nemo_action="$prefix/share/nemo/actions/$app_id.scan.nemo_action"
check_file "$nemo_action"
python3 - "$nemo_action" <<'CHECK' || fail "the Nemo action is not a valid one"
import configparser, sys
action = configparser.ConfigParser(interpolation=None, strict=True)
action.optionxform = str
action.read(sys.argv[1], encoding="utf-8")
keys = action["Nemo Action"]
assert all(keys.get(key) for key in ("Name", "Exec", "Selection")), "a required key is missing"
assert keys["Exec"] == "kestrune %F" and keys["Quote"] == "double", keys["Exec"]
assert keys["Selection"] == "s" and keys["Extensions"] == "dir;", "not offered on one folder"
CHECK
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

# Start the installed program through the link, as the desktop entry does,
# and watch it for a few seconds: the window must keep running, run from the
# prefix, and list its language folder there once it is up.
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
grep -qx "exe=$program_dir/kestrune-qt" <<<"$report" || fail "the running program is not the window in the prefix"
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
