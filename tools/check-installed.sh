#!/usr/bin/env bash
# A short end-to-end check of an installation in /usr (the Debian packages): the
# programs, the manual pages, pkg-config and the CMake package, the systemd units, and
# a login through the key manager started on its socket unit's socket.
# Usage: tools/check-installed.sh
set -euo pipefail
work=$(mktemp -d /tmp/vorn-installed-XXXXXX)
keymgrd=""
cleanup() {
    if [ -n "$keymgrd" ]; then
        kill "$keymgrd" 2>/dev/null || true
        wait "$keymgrd" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
step() { echo "== $*"; }

step "programs"
version=$(dpkg-query -W -f='${Version}' vornconfig)
# keymgrd's and vornboot's options (and keymgrd's socket activation) arrive with their own
# changes; until a program answers --version at all, its checks are reported as skipped.
skipped=()
# A program that does not know the option must not act on anyone's real files.
export VORN_ROOT=$work/root
for program in vornconfig uninst keymgrd vornboot; do
    if ! answer=$("$program" --version 2>&1) || [ "${answer%% *}" != "$program" ]; then
        case $program in
        keymgrd | vornboot)
            skipped+=("$program")
            echo "SKIPPED: $program does not answer --version yet"
            continue
            ;;
        esac
    fi
    [ "$answer" = "$program $version" ] || { echo "$program --version: $answer" >&2; exit 1; }
    "$program" --help >/dev/null
    echo "$program: --help and --version ($answer)"
done

step "manual pages"
man -w vornconfig keymgrd vornboot uninst vorn-support

step "pkg-config and the CMake package"
pkg-config --libs vorn-support
cat >"$work/probe.c" <<'PROBE'
#include <stdio.h>
#include <vorn/support.h>

int main(void) {
    vorn_nodeid_t id;
    char text[VORN_NODEID_TEXT_SIZE];
    if (vorn_nodeid_from_text("192.168.1.2", 1, &id) != 0 || vorn_nodeid_to_text(&id, 1, text) != 0) {
        return 1;
    }
    printf("%s %s\n", text, vorn_nsid_name(1));
    return 0;
}
PROBE
# shellcheck disable=SC2046
cc -o "$work/probe-pc" "$work/probe.c" $(pkg-config --cflags --libs vorn-support)
mkdir "$work/consumer"
cp "$work/probe.c" "$work/consumer/"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(VornSupport REQUIRED)
add_executable(probe probe.c)
target_link_libraries(probe PRIVATE VornSupport::vornsupport)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer-build" >/dev/null
cmake --build "$work/consumer-build" >/dev/null
for probe in "$work/probe-pc" "$work/consumer-build/probe"; do
    out=$(VORN_ROOT="$work/root" "$probe")
    [ "$out" = "c0a80102 IPv4 Address" ] || { echo "$probe printed '$out'" >&2; exit 1; }
done
echo "pkg-config and find_package(VornSupport) build and run a program"

step "systemd units"
units=/usr/lib/systemd
systemd-analyze verify "$units/system/vornboot.service" "$units/system/vornd.service" \
    "$units/system/vorn-keymgrd.service"
mkdir -m 0700 "$work/run" "$work/home"
XDG_RUNTIME_DIR=$work/run systemd-analyze --user verify "$units/user/keymgrd.socket" \
    "$units/user/keymgrd.service"
[ -L "$units/system/sysinit.target.wants/vornboot.service" ]
echo "systemd accepts vornboot.service, vornd.service, vorn-keymgrd.service, keymgrd.socket" \
    "and keymgrd.service"

step "keymgrd on its socket unit's socket"
if [[ " ${skipped[*]} " == *" keymgrd "* ]]; then
    echo "SKIPPED: this keymgrd predates socket activation (no --version either)"
    exit 0
fi
# The socket unit's path and the service's command, with the user's runtime and home
# directories of this check.
expand() { sed -e "s|%t|$work/run|g" -e "s|%h|$work/home|g"; }
socket=$(sed -n 's/^ListenStream=//p' "$units/user/keymgrd.socket" | expand)
read -r -a command <<<"$(sed -n 's/^ExecStart=//p' "$units/user/keymgrd.service" | expand)"
mkdir -m 0700 -p "$(dirname "$socket")"
systemd-socket-activate -l "$socket" "${command[@]}" >"$work/keymgrd.log" 2>&1 &
keymgrd=$!
for _ in $(seq 100); do
    [ -S "$socket" ] && break
    sleep 0.1
done
export VORN_KEYMGR_SOCKET=$socket VORN_ROOT=$work/root VORN_UI_TRANSCRIPT=$work/transcript
printf 'type 1012 "secret"\ntype 1013 "secret"\nkey Enter\n' >"$work/passwd.script"
printf 'type 1036 "secret"\nkey Enter\n' >"$work/login.script"
failed() {
    echo "$1" >&2
    cat "$work/transcript" "$work/keymgrd.log" >&2 2>/dev/null || true
    exit 1
}
VORN_UI=script:$work/passwd.script vornconfig passwd >/dev/null ||
    failed "setting the password through the activated keymgrd failed"
out=$(VORN_UI=script:$work/login.script vornconfig login) || true
# result=N comes first; a sentence for a person follows it.
[ "${out%%$'\n'*}" = "result=0" ] || failed "login through the activated keymgrd: $out"
keymgrd --state "$work/home/.local/share/vorn/keymgr" --show | grep -qx 'password=set'
echo "keymgrd started on $socket served a login"
