"""QuilmoSocial's start-up guard on the program's road: refused without JAWS or
beside NVDA with the box a screen reader reads, started with JAWS alone."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROBE = "social_guard_probe"
TITLE = "QuilmoSocial"
REFUSED = ("Quilmo has detected that no screen reader is running. "
           "This application has closed.")


class SocialGuard(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-social-guard-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.log = e2e.ScreenReaderLog()

    def env(self):
        return {**os.environ, **e2e.isolated_environment(),
                "QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"), "GDK_BACKEND": "x11"}

    def start_in_namespace(self, before):
        """The probe in a session of its own, where only what `before` starts runs
        beside it (ended with it: one process group)."""
        return subprocess.Popen(
            ["bash", "-c", f"{before}exec {e2e.bin_path(PROBE)}"],
            env={**self.env(), **e2e.session_without_screen_reader()},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)

    def fake_processes(self, *names):
        folder = os.path.join(self.root, "fake")
        os.makedirs(folder, exist_ok=True)
        for name in names:
            shutil.copy("/bin/sleep", os.path.join(folder, name))
        return "".join(f"{folder}/{name} 600 & " for name in names)

    def assert_refused(self, start):
        try:
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=15)
            box = e2e.wait_for_window(TITLE)
            e2e.send_keys("Return", window=box)
            self.assertEqual(start.wait(10), 1)
        finally:
            if start.poll() is None:
                start.kill()
                start.wait()
            try:  # what `before` started
                os.killpg(start.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        with start.stdout:
            self.assertNotIn("started", start.stdout.read())
        self.assertEqual(e2e.find_windows(TITLE), [])

    def test_without_jaws_the_box_is_read_and_the_start_ends_with_1(self):
        self.assert_refused(self.start_in_namespace(""))

    def test_jaws_beside_nvda_is_refused_with_the_same_box(self):
        self.assert_refused(self.start_in_namespace(self.fake_processes("jfw.exe", "NVDA.EXE")))

    def test_jaws_alone_starts_without_a_box(self):
        start = subprocess.run([e2e.bin_path(PROBE)], env=self.env(), capture_output=True,
                               text=True, timeout=30)
        self.assertEqual(start.returncode, 0, start.stderr)
        self.assertIn("started", start.stdout)
        self.assertFalse([text for text in self.log.read() if REFUSED in text])
        self.assertTrue(os.path.isdir(os.path.join(self.root, "QuilmoData", "QuilmoSocial",
                                                   "Settings")))


if __name__ == "__main__":
    unittest.main()
