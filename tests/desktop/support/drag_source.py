#!/usr/bin/python3
"""The start of a drag as a file manager makes it, for the end-to-end tests.

Shows a small GTK window that offers the URIs given as arguments (text/uri-list) to a drag
that starts on it, and says on standard output what happens, one word a line:
"ready X Y" (where to press, in screen pixels), "begin" (the drag has started), "accepted"
(the window under the pointer takes the drag), "end" (the drag is over).
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


def on_map(window, _event):
    x, y = window.get_window().get_origin()[1:]
    width, height = window.get_size()
    say("ready", x + width // 2, y + height // 2)


def on_begin(_widget, context):
    say("begin")
    context.connect(
        "action-changed", lambda _context, action: action and say("accepted"))


window = Gtk.Window(title="drag source")
window.set_default_size(120, 120)
window.move(0, 0)
box = Gtk.EventBox()
box.add(Gtk.Label(label="files"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(sys.argv[1:]))
box.connect("drag-begin", on_begin)
box.connect("drag-end", lambda *_: say("end"))
window.connect("map-event", on_map)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
