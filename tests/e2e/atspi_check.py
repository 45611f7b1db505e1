#!/usr/bin/python3
"""The AT-SPI checker: what a screen reader can see of one window.

  atspi_check.py (--pid PID | --title TITLE) [--role ROLE] [--focused-name] [--tab N]

Without --focused-name or --tab it checks that every focusable, showing object in
the window has a non-empty name, and exits 1 listing the unnamed ones by role and
path. With --tab N it first presses Tab N times in the window; with either option
it prints the focused object's name and exits 0 (1 when nothing has the focus).
With --role the window must also have that role ("alert", "dialog", "frame").
Exit 2: the window was not found. Importable: the e2e tests call these functions.
"""

import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

import quilmo_e2e  # noqa: E402

WINDOW_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW,
                pyatspi.ROLE_ALERT, pyatspi.ROLE_FILE_CHOOSER)
# Rows and cells are a list's content, not controls: the list itself carries the
# name. Not walking them also keeps a list of thousands of rows quick to check.
CONTENT_HOLDERS = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE,
                   pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX)
# Tree walks end here even on a window that keeps growing.
MAX_OBJECTS = 20000


class WindowNotFound(Exception):
    pass


def _fresh(obj):
    # The script runs no main loop, so libatspi's cache never hears of state
    # changes: drop what it holds for the object and everything below it. (Turning
    # the cache off with set_cache_mask makes later calls block.)
    try:
        obj.clear_cache()
    except Exception:
        pass
    return obj


def _children(obj):
    try:
        count = obj.childCount
    except Exception:
        return []
    result = []
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            result.append(child)
    return result


def _states(obj):
    try:
        return obj.getState()
    except Exception:
        return None


def _role(obj):
    try:
        return obj.getRoleName()
    except Exception:
        return "unknown"


def _name(obj):
    try:
        return obj.name or ""
    except Exception:
        return ""


def applications():
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clear_cache()
    return [_fresh(app) for app in _children(desktop)]


def _pid_of(app):
    try:
        return app.get_process_id()
    except Exception:
        return None


def _windows_of(app):
    return [w for w in _children(app) if _safe_role(w) in WINDOW_ROLES]


def _safe_role(obj):
    try:
        return obj.getRole()
    except Exception:
        return None


def find_window(pid=None, title=None, timeout=15.0):
    """The top-level window of process `pid` and/or with name `title` (exact, or a
    compiled pattern the whole name matches, for a title that changes as the user
    types), waiting up to `timeout` seconds for it to appear. With several
    candidates the active (then the showing) one wins."""
    if pid is None and title is None:
        raise ValueError("find_window needs a pid or a title")
    deadline = time.monotonic() + timeout
    while True:
        candidates = []
        for app in applications():
            if pid is not None and _pid_of(app) != pid:
                continue
            for window in _windows_of(app):
                if title is not None and not (
                        title.fullmatch(_name(window) or "") if hasattr(title, "fullmatch")
                        else _name(window) == title):
                    continue
                candidates.append(_fresh(window))
        if candidates:
            def rank(window):
                states = _states(window)
                if states is None:
                    return 2
                if states.contains(pyatspi.STATE_ACTIVE):
                    return 0
                return 1 if states.contains(pyatspi.STATE_SHOWING) else 2
            candidates.sort(key=rank)
            return candidates[0]
        if time.monotonic() >= deadline:
            what = " and ".join(filter(None, [f"pid {pid}" if pid is not None else "",
                                              f"title {title!r}" if title is not None else ""]))
            raise WindowNotFound(f"no window with {what} in the accessibility tree")
        time.sleep(0.1)


def walk(window):
    """(object, path) for every object of the window, the window first; the insides
    of lists and tables are not walked."""
    _fresh(window)
    stack = [(window, _role(window))]
    seen = 0
    while stack and seen < MAX_OBJECTS:
        obj, path = stack.pop()
        seen += 1
        yield obj, path
        if _safe_role(obj) in CONTENT_HOLDERS:
            continue
        children = _children(obj)
        for index in range(len(children) - 1, -1, -1):
            child = children[index]
            stack.append((child, f"{path}/{_role(child)}[{index}]"))


def _passes_focus_on(obj):
    # GTK marks the scrolled window around a list or multi-line text focusable,
    # but Tab lands on the view inside it, which is the object that needs the name.
    if _safe_role(obj) != pyatspi.ROLE_SCROLL_PANE:
        return False
    for child in _children(obj):
        states = _states(child)
        if states is not None and states.contains(pyatspi.STATE_FOCUSABLE):
            return True
    return False


