"""QuilmoSocial's program on the desktop: refused without the screen reader with
the guard's box and nothing written, and a second start while one runs that
cannot reach the running copy says so in a box a screen reader reads."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoSocial"
REFUSED = ("Quilmo has detected that JAWS for Windows is not running. "
           "This application has closed.")
ALREADY_RUNNING = ("QuilmoSocial is already running, but it could not be brought to the "
                   "foreground.")


class SocialProgram(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-social-main-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.data_root = os.path.join(self.root, "QuilmoData")
        self.log = e2e.ScreenReaderLog()

    def files_under(self, folder):
        return [os.path.join(d, f) for d, _, files in os.walk(folder) for f in files]

    def test_without_the_screen_reader_the_box_is_read_and_nothing_is_written(self):
        with e2e.start_program(PROGRAM, env={"QUILMO_DATA_ROOT": self.data_root,
                                             **e2e.session_without_screen_reader()}) as start:
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=15)
            box = start.wait_window(PROGRAM)
            e2e.send_keys("Return", window=box)
            self.assertEqual(start.wait_exit(10), 1)
        self.assertEqual(self.files_under(self.data_root), [])

    def test_a_second_start_that_cannot_hand_over_says_so_and_ends(self):
        env = {"QUILMO_DATA_ROOT": self.data_root}
        with e2e.start_program(PROGRAM, env=env) as first:
            first.wait_window(PROGRAM)
            self.log.wait_spoken("Add Account is not available in this version.", timeout=15,
                                 pid=first.pid)
            with e2e.start_program(PROGRAM, env=env) as second:
                self.log.wait_read(re.compile(re.escape(ALREADY_RUNNING)), timeout=15)
                box = second.wait_window(PROGRAM)
                e2e.send_keys("Return", window=box)
                self.assertEqual(second.wait_exit(10), 0)
            self.assertTrue(first.running())
            self.assertEqual(len(e2e.find_windows(PROGRAM, first.pid)), 1)
            settings = os.path.join(self.data_root, "QuilmoSocial", "Settings", "settings.json")
            self.assertTrue(os.path.isfile(settings))


if __name__ == "__main__":
    unittest.main()
