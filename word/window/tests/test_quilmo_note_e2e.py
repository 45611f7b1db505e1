#!/usr/bin/python3
"""Insert QuilmoNote under the virtual desktop with the stand-in screen reader: a
note taken by the real QuilmoNotes quick-note process is listed under QuickNotes
in QuilmoWord's dialog and replaces the selection."""

import json
import os
import re
import shutil
import sys
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402

WORD_TITLE = "Untitled - Quilmo Word"


class InsertQuickNote(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        root = e2e.isolated_environment()["QUILMO_DATA_ROOT"]
        for folder in ("Notes", "Word"):
            shutil.rmtree(os.path.join(root, folder), ignore_errors=True)
        self.data_file = os.path.join(root, "Notes", "quilmo_notes_data.json")

    def take_quick_note(self, text):
        notes = e2e.start_program("QuilmoNotes", "--quick-note")
        self.addCleanup(notes.stop)
        window = notes.wait_window("Quick Note", timeout=30)
        e2e.poll(lambda: any(re.search("Note text", r) for r in self.log.read(notes.pid)), 30,
                 message=lambda: f"no Note text read: {self.log.read()}")
        e2e.type_text(text, window=window)
        e2e.send_keys("ctrl+s", window=window)
        self.assertEqual(notes.wait_exit(15), 0, notes.output())
        with open(self.data_file, "rb") as f:
            data = json.loads(f.read())
        [quick] = [c for c in data["items"] if c.get("title") == "QuickNotes"]
        return quick["children"][-1]["title"]

    def test_a_quick_note_is_listed_under_quicknotes_and_replaces_the_selection(self):
        title = self.take_quick_note("Buy milk")
        word, accessible = e2e.start_window("QuilmoWord", title=WORD_TITLE,
                                            focused="Document text")
        self.addCleanup(word.stop)
        window = word.wait_window(WORD_TITLE)
        e2e.type_text("Dear XX", window=window)
        e2e.send_keys("shift+Left", "shift+Left", "ctrl+shift+l", window=window)
        label = "QuickNotes\\" + title
        e2e.poll(lambda: any(label in r for r in self.log.read(word.pid)), 20,
                 message=lambda: f"{label!r} not read: {self.log.read(word.pid)[-5:]}")
        dialog = word.wait_window("Insert QuilmoNote")
        e2e.send_keys("Return", window=dialog)
        self.log.wait_spoken("Inserted QuilmoNote " + title, timeout=20, pid=word.pid)
        e2e.poll(lambda: atspi_check.focused_text(accessible) == "Dear Buy milk", 10,
                 message=lambda: f"the text is {atspi_check.focused_text(accessible)!r}")


if __name__ == "__main__":
    unittest.main()
