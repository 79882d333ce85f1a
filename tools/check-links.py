#!/usr/bin/env python3
"""Every relative link in the documentation leads to a file of the tree, and a link with a
fragment to a heading of that file, as the repository's web view names headings.

Usage: tools/check-links.py [FILE.md...]   (default: every Markdown file git tracks)
Prints one line per broken link and exits 1 when there is any.
"""
import os
import re
import subprocess
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
INLINE_CODE = re.compile(r"`[^`]*`")


def outside_code(text):
    """The file's lines outside fenced blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def anchor(heading):
    """The fragment the web view gives a heading: lower case, punctuation dropped, blanks
    made hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = re.sub(r"[^\w\- ]", "", text.lower())
    return text.replace(" ", "-")


_anchors = {}


def anchors(path):
    """The fragments of a Markdown file's headings, a repeated one numbered from 1."""
    cache = _anchors
    if path not in cache:
        names, seen = set(), {}
        with open(path, encoding="utf-8") as f:
            for _, line in outside_code(f.read()):
                match = HEADING.match(line)
                if match:
                    name = anchor(match.group(2))
                    count = seen.get(name, 0)
                    seen[name] = count + 1
                    names.add(name if count == 0 else f"{name}-{count}")
        cache[path] = names
    return cache[path]


def broken_links(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    base = os.path.dirname(path)
    for number, line in outside_code(text):
        for match in LINK.finditer(INLINE_CODE.sub("", line)):
            target = match.group(1)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # a web address or another scheme: not the tree's to check
            file_part, _, fragment = target.partition("#")
            resolved = os.path.normpath(os.path.join(base, file_part)) if file_part else path
            if not os.path.exists(resolved):
                yield f"{path}:{number}: {target}: no such file"
            elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved):
                yield f"{path}:{number}: {target}: no heading #{fragment} in {resolved}"


def main(arguments):
    files = arguments or subprocess.run(
        ["git", "ls-files", "*.md"], check=True, capture_output=True, text=True
    ).stdout.split()
    problems = [problem for path in files for problem in broken_links(path)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
