#!/usr/bin/python3
"""The player's append of a selection in the real QuilmoMediaCentre, killed while
the real ffmpeg writes the joined file: the target stays as it was, nothing of the
append is left beside it after the next start, and the user is told."""

import importlib.util
import os
import signal
import subprocess
import shutil
import sys
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "player_e2e", os.path.join(SOURCE_DIR, "mediacentre", "player", "tests", "test_player_e2e.py"))
player_e2e = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(player_e2e)

PROGRAM = "QuilmoMediaCentre"


class AppendKilled(player_e2e.PlayerCase):
    TONE_NAME = "talk"
    TONE_SECONDS = 60

    def setUp(self):
        super().setUp()
        self.log = e2e.ScreenReaderLog()
        self.target = os.path.join(self.root, "book.mp3")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=f=330:d=120", "-ac", "1", "-b:a", "64k", self.target],
                       check=True, timeout=60)
        with open(self.target, "rb") as f:
            self.before = f.read()
        # The real ffmpeg at the pace of playback: the join is still being written
        # when the kill comes.
        slow = os.path.join(self.root, "slow")
        os.makedirs(slow)
        with open(os.path.join(slow, "ffmpeg"), "w") as f:
            f.write(f'#!/bin/sh\nexec {shutil.which("ffmpeg")} -re "$@"\n')
        os.chmod(os.path.join(slow, "ffmpeg"), 0o755)
        self.env = {"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"),
                    "PATH": slow + os.pathsep + os.environ["PATH"]}
        self.strays = []

    def tearDown(self):
        e2e.end_processes(self.strays, 2)
        super().tearDown()

    def media_files(self):
        return sorted(name for name in os.listdir(self.root)
                      if os.path.isfile(os.path.join(self.root, name)))

    def ffmpegs(self, pid):
        found = []
        for child, start in e2e.descendants(pid):
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().strip() == "ffmpeg":
                        found.append((child, start))
            except OSError:
                pass
        return found

    def test_an_append_killed_while_ffmpeg_writes_leaves_the_target_as_it_was(self):
        self.program = e2e.start_program(PROGRAM, "--open-file", self.tone, env=self.env)
        pid = self.program.pid
        window = self.program.wait_window(f"{self.TONE_NAME} - Quilmo Media Player", timeout=20)
        e2e.activate_window(window)
        time_pos = lambda: player_e2e.mpv_property(pid, "time-pos") or 0  # noqa: E731
        e2e.poll(lambda: time_pos() > 0, 15, message="mpv did not play")
        e2e.send_keys("F7")
        self.log.wait_spoken(lambda text: text.startswith("Selection begins at"), pid=pid)
        start = time_pos()
        # The marks follow the player's own time, not a delay of the program.
        e2e.poll(lambda: time_pos() > start + 2, 15, message="the tone did not play on")
        e2e.send_keys("F8")
        self.log.wait_spoken(lambda text: text.startswith("Selection ends at"), pid=pid)

        e2e.send_keys("ctrl+F10")
        chooser = atspi_check.find_window(pid=pid, title="Append Selected Audio")
        self.assertIsNotNone(chooser)
        e2e.send_keys("ctrl+l")
        e2e.poll(lambda: atspi_check.focused_text(chooser) is not None, 10)
        e2e.type_text(self.target)
        e2e.poll(lambda: atspi_check.focused_text(chooser) == self.target, 10,
                 message=f"location field holds {atspi_check.focused_text(chooser)!r}")
        e2e.send_keys("Return")
        self.log.wait_spoken("Appending selected audio.", pid=pid)

        def joining():
            return [name for name in self.media_files() if name not in ("talk.mp3", "book.mp3")
                    and os.path.getsize(os.path.join(self.root, name)) > 100000]
        e2e.poll(joining, timeout=60, message="the join was never seen being written")
        self.strays = self.ffmpegs(pid)
        self.assertTrue(self.strays)
        os.kill(pid, signal.SIGKILL)
        self.program.process.wait(10)
        e2e.poll(lambda: not [p for p, s in self.strays if e2e._process_stat(p)], timeout=5,
                 message="ffmpeg went on writing after its program was killed")
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), self.before)

        self.program = e2e.start_program(PROGRAM, env=self.env)
        pid = self.program.pid
        self.program.wait_window("Quilmo Media Centre", timeout=45)
        self.log.wait_spoken("Appending to book.mp3 was stopped; book.mp3 is as it was.",
                             timeout=30, pid=pid)
        self.assertEqual(self.media_files(), ["book.mp3", "talk.mp3"])
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), self.before)


if __name__ == "__main__":
    unittest.main()
