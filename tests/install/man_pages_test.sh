#!/bin/sh
# The manual pages format without a warning or a tag cut short, name their exit status (or
# return value), and mention every option that their program's --help lists.
# Usage: man_pages_test.sh <build dir> <page>...
set -eu
build=$1
shift
command -v man >/dev/null || { echo "skipped: man (man-db) is not installed"; exit 77; }
failed=0
for page in "$@"; do
    file=$build/man/$page
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$file" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings" >&2
        failed=1
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$file" 2>/dev/null | col -b)
    # A tag cut inside its brackets ran into the paragraph it heads.
    cut=$(echo "$text" | grep -E '^       [^ ].*\[[^]]*$' || true)
    [ -z "$cut" ] || { echo "$page has a tag cut short: $cut" >&2; failed=1; }
    echo "$text" | grep -Eq '^(EXIT STATUS|RETURN VALUE)' ||
        { echo "$page has no EXIT STATUS or RETURN VALUE section" >&2; failed=1; }
    program=${page%.*}
    if [ -x "$build/bin/$program" ]; then
        for option in $("$build/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
            echo "$text" | grep -q -- "$option" ||
                { echo "$page does not mention $option" >&2; failed=1; }
        done
    fi
done
exit $failed
