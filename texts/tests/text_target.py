#!/usr/bin/python3
"""A window of another program for the QuilmoTexts tests: a GTK entry, a
password entry, a read-only entry (which takes no paste) or a VTE terminal. The
entry writes its text to OUT at every change; the terminal runs `cat > OUT`, so
a line reaches OUT on Enter.

usage: text_target.py entry|password|readonly|terminal OUT TITLE"""

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

kind, out, title = sys.argv[1:4]
window = Gtk.Window(title=title)
window.set_default_size(400, 120)


def dump(entry):
    temporary = out + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(entry.get_text())
    os.replace(temporary, out)


if kind in ("entry", "password", "readonly"):
    entry = Gtk.Entry()
    entry.set_visibility(kind != "password")
    entry.set_editable(kind != "readonly")
    entry.connect("changed", dump)
    window.add(entry)
    dump(entry)
else:
    gi.require_version("Vte", "2.91")
    from gi.repository import Vte  # noqa: E402

    terminal = Vte.Terminal()
    terminal.spawn_async(Vte.PtyFlags.DEFAULT, None, ["/bin/sh", "-c", f"stty -echoctl; cat > '{out}'"],
                         None, GLib.SpawnFlags.DEFAULT, None, None, -1, None, None, None)
    window.add(terminal)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
