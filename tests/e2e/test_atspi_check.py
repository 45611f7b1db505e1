#!/usr/bin/python3
"""The AT-SPI checker on a window of known controls: it passes the window whose
controls all have names, fails the one with an unnamed button, and reports the
name each Tab lands on."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import atspi_check  # noqa: E402
import quilmo_e2e  # noqa: E402

CHECKER = [sys.executable, os.path.join(HERE, "atspi_check.py")]
# The test window's Tab order from its first control, by the names it sets.
TAB_ORDER = ["Notes", "Stations", "Episodes", "Output device", "Repeat", "OK", "Play", "Search text"]


def checker(*args):
    return subprocess.run(CHECKER + list(map(str, args)), capture_output=True, text=True, timeout=120)


class AtspiChecker(unittest.TestCase):
    def start_window(self, *args):
        program = quilmo_e2e.start_program("e2e_named_window", *args)
        self.addCleanup(program.stop)
        window = program.wait_window()
        quilmo_e2e.activate_window(window)
        return program

    def test_named_window_passes_and_unnamed_button_fails(self):
        named = self.start_window("--title", "Checker named")
        result = checker("--pid", named.pid)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        unnamed = self.start_window("--unnamed", "--title", "Checker unnamed")
        result = checker("--title", "Checker unnamed")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        listed = [line.strip() for line in result.stdout.splitlines() if line.startswith("  ")]
        self.assertEqual(len(listed), 1, result.stdout)
        self.assertTrue(listed[0].startswith("push button: frame/"), listed[0])
        self.assertEqual(atspi_check.unnamed_focusable(atspi_check.find_window(pid=unnamed.pid))[0][0],
                         "push button")

    def test_focused_name_follows_tab_through_every_control(self):
        program = self.start_window()
        result = checker("--pid", program.pid, "--focused-name")
        self.assertEqual((result.returncode, result.stdout.strip()), (0, "Search text"), result.stderr)
        result = checker("--pid", program.pid, "--tab", 2)
        self.assertEqual((result.returncode, result.stdout.strip()), (0, "Stations"), result.stderr)

        # Back to the first control, then one Tab at a time round the window.
        window = atspi_check.find_window(pid=program.pid)
        atspi_check.press_tab(window, len(TAB_ORDER) - 2)
        seen = []
        for _ in TAB_ORDER:
            focused = atspi_check.press_tab(window, 1)
            seen.append(focused.name if focused is not None else None)
        self.assertEqual(seen, TAB_ORDER)

    def test_missing_window_is_reported_apart_from_a_failed_check(self):
        result = checker("--title", "No such window anywhere", "--timeout", 1)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("no window", result.stderr)


if __name__ == "__main__":
    unittest.main()
