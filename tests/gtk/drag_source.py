#!/usr/bin/python3
"""A window that offers files to drag, as a file manager does: the files named on the
command line as one text/uri-list, from a button that fills the window.

Usage: drag_source.py X Y FILE...   (the window's place on the screen)
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk, GLib  # noqa: E402


def say(line):
    print(line, flush=True)


def given(data, uris):
    data.set_uris(uris)
    say("files given")


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    uris = [GLib.filename_to_uri(path, None) for path in sys.argv[3:]]
    window = Gtk.Window(title="Drag Source")
    window.set_default_size(200, 120)
    window.move(int(sys.argv[1]), int(sys.argv[2]))
    button = Gtk.Button(label="Files")
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_add_uri_targets()
    button.connect("drag-data-get", lambda widget, context, data, info, time: given(data, uris))
    # What the test waits on: the drag under way, the files handed over, the drag over.
    button.connect("drag-begin", lambda widget, context: say("drag begun"))
    button.connect("drag-end", lambda widget, context: say("drag ended"))
    window.add(button)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
