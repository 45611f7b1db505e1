#!/usr/bin/python3
"""QuilmoMediaCentre --open-file under the virtual desktop: F4 creates an audio
note through its dialog, F5 lists it and F6 reads it back; each of the three
windows passes the AT-SPI checker, and the listener hears the note set."""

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

PROGRAM = "QuilmoMediaCentre"
PLAYER_TITLE = "notes tone - Quilmo Media Player"


class AudioNotesEndToEnd(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-notes-e2e-")
        self.data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(self.data)
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9"}, f)
        self.tone = os.path.join(self.root, "notes tone.mp3")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=f=440:d=120", "-ac", "1", "-b:a", "64k", self.tone],
                       check=True, timeout=60)
        self.program = None
        self.log = e2e.ScreenReaderLog()

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def check_names(self, title):
        checker = os.path.join(SOURCE_DIR, "tests", "e2e", "atspi_check.py")
        result = subprocess.run(["/usr/bin/python3", checker, "--pid", str(self.program.pid),
                                 "--title", title],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def open_from_player(self, player, key, title):
        e2e.activate_window(player)
        e2e.send_keys(key, window=player)
        window = self.program.wait_window(title, timeout=15)
        e2e.poll(lambda: e2e.active_window() == window, 10, message=f"{title} not active")
        return window

    def test_note_created_listed_and_read_through_its_windows(self):
        self.program = e2e.start_program(
            PROGRAM, "--open-file", self.tone,
            env={"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData")})
        player = self.program.wait_window(PLAYER_TITLE, timeout=20)
        e2e.poll(lambda: e2e.active_window() == player, 10, message="player not active")

        dialog = self.open_from_player(player, "F4", "Create Audio Note")
        self.check_names("Create Audio Note")
        e2e.type_text("Intro", window=dialog)
        e2e.send_keys("Tab", window=dialog)
        e2e.type_text("first words", window=dialog)
        e2e.send_keys("shift+Tab", "Return", window=dialog)
        self.log.wait_spoken("Audio note Intro set.", timeout=10)
        with open(os.path.join(self.data, "settings.json")) as f:
            notes = json.load(f)["media_notes"]
        [(key, stored)] = notes.items()
        self.assertEqual([(n["name"], n["text"]) for n in stored], [("Intro", "first words")])
        self.assertEqual(list(stored[0]), ["id", "name", "text", "time"])

        self.open_from_player(player, "F5", "Audio Notes")
        self.check_names("Audio Notes")
        e2e.send_keys("Escape")
        e2e.poll(lambda: not e2e.find_windows("Audio Notes", pid=self.program.pid), 10,
                 message="the list did not close")

        self.open_from_player(player, "F6", "Audio Note, Intro")
        self.check_names("Audio Note, Intro")
        e2e.send_keys("Escape")
        e2e.poll(lambda: not e2e.find_windows("Audio Note, Intro", pid=self.program.pid), 10,
                 message="the review did not close")


if __name__ == "__main__":
    unittest.main()
