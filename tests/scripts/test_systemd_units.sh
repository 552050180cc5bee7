#!/bin/bash
# The systemd units that clean a folder every day, as installed: systemd
# itself checks them (systemd-analyze verify: the syntax, that the command
# exists and that the manual page they name is there), for a folder whose
# name needs escaping; the service runs `kestrune --delete -q -x` on exactly
# that folder, sees the rest of the system read-only, and scores as a well
# confined service in systemd's own exposure rating.
#
# Usage: test_systemd_units.sh <source dir> <build dir>
# Needs systemd-analyze (systemd); skipped, saying so, without it.
set -euo pipefail

build_dir=$2
if ! command -v systemd-analyze >/dev/null; then
    echo "skipped: systemd-analyze is not installed here (package systemd)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A prefix with a blank: the service must quote the command's path.
prefix="$work/prefix with blank"
cmake --install "$build_dir" --prefix "$prefix" --component cli >"$work/install.log" || {
    cat "$work/install.log" >&2
    exit 1
}
units="$prefix/lib/systemd/system"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The instance names the folder as systemd-escape --path makes it.
folder="/srv/photo share/2017"
instance=$(systemd-escape --path "$folder")
[[ "$instance" == 'srv-photo\x20share-2017' ]] || fail "unexpected escape: $instance"
mkdir -p "$work/units"
for kind in service timer; do
    cp "$units/kestrune-clean@.$kind" "$work/units/kestrune-clean@$instance.$kind"
done
(cd "$work/units" && MANPATH="$prefix/share/man" SYSTEMD_LOG_LEVEL=notice \
    systemd-analyze verify "kestrune-clean@$instance.service" "kestrune-clean@$instance.timer") \
    >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; fail "systemd-analyze verify rejects the units"; }
[[ ! -s "$work/verify.log" ]] || { cat "$work/verify.log" >&2; fail "systemd-analyze verify has remarks"; }

service="$units/kestrune-clean@.service"
grep -qxF "ExecStart=\"$prefix/bin/kestrune\" --delete -q -x %f" "$service" ||
    fail "the service does not run the installed command on its folder: $(grep ^ExecStart= "$service")"
for setting in NoNewPrivileges=yes ProtectSystem=strict ReadWritePaths=%f ProtectHome=read-only PrivateTmp=yes \
    PrivateDevices=yes PrivateNetwork=yes; do
    grep -qxF "$setting" "$service" || fail "the service lacks $setting"
done
grep -qx "WantedBy=timers.target" "$units/kestrune-clean@.timer" || fail "the timer cannot be enabled"
grep -qx "OnCalendar=daily" "$units/kestrune-clean@.timer" || fail "the timer does not run daily"

# systemd's rating runs from 0 (confined) to 10 (exposed); a one-shot file
# cleaner that needs neither network nor devices should be well below 2.
rating=$(cd "$work/units" && systemd-analyze security --offline=yes --no-pager \
    "kestrune-clean@$instance.service" 2>&1 | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
[[ -n "$rating" ]] && awk -v rating="$rating" 'BEGIN { exit !(rating < 2.0) }' ||
    fail "systemd rates the service's exposure at '$rating'"

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "systemd unit checks passed (exposure $rating)"
