#!/usr/bin/env bash
# Runs one Windows test program under Wine with its output in a file, so that no process Wine starts holds the test runner's pipe.
set -u
program=$1
shift
log=$(mktemp)
wine "$program" "$@" </dev/null >"$log" 2>&1
status=$?
cat "$log"
rm -f "$log"
exit $status
