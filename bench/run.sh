#!/usr/bin/env bash
# Measures each hot path beside its floor (the least the work could cost) and its peer (what a
# user would otherwise use), as ratios from one run. Every folder bench/<item>/ with an
# executable `run` is an item; it finds the built project in $BENCH_BUILD.
# Usage: bench/run.sh [ITEM...]   (default: every item)
set -euo pipefail
cd "$(dirname "$0")/.."
export BENCH_BUILD=$PWD/build-bench

./tools/install-deps.sh
cmake -S . -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_BENCH=ON >/dev/null
cmake --build "$BENCH_BUILD" -j"$(nproc)" >/dev/null

items=("$@")
if [ ${#items[@]} -eq 0 ]; then
    for run in bench/*/run; do
        items+=("$(basename "$(dirname "$run")")")
    done
fi
for item in "${items[@]}"; do
    if [ ! -x "bench/$item/run" ]; then
        echo "bench: no item '$item'" >&2
        exit 64
    fi
    echo "== $item"
    "bench/$item/run"
done
