#!/usr/bin/env bash
# Builds the Debian packages from this checkout (committed or not) into a directory
# (default: packages/), then checks them with lintian: no error and no warning that is
# not overridden with its reason.
# Usage: tools/build-packages.sh [output-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
out=$(realpath -m "${1:-packages}")

./tools/install-deps.sh debhelper dpkg-dev fakeroot lintian

# dpkg-buildpackage writes beside the source tree and into debian/: build a copy.
work=$(mktemp -d /tmp/vorn-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pcvorn"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar -C "$here" --null -T - -cf - | tar -C "$work/pcvorn" -xf -

jobs=${VORN_JOBS:-2}
(cd "$work/pcvorn" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc -b)

mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out/"
lintian --fail-on error,warning --info "$out"/*.changes
echo "Packages in $out:"
ls "$out"/*.deb
