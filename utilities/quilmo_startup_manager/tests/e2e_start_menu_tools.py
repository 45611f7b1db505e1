#!/usr/bin/python3
"""QuilmoStartMenu's Startup Programs (Alt+S) and Uninstall Programs (Alt+P) open
the built QuilmoStartupManager and QuilmoAppRemover, each window announced and its
list named for the screen reader."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402

START = "Quilmo Start Menu"
HOME = e2e.isolated_environment()
FIXTURE = tempfile.mkdtemp(prefix="quilmo-tools-fixture-")
# An empty package database keeps the App Remover's list to the fixture's.
DPKG = os.path.join(FIXTURE, "dpkg")
os.makedirs(os.path.join(DPKG, "info"))
open(os.path.join(DPKG, "status"), "w").close()
ENV = {"XDG_DATA_DIRS": FIXTURE, "XDG_CONFIG_DIRS": FIXTURE, "QUILMO_DPKG_ADMIN_DIR": DPKG}


class StartMenuTools(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.programs = []

    def tearDown(self):
        for title in ("Quilmo Startup Manager", "Quilmo App Remover"):
            for window in e2e.find_windows(title):
                pid = e2e.window_pid(window)
                if pid:
                    subprocess.run(["kill", str(pid)], check=False)
        for program in self.programs:
            program.stop()

    def opens(self, keys, title, list_name):
        program, _ = e2e.start_window("QuilmoStartMenu", title=START, focused="Applications",
                                      env=ENV)
        self.programs.append(program)
        e2e.send_keys(keys)
        tool = e2e.wait_for_window(title, timeout=30)
        pid = e2e.window_pid(tool)
        self.assertIsNotNone(pid)
        self.assertEqual(os.path.realpath(f"/proc/{pid}/exe"),
                         os.path.realpath(e2e.bin_path(title.replace(" ", ""))))
        accessible = atspi_check.find_window(pid=pid, title=title, timeout=20)
        names = [atspi_check._name(obj) for obj, _ in atspi_check.walk(accessible)]
        self.assertIn(list_name, names)

    def test_startup_programs_opens_the_startup_manager(self):
        self.opens("alt+s", "Quilmo Startup Manager", "Startup apps")

    def test_uninstall_programs_opens_the_app_remover(self):
        self.opens("alt+p", "Quilmo App Remover", "Installed apps")


if __name__ == "__main__":
    unittest.main()
