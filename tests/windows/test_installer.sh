#!/bin/bash
# The Windows installer under Wine: the wizard and a silent install, the program started from its Start-menu entry, the
# command line on the PATH, silent uninstalls.
#
# test_installer.sh <installer.exe> <window_probe.exe> <wizard_probe.exe> <x64|x86> <scratch folder>
# Runs in a Wine prefix of its own, so that it shares no registry or files
# with the other tests: 64-bit for the x64 installer, 32-bit (as a 32-bit
# Windows) for the x86 one. Needs a display (xvfb-run) for the windows.
set -euo pipefail

installer=$1
probe=$2
wizard_probe=$3
arch=$4
scratch=$5

export WINEPREFIX="$scratch/wineprefix-installer"
export WINEDEBUG=-all
# No Mono/Gecko dialogs, and no desktop entries of the host for the Start-menu link.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ "$arch" = x86 ]; then
    export WINEARCH=win32
    registry_view=()
else
    unset WINEARCH
    # A 64-bit installer writes the 64-bit view of the registry; reg.exe
    # started by Wine may be the 32-bit one, which looks at the other view.
    registry_view=(/reg:64)
fi
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# Wine's processes get stdin and output of their own, not the test runner's pipes.
log="$scratch/installer-wine.log"
run_wine() {
    wine "$@" </dev/null >>"$log" 2>&1
}
run_wine wineboot -i
wineserver -w

program_files="$WINEPREFIX/drive_c/Program Files"
installed="$program_files/Norvasel/Kestrune"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
start_menu_entry='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Kestrune.lnk'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvasel Kestrune'
settings_key='HKCU\Software\Norvasel\Kestrune'
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
installed_folder='C:\Program Files\Norvasel\Kestrune'

key_exists() {
    wine reg query "$1" "${registry_view[@]}" </dev/null >/dev/null 2>&1
}

check_installed() {
    for file in kestrune.exe kestrune.com uninstall.exe Langs/English.ini Langs/Deutsch.ini sound/music-box-tolvern.wav; do
        [ -f "$installed/$file" ] || fail "not installed: $file"
    done
    [ -f "$start_menu/Kestrune.lnk" ] || fail "no Start-menu entry"
    key_exists "$uninstall_key" || fail "not listed among the installed programs"
    python3 "$here/pe_sections.py" "$installed/kestrune.exe" "$installed/kestrune.com" ||
        fail "the installed programs are not stripped"
}

# The system's Path, as the registry keeps it.
system_path() {
    wine reg query "$environment_key" /v Path </dev/null 2>>"$log" | tr -d '\r' |
        sed -n 's/^ *Path *REG_[A-Z_]* *//ip'
}

path_names_program() {
    system_path | tr ';' '\n' | grep -qixF "$installed_folder"
}

install() { # extra options of the installer
    run_wine "$installer" /S "$@"
    wineserver -w
    check_installed
}

uninstall() { # extra options of the uninstaller
    run_wine "$installed/uninstall.exe" /S "$@"
    wineserver -w
    [ ! -e "$program_files/Norvasel" ] || fail "left behind: $(find "$program_files/Norvasel")"
    [ ! -e "$start_menu/Kestrune.lnk" ] || fail "Start-menu entry left behind"
    ! key_exists "$uninstall_key" || fail "still listed among the installed programs"
    [ "$(system_path)" = "$original_path" ] || fail "the Path is not as it was before the install: $(system_path)"
}

# Waits for the program's window, checks its language list and closes it.
expect_program_window() {
    local output
    output=$(wine "$probe" "Kestrune v1.2" </dev/null 2>>"$log") || fail "the program's window: $output"
    echo "$output"
    grep -q "languages: [1-9]" <<<"$output" || fail "the language list stayed empty"
}

# The fresh prefix's Path, which every uninstall must leave as it finds it.
original_path=$(system_path)
[ -n "$original_path" ] || fail "the system's Path cannot be read"

echo "Install through the wizard: every page's Next, then Finish with Run Kestrune ticked"
wine "$installer" </dev/null >>"$log" 2>&1 &
wizard=$!
wizard_output=$(wine "$wizard_probe" "Kestrune Setup" </dev/null 2>>"$log") || {
    echo "$wizard_output"
    kill "$wizard" 2>/dev/null || true
    fail "the wizard"
}
echo "$wizard_output"
grep -q "^branding: Kestrune " <<<"$wizard_output" || fail "the branding line does not name the product"
wait "$wizard" || true
# Finish started the program.
expect_program_window
check_installed
key_exists "$settings_key" || fail "the program stored no settings"
uninstall /REMOVESETTINGS

echo "Silent install; the program started from its Start-menu entry"
install
wine start /wait "$start_menu_entry" </dev/null >>"$log" 2>&1 &
program=$!
expect_program_window
wait "$program" || true
key_exists "$settings_key" || fail "the program stored no settings"

echo "The command line typed in a new console, found through the Path"
path_names_program || fail "the program's folder is not on the system's Path: $(system_path)"
# From a folder without the programs, which cmd.exe would look in first.
mkdir -p "$scratch/elsewhere"
version=$(cd "$scratch/elsewhere" && wine cmd /c kestrune --version </dev/null 2>>"$log" | tr -d '\r') ||
    fail "kestrune --version failed"
[ "$version" = "kestrune 1.2.0.0" ] || fail "kestrune --version said: $version"

echo "Silent uninstall keeps the user's settings, and takes the folder off the Path"
uninstall
key_exists "$settings_key" || fail "the settings went without being asked"

echo "Silent install with /NOPATH leaves the Path alone"
install /NOPATH
[ "$(system_path)" = "$original_path" ] || fail "the Path changed: $(system_path)"
uninstall

echo "Silent uninstall with /REMOVESETTINGS removes them"
install
uninstall /REMOVESETTINGS
! key_exists "$settings_key" || fail "the settings stayed"

echo "PASS"
