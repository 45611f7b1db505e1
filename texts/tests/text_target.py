#!/usr/bin/python3
"""A window of another program for the QuilmoTexts tests: a GTK entry, a
password entry, a read-only entry (which takes no paste), an entry of a busy
program (which takes a paste only after a while: Ctrl+V stalls it for LATE_PASTE
seconds) or a VTE terminal. The entry writes its text to OUT at every change; the
terminal runs `cat > OUT`, so a line reaches OUT on Enter.

usage: text_target.py entry|password|readonly|late|terminal OUT TITLE"""

import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

LATE_PASTE = 0.8

kind, out, title = sys.argv[1:4]
window = Gtk.Window(title=title)
window.set_default_size(400, 120)


def dump(entry):
    temporary = out + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(entry.get_text())
    os.replace(temporary, out)


def stall_on_paste(entry, event):
    if (event.state & Gdk.ModifierType.CONTROL_MASK and
            Gdk.keyval_to_lower(event.keyval) == Gdk.KEY_v):
        time.sleep(LATE_PASTE)
    return False


if kind in ("entry", "password", "readonly", "late"):
    entry = Gtk.Entry()
    entry.set_visibility(kind != "password")
    entry.set_editable(kind != "readonly")
    entry.connect("changed", dump)
    if kind == "late":
        entry.connect("key-press-event", stall_on_paste)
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
