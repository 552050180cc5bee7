#!/usr/bin/env bash
# Starts or stops the version servers of the Windows tests (a host program) around a test run.
#   reply-servers.sh start PROGRAM FOLDER   start it; return once its ports are listed
#   reply-servers.sh stop FOLDER            end the one started there
set -euo pipefail

case "$1" in
  start)
    program=$2 folder=$3
    mkdir -p "$folder"
    rm -f "$folder/ports.txt"
    # Detached from the test runner: no inherited pipes, a session of its own.
    setsid "$program" "$folder/ports.txt" </dev/null >"$folder/servers.log" 2>&1 &
    echo $! >"$folder/pid"
    for _ in $(seq 100); do
      if grep -qx ready "$folder/ports.txt" 2>/dev/null; then
        exit 0
      fi
      sleep 0.1
    done
    echo "the reply servers did not start; see $folder/servers.log" >&2
    exit 1
    ;;
  stop)
    folder=$2
    if [ -f "$folder/pid" ]; then
      pid=$(cat "$folder/pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      rm -f "$folder/pid"
    fi
    ;;
  *)
    sed -n '3,4p' "$0"
    exit 2
    ;;
esac
