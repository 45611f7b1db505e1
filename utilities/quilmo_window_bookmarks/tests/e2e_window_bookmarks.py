#!/usr/bin/python3
"""QuilmoWindowBookmarks on the virtual desktop: windows of e2e_named_window kept
in a slot and brought back in front, found again after a restart, missed once
closed; refused slots, the diagnostics beside wmctrl's list, and a data root
where nothing can be written. What it says is heard through the stand-in."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

HOME = e2e.isolated_environment()
ALPHA = "Bookmark test Alpha"
BETA = "Bookmark test Beta"


def bookmarks(*args, env=None):
    """Runs the program to its end; (exit code, pid, standard output)."""
    full = dict(os.environ)
    full.update(HOME)
    full.update(env or {})
    process = subprocess.Popen([e2e.bin_path("QuilmoWindowBookmarks"), *args], env=full,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    out, err = process.communicate(timeout=60)
    return process.returncode, process.pid, out + err


class WindowBookmarks(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.windows = []

    def tearDown(self):
        for program in self.windows:
            program.stop()

    def window(self, title):
        program = e2e.start_program("e2e_named_window", "--title", title)
        self.windows.append(program)
        return program, program.wait_window(title, timeout=20)

    def heard(self, text, pid):
        self.log.wait_spoken(text, timeout=15, pid=pid)

    def test_a_saved_window_comes_back_in_front_and_is_found_again_after_a_restart(self):
        alpha, alpha_window = self.window(ALPHA)
        _, beta_window = self.window(BETA)
        e2e.activate_window(alpha_window)
        code, pid, out = bookmarks("--save", "3")
        self.assertEqual(code, 0, out)
        self.heard(f"Bookmark 3 saved: {ALPHA}", pid)

        e2e.activate_window(beta_window)
        code, pid, out = bookmarks("--goto", "3")
        self.assertEqual(code, 0, out)
        self.heard(f"Bookmark 3: {ALPHA}", pid)
        self.assertEqual(e2e.active_window_title(), ALPHA)

        # The program again: a new window, found by its title, process and class.
        alpha.stop()
        self.windows.remove(alpha)
        _, again = self.window(ALPHA)
        e2e.activate_window(beta_window)
        code, pid, out = bookmarks("--goto", "3")
        self.assertEqual(code, 0, out)
        self.assertEqual(e2e.active_window(), again)

        # Closed, and no other window of its program open (any would be taken for it):
        # not found, with the report of the candidates.
        for program in self.windows:
            program.stop()
        self.windows = []
        code, pid, out = bookmarks("--goto", "3")
        self.assertEqual(code, 2, out)
        self.heard("Bookmark 3 was not found.", pid)
        report = os.path.join(HOME["QUILMO_DATA_ROOT"], "WindowBookmarksLastFailure.txt")
        with open(report, encoding="utf-8", newline="") as f:
            text = f.read()
        self.assertTrue(text.startswith(
            "Quilmo Window Bookmarks failed lookup for bookmark 3\r\n"), text)
        self.assertIn("\r\nBest visible window candidates:\r\n", text)

        code, _, out = bookmarks("--list")
        self.assertEqual((code, out), (0, f"3: {ALPHA}\n"))

    def test_refused_slots_the_diagnostics_and_an_unwritable_root(self):
        code, _, out = bookmarks("--save", "01")
        self.assertEqual(code, 2)
        self.assertIn("Bookmark number must be from 1 through 10.", out)

        self.window(ALPHA)
        self.window(BETA)
        code, pid, out = bookmarks("--diagnose", "")
        self.assertEqual(code, 0, out)
        listed = subprocess.run(["wmctrl", "-l", "-p", "-x"], capture_output=True, text=True,
                                timeout=10).stdout
        # wmctrl -l -p -x: id, desktop, pid, class, host, title.
        titles = sorted(
            parts[5] for parts in (re.split(r"\s+", line, maxsplit=5) for line in
                                   listed.splitlines()) if len(parts) == 6 and parts[5].strip())
        report = os.path.join(HOME["QUILMO_DATA_ROOT"], "WindowBookmarksDiagnostics.txt")
        with open(report, encoding="utf-8", newline="") as f:
            text = f.read()
        self.assertEqual(sorted(re.findall(r"^Title: (.*)\r$", text, re.M)), titles)
        self.heard(f"Diagnostics written. {len(titles)} matching windows found.", pid)

        blocked = tempfile.NamedTemporaryFile(prefix="quilmo-not-a-folder-", delete=False)
        blocked.close()
        try:
            code, pid, out = bookmarks("--diagnose", "", env={"QUILMO_DATA_ROOT": blocked.name})
            self.assertEqual(code, 4, out)
        finally:
            os.unlink(blocked.name)


if __name__ == "__main__":
    unittest.main()
