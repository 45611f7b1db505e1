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
import time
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


class MainWindow(NotesCase):
    """The plain start: the mode question, the single instance and outside notes."""

    def start_main(self):
        program = e2e.start_program(PROGRAM)
        self.addCleanup(program.stop)
        return program

    def test_the_first_start_asks_for_the_mode_and_a_second_start_brings_the_window_back(self):
        program = self.start_main()
        self.log.wait_read(re.compile("Choose QuilmoNotes Mode"), timeout=30, pid=program.pid)
        question = program.wait_window("Choose QuilmoNotes Mode")
        e2e.activate_window(question)
        self.log.wait_read(re.compile("Advanced Notes, radio button"), timeout=15, pid=program.pid)
        e2e.send_keys("Escape", window=question)
        window = program.wait_window("Quilmo Notes", timeout=30)
        self.log.wait_read(re.compile("^Notes, tree"), timeout=15, pid=program.pid)
        data = json.loads(self.read_bytes())
        self.assertEqual((data["notes_mode"], data["confirm_deletion"], data["recording_format"]),
                         ("advanced", True, "WAV"))

        # Another window in front, then a second plain start: it hands over and ends silently.
        typed = os.path.join(self.env["HOME"], "typed")
        other = subprocess.Popen([e2e.bin_path("desk_other_window"), typed])
        self.addCleanup(lambda: (other.kill(), other.wait()))
        other_window = e2e.wait_for_window("Desk Other Window")
        e2e.activate_window(other_window)
        e2e.poll(lambda: e2e.active_window() == other_window, 10, message="other window not active")
        second = e2e.start_program(PROGRAM)
        self.assertEqual(second.wait_exit(15), 0, second.output())
        self.assertEqual(self.log.spoken(pid=second.pid), [])
        e2e.poll(lambda: e2e.active_window() == window, 10,
                 message="the running window did not come back to the front")

    def test_a_second_start_that_reaches_no_listener_says_so(self):
        import fcntl
        # The running copy's lock is held, but nothing listens on its port.
        lock_path = os.path.join(e2e.runtime_folder(), "QuilmoNotesMainInstance.lock")
        with open(lock_path, "a+") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            start = e2e.monotonic_ms()
            second = e2e.start_program(PROGRAM)
            self.addCleanup(second.stop)
            said = self.log.wait_spoken("Quilmo Notes is already running.", timeout=20,
                                        pid=second.pid)
            self.assertGreaterEqual(said["t"] - start, 1900)
            box = second.wait_window("Quilmo Notes", timeout=15)
            e2e.send_keys("Return", window=box)
            self.assertEqual(second.wait_exit(15), 0)

    def test_a_quick_note_from_another_process_shows_selected_and_is_kept(self):
        self.write_data({"items": [{"id": "n1", "type": "note", "title": "Alpha", "text": "a",
                                    "attachments": [], "links": [], "note_links": [],
                                    "fields": []}],
                         "expanded_categories": [], "last_selected_id": "n1",
                         "cursor_positions": {}, "notes_mode": "advanced"})
        program = self.start_main()
        window = program.wait_window("Alpha - Quilmo Notes", timeout=30)
        self.log.wait_read(re.compile("^Notes, tree table, Alpha, 1 of 1"), timeout=15,
                           pid=program.pid)
        time.sleep(0.5)  # past the window's own last bring-to-front at 350 ms

        def type_and_save(quick_window):
            e2e.type_text("Call Sam", window=quick_window)
            e2e.send_keys("ctrl+s", window=quick_window)

        self.quick_note(type_and_save)
        data = json.loads(self.read_bytes())
        [quick] = [n for n in data["items"] if n.get("title") == "QuickNotes"]
        title = quick["children"][0]["title"]
        # The window takes it in within about a second, selected in QuickNotes.
        e2e.poll(lambda: e2e.find_windows(title + " - Quilmo Notes", program.pid), 5,
                 message="the quick note was not selected in the window")
        e2e.activate_window(window)
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("Notes saved", pid=program.pid)
        data = json.loads(self.read_bytes())
        self.assertEqual([n["title"] for n in data["items"]], ["Alpha", "QuickNotes"])
        self.assertEqual(data["items"][1]["children"][0]["text"], "Call Sam")
        self.assertIn(quick["id"], data["expanded_categories"])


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
