#!/usr/bin/env python3
"""The include drawing of the tree, checked: every arrow points down.

Reads the units a build compiles (compile_commands.json) and follows every #include of the
tree's own files with each unit's include path, as the compiler finds them. Each file
belongs to a part of the house (a layer and, inside it, a component); an arrow from one
component to another is allowed only when it points to a lower layer:

    tests, fuzz, bench
    hosts                      (each program its own component)
    qmdxsc32, purgex32         (the two libraries)
    peers                      (beside the platform: the libraries and hosts use them;
                                they build against support's and the platform's headers)
    peers/tolvak32, keymgrd    (the key manager's client and service, side by side: the
                                packet service uses the client)
    peers/engine_control, x509 (the packet engine's control socket: keymgrd and the packet
                                service speak to the engine through it; beside it, what
                                keymgrd reads of a certificate and its trust, with GnuTLS)
    peers/keymgr_protocol      (the key manager's protocol, spoken by both)
    support, platform/views
    platform: boot, rc > afx > user > kernel, winsock > secure

Usage: tools/include-graph.py BUILD [--dot FILE] [--summary]
  BUILD       a configured build directory with compile_commands.json
  --dot FILE  also write the component graph as Graphviz DOT, grouped by layer
  --summary   print every component arrow with its count
Exits 1 and names each include that points up or sideways; 2 on bad usage.
"""

import argparse
import json
import os
import re
import shlex
import sys
from collections import Counter

# (path prefix, component, layer): the most specific prefix first. Higher layers may
# include lower ones; a component always includes itself.
PARTS = [
    ("tests/", "tests", 90),
    ("fuzz/", "fuzz", 90),
    ("bench/", "bench", 90),
    ("hosts/", None, 80),
    ("qmdxsc32/", "qmdxsc32", 70),
    ("purgex32/", "purgex32", 70),
    ("peers/tolvak32/", "peers/tolvak32", 58),
    ("peers/packet_status/", "peers/packet_status", 58),
    ("peers/keymgrd/", "peers/keymgrd", 58),
    ("peers/engine_control/", "peers/engine_control", 57),
    ("peers/x509/", "peers/x509", 57),
    ("peers/keymgr_protocol/", "peers/keymgr_protocol", 56),
    ("peers/", None, 60),
    ("support/", "support", 50),
    ("platform/views/", "platform/views", 50),
    ("platform/boot/", "platform/boot", 45),
    ("platform/rc/", "platform/rc", 45),
    ("platform/afx/", "platform/afx", 40),
    ("platform/user/", "platform/user", 30),
    ("platform/kernel/", "platform/kernel", 20),
    ("platform/winsock/", "platform/winsock", 20),
    ("platform/secure/", "platform/secure", 10),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)


def part_of(relative):
    """(component, layer) of a file given relative to the source tree, or None."""
    for prefix, component, layer in PARTS:
        if relative.startswith(prefix):
            if component is None:
                # hosts/uninst, peers/keymgrd: the next directory names it.
                rest = relative[len(prefix):].split("/", 1)
                component = prefix + rest[0] if len(rest) > 1 else prefix.rstrip("/")
            return component, layer
    return None


