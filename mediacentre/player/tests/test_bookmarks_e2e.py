#!/usr/bin/python3
"""A bookmark set with Ctrl+K at 1:30 in QuilmoMediaCentre, the program started
again on the same file, and Ctrl+Shift+G with Enter: mpv plays from 1:30 again.
The Go to Bookmark dialog passes the AT-SPI checker."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e as e2e  # noqa: E402
from test_player_e2e import PROGRAM, mpv_property  # noqa: E402


class BookmarkEndToEnd(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-bookmark-e2e-")
        self.data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(self.data)
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9"}, f)
        self.tone = os.path.join(self.root, "three minutes.mp3")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=f=440:d=180", "-ac", "1", "-b:a", "64k", self.tone],
                       check=True, timeout=60)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self):
        """The program playing the tone in its player window; the window."""
        self.program = e2e.start_program(
            PROGRAM, "--open-file", self.tone,
            env={"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData")})
        window = self.program.wait_window("three minutes - Quilmo Media Player", timeout=20)
        e2e.poll(lambda: (mpv_property(self.program.pid, "time-pos") or 0) > 0, 15,
                 message="mpv did not play")
        e2e.activate_window(window)
        return window

    def near(self, seconds, within):
        time = mpv_property(self.program.pid, "time-pos")
        return time is not None and abs(time - seconds) < within

    def bookmarks(self):
        with open(os.path.join(self.data, "settings.json")) as f:
            return json.load(f).get("media_bookmarks", {})

    def test_a_bookmark_at_90_seconds_is_jumped_to_after_a_restart(self):
        window = self.start()
        e2e.send_keys("5", "c", window=window)  # half of three minutes, then pause
        e2e.poll(lambda: mpv_property(self.program.pid, "pause") is True and self.near(90, 0.3),
                 10, message="not paused at 1:30")
        e2e.send_keys("ctrl+k")
        prompt = self.program.wait_window("Set Bookmark", timeout=10)
        e2e.type_text("Chorus", window=prompt)
        e2e.send_keys("Return")
        e2e.poll(lambda: any(r.get("name") == "Chorus"
                             for records in self.bookmarks().values() for r in records),
                 10, message="bookmark not saved")
        self.program.stop()

        window = self.start()
        e2e.send_keys("1", window=window)  # 18 s: away from the bookmark
        e2e.poll(lambda: self.near(18, 1.0), 10, message="no move to 18 s")
        e2e.send_keys("ctrl+shift+g")
        self.program.wait_window("Go to Bookmark", timeout=10)
        checker = os.path.join(SOURCE_DIR, "tests", "e2e", "atspi_check.py")
        result = subprocess.run(["/usr/bin/python3", checker, "--pid", str(self.program.pid),
                                 "--title", "Go to Bookmark"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        e2e.send_keys("Return")
        e2e.poll(lambda: self.near(90, 0.5), 10,
                 message=f"mpv at {mpv_property(self.program.pid, 'time-pos')}, not 90")


if __name__ == "__main__":
    unittest.main()
