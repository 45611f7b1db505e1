#!/usr/bin/python3
"""Prints what the accessibility bus says took the focus in process PID.

Usage: atspi_focus_events.py PID SECONDS [--selections]. Prints "ready" once
listening, then one line per focus gained ("state-changed:focused" with detail 1)
by an object of PID: its name and its parent's name, separated by a tab; ends
after SECONDS. With --selections, every selection told instead (a row or cell
selected or unselected, a table's selection changed): the event, its detail, the
object's name and its parent's name, tab-separated.
"""
import sys

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])
seconds = float(sys.argv[2])
selections = "--selections" in sys.argv[3:]


def names(source):
    parent = source.parent
    return f"{source.name or ''}\t{(parent.name if parent else '') or ''}"


def on_focus(event):
    if not event.detail1:
        return
    try:
        if event.source.get_process_id() != pid:
            return
        print(names(event.source), flush=True)
    except Exception:
        return


def on_selection(event):
    try:
        if event.source.get_process_id() != pid:
            return
        print(f"{event.type}\t{event.detail1}\t{names(event.source)}", flush=True)
    except Exception:
        return


if selections:
    for kind in ("object:state-changed:selected", "object:selection-changed"):
        pyatspi.Registry.registerEventListener(on_selection, kind)
else:
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
print("ready", flush=True)
pyatspi.Registry.start()
