#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the exact command and stops.
# Usage: tools/install-deps.sh [more packages a script needs beyond the build and tests]
set -euo pipefail
packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libsodium-dev libncurses-dev
          # The key manager reads certificates and keys with GnuTLS; its tests make them with
          # openssl.
          libgnutls28-dev openssl
          # Certificate texts and trust verdicts are checked against certtool, and over the
          # system's trust anchors.
          gnutls-bin ca-certificates
          # The key manager keeps its store in SQLite; its tests look into it with sqlite3.
          libsqlite3-dev sqlite3
          iproute2 util-linux tmux clang-format clang-tidy
          # The include drawing (tools/include-graph.py).
          python3
          # The desktop view and its tests: GTK 3, an X server, XTest input, AT-SPI.
          libgtk-3-dev xvfb xdotool dbus at-spi2-core python3-gi gir1.2-atspi-2.0 gir1.2-gtk-3.0
          # The main window under Wayland, and the checks of its desktop entry and metainfo.
          weston desktop-file-utils appstream
          # Cores of a running vornconfig, to show that no typed password is in them.
          gdb
          # The packet service's engine (WireGuard in user space, on a TUN device) and the tool
          # that inspects it; its tests capture on the link with tcpdump.
          wireguard-go wireguard-tools tcpdump
          # The packet service's tests ping through the tunnel.
          iputils-ping
          "$@")
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
command="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run as root:" >&2
    echo "  apt-get update && $command" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
$command