def unnamed_focusable(window):
    """(role, path) of every focusable, showing object without a name."""
    unnamed = []
    for obj, path in walk(window):
        states = _states(obj)
        if states is None:
            continue
        if not (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)):
            continue
        if _passes_focus_on(obj):
            continue
        if not _name(obj).strip():
            unnamed.append((_role(obj), path))
    return unnamed


def focused(window):
    """The window's focused object, or None."""
    for obj, _ in walk(window):
        states = _states(obj)
        if states is not None and states.contains(pyatspi.STATE_FOCUSED):
            return obj
    return None


def focused_name(window):
    obj = focused(window)
    return None if obj is None else _name(obj)


def focused_text(window):
    """The text of the window's focused object, or None when it holds no text."""
    obj = focused(window)
    if obj is None:
        return None
    try:
        text = obj.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def activate(pid=None, title=None):
    """Brings the program's window to the front through the window manager."""
    windows = quilmo_e2e.find_windows(title, pid)
    if not windows:
        raise WindowNotFound("no client window to activate")
    quilmo_e2e.activate_window(windows[0])


class FocusWatcher:
    """Follows focus events of one process. Some focus targets are not children
    of anything in the tree (the button inside a GTK combo box), so after a key
    the event's source, not a walk, tells what took the focus."""

    EVENT = "object:state-changed:focused"

    def __init__(self, pid):
        self.pid = pid
        self.latest = None
        self.count = 0
        pyatspi.Registry.registerEventListener(self._on_event, self.EVENT)

    def _on_event(self, event):
        try:
            if event.detail1 == 1 and event.source.get_process_id() == self.pid:
                self.latest = event.source
                self.count += 1
        except Exception:
            pass

    def pump(self, seconds):
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def wait_for_focus(self, settle):
        """Pumps events until a focus event arrives (then a little longer, for the
        last of a burst) or `settle` seconds pass; the focused object or None."""
        start = self.count
        deadline = time.monotonic() + settle
        while self.count == start and time.monotonic() < deadline:
            self.pump(0.05)
        if self.count == start:
            return None
        self.pump(0.15)
        return self.latest

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._on_event, self.EVENT)


def press_tab(window, count, settle=2.0, key="Tab"):
    """Presses Tab `count` times, each time waiting (up to `settle` seconds) for
    the focus to move; returns the focused object afterwards."""
    watcher = FocusWatcher(window.get_process_id())
    try:
        current = None
        watcher.pump(0.1)
        for _ in range(count):
            quilmo_e2e.send_keys(key)
            moved = watcher.wait_for_focus(settle)
            if moved is not None:
                current = moved
        return current if current is not None else focused(window)
    finally:
        watcher.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pid", type=int)
    parser.add_argument("--title")
    parser.add_argument("--focused-name", action="store_true",
                        help="print the focused object's name instead of checking names")
    parser.add_argument("--tab", type=int, default=0, metavar="N",
                        help="press Tab N times first (implies --focused-name)")
    parser.add_argument("--role", help="the role the window must have, e.g. alert")
    parser.add_argument("--timeout", type=float, default=15.0,
                        help="seconds to wait for the window (default 15)")
    args = parser.parse_args(argv)
    if args.pid is None and args.title is None:
        parser.error("give --pid or --title")
    try:
        window = find_window(args.pid, args.title, args.timeout)
    except WindowNotFound as error:
        print(f"atspi_check: {error}", file=sys.stderr)
        return 2
    if args.role is not None and _role(window) != args.role:
        print(f"atspi_check: {_name(window)!r} is a {_role(window)}, not a {args.role}",
              file=sys.stderr)
        return 2

    if args.focused_name or args.tab:
        if args.tab:
            try:
                activate(args.pid, args.title)
            except (WindowNotFound, AssertionError) as error:
                print(f"atspi_check: {error}", file=sys.stderr)
                return 2
            obj = press_tab(window, args.tab)
        else:
            obj = focused(window)
        if obj is None:
            print("atspi_check: nothing in the window has the focus", file=sys.stderr)
            return 1
        print(_name(obj))
        return 0

    unnamed = unnamed_focusable(window)
    if unnamed:
        print(f"atspi_check: {len(unnamed)} focusable object(s) without a name in {_name(window)!r}:")
        for role, path in unnamed:
            print(f"  {role}: {path}")
        return 1
    print(f"atspi_check: every focusable object in {_name(window)!r} has a name")
    return 0


if __name__ == "__main__":
    sys.exit(main())
