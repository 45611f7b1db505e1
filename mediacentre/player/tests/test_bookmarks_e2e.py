#!/usr/bin/python3
"""A bookmark set with Ctrl+K at 1:30 in QuilmoMediaCentre, the program started
again on the same file, and Ctrl+Shift+G with Enter: mpv plays from 1:30 again.
The Go to Bookmark dialog passes the AT-SPI checker."""

import json
import os
import sys
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e as e2e  # noqa: E402
from test_player_e2e import PlayerCase, mpv_property  # noqa: E402


class BookmarkEndToEnd(PlayerCase):
    TONE_NAME = "three minutes"
    TONE_SECONDS = 180

    def start(self):
        """The program playing the tone in its player window; the window."""
        window = self.open_tone()
        e2e.activate_window(window)
        return window

    def from_(self, seconds, since):
        """mpv at `seconds`, or past it by no more than the time since `since` (a
        monotonic time): a loaded machine may play on a while before a key lands."""
        position = mpv_property(self.program.pid, "time-pos")
        if position is None or not seconds - 0.3 <= position <= \
                seconds + 0.3 + (time.monotonic() - since):
            return None
        return position

    def bookmarks(self):
        with open(os.path.join(self.data, "settings.json")) as f:
            return json.load(f).get("media_bookmarks", {})

    def test_a_bookmark_at_90_seconds_is_jumped_to_after_a_restart(self):
        window = self.start()
        sent = time.monotonic()
        e2e.send_keys("5", "c", window=window)  # half of three minutes, then pause
        marked = e2e.poll(lambda: mpv_property(self.program.pid, "pause") is True and
                          self.from_(90, sent), 10, message="not paused at 1:30")
        e2e.send_keys("ctrl+k", window=window)
        prompt = self.program.wait_window("Set Bookmark", timeout=30)
        e2e.type_text("Chorus", window=prompt)
        e2e.send_keys("Return")
        e2e.poll(lambda: any(r.get("name") == "Chorus"
                             for records in self.bookmarks().values() for r in records),
                 10, message="bookmark not saved")
        self.program.stop()

        window = self.start()
        sent = time.monotonic()
        e2e.send_keys("1", window=window)  # 18 s: away from the bookmark
        e2e.poll(lambda: self.from_(18, sent), 30, message="no move to 18 s")
        e2e.send_keys("ctrl+shift+g", window=window)
        self.program.wait_window("Go to Bookmark", timeout=30)
        self.check_names("Go to Bookmark")
        sent = time.monotonic()
        e2e.send_keys("Return")
        e2e.poll(lambda: self.from_(marked, sent), 30,
                 message=f"mpv at {mpv_property(self.program.pid, 'time-pos')}, "
                         f"not at the bookmark's {marked}")


if __name__ == "__main__":
    unittest.main()
