#!/bin/sh
# systemd accepts the units: the system units inside a staged install (its program in
# place), the user units with their program pointed at the build.
# Usage: units_test.sh <build dir>
set -eu
build=$1
command -v systemd-analyze >/dev/null ||
    { echo "skipped: systemd-analyze (systemd) is not installed"; exit 77; }
work=$(mktemp -d /tmp/vorn-units-XXXXXX)
trap 'rm -rf "$work"' EXIT

DESTDIR=$work/stage cmake --install "$build" >/dev/null
unit=$(find "$work/stage" -path '*/systemd/system/vornboot.service' ! -path '*.wants*')
wants=$(find "$work/stage" -path '*/systemd/system/sysinit.target.wants/vornboot.service')
[ -n "$unit" ] && [ -L "$wants" ] || { echo "vornboot.service is not installed, or not wanted" >&2; exit 1; }
systemd-analyze --man=no --root="$work/stage" verify "$unit"
# The packet service's units start with the system's usual dependencies, which a staged
# root lacks: checked against this system's, their programs pointed at the build.
for name in vornd.service vorn-keymgrd.service; do
    [ -n "$(find "$work/stage" -path "*/systemd/system/$name")" ] ||
        { echo "$name is not installed" >&2; exit 1; }
    sed -E "s@^ExecStart=[^ ]*/(keymgrd|vornd)@ExecStart=$build/bin/\\1@" \
        "$build/systemd/$name" >"$work/$name"
done
systemd-analyze --man=no verify "$work/vornd.service" "$work/vorn-keymgrd.service"

for name in keymgrd.socket keymgrd.service vornboot-user.service; do
    sed -E "s@^ExecStart=[^ ]*/(keymgrd|vornboot)@ExecStart=$build/bin/\\1@" \
        "$build/systemd/$name" >"$work/$name"
done
user_wants=$(find "$work/stage" -path '*/systemd/user/default.target.wants/vornboot-user.service')
[ -L "$user_wants" ] || { echo "vornboot-user.service is not wanted" >&2; exit 1; }
mkdir -m 0700 "$work/run"
XDG_RUNTIME_DIR=$work/run systemd-analyze --user --man=no verify \
    "$work/keymgrd.socket" "$work/keymgrd.service" "$work/vornboot-user.service"
grep -qx 'ListenStream=%t/vorn/keymgr.sock' "$work/keymgrd.socket"
echo "systemd accepts the units"
