#!/bin/bash
# The check of which folder of src/ may include which (cmake/KestruneLayers.cmake),
# run on a copy of src/ with one include added at a time: a wrong one stops
# the check with the file, the include and the rule; a right one passes.
#
# Usage: test_layers.sh <source dir> <build dir>
set -euo pipefail

source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check FILE INCLUDE WANTED: adds the include to FILE (below src/) of a fresh
# copy and runs the check; WANTED is "pass", or the text its error must hold.
check() {
    local file=$1 include=$2 wanted=$3 output status=0
    rm -rf "$work/src"
    cp -r "$source_dir/src" "$work/src"
    printf '#include %s\n' "$include" >>"$work/src/$file"
    output=$(cmake -DKESTRUNE_SOURCE_DIR="$work" -P "$source_dir/cmake/KestruneLayers.cmake" 2>&1) || status=$?
    if [[ "$wanted" == pass ]]; then
        [[ $status -eq 0 ]] || fail "$file including $include was refused: $output"
    elif [[ $status -eq 0 ]]; then
        fail "$file including $include passed"
    elif [[ "$output" != *"src/$file includes $include: $wanted"* ]]; then
        fail "$file including $include: the error does not say '$wanted': $output"
    fi
}

# An arrow up, a front end into another, a backend into the other, the
# codecs into the platform, a backend's private header from the core, Qt
# outside src/qt/, and a name without its folder.
check core/Settings.cpp '"app/FormView.h"' "src/core/ includes only itself"
check core/Settings.cpp '"qt/Unit1.h"' "src/core/ includes only itself"
check win32/Desktop.cpp '"qt/PathText.h"' "the front end src/win32/ includes only itself"
check cli/JsonLine.cpp '"win32/Dpi.h"' "the front end src/cli/ includes only itself"
check platform/posix/Paths.cpp '"platform/win32/Handles.h"' "the Linux backend (src/platform/posix/) includes only itself"
check text/Utf16.cpp '"platform/Paths.h"' "the codecs (src/text/) include only each other"
check core/Settings.cpp '"platform/posix/RegularFile.h"' "src/core/ includes only itself"
check platform/FileOps.h '"core/Settings.h"' "the platform interface"
check app/Form1Logic.cpp '<QString>' "Qt's headers are for src/qt/ alone"
check core/Settings.cpp '<qglobal.h>' "Qt's headers are for src/qt/ alone"
check cli/JsonLine.cpp '"ui_Unit1.h"' "Qt's headers are for src/qt/ alone"
check core/Settings.cpp '"Settings.h"' "an include of the program's own names its folder below src/"

# What the layers allow: down the layers, the generated build settings, the
# window program's hand-over to the command line, Qt in src/qt/.
check app/Form1Logic.cpp '"text/Utf16.h"' pass
check win32/Desktop.cpp '"platform/WideText.h"' pass
check platform/win32/Paths.cpp '"text/Utf16.h"' pass
check core/Settings.cpp '"BuildConfig.h"' pass
check qt/Project1.cpp '"cli/CommandLine.h"' pass
check qt/Desktop.cpp '<QString>' pass
check core/Settings.cpp '<queue>' pass

[[ $failures -eq 0 ]] || exit 1
echo "every include was judged by its rule"
