#!/usr/bin/python3
"""Prints what the accessibility bus is told of process PID while its window closes.

Usage: atspi_closing_events.py PID SECONDS. Prints "listening" once registered. A
process tells only the listeners it has heard of from the registry: the process
changes an object's accessible description to "Ready ..." until "ready" is printed
(this listener is registered last, so the others are known by then). Then one line
per event of PID that a screen reader acts on: a focus gained, a selection, an
active descendant, a child removed: the event, its detail, the object's role and
name, "application" or "inside", and the child's role and name ("gone" when it is
gone already), tab-separated. The description "Closing" prints "closing";
"Closed" prints "end" and ends, as SECONDS passing does.
"""
import sys

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])
seconds = float(sys.argv[2])
ROOT = "/org/a11y/atspi/accessible/root"
ready = []


def ours(source):
    try:
        return source.get_process_id() == pid
    except Exception:
        return False


def described(source):
    try:
        return f"{source.getRoleName()}\t{source.name or ''}"
    except Exception:
        return "gone\t"


def on_event(event):
    if not ready or not ours(event.source):
        return
    kind = event.type
    if kind.startswith("object:state-changed:focused") and not event.detail1:
        return  # a focus lost is told by the one gained
    line = f"{kind}\t{event.detail1}\t{described(event.source)}"
    if kind.startswith(("object:children-changed", "object:active-descendant-changed")):
        where = "application" if event.source.path == ROOT else "inside"
        line += f"\t{where}\t{described(event.any_data)}"
    print(line, flush=True)


def on_marker(event):
    if not ours(event.source):
        return
    text = str(event.any_data or "")
    if text.startswith("Ready") and not ready:
        ready.append(True)
        print("ready", flush=True)
    elif text == "Closing" and ready:
        print("closing", flush=True)
    elif text == "Closed" and ready:
        print("end", flush=True)
        pyatspi.Registry.stop()


for kind in ("object:active-descendant-changed", "object:state-changed:focused",
             "object:state-changed:selected", "object:children-changed:remove"):
    pyatspi.Registry.registerEventListener(on_event, kind)
pyatspi.Registry.registerEventListener(on_marker, "object:property-change:accessible-description")
GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
print("listening", flush=True)
pyatspi.Registry.start()
