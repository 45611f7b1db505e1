"""The box a program shows as it starts, before its main window (here the guard's
refusal), read by the screen reader with its button, each once: also when the
accessibility registry answers the new program only after the box has come to
the front, as it does on a loaded machine."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402

PROBE = "shell_refusal_probe"
TITLE = "Refusal Probe"
REFUSED = "This application cannot be used unless a screen reader is running."
BUTTON = "OK, push button"


def registry_pid():
    """The process of this desktop's accessibility registry."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000,
                                None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                             GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                             GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 10000,
                             None).unpack()[0]
    finally:
        bus.close_sync(None)


class StartupBox(unittest.TestCase):
    def run_refused_start(self, registry_late):
        log = e2e.ScreenReaderLog()
        registry = registry_pid() if registry_late else None
        # Held until the box is in front: a loaded machine's registry answers the
        # new program's start that late.
        if registry:
            os.kill(registry, signal.SIGSTOP)
        try:
            with e2e.Program(PROBE, env=e2e.session_without_screen_reader()) as program:
                box = program.wait_window(TITLE)
                e2e.poll(lambda: e2e.active_window() == box, 30,
                         message="the refusal box never came to the front")
                if registry:
                    os.kill(registry, signal.SIGCONT)
                    registry = None
                log.wait_read(BUTTON, timeout=30, pid=program.pid)
                e2e.send_keys("Return", window=box)
                self.assertEqual(program.wait_exit(30), 1, program.output())
                self.assertNotIn("started", program.output())
            # The box as it comes to the front, then its button: each once. (Its
            # message is a label that may wrap, a line end for a space.)
            readings = [(r.get("event"), " ".join(r["text"].split()))
                        for r in log.entries("read", program.pid)]
            self.assertEqual([event for event, _ in readings], ["window", "focus"], readings)
            self.assertTrue(readings[0][1].startswith(f"{TITLE}, alert, {REFUSED}"), readings)
            self.assertEqual(readings[1][1], BUTTON)
        finally:
            if registry:
                os.kill(registry, signal.SIGCONT)

    def test_the_box_is_read_once(self):
        for registry_late in (False, True):
            with self.subTest(registry_late=registry_late):
                self.run_refused_start(registry_late)


if __name__ == "__main__":
    unittest.main()
