#!/usr/bin/python3
"""QuilmoCuts moving its data folder through Options: a move (and a restore to the
default folder, which sets aside what it replaces) killed half-way is undone at the
next start and told, and a move that fills the disk is undone at once."""

import glob
import json
import os
import signal
import subprocess
import sys
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "cuts", "tests"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "filemanager", "tests"))
import atspi_check  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402
from test_cuts_e2e import DESKTOP_OPENER, TITLE, CutsDesk  # noqa: E402
from test_filemanager_e2e import OpenGate  # noqa: E402

PARTS = 300


class CutsDataMove(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.program = None
        self.desk = CutsDesk([("Mail", "{files}/mail.txt", "file", "")])
        self.data = self.desk.data_folder
        for i in range(PARTS):
            with open(os.path.join(self.data, f"part {i:03}.bin"), "wb") as f:
                f.write(bytes([i % 256]) * (64 << 10))
        with open(os.path.join(self.data, "held.bin"), "wb") as f:
            f.write(b"held")
        self.before = sorted(os.listdir(self.data))
        self.moved = os.path.join(self.desk.home, "Moved")
        os.makedirs(self.moved)

    def tearDown(self):
        if self.program:
            self.program.stop()
        subprocess.run(["umount", "-l", self.moved], capture_output=True)
        self.desk.close()

    def start(self):
        self.program, _ = e2e.start_window("QuilmoCuts", title=TITLE, focused="QuilmoCuts",
                                           env=self.desk.env)

    def move_to(self, folder):
        """Types `folder` as the data location in Options and presses OK."""
        e2e.send_keys("ctrl+comma")
        options = atspi_check.find_window(pid=self.program.pid, title="QuilmoCuts Options")
        e2e.poll(lambda: atspi_check.focused_name(options) == DESKTOP_OPENER, 10)
        e2e.send_keys("alt+l")
        e2e.poll(lambda: atspi_check.focused_name(options) == "Data location", 10)
        e2e.send_keys("ctrl+a")
        e2e.type_text(folder)
        e2e.send_keys("alt+o")

    def kill_at_held_file(self, folder, act):
        """Starts the program, does `act`, and kills it once the copy stands at
        `folder`/held.bin."""
        self.start()
        gate = OpenGate(os.path.join(folder, "held.bin"))
        if gate.reason:
            self.skipTest(gate.reason)
        try:
            act()
            e2e.poll(gate.holding, 30, message="the move never reached the held file")
            os.kill(self.program.pid, signal.SIGKILL)
            self.program.process.wait(10)
        finally:
            gate.close()
            self.program.stop()

    def assert_as_before(self):
        self.assertLessEqual(set(self.before), set(os.listdir(self.data)))
        self.assertEqual(os.listdir(self.moved), [])
        self.assertEqual(glob.glob(os.path.join(self.data, "Journal", "*")), [])
        self.assertFalse(os.path.exists(os.path.join(self.data, "data_location.json")))

    def test_a_move_killed_half_way_is_undone_and_told_at_the_next_start(self):
        target = os.path.join(self.moved, "QuilmoData", "QuilmoCuts")

        def move():
            self.move_to(self.moved)
            e2e.poll(lambda: os.path.isdir(target) and os.listdir(target), 30)
        self.kill_at_held_file(self.data, move)

        self.log.mark()
        self.start()
        self.log.wait_spoken(f"Moving your data to {target} was stopped; your data is still in "
                             f"{self.data}.", pid=self.program.pid)
        self.assert_as_before()

    def test_a_restore_killed_half_way_puts_back_what_it_set_aside(self):
        # The data lives in a chosen folder; the default folder holds older files of
        # the same names, which the restore sets aside before copying over them.
        custom = os.path.join(self.moved, "QuilmoCuts")
        os.rename(self.data, custom)
        os.makedirs(self.data)
        old = {f"part {i:03}.bin": f"old {i}".encode() for i in range(10)}
        for name, body in old.items():
            with open(os.path.join(self.data, name), "wb") as f:
                f.write(body)
        pointer = os.path.join(self.data, "data_location.json")
        with open(pointer, "w") as f:
            json.dump({"data_folder": custom}, f)
        before = sorted(os.listdir(self.data))

        def restore_default():
            e2e.send_keys("ctrl+comma")
            options = atspi_check.find_window(pid=self.program.pid, title="QuilmoCuts Options")
            e2e.poll(lambda: atspi_check.focused_name(options) == DESKTOP_OPENER, 10)
            e2e.send_keys("alt+d")
            e2e.poll(lambda: atspi_check.focused_name(options) == "Data location", 10)
            e2e.send_keys("alt+o")
        self.kill_at_held_file(custom, restore_default)

        self.log.mark()
        self.start()
        self.log.wait_spoken(f"Moving your data to {self.data} was stopped; your data is still "
                             f"in {custom}.", pid=self.program.pid)
        self.assertEqual(sorted(n for n in os.listdir(self.data) if n != "Journal"),
                         [n for n in before if n != "Journal"])
        for name, body in old.items():
            with open(os.path.join(self.data, name), "rb") as f:
                self.assertEqual(f.read(), body, name)
        self.assertEqual(glob.glob(os.path.join(self.data, "Journal", "*")), [])
        with open(pointer) as f:
            self.assertEqual(json.load(f), {"data_folder": custom})
        self.assertLessEqual(set(self.before), set(os.listdir(custom)))

    def test_a_move_that_fills_the_disk_is_undone_at_once(self):
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", self.moved],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"a small tmpfs cannot be mounted here: {result.stderr.strip()}")
        self.start()
        self.move_to(self.moved)
        target = os.path.join(self.moved, "QuilmoData", "QuilmoCuts")
        self.log.wait_heard(lambda t: f"Moving your data to {target} failed, as the disk is "
                            f"full; nothing was moved, and your data is still in {self.data}."
                            in t, timeout=60, pid=self.program.pid)
        e2e.send_keys("Return")
        self.assert_as_before()


if __name__ == "__main__":
    unittest.main()
