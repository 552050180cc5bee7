#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing, with apt-get.
#
# Usage: tools/install-packages.sh PACKAGE...
# Runs apt-get as root, or through sudo. Used by ./dev and .ci/run.
set -euo pipefail

missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
# Another package install may hold the dpkg lock for a while: wait for it
# (up to ten minutes) instead of failing at once. apt-get update takes the
# package lists' lock, which that option does not cover, so it is tried
# again while another apt holds that lock.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
deadline=$((SECONDS + 600))
until output=$("${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq 2>&1); do
  if ! grep -q "Could not get lock" <<<"$output" || [ "$SECONDS" -ge "$deadline" ]; then
    echo "$output" >&2
    exit 1
  fi
  echo "Waiting for another package manager to release the package lists..." >&2
  sleep 5
done
[ -z "$output" ] || echo "$output"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
