#!/usr/bin/python3
"""Every item of a process's open popup menu has a name.

  menu_names_check.py PID

Menu items are not focusable to AT-SPI, so the window check passes them by; a
screen reader still reads each by its name. Waits up to 10 s for a showing menu
with items; exits 0 when each has a name, 1 listing those without (or when no
menu showed).
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "e2e"))
import atspi_check  # noqa: E402
import pyatspi  # noqa: E402

ITEM_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)


def showing_items(pid):
    """(object, path) of every showing menu item in the process's popup windows (a
    frame's menu bar is no popup)."""
    found = []
    for app in atspi_check.applications():
        if atspi_check._pid_of(app) != pid:
            continue
        for window in atspi_check._windows_of(app):
            if atspi_check._safe_role(window) != pyatspi.ROLE_WINDOW:
                continue
            for obj, path in atspi_check.walk(window):
                if atspi_check._safe_role(obj) not in ITEM_ROLES:
                    continue
                states = atspi_check._states(obj)
                if states is not None and states.contains(pyatspi.STATE_SHOWING):
                    found.append((obj, path))
    return found


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + 10
    items = showing_items(pid)
    while not items and time.monotonic() < deadline:
        time.sleep(0.1)
        items = showing_items(pid)
    if not items:
        print("no open menu with items")
        return 1
    unnamed = [path for obj, path in items if not atspi_check._name(obj).strip()]
    for path in unnamed:
        print(f"menu item without a name: {path}")
    return 1 if unnamed else 0


if __name__ == "__main__":
    sys.exit(main())
