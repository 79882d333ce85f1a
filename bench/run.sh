#!/usr/bin/env bash
# Measures each hot path beside its floor (the least the work could cost) and its peer (what a
# user would otherwise use), as ratios from one run. Every folder bench/<item>/ with an
# executable `run` is an item; it finds the built project in $BENCH_BUILD.
#
# Each item prints one line per figure:
#   <figure>: ours V UNIT | floor V | peer V | ours/floor MEDIAN (min M) | ours/peer MEDIAN (min M)
# The sides run interleaved, round by round, and the ratios are those of each round. Times
# are CPU times (user and system) unless a figure says wall-clock, so that other work on a
# shared machine weighs little; a missing peer prints "<figure>: skipped: <why>".
# Usage: bench/run.sh [ITEM...]   (default: every item)
set -euo pipefail
cd "$(dirname "$0")/.."
export BENCH_BUILD=$PWD/build-bench

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    echo "Items: $(cd bench && ls -d */ | tr -d / | grep -v '^common$' | tr '\n' ' ')"
    exit 0
fi

./tools/install-deps.sh
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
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
done
failed=()
for item in "${items[@]}"; do
    echo "== $item"
    # One item that breaks does not keep the others from being measured.
    if ! "bench/$item/run"; then
        echo "bench: item $item failed" >&2
        failed+=("$item")
    fi
done
[ ${#failed[@]} -eq 0 ] || { echo "bench: failed items: ${failed[*]}" >&2; exit 1; }
