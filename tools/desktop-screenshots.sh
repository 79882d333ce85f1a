#!/usr/bin/env bash
# Takes a screenshot of each of the five dialogs and of a message box on the desktop view,
# under an X server of its own (Xvfb), with a key manager of its own.
# Usage: tools/desktop-screenshots.sh [build-dir] [output-dir]
#   build-dir   a built tree with the desktop view (default: build)
#   output-dir  where the PNG files go (default: docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in -h | --help)
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/screenshots}")
tools=$(pwd)/tools

./tools/install-deps.sh
for needed in "$build/bin/vornconfig" "$build/bin/keymgrd" "$build/lib/vorn/views/gtk.so"; do
    [ -e "$needed" ] || { echo "desktop-screenshots: $needed is missing: build first" >&2; exit 1; }
done
mkdir -p "$out"

scratch=$(mktemp -d /tmp/vornshots.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

exec 3> "$scratch/display"
# -noreset: the server stays up between the programs (it would restart as the last one left).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset > /dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$scratch/display")"
dbus-daemon --session --nofork --print-address=4 4> "$scratch/bus" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$scratch/bus")
export DBUS_SESSION_BUS_ADDRESS GTK_A11Y=none

export VORN_ROOT="$scratch/root" VORN_KEYMGR_SOCKET="$scratch/keymgr.sock" VORN_UI=gtk
export VORN_QMDXSC32="$build/lib/libqmdxsc32.so" VORN_VIEW_PATH="$build/lib/vorn/views"
mkdir -p "$VORN_ROOT/drive_c"
"$build/bin/keymgrd" --socket "$VORN_KEYMGR_SOCKET" --state "$scratch/keymgr" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$VORN_KEYMGR_SOCKET" ] && break; sleep 0.1; done

# Waits for a window titled $1, takes it into $out/$2.png; prints the window's id.
shoot() {
    local window=""
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | tail -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "desktop-screenshots: no window \"$1\"" >&2; exit 1; }
    sleep 1
    "$tools/x-screenshot.py" "$out/$2.png" "$window"
    echo "$window"
}

# Runs vornconfig with the arguments, takes its dialog, then cancels it.
dialog() {
    local title=$1 name=$2 window
    shift 2
    "$build/bin/vornconfig" "$@" > /dev/null 2>&1 &
    local pid=$!
    window=$(shoot "$title" "$name")
    xdotool windowfocus --sync "$window" key Escape
    wait "$pid" || true
}

# Runs vornconfig with the arguments, its dialogs answered by the script given (printf %b).
scripted() {
    local script=$1
    shift
    printf '%b' "$script" > "$scratch/script"
    VORN_UI="script:$scratch/script" "$build/bin/vornconfig" "$@" > /dev/null
}

dialog "PC-VORN Login" login login
dialog "Set Password" set-password passwd --change
# A key or a key file is asked for only while the key manager is unlocked.
printf 'type 1012 "shots"\ntype 1013 "shots"\nkey Enter\n' > "$scratch/passwd.script"
VORN_UI="script:$scratch/passwd.script" "$build/bin/vornconfig" passwd > /dev/null
dialog "Create Private Key" create-private-key genkey
dialog "Public Certificate Information" certificate-properties \
    show --kind 1 --nsid 1 --node c0a80101 --attr DESCRIPTION=Gateway --attr ISSUER=Lab \
    --attr SUBJECT=gw.example

# The name-space dialog comes after the desktop's file chooser.
echo key > "$VORN_ROOT/drive_c/dh.key"
"$build/bin/vornconfig" addkey > /dev/null 2>&1 &
pid=$!
chooser=$(shoot "Open" file-chooser)
xdotool windowfocus --sync "$chooser"
sleep 0.3
xdotool type --delay 20 "$VORN_ROOT/drive_c/dh.key"
sleep 0.3
xdotool key Return
window=$(shoot "Private Key Information" private-key-information)
xdotool windowfocus --sync "$window" key Escape
wait "$pid" || true

# A message box: the login's answer to a wrong password.
"$build/bin/vornconfig" login > /dev/null 2>&1 &
pid=$!
window=$(shoot "PC-VORN Login" login)
xdotool windowfocus --sync "$window" type --delay 20 wrong
xdotool key Return
box=$(shoot "PC-VORN Security for TCP/IP" message-box)
xdotool windowfocus --sync "$box" key Return
sleep 0.3
xdotool windowfocus --sync "$window" key Escape
wait "$pid" || true

# vornconfig's main window holding a private key and two certificates, stored through the
# dialogs run from scripts (openssl makes the files).
if command -v openssl > /dev/null; then
    make_certificate() {
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout /dev/null \
            -days 365 -subj "/O=Example/CN=$2" -addext "subjectAltName=IP:$3,DNS:$2" \
            -addext "keyUsage=digitalSignature,keyAgreement" -out "$1" 2> /dev/null
    }
    make_certificate "$scratch/gateway.pem" gateway.example 192.168.1.1
    make_certificate "$scratch/branch.pem" branch.example 10.20.0.1
    openssl genpkey -algorithm X25519 -out "$scratch/host.key" 2> /dev/null
    scripted "file \"$scratch/gateway.pem\"\ntype 1018 \"Office gateway\"\nclick 1\n" addkey --kind 1
    scripted "file \"$scratch/branch.pem\"\ntype 1018 \"Branch office\"\nclick 1\n" addkey --kind 1
    scripted "file \"$scratch/host.key\"\ntype 1018 \"This host\"\nclick 1\n" \
        addkey --kind 0 --address 192.168.1.20
    "$build/bin/vornconfig" --window > /dev/null 2>&1 &
    pid=$!
    window=$(shoot "PC-VORN Keys and Certificates" main-window)
    xdotool windowfocus --sync "$window" key ctrl+q
    wait "$pid" || true
    # A stored certificate as the key manager describes it, in place of the given rows.
    dialog "Public Certificate Information" certificate-properties show 1:192.168.1.1
else
    echo "desktop-screenshots: openssl is missing: no screenshot of the main window" >&2
fi

echo "Screenshots in $out:"
ls "$out"
