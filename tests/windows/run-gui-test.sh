#!/bin/bash
# Runs a Windows test program that makes windows under Wine, its output through a file rather than the runner's pipe.
#
# run-gui-test.sh <program.exe> <output file> [arguments...]
# The first window a Wine prefix shows starts its desktop process, which
# inherits the program's standard handles and outlives it; were they the test
# runner's pipes, the runner would wait for that process as well.
set -uo pipefail
program=$1
output=$2
shift 2
# Windows left to the window manager wait up to two seconds for it when
# they are hidden or destroyed, and the virtual display has none: each of
# the window tests' windows would cost those two seconds.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
wine "$program" "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
exit $status
