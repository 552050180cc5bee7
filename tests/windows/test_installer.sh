#!/bin/bash
# The Windows installer under Wine: silent install, the installed program starts and finds Langs\, silent uninstalls.
#
# test_installer.sh <installer.exe> <window_probe.exe> <scratch folder>
# Runs in a Wine prefix of its own, so that it shares no registry or files
# with the other tests; needs a display (xvfb-run) for the program's window.
set -euo pipefail

installer=$1
probe=$2
scratch=$3

export WINEPREFIX="$scratch/wineprefix-installer"
export WINEDEBUG=-all
# No Mono/Gecko dialogs, and no desktop entries of the host for the Start-menu link.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# Wine's processes get stdin and output of their own, not the test runner's pipes.
run_wine() {
    wine "$@" </dev/null >>"$scratch/installer-wine.log" 2>&1
}
run_wine wineboot -i
wineserver -w

program_files="$WINEPREFIX/drive_c/Program Files"
installed="$program_files/Norvasel/Kestrune"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvasel Kestrune'
settings_key='HKCU\Software\Norvasel\Kestrune'

key_exists() {
    wine reg query "$1" </dev/null >/dev/null 2>&1
}

install() {
    run_wine "$installer" /S
    wineserver -w
    for file in kestrune.exe uninstall.exe Langs/English.ini Langs/Deutsch.ini sound/music-box-tolvern.wav; do
        [ -f "$installed/$file" ] || fail "not installed: $file"
    done
    [ -f "$start_menu/Kestrune.lnk" ] || fail "no Start-menu entry"
    key_exists "$uninstall_key" || fail "not listed among the installed programs"
}

uninstall() { # extra options of the uninstaller
    run_wine "$installed/uninstall.exe" /S "$@"
    wineserver -w
    [ ! -e "$program_files/Norvasel" ] || fail "left behind: $(find "$program_files/Norvasel")"
    [ ! -e "$start_menu/Kestrune.lnk" ] || fail "Start-menu entry left behind"
    ! key_exists "$uninstall_key" || fail "still listed among the installed programs"
}

echo "Silent install"
install

echo "The installed program starts and lists its languages"
wine "$installed/kestrune.exe" </dev/null >>"$scratch/installer-wine.log" 2>&1 &
program=$!
probe_output=$(wine "$probe" "Kestrune v1.2" </dev/null 2>>"$scratch/installer-wine.log") || {
    kill "$program" 2>/dev/null || true
    fail "the program's window: $probe_output"
}
echo "$probe_output"
wait "$program" || true
grep -q "languages: [1-9]" <<<"$probe_output" || fail "the language list stayed empty"
key_exists "$settings_key" || fail "the program stored no settings"

echo "Silent uninstall keeps the user's settings"
uninstall
key_exists "$settings_key" || fail "the settings went without being asked"

echo "Silent uninstall with /REMOVESETTINGS removes them"
install
uninstall /REMOVESETTINGS
! key_exists "$settings_key" || fail "the settings stayed"

echo "PASS"
