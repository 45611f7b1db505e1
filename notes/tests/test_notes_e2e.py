#!/usr/bin/python3
"""QuilmoNotes under the virtual desktop with the stand-in screen reader: the
quick-note process adding a note to an existing QuickNotes category in any letter
case, a blank quick note, the start refused without the screen reader, and a start
over 150,000 and 200,000 notes."""

import json
import os
import re
import shutil
import subprocess
import sys
import threading
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoNotes"
REFUSED = "This application cannot be used unless a screen reader is running."
TITLE_PATTERN = r"[A-Z][a-z]+ \d{1,2} \d{4} at \d{1,2}:\d\d [AP]M"


def python_form(data):
    return json.dumps(data, indent=2).encode("ascii")


class ActiveWindowWatch:
    """Every change of the desktop's active window as it happens, with the time
    (the log's clock) it was seen."""

    def __init__(self):
        self.changes = []
        self.process = subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"],
                                        stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            found = re.search(r"window id # (0x[0-9a-f]+)", line)
            if found:
                self.changes.append((e2e.monotonic_ms(), int(found.group(1), 16)))

    def lost(self, window, begin=0):
        """Whether `window` came to the front and another window took it, since
        change `begin`."""
        seen = [w for _, w in self.changes[begin:] if w]
        return window in seen and any(w != window for w in seen[seen.index(window):])

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class NotesCase(unittest.TestCase):
    def setUp(self):
        # The one copy's activation port is the machine's: test runs beside this one
        # take turns, or a second start here would hand over to their copy.
        self.addCleanup(e2e.take_port_lock(48116).close)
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

    def quick_note(self, keys, wait_exit=True):
        program = e2e.start_program(PROGRAM, "--QUICK-NOTE")
        self.addCleanup(program.stop)
        window = program.wait_window("Quick Note", timeout=30)
        note_text = re.compile("Note text")

        def in_front_and_read():
            # A main window just started may still take the front back once.
            if e2e.active_window() != window:
                try:
                    e2e.activate_window(window)
                except AssertionError:
                    return None
            return next((r for r in self.log.entries("read", program.pid)
                         if note_text.search(r["text"])), None)
        e2e.poll(in_front_and_read, 30, message=lambda: f"no Note text read: {self.log.read()}")
        self.quick_window = window
        keys(window)
        if wait_exit:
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

    def test_a_quick_note_that_cannot_be_saved_stays_open_with_its_text(self):
        # The notes folder on a disk of its own, made read-only after the file is there
        # (root ignores modes, not a read-only mount).
        os.makedirs(self.data, exist_ok=True)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", self.data],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"a small tmpfs cannot be mounted here: {result.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", self.data])
        self.write_data({"items": [], "notes_mode": "simple"})
        before = self.read_bytes()
        subprocess.run(["mount", "-o", "remount,ro", self.data], check=True)

        def type_and_save(window):
            e2e.type_text("Call Sam", window=window)
            e2e.send_keys("ctrl+s", window=window)

        program = self.quick_note(type_and_save, wait_exit=False)
        self.log.wait_read(re.compile("could not be saved"), timeout=20, pid=program.pid)
        self.assertEqual(self.read_bytes(), before)
        e2e.send_keys("Return")
        # The box gone, the note is still there to be saved once the disk takes it.
        window = e2e.poll(lambda: program.running() and next(iter(
            e2e.find_windows("Quick Note", pid=program.pid)), None), 10,
            message=lambda: f"the quick note ended: {program.output()}")
        subprocess.run(["mount", "-o", "remount,rw", self.data], check=True)
        e2e.activate_window(window)
        e2e.send_keys("ctrl+s", window=window)
        self.assertEqual(program.wait_exit(15), 0, program.output())
        [note] = json.loads(self.read_bytes())["items"]
        self.assertEqual(note["text"], "Call Sam")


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
        watch = ActiveWindowWatch()
        self.addCleanup(watch.stop)
        # The running window's own start retries its activation for a moment; one that
        # lands after the other window came to the front takes the front back, so
        # that round proves nothing and is played again.
        e2e.poll(lambda: watch.changes, 10, message="no active window seen")
        for _ in range(3):
            begin = len(watch.changes) - 1  # the other window may be in front already
            try:
                e2e.activate_window(other_window)
            except AssertionError:
                continue  # taken back at once
            in_front = e2e.poll(lambda: next((i + 1 for i, (_, w) in enumerate(watch.changes)
                                              if i >= begin and w == other_window), None), 10,
                                message="the other window's activation was not seen")
            started = e2e.monotonic_ms()
            second = e2e.start_program(PROGRAM)
            self.assertEqual(second.wait_exit(15), 0, second.output())
            self.assertEqual(self.log.spoken(pid=second.pid), [])
            e2e.poll(lambda: e2e.active_window() == window, 10,
                     message="the running window did not come back to the front")
            # Only the running window coming back before the second start spoils the
            # round: the window manager may tell the other window's activation again,
            # or no window for a moment, as the focus settles.
            if not any(w == window and t < started for t, w in watch.changes[in_front:]):
                break
        else:
            self.fail("the running window kept taking the front back from the other window: "
                      f"{[(t, hex(w)) for t, w in watch.changes]}, running {window:#x}, "
                      f"other {other_window:#x}")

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
            box = second.wait_window("Quilmo Notes", timeout=30)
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

        def type_and_save(quick_window):
            e2e.type_text("Call Sam", window=quick_window)
            e2e.send_keys("ctrl+s", window=quick_window)

        def escape_strays():  # windows opened by keys gone astray
            for stray in e2e.find_windows(pid=program.pid):
                if stray != window:
                    e2e.send_keys("Escape", window=stray)

        def kept_text():  # a stray Ctrl+S may have saved the window's notes over it
            data = json.loads(self.read_bytes())
            quick = [n for n in data["items"] if n.get("title") == "QuickNotes"]
            return quick[0]["children"][-1]["text"] if quick and quick[0]["children"] else None

        # The main window's own start repeats its activation twice more; one that lands
        # while a quick note is typed sends keys astray: some of the text, or the Ctrl+S
        # the quick note then waits for. Each such round spends one, so the third round
        # at the latest is typed undisturbed.
        watch = ActiveWindowWatch()
        self.addCleanup(watch.stop)
        for _ in range(3):
            begin = len(watch.changes)
            quick = self.quick_note(type_and_save, wait_exit=False)
            e2e.poll(lambda: not quick.running() or watch.lost(self.quick_window, begin), 15,
                     message=lambda: f"the quick note did not end; the front went "
                                     f"{[(t, hex(w)) for t, w in watch.changes[begin:]]}, "
                                     f"quick note {self.quick_window:#x}, main {window:#x}; "
                                     f"heard {self.log.read()}")
            try:  # the front also leaves a quick note that saved and is closing
                code = quick.wait_exit(3)
            except AssertionError:
                code = None  # its Ctrl+S went astray
                quick.stop()
            if code is not None:
                self.assertEqual(code, 0, quick.output())
                if kept_text() == "Call Sam":
                    break
            escape_strays()
        else:
            self.fail("the main window kept taking the front from the quick note: "
                      f"{[(t, hex(w)) for t, w in watch.changes]}")
        data = json.loads(self.read_bytes())
        [quick] = [n for n in data["items"] if n.get("title") == "QuickNotes"]
        title = quick["children"][-1]["title"]
        # The window takes it in within about a second, selected in QuickNotes.
        e2e.poll(lambda: e2e.find_windows(title + " - Quilmo Notes", program.pid), 5,
                 message="the quick note was not selected in the window")
        escape_strays()  # the window took in the quick note after the keys that opened them
        e2e.activate_window(window)
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("Notes saved", pid=program.pid)
        data = json.loads(self.read_bytes())
        self.assertEqual([n["title"] for n in data["items"]], ["Alpha", "QuickNotes"])
        self.assertEqual(data["items"][1]["children"][-1]["text"], "Call Sam")
        self.assertIn(quick["id"], data["expanded_categories"])


class DamagedFile(NotesCase):
    """A damaged data file planted before the start: told by every start that meets
    it, kept under a name of its own beside the earlier copies."""

    @staticmethod
    def damaged_text(kept):
        return ("The notes file could not be read. It was kept as " + kept +
                ". A new empty file will be used.")

    def kept(self, name):
        with open(os.path.join(self.data, name), "rb") as f:
            return f.read()

    def test_the_first_start_tells_it_after_the_mode_question_and_keeps_the_earlier_copy(self):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "quilmo_notes_data.invalid.json"), "wb") as f:
            f.write(b'{"items": [first damage')
        with open(self.data_file, "wb") as f:
            f.write(b'{"items": [second damage')
        program = e2e.start_program(PROGRAM)
        self.addCleanup(program.stop)
        question = program.wait_window("Choose QuilmoNotes Mode", timeout=30)
        e2e.activate_window(question)
        self.log.wait_read(re.compile("Advanced Notes, radio button"), timeout=15, pid=program.pid)
        e2e.send_keys("Escape", window=question)
        told = self.damaged_text("quilmo_notes_data.invalid-2.json")
        self.log.wait_read(re.compile(re.escape(told)), timeout=30, pid=program.pid)
        box = program.wait_window("Quilmo Notes", timeout=30)
        e2e.send_keys("Return", window=box)
        program.wait_window("Quilmo Notes", timeout=30)
        self.assertEqual(self.kept("quilmo_notes_data.invalid.json"), b'{"items": [first damage')
        self.assertEqual(self.kept("quilmo_notes_data.invalid-2.json"),
                         b'{"items": [second damage')
        self.assertEqual(json.loads(self.read_bytes())["notes_mode"], "advanced")

    def test_the_quick_note_tells_it_when_the_items_are_not_a_list(self):
        wrong = b'{"items": {"title": "my only note"}, "notes_mode": "simple"}'
        os.makedirs(self.data, exist_ok=True)
        with open(self.data_file, "wb") as f:
            f.write(wrong)

        def type_and_save(window):
            e2e.type_text("Buy milk", window=window)
            e2e.send_keys("ctrl+s", window=window)

        program = self.quick_note(type_and_save, wait_exit=False)
        told = self.damaged_text("quilmo_notes_data.invalid.json")
        self.log.wait_read(re.compile(re.escape(told)), timeout=30, pid=program.pid)
        box = program.wait_window("Quilmo Notes", timeout=30)
        e2e.send_keys("Return", window=box)
        self.assertEqual(program.wait_exit(15), 0, program.output())
        # The new file knows nothing of the damaged one's mode.
        self.log.wait_spoken(re.compile(r"Quick note saved to QuickNotes\. " + TITLE_PATTERN + "$"),
                             timeout=5, pid=program.pid)
        self.assertEqual(self.kept("quilmo_notes_data.invalid.json"), wrong)
        [quick] = json.loads(self.read_bytes())["items"]
        self.assertEqual(quick["children"][0]["text"], "Buy milk")

    def test_a_start_sweeps_what_killed_saves_left_and_nothing_else(self):
        self.write_data({"items": [], "expanded_categories": [], "last_selected_id": None,
                         "cursor_positions": {}, "notes_mode": "advanced"})
        left = [os.path.join(self.data, ".quilmo_notes_data.json.tmp-Ab12Cd"),
                os.path.join(self.data, "Backups", ".quilmo_notes_data.backup-1.json.tmp-Zz99Yy")]
        kept = os.path.join(self.data, "mine.tmp-123456")
        for path in left + [kept]:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b'{"items": [half')
        program = e2e.start_program(PROGRAM)
        self.addCleanup(program.stop)
        program.wait_window("Quilmo Notes", timeout=30)
        for path in left:
            self.assertFalse(os.path.exists(path), path)
        self.assertTrue(os.path.exists(kept))


