#!/usr/bin/python3
"""QuilmoMediaCentre --open-file under the virtual desktop: F4 creates an audio
note through its dialog, F5 lists it and F6 reads it back; each of the three
windows passes the AT-SPI checker, and the listener hears the note set."""

import json
import os
import sys
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e as e2e  # noqa: E402
from test_player_e2e import PlayerCase  # noqa: E402


class AudioNotesEndToEnd(PlayerCase):
    TONE_NAME = "notes tone"
    TONE_SECONDS = 120

    def setUp(self):
        super().setUp()
        self.log = e2e.ScreenReaderLog()

    def open_from_player(self, player, key, title):
        e2e.activate_window(player)
        e2e.send_keys(key, window=player)
        window = self.program.wait_window(title, timeout=30)
        e2e.poll(lambda: e2e.active_window() == window, 30, message=f"{title} not active")
        return window

    def test_note_created_listed_and_read_through_its_windows(self):
        player = self.open_tone()
        e2e.poll(lambda: e2e.active_window() == player, 30, message="player not active")

        dialog = self.open_from_player(player, "F4", "Create Audio Note")
        self.check_names("Create Audio Note")
        e2e.type_text("Intro", window=dialog)
        e2e.send_keys("Tab", window=dialog)
        e2e.type_text("first words", window=dialog)
        e2e.send_keys("shift+Tab", "Return", window=dialog)
        self.log.wait_spoken("Audio note Intro set.", timeout=30)
        with open(os.path.join(self.data, "settings.json")) as f:
            notes = json.load(f)["media_notes"]
        [(key, stored)] = notes.items()
        self.assertEqual([(n["name"], n["text"]) for n in stored], [("Intro", "first words")])
        self.assertEqual(list(stored[0]), ["id", "name", "text", "time"])

        self.open_from_player(player, "F5", "Audio Notes")
        self.check_names("Audio Notes")
        e2e.send_keys("Escape")
        e2e.poll(lambda: not e2e.find_windows("Audio Notes", pid=self.program.pid), 30,
                 message="the list did not close")

        self.open_from_player(player, "F6", "Audio Note, Intro")
        self.check_names("Audio Note, Intro")
        e2e.send_keys("Escape")
        e2e.poll(lambda: not e2e.find_windows("Audio Note, Intro", pid=self.program.pid), 30,
                 message="the review did not close")


if __name__ == "__main__":
    unittest.main()
