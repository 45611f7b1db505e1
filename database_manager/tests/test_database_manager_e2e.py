#!/usr/bin/python3
"""QuilmoDatabaseManager under the virtual desktop with the stand-in screen
reader: the first start's data file, the title, the screens and their names,
and the starts it refuses."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM = "QuilmoDatabaseManager"
TITLE = "Quilmo Database Manager"
REFUSED = "This application cannot be used unless a screen reader is running."


def sample_document():
    """The sample databases a new data folder starts with, from their table."""
    def field(fid, name, ftype="edit", choices=(), results=False):
        return {"id": fid, "name": name, "type": ftype, "choices": list(choices),
                "required": False, "help": "", "show_in_results": results,
                "preserve_edit": False}

    def database(did, name, fields):
        return {"id": did, "name": name, "fields": fields, "entries": []}

    return {"version": 1, "default_database_id": "starter-contacts", "databases": [
        database("starter-contacts", "Sample Contacts", [
            field("starter-contacts-first-name", "First Name", results=True),
            field("starter-contacts-last-name", "Last Name", results=True),
            field("starter-contacts-phone", "Phone", results=True),
            field("starter-contacts-email", "Email", results=True),
            field("starter-contacts-address", "Address", "multiline"),
            field("starter-contacts-town-city", "Town or City"),
            field("starter-contacts-state-county", "State or County"),
            field("starter-contacts-postal-code", "Zip or Postal Code"),
            field("starter-contacts-country", "Country"),
            field("starter-contacts-birthday", "Birthday", "date"),
            field("starter-contacts-notes", "Notes", "multiline")]),
        database("starter-reading-list", "Sample Reading List", [
            field("starter-reading-author", "Author", results=True),
            field("starter-reading-title", "Title", results=True),
            field("starter-reading-series", "Series"),
            field("starter-reading-series-number", "Series Number", "decimal"),
            field("starter-reading-status", "Status", "combo",
                  ["To Read", "Reading", "Finished", "Abandoned", "Reference"], True),
            field("starter-reading-format", "Format", "radio",
                  ["Audio", "Braille", "Ebook", "Hardback", "Paperback", "Other"]),
            field("starter-reading-genre", "Genre"),
            field("starter-reading-publication-year", "Publication Year", "integer"),
            field("starter-reading-print-pages", "Print Pages", "integer"),
            field("starter-reading-rating", "Rating", "decimal"),
            field("starter-reading-synopsis", "Synopsis", "multiline"),
            field("starter-reading-notes", "Notes", "multiline")]),
        database("starter-appointments", "Sample Appointments", [
            field("starter-appointments-date", "Appointment Date", "date", results=True),
            field("starter-appointments-time", "Time", results=True),
            field("starter-appointments-person", "Person or Department", results=True),
            field("starter-appointments-location", "Location"),
            field("starter-appointments-purpose", "Purpose"),
            field("starter-appointments-questions", "Questions to Ask", "multiline"),
            field("starter-appointments-outcome", "Outcome or Notes", "multiline"),
            field("starter-appointments-follow-up-needed", "Follow Up Needed", "checkbox"),
            field("starter-appointments-follow-up-date", "Follow Up Date", "date")]),
        database("starter-articles-research", "Sample Articles and Research", [
            field("starter-articles-title", "Title", results=True),
            field("starter-articles-author-source", "Author or Source", results=True),
            field("starter-articles-topic", "Topic", results=True),
            field("starter-articles-publication-date", "Publication Date", "date"),
            field("starter-articles-website", "Website Link", "link"),
            field("starter-articles-summary", "Summary", "multiline"),
            field("starter-articles-key-points", "Key Points", "multiline"),
            field("starter-articles-follow-up", "Follow Up Needed", "checkbox"),
            field("starter-articles-notes", "Notes", "multiline")]),
        database("starter-personal-notes", "Sample Personal Notes", [
            field("starter-notes-title", "Title", results=True),
            field("starter-notes-category", "Category", "combo",
                  ["General", "Home", "Work", "Idea", "Reminder", "Reference"], True),
            field("starter-notes-date", "Date", "date", results=True),
            field("starter-notes-note", "Note", "multiline"),
            field("starter-notes-tags", "Tags"),
            field("starter-notes-action-needed", "Action Needed", "checkbox")]),
    ]}


def program_json(value):
    return json.dumps(value, indent=2, ensure_ascii=True).replace("\n", "\r\n").encode()


def mapped_windows(pid):
    """The program's mapped X windows, pop-up menus included."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=10)
    return set(result.stdout.split())


def find_named(root, name, role=None):
    for obj, _ in atspi_check.walk(root):
        try:
            if obj.name == name and (role is None or obj.getRole() == role):
                states = obj.getState()
                if states.contains(pyatspi.STATE_SHOWING):
                    return obj
        except Exception:
            continue
    return None


