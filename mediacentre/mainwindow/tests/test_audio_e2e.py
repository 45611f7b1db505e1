#!/usr/bin/python3
"""QuilmoMediaCentre --play-files with three 2 s tones under the virtual desktop:
real mpv plays them one after another in natural order, the screen reader hears
"Playlist finished." at the end, and the player window passes the AT-SPI checker."""

import importlib.util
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
import quilmo_e2e as e2e  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "player_e2e", os.path.join(SOURCE_DIR, "mediacentre", "player", "tests", "test_player_e2e.py"))
player_e2e = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(player_e2e)

PROGRAM = "QuilmoMediaCentre"


class AudioEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-audio-e2e-")
        data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9"}, f)
        with open(os.path.join(data, "radio_stations.json"), "w") as f:
            f.write("[]")
        self.tones = []
        for name, hz in (("tone 10", 660), ("tone 2", 550), ("tone 1", 440)):
            path = os.path.join(self.root, name + ".mp3")
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                            f"sine=f={hz}:d=2", "-ac", "1", "-b:a", "64k", path],
                           check=True, timeout=60)
            self.tones.append(path)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_three_files_play_in_natural_order_to_the_end(self):
        self.program = e2e.start_program(
            PROGRAM, "--play-files", *self.tones,
            env={"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData")})
        self.program.wait_window("tone 1 - Quilmo Media Player", timeout=45)
        checker = os.path.join(SOURCE_DIR, "tests", "e2e", "atspi_check.py")
        result = subprocess.run(["/usr/bin/python3", checker, "--pid", str(self.program.pid),
                                 "--title", "tone 1 - Quilmo Media Player"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        played = []

        def follow():
            path = player_e2e.mpv_property(self.program.pid, "path")
            if path and (not played or played[-1] != path):
                played.append(path)
            return "Playlist finished." in self.log.spoken(pid=self.program.pid)

        e2e.poll(follow, 60, interval=0.1, message="the playlist did not finish")
        self.assertEqual([os.path.basename(p) for p in played],
                         ["tone 1.mp3", "tone 2.mp3", "tone 10.mp3"])


if __name__ == "__main__":
    unittest.main()
