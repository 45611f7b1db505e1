#!/usr/bin/python3
"""Presses Tab and prints what a screen reader is told got the focus.

Usage: desk_atspi_focus.py PID [SECONDS]. Listens for focus events of process PID,
types Tab with xdotool, and prints the role, name and description of the last
object of that process that reported being focused, then the name of the object
that a query of the process's tree finds focused, "-" when none (four lines).
Exit code 1 when none reported within the time (default 3 seconds).
"""
import subprocess
import sys

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
last = []
settle = []


def on_focus(event):
    if not event.detail1:
        return
    try:
        source = event.source
        if source.get_process_id() != pid:
            return
        last[:] = [source.getRoleName(), source.name or "", source.description or ""]
    except Exception:
        return
    # Done once the focus has stayed put for a moment.
    if settle:
        GLib.source_remove(settle.pop())
    settle.append(GLib.timeout_add(250, stop))


def press_tab():
    subprocess.run(["xdotool", "key", "Tab"], check=False)
    return False


def stop():
    settle.clear()
    pyatspi.Registry.stop()
    return False


def queried_focus():
    """The name of the first object of the process that says it is focused."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        stack = [app]
        while stack:
            obj = stack.pop()
            try:
                if obj.getState().contains(pyatspi.STATE_FOCUSED):
                    return obj.name or ""
                kids = [obj.getChildAtIndex(i) for i in range(min(obj.childCount, 500))]
            except Exception:
                continue
            stack.extend(reversed([k for k in kids if k is not None]))
    return "-"


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
GLib.timeout_add(100, press_tab)
GLib.timeout_add(int(100 + seconds * 1000), stop)
pyatspi.Registry.start()
if not last:
    sys.exit(1)
print("\n".join(last + [queried_focus()]))
