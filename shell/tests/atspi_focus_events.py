#!/usr/bin/python3
"""Prints what the accessibility bus says took the focus in process PID.

Usage: atspi_focus_events.py PID SECONDS. Prints "ready" once listening, then one
line per focus gained ("state-changed:focused" with detail 1) by an object of
PID: its name and its parent's name, separated by a tab; ends after SECONDS.
"""
import sys

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])
seconds = float(sys.argv[2])


def on_focus(event):
    if not event.detail1:
        return
    try:
        source = event.source
        if source.get_process_id() != pid:
            return
        parent = source.parent
        print(f"{source.name or ''}\t{(parent.name if parent else '') or ''}", flush=True)
    except Exception:
        return


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
print("ready", flush=True)
pyatspi.Registry.start()
