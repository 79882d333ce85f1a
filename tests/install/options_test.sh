#!/bin/sh
# Every program answers --help (exit 0, a usage line first, its exit codes named) and
# --version (its name and the product's version).
# Usage: options_test.sh <bin dir> <version> <program>...
set -eu
bin=$1
version=$2
shift 2
failed=0
for program in "$@"; do
    if ! help=$("$bin/$program" --help 2>&1); then
        echo "$program --help exits nonzero" >&2
        failed=1
    fi
    case $help in
    [Uu]sage:*) ;;
    *) echo "$program --help does not begin with a usage line: $help" >&2; failed=1 ;;
    esac
    echo "$help" | grep -qi 'exit' || { echo "$program --help names no exit codes" >&2; failed=1; }
    if ! answer=$("$bin/$program" --version 2>&1) || [ "$answer" != "$program $version" ]; then
        echo "$program --version says '$answer', expected '$program $version'" >&2
        failed=1
    fi
done
exit $failed
