#!/usr/bin/python3
"""Saves the X screen of $DISPLAY, or one window of it, as a PNG.

Usage: x-screenshot.py OUT.png [WINDOW-ID]   (a window id as xdotool prints it)
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 64
    display = Gdk.Display.get_default()
    if display is None:
        print("x-screenshot: cannot open the display", file=sys.stderr)
        return 1
    window = Gdk.get_default_root_window()
    if len(sys.argv) == 3:
        window = GdkX11.X11Window.foreign_new_for_display(display, int(sys.argv[2], 0))
    pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, window.get_width(), window.get_height())
    if pixbuf is None:
        print("x-screenshot: the window cannot be read", file=sys.stderr)
        return 1
    pixbuf.savev(sys.argv[1], "png", [], [])
    return 0


if __name__ == "__main__":
    sys.exit(main())
