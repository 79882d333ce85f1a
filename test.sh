#!/usr/bin/env bash
# Installs what is missing (Debian), configures, builds and runs the whole test suite.
# Usage: ./test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")"
build=${1:-build}
shift || true

./tools/install-deps.sh

# The tests on, also in a build directory that was configured without them; the bench
# programs too (bench/run.sh runs them), so that they keep compiling and the style checks
# see them.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON -DVORN_TESTS=ON \
    -DVORN_BENCH=ON "$@"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --no-tests=error --output-on-failure -j"$(nproc)" --timeout 300