class DatabaseManagerCase(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-db-e2e-")
        self.data = os.path.join(self.root, "QuilmoData", "Database")
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def env(self):
        return {"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"), "LANG": "en_GB.UTF-8"}

    def data_file(self):
        return os.path.join(self.data, "databases.json")

    def start(self, title_end):
        program, window = e2e.start_window(PROGRAM, title=f"{TITLE} - {title_end}", env=self.env())
        self.programs.append(program)
        return program, window

    def press(self, window, name):
        button = find_named(window, name, pyatspi.ROLE_PUSH_BUTTON)
        self.assertIsNotNone(button, f"no button {name!r}")
        button.queryAction().doAction(0)

    def wait_focus(self, window, name):
        e2e.poll(lambda: atspi_check.focused_name(window) == name, 30,
                 message=f"{name!r} not focused (on {atspi_check.focused_name(window)!r})")

    def assert_all_named(self, window, screen):
        self.assertEqual(atspi_check.unnamed_focusable(window), [], screen)

    def open_advanced_filter(self, program, window):
        """Alt+T and the Tools menu's first item; the menu takes the keyboard once mapped."""
        before = mapped_windows(program.pid)
        e2e.send_keys("alt+t")
        e2e.poll(lambda: mapped_windows(program.pid) - before, 20, message="no Tools menu")
        e2e.send_keys("Down", "Return")
        self.wait_focus(window, "Field")


class DatabaseManagerEndToEnd(DatabaseManagerCase):
    def test_fresh_data_root_writes_the_samples_and_opens_sample_contacts(self):
        program, window = self.start("Sample Contacts")
        with open(self.data_file(), "rb") as f:
            self.assertEqual(f.read(), program_json(sample_document()))
        self.wait_focus(window, "Results")
        e2e.send_keys("ctrl+d")
        self.log.wait_spoken("Choose database", pid=program.pid)
        self.wait_focus(window, "Databases")

    def test_every_screen_passes_the_atspi_checker(self):
        os.makedirs(self.data)
        doc = sample_document()
        books = doc["databases"][1]
        books["fields"][0]["help"] = "Surname first"
        books["entries"] = [{"id": "e1", "values": {"starter-reading-author": "Ann Lee",
                                                    "starter-reading-title": "Rivers"}}]
        doc["default_database_id"] = books["id"]
        with open(self.data_file(), "wb") as f:
            f.write(program_json(doc))
        program, window = self.start("Sample Reading List")
        self.wait_focus(window, "Results")
        self.assert_all_named(window, "results")

        steps = [
            ("Choose Database", ["ctrl+d"], "Databases", ["Escape"]),
            ("Search", ["ctrl+f"], "Search", ["Escape"]),
            ("Sort Entries", ["ctrl+shift+s"], "Sort by", ["Escape"]),
            ("Add Entry", ["ctrl+n"], "Author", ["Escape"]),
            ("Record", ["Return"], "Record", ["Escape"]),
            ("Options", ["ctrl+comma"], "Data location", ["Escape"]),
            ("Manage Databases", ["F2"], "Databases", []),
        ]
        for screen, keys, focus, back in steps:
            e2e.send_keys(*keys)
            self.wait_focus(window, focus)
            self.assert_all_named(window, screen)
            if back:
                e2e.send_keys(*back)
                self.wait_focus(window, "Results")
        e2e.send_keys("Escape")
        self.wait_focus(window, "Results")
        self.open_advanced_filter(program, window)
        self.assert_all_named(window, "Advanced Filter")
        e2e.send_keys("F2")
        self.wait_focus(window, "Databases")
        self.press(window, "Change Fields")
        self.wait_focus(window, "Items of information")
        self.assert_all_named(window, "Change Fields")
        self.press(window, "Add")
        self.wait_focus(window, "Field name")
        self.assert_all_named(window, "Field Details")
        e2e.send_keys("Escape")
        self.wait_focus(window, "Items of information")
        e2e.send_keys("Escape")
        self.wait_focus(window, "Databases")
        self.press(window, "Add Database")
        self.wait_focus(window, "Database name")
        self.assert_all_named(window, "Create Database")
        self.log.wait_spoken("Create database", pid=program.pid)

    def test_unusable_data_file_is_set_aside_told_once_and_the_program_stays(self):
        os.makedirs(self.data)
        text = b"\xef\xbb\xbf" + program_json(sample_document())
        with open(self.data_file(), "wb") as f:
            f.write(text)
        program = e2e.start_program(PROGRAM, env=self.env())
        self.programs.append(program)
        notice = re.compile(r"databases\.json could not be read\. It was kept as "
                            r"databases\.json\.unreadable-\d{8}-\d{6}\.")
        self.log.wait_read(notice, timeout=30)
        # The box stays in front: the start's later activations leave it there.
        def box_in_front():
            window = e2e.active_window()
            return window if window is not None and e2e.window_title(window) == TITLE else None
        box = e2e.poll(box_in_front, 30, message="the notice box is not in front")
        e2e.send_keys("Return", window=box)
        e2e.poll(lambda: not e2e.find_windows(TITLE, program.pid), 30,
                 message="the notice box stayed")
        self.log.wait_spoken("Create database", timeout=30, pid=program.pid)
        self.assertTrue(program.running())
        kept = [n for n in os.listdir(self.data) if n.startswith("databases.json.unreadable-")]
        self.assertEqual(len(kept), 1, os.listdir(self.data))
        with open(os.path.join(self.data, kept[0]), "rb") as f:
            self.assertEqual(f.read(), text)
        # Told by its box alone, not spoken beside it.
        self.assertEqual([t for t in self.log.spoken(pid=program.pid) if notice.search(t)], [])

    def test_refused_without_the_stand_in(self):
        # In a session of its own the start sees no stand-in, whatever else runs
        # on the machine.
        env = {**os.environ, **e2e.isolated_environment(), **self.env(), "GDK_BACKEND": "x11",
               **e2e.session_without_screen_reader()}
        start = subprocess.Popen([e2e.bin_path(PROGRAM)], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            # A start refused under a loaded machine can take a while to show its box.
            box = e2e.wait_for_window(TITLE, timeout=30)
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=30)
            e2e.send_keys("Return", window=box)
            self.assertNotEqual(start.wait(10), 0)
        finally:
            if start.poll() is None:
                start.kill()
                start.wait()
        self.assertFalse(os.path.exists(self.data), "the refused start wrote its data folder")
        self.assertEqual(e2e.find_windows(TITLE), [])


