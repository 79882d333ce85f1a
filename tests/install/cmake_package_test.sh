#!/bin/sh
# find_package(VornSupport) from an install gives a target that builds and runs a C
# and a C++ program against the support library.
# Usage: cmake_package_test.sh <build dir> [toolchain file of the build] [compile and link
#        flags the library needs of its users, such as the sanitizers of a sanitized build]
set -eu
build=$1
toolchain=${2:-}
flags=${3:-}
work=$(mktemp -d /tmp/vorn-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(consumer C CXX)
find_package(VornSupport 1.0 REQUIRED)
add_executable(probe_c probe.c)
target_link_libraries(probe_c PRIVATE VornSupport::vornsupport)
add_executable(probe_cxx probe.cpp)
target_link_libraries(probe_cxx PRIVATE VornSupport::vornsupport)
CMAKE
cat >"$work/consumer/probe.c" <<'PROBE'
#include <stdio.h>
#include <vorn/support.h>

int main(void) {
    vorn_nodeid_t id;
    char text[VORN_NODEID_TEXT_SIZE];
    if (vorn_nodeid_from_text("192.168.1.2", 1, &id) != 0 || vorn_nodeid_to_text(&id, 1, text) != 0) {
        return 1;
    }
    printf("%s %s\n", text, vorn_nsid_name(1));
    return vorn_driver_request(VORN_CONTROL_CODE, 0, 0, 0, 0, 0) == -1 ? 0 : 2;
}
PROBE
cp "$work/consumer/probe.c" "$work/consumer/probe.cpp"
cmake -S "$work/consumer" -B "$work/consumer-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
    ${flags:+-DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"} \
    >/dev/null
cmake --build "$work/consumer-build" >/dev/null
for probe in probe_c probe_cxx; do
    out=$(VORN_ROOT="$work/root" VORN_DRIVER_PATH="$work/none" "$work/consumer-build/$probe")
    [ "$out" = "c0a80102 IPv4 Address" ] || { echo "$probe printed '$out'" >&2; exit 1; }
done
echo "find_package(VornSupport) builds and runs C and C++ programs"
