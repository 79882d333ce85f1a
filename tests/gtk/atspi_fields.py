#!/usr/bin/python3
"""Prints the fields a screen reader finds in a window of a running program, through
AT-SPI: one line per edit, combo box and list, "ROLE<TAB>NAME".

Usage: atspi_fields.py PROGRAM WINDOW-TITLE [SECONDS]
Exits 1 when the window is not found in time.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

FIELDS = {
    Atspi.Role.TEXT,
    Atspi.Role.ENTRY,
    Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.TABLE,
    Atspi.Role.TREE_TABLE,
    Atspi.Role.LIST,
}


def find_window(program, title):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != program:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_name() == title:
                return window
    return None


def fields(node, found):
    role = node.get_role()
    if role in FIELDS:
        found.append((role, node.get_name() or ""))
        # A list's cells and a combo box's menu are not fields of their own.
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            fields(child, found)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 64
    program, title = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) == 4 else 15)
    Atspi.init()
    window = None
    while window is None and time.monotonic() < deadline:
        window = find_window(program, title)
        if window is None:
            time.sleep(0.2)
    if window is None:
        print("no window %r of %s" % (title, program), file=sys.stderr)
        return 1
    found = []
    fields(window, found)
    for role, name in found:
        print("%s\t%s" % (Atspi.role_get_name(role), name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