class DatabaseManagerRecords(DatabaseManagerCase):
    """Entries, cell reading, sorting and the data move, on one small database."""

    def write_books(self, entries=()):
        os.makedirs(self.data, exist_ok=True)
        def field(fid, name, ftype):
            return {"id": fid, "name": name, "type": ftype, "choices": [], "required": False,
                    "help": "", "show_in_results": True}
        doc = {"version": 1, "default_database_id": "books", "databases": [{
            "id": "books", "name": "Books",
            "fields": [field("title", "Title", "edit"), field("pages", "Pages", "integer")],
            "entries": [{"id": f"e{i}", "values": {"title": t, "pages": p}}
                        for i, (t, p) in enumerate(entries)]}]}
        with open(self.data_file(), "wb") as f:
            f.write(program_json(doc))

    def books(self):
        with open(self.data_file(), "rb") as f:
            return json.loads(f.read())["databases"][0]

    def test_ctrl_n_typed_values_and_enter_add_the_entry_as_typed(self):
        self.write_books()
        program, window = self.start("Books")
        self.wait_focus(window, "Results")
        e2e.send_keys("ctrl+n")
        self.log.wait_spoken("Add entry", pid=program.pid)
        self.wait_focus(window, "Title")
        e2e.type_text(" Rivers of Ice")
        e2e.send_keys("Tab")
        self.wait_focus(window, "Pages")
        e2e.type_text("1,200")
        e2e.send_keys("Return")
        self.log.wait_spoken("Entry added", pid=program.pid)
        self.wait_focus(window, "Results")
        entries = self.books()["entries"]
        self.assertEqual(len(entries), 1)
        self.assertEqual(entries[0]["values"], {"title": " Rivers of Ice", "pages": "1,200"})

    def test_right_arrow_on_the_last_column_speaks_the_edge_field_and_value(self):
        self.write_books([("Rivers", "320")])
        program, window = self.start("Books")
        self.wait_focus(window, "Results")
        e2e.send_keys("Right")
        self.log.wait_spoken("Pages: 320", pid=program.pid)
        e2e.send_keys("Right")
        self.log.wait_spoken("End of columns. Pages: 320", pid=program.pid)

    def first_rows_spoken(self, program, count):
        """The Title column read down the list from the first row."""
        self.log.mark()
        e2e.send_keys("Home", "Left")
        heard = [self.log.wait_spoken(re.compile("^Start of columns. Title: "), pid=program.pid)]
        for _ in range(count - 1):
            self.log.mark()
            e2e.send_keys("alt+Down")
            heard.append(self.log.wait_spoken(re.compile("."), pid=program.pid))
        return [h["text"].removeprefix("Start of columns. Title: ") for h in heard]

    def test_integer_sort_puts_blank_and_text_last_and_survives_a_restart(self):
        self.write_books([("Ten", "10"), ("Blank", ""), ("Nine", "9"), ("Text", "abc")])
        program, window = self.start("Books")
        self.wait_focus(window, "Results")
        e2e.send_keys("ctrl+shift+s")
        self.wait_focus(window, "Sort by")
        e2e.send_keys("Down")
        self.press(window, "Sort")
        self.log.wait_spoken("Entries sorted by Pages ascending", pid=program.pid)
        self.wait_focus(window, "Results")
        order = ["Nine", "Ten", "Blank", "Text"]
        self.assertEqual(self.first_rows_spoken(program, 4), order)
        self.assertEqual(self.books()["sort"], {"field_id": "pages", "descending": False})
        program.stop()
        self.programs.remove(program)
        program, window = self.start("Books")
        self.wait_focus(window, "Results")
        self.assertEqual(self.first_rows_spoken(program, 4), order)

    def test_options_move_to_a_new_folder_copies_the_data_and_writes_the_pointer(self):
        self.write_books([("Rivers", "320")])
        program, window = self.start("Books")
        self.wait_focus(window, "Results")
        e2e.send_keys("ctrl+comma")
        self.wait_focus(window, "Data location")
        target_base = os.path.join(self.root, "Elsewhere")
        e2e.send_keys("ctrl+a")
        e2e.type_text(target_base)
        e2e.send_keys("ctrl+s")
        question = atspi_check.find_window(pid=program.pid, title=TITLE)
        e2e.poll(lambda: find_named(question, "Yes", pyatspi.ROLE_PUSH_BUTTON), 30, message="no Yes")
        self.press(question, "Yes")
        self.log.wait_spoken("Data location changed", pid=program.pid)
        box = program.wait_window(TITLE)
        e2e.send_keys("Return", window=box)
        self.wait_focus(window, "Results")
        moved = os.path.join(target_base, "QuilmoData", "Database")
        with open(os.path.join(moved, "databases.json"), "rb") as f, open(self.data_file(), "rb") as g:
            self.assertEqual(f.read(), g.read())
        with open(os.path.join(self.data, "Settings", "data_location.json"), "rb") as f:
            self.assertEqual(f.read(), program_json({"data_dir": moved}))

    def where_am_i(self, program, start):
        self.log.mark()
        e2e.send_keys("ctrl+shift+i")
        return self.log.wait_spoken(re.compile("^" + re.escape(start)), pid=program.pid)

    def test_strasse_finds_strasse_through_the_advanced_filter_but_not_through_search(self):
        self.write_books([("Road", "5"), ("Stra\u00dfe", "10")])
        program, window = self.start("Books")
        self.wait_focus(window, "Results")
        # Search lower-cases: "strasse" is not in "stra\u00dfe".
        e2e.send_keys("ctrl+f")
        self.wait_focus(window, "Search")
        e2e.type_text("STRASSE")
        e2e.send_keys("Return")
        self.wait_focus(window, "Results")
        self.where_am_i(program, "Books results. Up and Down")
        e2e.send_keys("Escape")
        self.log.wait_spoken("Search cleared", pid=program.pid)
        self.where_am_i(program, "Books results, record 1 of 2.")

        # The filter folds case fully: "STRASSE" contains-matches "Stra\u00dfe".
        self.open_advanced_filter(program, window)
        self.log.wait_spoken("Advanced Filter", pid=program.pid)
        e2e.send_keys("Tab")
        self.wait_focus(window, "Condition")
        e2e.send_keys("Tab")
        self.wait_focus(window, "Value")
        e2e.type_text("STRASSE")
        e2e.send_keys("Return")
        self.log.wait_spoken("Condition added", pid=program.pid)
        self.wait_focus(window, "Field")
        self.where_am_i(program, "Advanced Filter. Choose a field, condition, and value, then "
                        "Add Condition. 1 condition ready.")
        e2e.send_keys("ctrl+s")
        self.log.wait_spoken("Filter applied", pid=program.pid)
        self.wait_focus(window, "Results")
        self.where_am_i(program, "Books results, record 1 of 1.")
        self.assertEqual(self.first_rows_spoken(program, 1), ["Stra\u00dfe"])

        # Pending conditions are dropped by Cancel; the applied one stays until Escape.
        self.open_advanced_filter(program, window)
        self.press(window, "Remove Condition")
        self.log.wait_spoken("Condition removed", pid=program.pid)
        self.where_am_i(program, "Advanced Filter. Choose a field, condition, and value, then "
                        "Add Condition. 0 conditions ready.")
        e2e.send_keys("Escape")
        self.wait_focus(window, "Results")
        self.where_am_i(program, "Books results, record 1 of 1.")
        e2e.send_keys("Escape")
        self.log.wait_spoken("Search cleared", pid=program.pid)
        self.where_am_i(program, "Books results, record 1 of 2.")


if __name__ == "__main__":
    unittest.main()