class WindowKeys(NotesCase):
    """Commands reached by their keys in the running window."""

    def test_a_link_added_by_its_keys_is_stored_and_alt_left_has_no_previous_note(self):
        self.write_data({"items": [{"id": "n1", "type": "note", "title": "Alpha", "text": "a",
                                    "attachments": [], "links": [], "note_links": [],
                                    "fields": []}],
                         "expanded_categories": [], "last_selected_id": "n1",
                         "cursor_positions": {}, "notes_mode": "advanced"})
        program = e2e.start_program(PROGRAM)
        self.addCleanup(program.stop)
        window = program.wait_window("Alpha - Quilmo Notes", timeout=30)
        self.log.wait_read(re.compile("^Notes, tree table, Alpha"), timeout=15, pid=program.pid)
        e2e.send_keys("ctrl+shift+l", window=window)
        dialog = program.wait_window("Add Link", timeout=30)
        self.log.wait_read(re.compile("^Link title"), timeout=15, pid=program.pid)
        e2e.type_text("Docs", window=dialog)
        e2e.send_keys("Tab", window=dialog)
        self.log.wait_read(re.compile("^Web address"), timeout=15, pid=program.pid)
        e2e.type_text("example.org", window=dialog)
        e2e.send_keys("Return", window=dialog)
        self.log.wait_spoken("Link added: Docs", timeout=15, pid=program.pid)
        data = json.loads(self.read_bytes())
        self.assertEqual(data["items"][0]["links"], [{"title": "Docs",
                                                      "url": "https://example.org"}])
        e2e.send_keys("alt+Left", window=window)
        self.log.wait_spoken("No previous note", timeout=15, pid=program.pid)


