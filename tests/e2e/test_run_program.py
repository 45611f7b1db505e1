#!/usr/bin/python3
"""scripts/run-program: without a display it runs the program in a virtual
desktop and prints what it told the screen reader; with one it starts the
stand-in for the program when none answers and stops it afterwards."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402

RUN_PROGRAM = os.path.join(quilmo_e2e.SOURCE_DIR, "scripts", "run-program")
JFW = quilmo_e2e.bin_path("jfw.exe")


class RunProgram(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quilmo-run-program-test-")
        self.env = dict(os.environ, **quilmo_e2e.isolated_environment())
        self.env["QUILMO_BIN_DIR"] = quilmo_e2e.BIN_DIR

    def run_program(self, *cmd, env):
        return subprocess.run([RUN_PROGRAM, *cmd], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=240)

    def test_without_display_prints_what_was_said(self):
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        script = (f'{JFW} --speak "Hello there" && {JFW} --run-script BrailleQuilmoStatus '
                  f'&& test -n "$DISPLAY" && exit 4')
        result = self.run_program("sh", "-c", script, env=env)
        self.assertEqual(result.returncode, 4, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "What sh told the screen reader:")
        self.assertRegex(lines[1], r"^\s+0\.00 s  said: Hello there$")
        self.assertRegex(lines[2], r"s  script BrailleQuilmoStatus: braille display shows nothing$")

    def test_with_display_starts_and_stops_a_stand_in(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("needs the test desktop")
        socket = os.path.join(self.folder, "sr.sock")
        env = dict(self.env, QUILMO_SCREEN_READER_SOCKET=socket,
                   QUILMO_SCREEN_READER_LOG=os.path.join(self.folder, "sr.log"))
        result = self.run_program("sh", "-c", f'{JFW} --speak "from the program"', env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(quilmo_e2e.ScreenReaderLog(env["QUILMO_SCREEN_READER_LOG"], from_start=True).spoken(),
                         ["from the program"])
        self.assertFalse(os.path.exists(socket), "the stand-in run-program started is still there")


if __name__ == "__main__":
    unittest.main()
