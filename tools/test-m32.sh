#!/usr/bin/env bash
# Builds the libraries, the programs and the suite for 32-bit x86 (-m32) and runs the
# suite, the stack checks of the exports' stdcall convention included. Installs
# gcc-multilib and the i386 development packages it needs (adding the i386
# architecture) when run as root.
# Usage: tools/test-m32.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-m32}
shift || true

i386=(libsodium-dev:i386 libgnutls28-dev:i386 libncurses-dev:i386 libgtest-dev:i386 libgmock-dev:i386
      libsqlite3-dev:i386)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "The i386 architecture is not enabled. Run as root:" >&2
        echo "  dpkg --add-architecture i386 && apt-get update" >&2
        exit 1
    fi
    dpkg --add-architecture i386
    apt-get update
fi
./tools/install-deps.sh gcc-multilib g++-multilib "${i386[@]}"

jobs=${VORN_JOBS:-2}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-m32.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON -DVORN_TESTS=ON \
    -DVORN_FUZZ=OFF -DVORN_BENCH=OFF "$@"
cmake --build "$build" -j"$jobs"
file "$build/lib/libqmdxsc32.so" | grep -q 'ELF 32-bit' ||
    { echo "libqmdxsc32.so is not a 32-bit library" >&2; exit 1; }
ctest --test-dir "$build" --no-tests=error --output-on-failure -j"$jobs" --timeout 300
# The stack checks must have run here, not skipped.
ctest --test-dir "$build" -L abi --no-tests=error --output-on-failure 2>&1 | tee "$build/abi.log"
if grep -q 'Skipped' "$build/abi.log"; then
    echo "the stdcall checks were skipped in the 32-bit build" >&2
    exit 1
fi