def include_dirs(entry):
    """The quote and angle include directories of one compile command, in search order."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    quote, angle = [], []
    flags = {"-iquote": quote, "-isystem": angle, "-idirafter": angle, "-I": angle}
    index = 0
    while index < len(words):
        word = words[index]
        for flag, into in flags.items():
            if word == flag and index + 1 < len(words):
                index += 1
                into.append(words[index])
                break
            if word.startswith(flag) and word != flag:
                into.append(word[len(flag):])
                break
        index += 1
    base = entry.get("directory", ".")
    absolute = [os.path.normpath(os.path.join(base, d)) for d in quote + angle]
    return absolute, absolute[len(quote):]


def resolve(name, bracket, including_dir, quote_dirs, angle_dirs):
    """The file an #include names, as the compiler would find it (None: not found)."""
    search = ([including_dir] + quote_dirs) if bracket == '"' else angle_dirs
    for directory in search:
        candidate = os.path.normpath(os.path.join(directory, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def read_includes(path, cache):
    if path not in cache:
        try:
            with open(path, encoding="utf-8", errors="replace") as source:
                cache[path] = INCLUDE.findall(source.read())
        except OSError:
            cache[path] = []
    return cache[path]


def file_arrows(commands, source_root):
    """Every (including file, included file) pair among the tree's own files."""
    arrows = set()
    cache = {}
    for entry in commands:
        unit = os.path.normpath(os.path.join(entry.get("directory", "."), entry["file"]))
        if not unit.startswith(source_root + os.sep):
            continue
        quote_dirs, angle_dirs = include_dirs(entry)
        pending, seen = [unit], {unit}
        while pending:
            current = pending.pop()
            for bracket, name in read_includes(current, cache):
                found = resolve(name, bracket, os.path.dirname(current), quote_dirs, angle_dirs)
                if found is None or not found.startswith(source_root + os.sep):
                    continue  # the system's headers, or the build's generated ones
                arrows.add((current, found))
                if found not in seen:
                    seen.add(found)
                    pending.append(found)
    return arrows


def check(arrows, source_root):
    """(component arrows with counts, wrong arrows as text, layer of each component)."""
    components, wrong, layers = Counter(), [], {}
    for including, included in sorted(arrows):
        rel_from = os.path.relpath(including, source_root)
        rel_to = os.path.relpath(included, source_root)
        source, target = part_of(rel_from), part_of(rel_to)
        if source is None or target is None:
            continue
        layers[source[0]], layers[target[0]] = source[1], target[1]
        if source[0] == target[0]:
            continue
        components[(source[0], target[0])] += 1
        if source[1] <= target[1]:
            direction = "up" if source[1] < target[1] else "sideways"
            wrong.append(f"{rel_from} includes {rel_to} ({source[0]} -> {target[0]}: {direction})")
    return components, wrong, layers


def write_dot(path, components, layers, wrong_pairs):
    by_layer = {}
    for component, layer in layers.items():
        by_layer.setdefault(layer, []).append(component)
    with open(path, "w", encoding="utf-8") as out:
        out.write("digraph includes {\n  rankdir=TB;\n  node [shape=box];\n")
        for layer in sorted(by_layer, reverse=True):
            out.write(f"  subgraph cluster_{layer} {{ label=\"layer {layer}\"; rank=same;\n")
            for component in sorted(by_layer[layer]):
                out.write(f"    \"{component}\";\n")
            out.write("  }\n")
        for (source, target), count in sorted(components.items()):
            colour = ' color="red"' if (source, target) in wrong_pairs else ""
            out.write(f"  \"{source}\" -> \"{target}\" [label=\"{count}\"{colour}];\n")
        out.write("}\n")


def main():
    parser = argparse.ArgumentParser(
        description="Draws the tree's include arrows by layer and checks that each points down.")
    parser.add_argument("build", help="a configured build directory (compile_commands.json)")
    parser.add_argument("--dot", metavar="FILE", help="write the component graph as DOT")
    parser.add_argument("--summary", action="store_true", help="print every component arrow")
    parser.add_argument("--source", metavar="DIR",
                        help="the source tree (default: the tree this tool lives in)")
    options = parser.parse_args()

    source_root = os.path.realpath(
        options.source or os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    database = os.path.join(options.build, "compile_commands.json")
    try:
        with open(database, encoding="utf-8") as data:
            commands = json.load(data)
    except (OSError, ValueError) as error:
        print(f"include-graph: cannot read {database}: {error}", file=sys.stderr)
        return 2

    components, wrong, layers = check(file_arrows(commands, source_root), source_root)
    if options.summary:
        for (source, target), count in sorted(components.items(),
                                              key=lambda item: (-layers[item[0][0]], item[0])):
            print(f"{source} -> {target} ({count})")
    if options.dot:
        wrong_pairs = {(a, b) for (a, b) in components if layers[a] <= layers[b]}
        write_dot(options.dot, components, layers, wrong_pairs)
    for line in wrong:
        print(f"include-graph: {line}", file=sys.stderr)
    if wrong:
        print(f"include-graph: {len(wrong)} include(s) do not point down", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
