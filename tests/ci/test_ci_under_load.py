"""scripts/ci-under-load's closing figures read from a run's log: how many tests
passed only on a later try, whether the run ended green or red. The run is a short
stand-in for .ci/run printing what ctest and .ci/run print. Argument: SOURCE_ROOT."""
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = None

# ctest's lines under --repeat until-pass:2 (a failed first try carries the counter,
# the later try does not), then .ci/run's figures and listings, which repeat them.
GUI_PART = """\
          Start  279: shell_gui_tests.ListRowsGui.ARefill
 251/1531 Test  #279: shell_gui_tests.ListRowsGui.ARefill ........***Failed   33.60 sec
Running main() from ./googletest/src/gtest_main.cc
== not a heading of .ci/run: a line a test printed
          Start  279: shell_gui_tests.ListRowsGui.ARefill
        Test  #279: shell_gui_tests.ListRowsGui.ARefill ..........   Passed    9.70 sec
          Start  12: shell_gui_tests.Dialogs.Open
  12/1531 Test   #12: shell_gui_tests.Dialogs.Open ...............   Passed    1.20 sec
          Start 2505: diary_gui_tests.DiaryCommands.ASeries
1253/1531 Test #2505: diary_gui_tests.DiaryCommands.ASeries ......***Timeout  27.55 sec
          Start 2505: diary_gui_tests.DiaryCommands.ASeries
        Test #2505: diary_gui_tests.DiaryCommands.ASeries ........   Passed   26.75 sec
          Start  31: shell_gui_tests.Dialogs.Close
  31/1531 Test   #31: shell_gui_tests.Dialogs.Close ..............***Failed    2.00 sec
          Start  31: shell_gui_tests.Dialogs.Close
        Test   #31: shell_gui_tests.Dialogs.Close ................***Failed    2.10 sec
"""
FIGURES = """\
Build (this run):           38 CPU-s (user 19 + sys 19), wall 43 s, ccache 271 hits / 20 misses (hit rate 93%)

== Figures
Build (this run):           38 CPU-s (user 19 + sys 19), wall 43 s, ccache 271 hits / 20 misses (hit rate 93%)
Test wall:                1755 s
"""
LISTING = """\

== GUI tests that passed only on their second try
 251/1531 Test  #279: shell_gui_tests.ListRowsGui.ARefill ........***Failed   33.60 sec
1253/1531 Test #2505: diary_gui_tests.DiaryCommands.ASeries ......***Timeout  27.55 sec
"""
RED_LISTING = """\

== Failed tests
\t31 - shell_gui_tests.Dialogs.Close (Failed)

== Their output (last lines)
 251/1531 Test  #279: shell_gui_tests.ListRowsGui.ARefill ........***Failed   33.60 sec
1253/1531 Test #2505: diary_gui_tests.DiaryCommands.ASeries ......***Timeout  27.55 sec
  31/1531 Test   #31: shell_gui_tests.Dialogs.Close ..............***Failed    2.00 sec
        Test   #31: shell_gui_tests.Dialogs.Close ................***Failed    2.10 sec
"""


def ci_under_load(log_text, exit_code):
    """The closing summary of ci-under-load running a stand-in that prints log_text."""
    with tempfile.TemporaryDirectory(prefix="quilmo-ci-under-load-test-") as folder:
        log = os.path.join(folder, "stand-in.log")
        with open(log, "w") as f:
            f.write(log_text)
        result = subprocess.run(
            [os.path.join(ROOT, "scripts", "ci-under-load"), "--share", "1",
             "--logs", os.path.join(folder, "logs"), "--", "sh", "-c",
             f'cat "$0"; exit {exit_code}', log],
            capture_output=True, text=True, timeout=120)
        summary = result.stdout[result.stdout.rindex("== ci-under-load"):]
        return result.returncode, summary


class Figures(unittest.TestCase):
    def test_later_tries_are_counted_once_each_in_green_and_red_runs(self):
        for name, text, code in [("green", GUI_PART + FIGURES + LISTING, 0),
                                 ("red", GUI_PART + FIGURES + RED_LISTING, 1)]:
            with self.subTest(run=name):
                rc, summary = ci_under_load(text, code)
                self.assertEqual(rc, code, summary)
                self.assertIn(f"run 1: exit {code}", summary)
                self.assertIn("second tries 2", summary)
                # Named, so that a reader of the figures knows which.
                self.assertIn("shell_gui_tests.ListRowsGui.ARefill", summary)
                self.assertIn("diary_gui_tests.DiaryCommands.ASeries", summary)
                self.assertNotIn("Dialogs.Close", summary)
                self.assertEqual(len(re.findall(r"build 38 CPU-s", summary)), 1, summary)
                self.assertIn("test wall 1755 s", summary)

    def test_a_run_without_tries_says_none(self):
        rc, summary = ci_under_load(FIGURES, 0)
        self.assertEqual(rc, 0, summary)
        self.assertIn("second tries 0", summary)


if __name__ == "__main__":
    ROOT = sys.argv.pop(1)
    unittest.main()
