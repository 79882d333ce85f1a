#!/usr/bin/python3
"""Reads and drives a window of a running program through AT-SPI, as a screen reader
does, with no keyboard or pointer of its own (so it works on any display).

Usage: atspi_window.py PROGRAM TITLE read         lines "ROLE<TAB>NAME[<TAB>insensitive]"
                                                 for every button, label and table, then
                                                 "row<TAB>CELL|CELL|..." for each table row
       atspi_window.py PROGRAM TITLE fields       lines "ROLE<TAB>NAME" for every edit,
                                                 combo box and list, as a form is read
       atspi_window.py PROGRAM TITLE shows TEXT   waits until what read prints holds TEXT
       atspi_window.py PROGRAM TITLE press NAME  does the button's (or toggle's) action
       atspi_window.py PROGRAM TITLE type NAME TEXT  inserts the text into the field NAME
       atspi_window.py PROGRAM TITLE sort HEADING  clicks the list's column heading
       atspi_window.py PROGRAM TITLE headings    the list's column headings, one a line
       atspi_window.py PROGRAM TITLE selected    "CELL|CELL|...<TAB>shown" or "<TAB>hidden"
                                                 for the list's selected row (shown: its
                                                 cells lie within the list's visible part)
       atspi_window.py PROGRAM TITLE extents     lines "ROLE<TAB>NAME<TAB>X Y W H" on screen,
                                                 as read lists them
       atspi_window.py PROGRAM TITLE wait        only waits for the window
       atspi_window.py PROGRAM TITLE gone        waits until no such window is left
Waits up to 15 s for the window (and for shows, the text); exits 1 when it is not found
(or, for gone, stays).
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

SHOWN = {Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.LABEL, Atspi.Role.TABLE, Atspi.Role.TREE_TABLE,
         Atspi.Role.INFO_BAR, Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT}
FIELDS = {Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT}
FORM = FIELDS | {Atspi.Role.COMBO_BOX, Atspi.Role.TABLE, Atspi.Role.TREE_TABLE, Atspi.Role.LIST}
PRESSED = {Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON}
COMMANDS = ("read", "fields", "shows", "press", "type", "sort", "headings", "selected", "extents",
            "wait", "gone")


def find_window(program, title):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != program:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is None or window.get_name() != title:
                continue
            if window.get_state_set().contains(Atspi.StateType.SHOWING):
                return window
    return None


def walk(node, found):
    if node.get_role() in SHOWN:
        found.append(node)
    if node.get_role() in (Atspi.Role.TABLE, Atspi.Role.TREE_TABLE):
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, found)


def rows(table):
    lines = []
    for row in range(Atspi.Table.get_n_rows(table)):
        cells = []
        for column in range(Atspi.Table.get_n_columns(table)):
            cells.append(cell_text(Atspi.Table.get_accessible_at(table, row, column)))
        lines.append("row\t" + "|".join(cells))
    return lines


def cell_text(cell):
    """A cell's name; a cell of several parts (a sign and words) is read as its parts are."""
    if cell is None:
        return ""
    parts = [cell.get_child_at_index(i) for i in range(cell.get_child_count())]
    if not parts:
        return cell.get_name() or ""
    return " ".join(part.get_name() for part in parts if part is not None and part.get_name())


def read(window):
    found = []
    walk(window, found)
    lines = []
    for node in found:
        if not node.get_state_set().contains(Atspi.StateType.SHOWING):
            continue
        line = "%s\t%s" % (Atspi.role_get_name(node.get_role()), node.get_name() or "")
        if not node.get_state_set().contains(Atspi.StateType.SENSITIVE):
            line += "\tinsensitive"
        lines.append(line)
    for node in found:
        if node.get_role() in (Atspi.Role.TABLE, Atspi.Role.TREE_TABLE):
            lines.extend(rows(node))
    return lines


def form(node, lines):
    role = node.get_role()
    if role in FORM:
        lines.append("%s\t%s" % (Atspi.role_get_name(role), node.get_name() or ""))
        # A list's cells and a combo box's menu are not fields of their own.
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            form(child, lines)


