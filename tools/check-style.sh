#!/usr/bin/env bash
# clang-format and clang-tidy over every C and C++ source of the tree, the include drawing's
# check that every arrow points down (tools/include-graph.py), and the documentation's
# relative links.
# Usage: tools/check-style.sh <configured build dir with compile_commands.json>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tools/check-links.py
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
python3 tools/include-graph.py "$build"
# clang-tidy needs each unit's compile flags: it checks the units the build compiles. The fuzz
# targets are compiled only by the fuzz build (tools/run-fuzz.sh), so they get clang-format here.
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '\.(c|cpp)$' |
    while IFS= read -r unit; do
        grep -qF "\"file\": \"$PWD/$unit\"" "$build/compile_commands.json" && echo "$unit"
    done)
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy -p "$build" --quiet
