#!/usr/bin/python3
"""QuilmoNotes under the virtual desktop with the stand-in screen reader: the
quick-note process adding a note to an existing QuickNotes category in any letter
case, a blank quick note, and the start refused without the screen reader."""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoNotes"
REFUSED = "This application cannot be used unless JAWS for Windows is running."
TITLE_PATTERN = r"[A-Z][a-z]+ \d{1,2} \d{4} at \d{1,2}:\d\d [AP]M"


def python_form(data):
    return json.dumps(data, indent=2).encode("ascii")


class NotesCase(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.env = e2e.isolated_environment()
        self.data = os.path.join(self.env["QUILMO_DATA_ROOT"], "Notes")
        shutil.rmtree(self.data, ignore_errors=True)
        self.data_file = os.path.join(self.data, "quilmo_notes_data.json")

    def write_data(self, data):
        os.makedirs(self.data, exist_ok=True)
        with open(self.data_file, "wb") as f:
            f.write(python_form(data))

    def read_bytes(self):
        with open(self.data_file, "rb") as f:
            return f.read()

    def quick_note(self, keys):
        program = e2e.start_program(PROGRAM, "--QUICK-NOTE")
        self.addCleanup(program.stop)
        window = program.wait_window("Quick Note", timeout=30)
        e2e.activate_window(window)
        self.log.wait_read(re.compile("Note text"), timeout=15, pid=program.pid)
        keys(window)
        self.assertEqual(program.wait_exit(15), 0, program.output())
        return program


class QuickNoteProcess(NotesCase):
    def test_a_quick_note_joins_the_existing_quicknotes_category(self):
        other = {"id": "c1", "type": "category", "title": "Work", "children": []}
        quick = {"id": "c2", "type": "category", "title": "quicknotes", "children": []}
        self.write_data({"items": [other, quick], "expanded_categories": [], "last_selected_id": None,
                         "cursor_positions": {}, "notes_mode": "advanced"})

        def type_and_save(window):
            e2e.type_text("Buy milk", window=window)
            e2e.send_keys("ctrl+s", window=window)

        program = self.quick_note(type_and_save)
        # Already with the stand-in when the process has ended.
        said = self.log.wait_spoken(
            re.compile(r"Quick note saved to QuickNotes\. " + TITLE_PATTERN + "$"), timeout=0.5,
            pid=program.pid)["text"]
        data = json.loads(self.read_bytes())
        self.assertEqual([n["title"] for n in data["items"]], ["Work", "quicknotes"])
        [note] = data["items"][1]["children"]
        self.assertEqual(note["text"], "Buy milk")
        self.assertTrue(said.endswith(note["title"]), said)
        self.assertEqual(data["expanded_categories"], ["c2"])
        self.assertEqual(data["last_selected_id"], note["id"])
        self.assertEqual(self.read_bytes(), python_form(data))
        self.assertTrue(os.listdir(os.path.join(self.data, "Backups")))

    def test_a_blank_quick_note_is_not_stored(self):
        self.write_data({"items": [], "notes_mode": "simple"})
        before = self.read_bytes()

        def blank_and_save(window):
            e2e.send_keys("space", "Return", "space", window=window)
            e2e.send_keys("ctrl+s", window=window)

        program = self.quick_note(blank_and_save)
        self.log.wait_spoken("Quick note is empty", timeout=0.5, pid=program.pid)
        self.assertEqual(self.read_bytes(), before)


class RefusedStart(NotesCase):
    def test_without_the_screen_reader_the_start_is_refused_and_writes_nothing(self):
        env = dict(os.environ)
        env.update(self.env)
        env["GDK_BACKEND"] = "x11"
        # A session of its own: the stand-in's jfw.exe is not its session's.
        env.update(e2e.session_without_screen_reader())
        start = subprocess.Popen([e2e.bin_path(PROGRAM), "--quick-note"], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            box = e2e.wait_for_window("Quilmo Notes", timeout=30)
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=30)
            e2e.send_keys("Return", window=box)
            self.assertNotEqual(start.wait(10), 0)
        finally:
            if start.poll() is None:
                start.kill()
                start.wait()
        self.assertFalse(os.path.exists(self.data_file))


if __name__ == "__main__":
    unittest.main()
