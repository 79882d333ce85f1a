#!/usr/bin/env bash
# CI: builds the Debian packages (lintian included), installs them on this machine,
# checks the installed files end to end, and removes them again, leaving nothing behind.
# Usage: tools/ci-packages.sh [output-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-packages}")
packages=(libqmdxsc32 libpurgex32 vorn-support-dev keymgrd vornconfig vornboot vornd)

./tools/build-packages.sh "$out"
./tools/install-deps.sh systemd man-db
export DEBIAN_FRONTEND=noninteractive
remove() {
    mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" \
        "${packages[@]/%/-dbgsym}" 2>/dev/null | awk '/ installed$/ {print $1}')
    [ ${#installed[@]} -eq 0 ] || apt-get purge -y "${installed[@]}" >/dev/null
}
trap remove EXIT
apt-get install -y --no-install-recommends "$out"/*.deb
./tools/check-installed.sh
remove
trap - EXIT
for file in /usr/bin/vornconfig /usr/bin/keymgrd /usr/bin/vornd /usr/lib/libqmdxsc32.so /usr/include/vorn \
            /usr/lib/vorn /usr/lib/cmake/VornSupport /usr/lib/systemd/system/vornboot.service; do
    [ ! -e "$file" ] || { echo "left behind after removal: $file" >&2; exit 1; }
done
echo "The packages installed, worked and were removed cleanly"