def shows(program, title, text, deadline):
    while time.monotonic() < deadline:
        window = find_window(program, title)
        if window is not None and any(text in line for line in read(window)):
            return True
        time.sleep(0.1)
    print("%r shows no %r" % (title, text), file=sys.stderr)
    return False


def press(window, name):
    found = []
    walk(window, found)
    for node in found:
        if node.get_role() in PRESSED and node.get_name() == name:
            return Atspi.Action.do_action(node, 0)
    print("no button %r" % name, file=sys.stderr)
    return False


def type_into(window, name, text):
    found = []
    walk(window, found)
    for node in found:
        if node.get_role() in FIELDS and node.get_name() == name:
            return Atspi.EditableText.insert_text(node, 0, text, len(text.encode()))
    print("no field %r" % name, file=sys.stderr)
    return False


def tables(window):
    found = []
    walk(window, found)
    return [node for node in found if node.get_role() in (Atspi.Role.TABLE, Atspi.Role.TREE_TABLE)]


def sort(window, heading):
    for table in tables(window):
        for column in range(Atspi.Table.get_n_columns(table)):
            header = Atspi.Table.get_column_header(table, column)
            if header is not None and header.get_name() == heading:
                return Atspi.Action.do_action(header, 0)
    print("no heading %r" % heading, file=sys.stderr)
    return False


def headings(window):
    names = []
    for table in tables(window):
        for column in range(Atspi.Table.get_n_columns(table)):
            header = Atspi.Table.get_column_header(table, column)
            names.append(header.get_name() if header is not None else "")
    return names


def box(node):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return extents.x, extents.y, extents.width, extents.height


def selected(window):
    for table in tables(window):
        for row in range(Atspi.Table.get_n_rows(table)):
            if not Atspi.Table.is_row_selected(table, row):
                continue
            cells = [Atspi.Table.get_accessible_at(table, row, column)
                     for column in range(Atspi.Table.get_n_columns(table))]
            x, y, w, h = box(cells[0])
            tx, ty, tw, th = box(table)
            shown = ty <= y and y + h <= ty + th
            return "|".join(cell_text(c) for c in cells) + \
                ("\tshown" if shown else "\thidden")
    return None


def extents(window):
    found = [window]
    walk(window, found)
    return ["%s\t%s\t%d %d %d %d" % ((Atspi.role_get_name(node.get_role()), node.get_name() or "") +
                                     box(node))
            for node in found if node.get_state_set().contains(Atspi.StateType.SHOWING)]


def main():
    if len(sys.argv) < 4 or sys.argv[3] not in COMMANDS:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    program, title, command = sys.argv[1:4]
    Atspi.init()
    deadline = time.monotonic() + 15
    window = find_window(program, title)
    while (window is None) != (command == "gone") and time.monotonic() < deadline:
        time.sleep(0.1)
        window = find_window(program, title)
    if command == "gone":
        return 0 if window is None else 1
    if window is None:
        print("no window %r of %s" % (title, program), file=sys.stderr)
        return 1
    if command == "read":
        print("\n".join(read(window)))
    elif command == "fields":
        lines = []
        form(window, lines)
        for line in lines:
            print(line)
    elif command == "shows" and len(sys.argv) == 5:
        return 0 if shows(program, title, sys.argv[4], deadline) else 1
    elif command == "type" and len(sys.argv) == 6:
        return 0 if type_into(window, sys.argv[4], sys.argv[5]) else 1
    elif command == "sort" and len(sys.argv) == 5:
        return 0 if sort(window, sys.argv[4]) else 1
    elif command == "headings":
        print("\n".join(headings(window)))
    elif command == "selected":
        line = selected(window)
        if line is None:
            return 1
        print(line)
    elif command == "extents":
        print("\n".join(extents(window)))
    elif command == "press":
        return 0 if press(window, sys.argv[4] if len(sys.argv) > 4 else "") else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