def many_notes(count):
    """`count` notes in one open category, as the program writes them; the first
    one last selected."""
    import uuid
    notes = [{"id": str(uuid.uuid4()), "type": "note", "title": "Day %d" % i,
              "text": "What happened on day %d, in a line or two of text." % i,
              "attachments": [], "links": [], "note_links": [], "fields": []}
             for i in range(count)]
    return {"items": [{"id": "journal", "type": "category", "title": "Journal",
                       "children": notes}],
            "expanded_categories": ["journal"], "last_selected_id": notes[0]["id"],
            "cursor_positions": {}, "notes_mode": "advanced"}


class ManyNotes(NotesCase):
    """Notes of a real life's size planted before the start: the window and its first
    note heard within 2 s of the process start, each Down answered at once, also the
    ones after an edit, whose move writes the file (bounds scaled by the load)."""

    KEY_MS = 300  # from the key sent (xdotool's own start included) to the row heard

    @staticmethod
    def row(label):
        return re.compile(r"^(Notes, tree table, )?" + re.escape(label) + "(,|$)")

    def start_with(self, count):
        """The program over `count` notes, once its first note is heard; the time that took."""
        self.write_data(many_notes(count))
        self.log.mark()
        started = e2e.monotonic_ms()
        program = e2e.start_program(PROGRAM)
        self.addCleanup(program.stop)
        # Bounded well past the goal, so that a slow start fails with its time.
        record = self.log.wait_read(self.row("Day 0"), timeout=60, pid=program.pid)
        return program, record["t"] - started

    def timed_key(self, program, key, label):
        self.log.mark()
        pressed = e2e.monotonic_ms()
        e2e.send_keys(key)
        record = self.log.wait_read(self.row(label), timeout=60, pid=program.pid)
        return record["t"] - pressed

    def test_the_first_note_is_heard_within_two_seconds_of_the_start_and_down_at_once(self):
        for count in (150000, 200000):
            with self.subTest(notes=count):
                program, took = self.start_with(count)
                try:
                    print(f"{count} notes: the first note heard after {took} ms",
                          file=sys.stderr)
                    self.assertLess(took, 2000 * e2e.timeout_scale(),
                                    f"the first note was heard {took} ms after the start")
                    e2e.activate_window(program.wait_window("Day 0 - Quilmo Notes"))
                    for i in (1, 2):
                        took = self.timed_key(program, "Down", f"Day {i}")
                        self.assertLess(took, self.KEY_MS * e2e.timeout_scale(),
                                        f"Down to Day {i} took {took} ms")
                finally:
                    program.stop()


    def test_a_move_from_an_edited_note_answers_within_1500_ms_and_the_close_keeps_it(self):
        # The move writes the whole file (about 60 MB), and the close waits for it.
        program, _ = self.start_with(200000)
        window = program.wait_window("Day 0 - Quilmo Notes")
        e2e.activate_window(window)
        e2e.send_keys("Tab")
        self.log.wait_read(re.compile("^Note text"), timeout=15, pid=program.pid)
        e2e.send_keys("ctrl+End")
        e2e.type_text(" Edited.")
        e2e.send_keys("shift+Tab")
        self.log.wait_read(self.row("Day 0"), timeout=15, pid=program.pid)
        took = self.timed_key(program, "Down", "Day 1")
        print(f"Down after the edit: {took} ms", file=sys.stderr)
        self.assertLess(took, 1500 * e2e.timeout_scale(), f"Down after the edit took {took} ms")
        e2e.send_keys("alt+F4", window=window)
        self.assertEqual(program.wait_exit(60), 0, program.output())
        data = json.loads(self.read_bytes())
        first, second = data["items"][0]["children"][:2]
        self.assertEqual(first["text"], "What happened on day 0, in a line or two of text. Edited.")
        self.assertEqual(data["last_selected_id"], second["id"])
        self.assertEqual(len(data["items"][0]["children"]), 200000)

    def test_the_keys_after_an_edit_are_heard_at_once_and_a_close_at_once_keeps_the_edit(self):
        # The move from the edited note writes the whole file; the keys after it, and
        # the close pressed while that write may still run, must not wait for it.
        program, _ = self.start_with(200000)
        window = program.wait_window("Day 0 - Quilmo Notes")
        e2e.activate_window(window)
        e2e.send_keys("Tab")
        self.log.wait_read(re.compile("^Note text"), timeout=15, pid=program.pid)
        e2e.send_keys("ctrl+End")
        e2e.type_text(" Edited.")
        e2e.send_keys("shift+Tab")
        self.log.wait_read(self.row("Day 0"), timeout=15, pid=program.pid)
        for i in (1, 2, 3):
            took = self.timed_key(program, "Down", f"Day {i}")
            print(f"Down to Day {i} after the edit: {took} ms", file=sys.stderr)
            self.assertLess(took, self.KEY_MS * e2e.timeout_scale(),
                            f"Down to Day {i} after the edit took {took} ms")
        e2e.send_keys("alt+F4", window=window)
        self.assertEqual(program.wait_exit(60), 0, program.output())
        data = json.loads(self.read_bytes())
        children = data["items"][0]["children"]
        self.assertEqual(children[0]["text"],
                         "What happened on day 0, in a line or two of text. Edited.")
        self.assertEqual(data["last_selected_id"], children[3]["id"])
        self.assertEqual(len(children), 200000)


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
