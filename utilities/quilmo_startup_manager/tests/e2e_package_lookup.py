#!/usr/bin/python3
"""QuilmoAppRemover and QuilmoStartupManager ask dpkg what is installed as they
start. The window answers while the answer is still coming: a dpkg-query that
waits until the test lets it go stands first on PATH; the window is read, keys
pressed meanwhile reach their controls, and once dpkg has answered the rows are
heard once, the focus where the user left it. Neither opens the network's
library or the SVG renderer to start."""

import fcntl
import os
import shutil
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402

PACKAGE = """Package: fixture-alpha
Status: install ok installed
Priority: optional
Section: misc
Installed-Size: 10
Maintainer: Fixture Maker <fixture@example.org>
Architecture: all
Version: 1.0
Description: a package of the test
"""

# The stand-in notes each call, then waits for the test's lock before the real
# dpkg-query answers from the test's database.
SLOW_QUERY = """#!/bin/sh
echo "$*" >> "$QUILMO_TEST_DPKG_CALLS"
flock -s "$QUILMO_TEST_DPKG_HOLD" true
exec "$QUILMO_TEST_DPKG_QUERY" "$@"
"""

ROW = "Tool, Enabled, Current user Startup folder"


class WindowBeforePackages(unittest.TestCase):
    def prepare(self):
        self.fixture = tempfile.mkdtemp(prefix="quilmo-packages-")
        self.addCleanup(shutil.rmtree, self.fixture, True)
        dpkg = os.path.join(self.fixture, "dpkg")
        os.makedirs(os.path.join(dpkg, "info"))
        with open(os.path.join(dpkg, "status"), "w") as f:
            f.write(PACKAGE)
        open(os.path.join(dpkg, "info", "fixture-alpha.list"), "w").close()
        bin_folder = os.path.join(self.fixture, "bin")
        os.makedirs(bin_folder)
        query = os.path.join(bin_folder, "dpkg-query")
        with open(query, "w") as f:
            f.write(SLOW_QUERY)
        os.chmod(query, 0o755)
        self.calls = os.path.join(self.fixture, "calls")
        hold = os.path.join(self.fixture, "hold")
        self.hold = open(hold, "w")
        fcntl.flock(self.hold, fcntl.LOCK_EX)
        self.addCleanup(self.let_go)
        home = e2e.isolated_environment()["HOME"]
        autostart = os.path.join(home, ".config", "autostart")
        os.makedirs(autostart, exist_ok=True)
        with open(os.path.join(autostart, "Tool.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Tool\nExec=/usr/bin/true\n")
        self.env = {
            "PATH": bin_folder + os.pathsep + os.environ.get("PATH", ""),
            "QUILMO_TEST_DPKG_CALLS": self.calls,
            "QUILMO_TEST_DPKG_HOLD": hold,
            "QUILMO_TEST_DPKG_QUERY": shutil.which("dpkg-query"),
            "QUILMO_DPKG_ADMIN_DIR": dpkg,
            "XDG_DATA_DIRS": self.fixture,
            "XDG_CONFIG_DIRS": self.fixture,
        }
        self.log = e2e.ScreenReaderLog()

    def let_go(self):
        if not self.hold.closed:
            self.hold.close()

    def assert_unloaded(self, program):
        # Nothing of the network is asked at start, and a check mark or a radio dot
        # is drawn from an image: neither the network's library nor the SVG
        # renderer is opened.
        with open(f"/proc/{program.pid}/maps") as maps:
            mapped = maps.read()
        for library in ("libcurl", "librsvg"):
            self.assertNotIn(library, mapped)

    def start(self, name, title):
        program = e2e.start_program(name, env=self.env)
        self.addCleanup(program.stop)
        self.log.wait_read(lambda text: text.startswith(title), timeout=30, pid=program.pid)
        # Heard while dpkg is still held: the window did not wait for it.
        e2e.poll(lambda: os.path.exists(self.calls), message="dpkg-query never asked")
        self.assertFalse(self.hold.closed)
        self.assert_unloaded(program)
        window = atspi_check.find_window(pid=program.pid, title=title, timeout=20)
        e2e.activate_window(program.wait_window(title))
        return program, window

    def test_the_window_answers_while_dpkg_is_asked(self):
        # (program, title, control focused at start, keys pressed while dpkg is held,
        #  heard from those keys, focused after them, heard once when dpkg has answered)
        cases = [
            ("QuilmoAppRemover", "Quilmo App Remover", "Filter", "alt+a",
             "Show advanced and protected items", "Show advanced and protected items",
             "fixture-alpha, 1 match"),
            ("QuilmoStartupManager", "Quilmo Startup Manager", "Startup apps", None, None,
             "Startup apps", ROW),
            ("QuilmoStartupManager", "Quilmo Startup Manager", "Startup apps", "Tab",
             "Refresh", "Refresh", None),
        ]
        for name, title, first, keys, keys_heard, focused, rows_heard in cases:
            with self.subTest(program=name, keys=keys):
                self.prepare()
                try:
                    self.check(name, title, first, keys, keys_heard, focused, rows_heard)
                finally:
                    self.doCleanups()

    def check(self, name, title, first, keys, keys_heard, focused, rows_heard):
        program, window = self.start(name, title)
        e2e.wait_focused(program, window, first)
        if keys:
            self.log.mark()
            e2e.send_keys(keys)
            self.log.wait_read(lambda text: text.startswith(keys_heard), pid=program.pid)
            e2e.wait_focused(program, window, focused)
            self.assert_unloaded(program)
        self.log.mark()
        self.let_go()
        if rows_heard:
            self.log.wait_heard(lambda text: rows_heard in text, pid=program.pid)
        else:
            # The list filled behind the focus, which stays put.
            e2e.poll(lambda: any(atspi_check._name(obj) == "Startup apps"
                                 and atspi_check._children(obj)
                                 for obj, _ in atspi_check.walk(window)),
                     message="the rows never came")
        e2e.wait_focused(program, window, focused)
        # Whatever the rows still bring is heard before the help a key opens now.
        e2e.send_keys("ctrl+alt+z")
        self.log.wait_read(lambda text: text.startswith("Quilmo Help"), pid=program.pid)
        heard = self.log.heard(pid=program.pid)
        heard = heard[:next(i for i, text in enumerate(heard) if text.startswith("Quilmo Help"))]
        e2e.send_keys("Escape")
        if rows_heard:
            self.assertEqual(sum(rows_heard in text for text in heard), 1, heard)


if __name__ == "__main__":
    unittest.main()
