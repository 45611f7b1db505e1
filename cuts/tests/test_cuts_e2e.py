#!/usr/bin/python3
"""QuilmoCuts under the virtual desktop: the list and its speech, launching
through the desktop's default handlers and by argv, Target Not Found, and the
accessible names of its windows."""

import json
import os
import random
import shutil
import sys
import tempfile
import unittest
from urllib.parse import unquote, urlparse

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402
import pyatspi  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402

TITLE = "QuilmoCuts"
RECORDER = "quilmo-cuts-recorder.desktop"
# The folder launch method Options opens on (the user's desktop opens the folder).
DESKTOP_OPENER = "Use the Desktop's File Manager"


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


def popup_menu_items(pid):
    """(name, enabled) of each showing menu item of the program's pop-up menu."""
    items = []
    for app in atspi_check.applications():
        if app.get_process_id() != pid:
            continue
        for window in atspi_check._children(app):
            for obj, _ in atspi_check.walk(window):
                try:
                    if obj.getRole() != pyatspi.ROLE_MENU_ITEM:
                        continue
                    states = obj.getState()
                    if states.contains(pyatspi.STATE_SHOWING):
                        items.append((obj.name, states.contains(pyatspi.STATE_ENABLED)))
                except Exception:
                    continue
    return items


def digits_only_home():
    """A new private folder whose random part is digits: the filter matches targets,
    and letters a test types must not turn up in their folder's name by chance."""
    while True:
        path = os.path.join(tempfile.gettempdir(),
                            f"quilmo-cuts-e2e-{random.randrange(10 ** 12):012d}")
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            continue


def field_text_and_selection(field):
    text = field.queryText()
    selection = text.getSelection(0) if text.getNSelections() else (0, 0)
    return text.getText(0, text.characterCount), tuple(selection)


class CutsDesk:
    """A fresh home with the cuts given, a recorder as the default handler of web
    addresses and folders, and a fake qfm on PATH."""

    def __init__(self, items, settings=None):
        self.home = digits_only_home()
        self.data_root = os.path.join(self.home, "QuilmoData")
        self.data_folder = os.path.join(self.data_root, "QuilmoCuts")
        self.files = os.path.join(self.home, "files")
        self.bin = os.path.join(self.home, "bin")
        self.opened_log = os.path.join(self.home, "opened.log")
        self.qfm_log = os.path.join(self.home, "qfm.log")
        for folder in (self.data_folder, self.files, self.bin):
            os.makedirs(folder)
        config = os.path.join(self.home, ".config")
        applications = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(config)
        os.makedirs(applications)
        recorder = os.path.join(self.bin, "recorder")
        write_script(recorder, f'printf "%s\\n" "$@" >> "{self.opened_log}"\n')
        types = "x-scheme-handler/http;x-scheme-handler/https;inode/directory;text/plain;"
        with open(os.path.join(applications, RECORDER), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={recorder} %u\nMimeType={types}\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for kind in types.strip(";").split(";"):
                f.write(f"{kind}={RECORDER}\n")
        write_script(os.path.join(self.bin, "qfm"),
                     f'printf "%s|" "$#" "$@" >> "{self.qfm_log}"; echo >> "{self.qfm_log}"\n')
        self.env = {
            "HOME": self.home,
            "XDG_CONFIG_HOME": config,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "QUILMO_DATA_ROOT": self.data_root,
            "QUILMO_APPS_DIR": os.path.join(self.home, "apps"),
            "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
        }
        items = [(name, target.format(files=self.files), kind, category)
                 for name, target, kind, category in items]
        self.items = items
        data = {"version": 1, "categories": [], "items": [
            {"id": f"{n:032x}", "name": name, "target": target, "kind": kind,
             "category": category, "created": "", "updated": ""}
            for n, (name, target, kind, category) in enumerate(items, 1)]}
        self.write_json("quilmo_cuts_data.json", data)
        if settings is not None:
            self.write_json("quilmo_cuts_settings.json", settings)

    def path(self, name):
        return os.path.join(self.files, name)

    def write_json(self, name, value):
        with open(os.path.join(self.data_folder, name), "w") as f:
            json.dump(value, f, indent=2)

    def read_data(self):
        with open(os.path.join(self.data_folder, "quilmo_cuts_data.json"), encoding="utf-8") as f:
            return json.load(f)

    def lines(self, path):
        try:
            with open(path) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def opened(self):
        """What the default handler was given, local files as paths."""
        out = []
        for line in self.lines(self.opened_log):
            url = urlparse(line)
            out.append(unquote(url.path) if url.scheme == "file" else line)
        return out

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


class CutsEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.program = None
        self.desk = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        if self.desk:
            self.desk.close()

    def start(self, items, settings=None, args=(), before=None, first_words=None):
        self.desk = CutsDesk(items, settings)
        if before:
            before(self.desk)
        for name, target, kind, _ in self.desk.items:
            if kind == "file" and target.startswith(self.desk.files):
                with open(target, "w") as f:
                    f.write(name)
            elif kind == "folder" and target.startswith(self.desk.files):
                os.makedirs(target, exist_ok=True)
        self.program, self.window = e2e.start_window(
            "QuilmoCuts", *args, title=TITLE, focused="QuilmoCuts", env=self.desk.env)
        self.log.wait_spoken(first_words or (lambda t: t.endswith(("QuilmoCuts", "QuilmoCut"))),
                             pid=self.program.pid)
        return self.desk

    def spoken(self, text):
        return self.log.wait_spoken(text, pid=self.program.pid)

    def dialog(self, title, focus):
        """The program's window `title` once `focus` has the focus, its controls named."""
        window = atspi_check.find_window(pid=self.program.pid, title=title)
        e2e.poll(lambda: atspi_check.focused_name(window) == focus, 10)
        self.assertEqual(atspi_check.unnamed_focusable(window), [])
        return window

    def test_filter_speaks_matches_and_type_ahead_finds_the_next_name(self):
        self.start([
            ("Budget", "{files}/budget.ods", "file", "Work"),
            ("Mail", "{files}/mail.txt", "file", ""),
            ("Maps", "{files}/Maps", "folder", ""),
            ("Music", "{files}/Music", "folder", ""),
        ])
        files = self.desk.files
        self.assertEqual(atspi_check.unnamed_focusable(self.window), [])
        e2e.send_keys("ctrl+f")
        # Keys typed before the field has the focus would go to the list's type-ahead.
        e2e.poll(lambda: atspi_check.focused_name(self.window) == "Filter", 10)
        # The filter also matches targets: the folder's name holds no "b".
        e2e.type_text("budg")
        self.spoken("1 match. Budget, File, Work")
        # Clearing the filter lists everything again; Down selects and speaks row one.
        e2e.send_keys("BackSpace", "BackSpace", "BackSpace", "BackSpace", "Down")
        self.spoken("Budget, File, Work")
        e2e.send_keys("Down")  # Mail
        e2e.send_keys("m", "m", delay_ms=40)
        # The second m finds no "mm" and starts again from m: Music, a folder.
        e2e.send_keys("Return")
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.opened() == [os.path.join(files, "Music")], 10,
                 message=f"opened {self.desk.opened()}")
        e2e.send_keys("ctrl+shift+i")
        self.spoken("QuilmoCuts, Files and folders, All categories, QuilmoCuts list, "
                    "Music, Folder, 4 of 4")

    def test_enter_on_a_web_cut_reaches_the_default_handler(self):
        self.start([("Example", "https://www.example.org/page?q=1", "web", "")],
                   {"last_view": "web"})
        e2e.send_keys("Return")
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.opened() == ["https://www.example.org/page?q=1"], 10,
                 message=f"opened {self.desk.opened()}")
        # The palette runs a command once it has gone.
        e2e.send_keys("ctrl+shift+c")
        palette = atspi_check.find_window(pid=self.program.pid, title="Quilmo Command Centre")
        e2e.poll(lambda: atspi_check.focused_name(palette) == "Command", 10)
        self.assertEqual(atspi_check.unnamed_focusable(palette), [])
        e2e.type_text("files view")
        e2e.send_keys("Return")
        self.spoken("Files and folders")

    def test_file_manager_method_runs_qfm_with_the_folder_as_its_one_argument(self):
        self.start([("Music", "{files}/My Music/", "folder", "")],
                   {"folder_launch_method": "quilmo_file_manager"})
        folder = self.desk.path("My Music")
        e2e.send_keys("Return")
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.lines(self.desk.qfm_log) == [f"1|{folder}|"], 10,
                 message=f"qfm got {self.desk.lines(self.desk.qfm_log)}")
        self.assertEqual(self.desk.opened(), [])

    def test_missing_target_offers_target_not_found_and_browse_replaces_it(self):
        self.start([("Report", "viewer --page 2 {files}/gone.txt", "file", "Work")])
        gone = self.desk.path("gone.txt")
        replacement = self.desk.path("new report.txt")
        with open(replacement, "w") as f:
            f.write("new")
        e2e.send_keys("Return")
        self.spoken(f"Target not found: viewer --page 2 {gone}")
        dialog = atspi_check.find_window(pid=self.program.pid, title="Target Not Found")
        e2e.poll(lambda: atspi_check.focused_name(dialog) == "Edit", 10)
        self.assertEqual(atspi_check.unnamed_focusable(dialog), [])
        e2e.send_keys("ctrl+shift+i")
        self.spoken("Target Not Found, Edit, Report")
        e2e.send_keys("alt+b")
        chooser = atspi_check.find_window(pid=self.program.pid, title="Choose new file target")
        self.assertIsNotNone(chooser)
        # The chooser's location field takes the path once it has the focus, and
        # Return is pressed only when all of it has arrived.
        e2e.send_keys("ctrl+l")
        e2e.poll(lambda: atspi_check.focused_text(chooser) is not None, 10)
        e2e.type_text(replacement)
        e2e.poll(lambda: atspi_check.focused_text(chooser) == replacement, 10,
                 message=f"location field holds {atspi_check.focused_text(chooser)!r}")
        e2e.send_keys("Return")
        self.spoken("Target updated for Report")
        items = self.desk.read_data()["items"]
        self.assertEqual([(i["name"], i["target"], i["kind"]) for i in items],
                         [("Report", replacement, "file")])
        self.assertNotEqual(items[0]["updated"], "")
        e2e.send_keys("Return")
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.opened() == [replacement], 10,
                 message=f"opened {self.desk.opened()}")


    def test_bad_command_line_ends_with_code_two_and_usage(self):
        self.desk = CutsDesk([])
        with e2e.start_program("QuilmoCuts", "--kind", "bogus", env=self.desk.env) as program:
            self.assertEqual(program.wait_exit(20), 2)
            output = program.output()
        self.assertIn("usage: QuilmoCuts", output)
        self.assertIn("invalid choice: 'bogus'", output)

    def test_second_start_hands_its_file_to_the_running_copy(self):
        self.start([("Mail", "{files}/mail.txt", "file", "")])
        report = self.desk.path("report one.txt")
        with open(report, "w") as f:
            f.write("r")
        with e2e.start_program("QuilmoCuts", *report.split(" "), env=self.desk.env) as second:
            self.assertEqual(second.wait_exit(20), 1)
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.opened() == [report], 10,
                 message=f"opened {self.desk.opened()}")
        handoff = os.path.join(self.desk.data_folder, "single_instance_handoff.json")
        self.assertFalse(os.path.exists(handoff))

    def test_stale_handoff_from_an_earlier_run_is_not_acted_on(self):
        def leave_stale_handoff(desk):
            path = os.path.join(desk.data_folder, "single_instance_handoff.json")
            with open(path, "w") as f:
                json.dump({"target": desk.path("mail.txt"), "kind": "file", "mode": "files",
                           "mode_from_command": False, "created": "2020-01-01 00:00:00"}, f)
            os.chmod(path, 0o600)
        self.start([("Mail", "{files}/mail.txt", "file", "")], before=leave_stale_handoff)
        # A second start now is acted on; the stale file never was.
        web = "https://www.example.org/late"
        with e2e.start_program("QuilmoCuts", web, env=self.desk.env) as second:
            self.assertEqual(second.wait_exit(20), 1)
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.opened() == [web], 10, message=f"opened {self.desk.opened()}")
        self.assertEqual(self.log.spoken(pid=self.program.pid).count("Opening"), 1)


    def test_a_start_sweeps_what_killed_writes_left_in_the_folders_it_writes_into(self):
        left, kept = [], []

        def leave_leftovers(desk):
            braille = os.path.join(desk.data_root, "BrailleSupport")
            left.extend([os.path.join(braille, ".BrailleStatus.txt.tmp-Ab12Cd"),
                         os.path.join(desk.data_folder, ".single_instance_handoff.json.tmp-Zz99Yy"),
                         os.path.join(desk.data_root, ".QuilmoDocumentNote.txt.tmp-Qq11Ww"),
                         os.path.join(desk.data_root, "JAWSFiles", ".QuilmoPaths.ini.tmp-Pp22Oo")])
            # Not the road's own, and another program's folder, which its start sweeps.
            notes = os.path.join(desk.data_root, "Notes")
            kept.extend([os.path.join(braille, "mine.tmp-123456"),
                         os.path.join(notes, ".quilmo_notes_data.json.tmp-Ab12Cd")])
            for path in left + kept:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(b"half")
        self.start([("Mail", "{files}/mail.txt", "file", "")], before=leave_leftovers)
        for path in left:
            self.assertFalse(os.path.exists(path), path)
        for path in kept:
            self.assertTrue(os.path.exists(path), path)

    def test_new_web_cut_takes_the_name_left_in_the_name_file(self):
        self.desk = CutsDesk([])
        name_file = os.path.join(self.desk.data_root, "DocumentName.txt")
        with open(name_file, "wb") as f:
            f.write(" Example\r\n  Site ".encode("utf-16"))
        self.program = e2e.start_program("QuilmoCuts", "--new", "--web", "--target",
                                         "https://www.example.org", env=self.desk.env)
        dialog = atspi_check.find_window(pid=self.program.pid, title="New QuilmoCut")
        e2e.poll(lambda: atspi_check.focused_name(dialog) == "Name", 10)
        self.assertEqual(atspi_check.unnamed_focusable(dialog), [])
        field = atspi_check.focused(dialog).queryText()
        self.assertEqual(field.getText(0, field.characterCount), "Example Site")
        self.assertFalse(os.path.exists(name_file))
        e2e.send_keys("Return")
        self.assertEqual(self.program.wait_exit(20), 0)
        items = self.desk.read_data()["items"]
        self.assertEqual([(i["name"], i["target"], i["kind"]) for i in items],
                         [("Example Site", "https://www.example.org", "web")])

    def test_earlier_ini_and_url_favourites_are_imported_once(self):
        def leave_earlier_cuts(desk):
            jaws = os.path.join(desk.data_root, "JAWSFiles")
            favourites = os.path.join(desk.data_root, "Text", "Favourites", "News")
            os.makedirs(jaws)
            os.makedirs(favourites)
            with open(os.path.join(jaws, "QuilmoCuts.ini"), "w") as f:
                f.write(f"[FolderQuilmoCuts]\nMusic={desk.files}/Music\n"
                        f"[QuilmoCuts]\nReport. File=\"{desk.files}/report.txt\"\n"
                        f"Mail={desk.files}/mail.txt\n")
            with open(os.path.join(favourites, "Daily News.url"), "w") as f:
                f.write("[InternetShortcut]\nURL=https://news.example/\n")
        self.start([("Mail", "{files}/mail.txt", "file", "")], before=leave_earlier_cuts,
                   first_words="Import complete. 3 imported")
        items = self.desk.read_data()["items"]
        self.assertEqual([(i["name"], i["kind"], i["category"]) for i in items],
                         [("Mail", "file", ""), ("Music", "folder", ""), ("Report", "file", ""),
                          ("Daily News", "web", "")])
        self.program.stop()
        self.program, self.window = e2e.start_window(
            "QuilmoCuts", title=TITLE, focused="QuilmoCuts", env=self.desk.env)
        self.spoken("3 QuilmoCuts")
        self.assertNotIn("Importing previous QuilmoCuts", self.log.spoken(pid=self.program.pid))
        # Asked for in Options, the import finds nothing new.
        e2e.send_keys("ctrl+comma")
        options = atspi_check.find_window(pid=self.program.pid, title="QuilmoCuts Options")
        e2e.poll(lambda: atspi_check.focused_name(options) == DESKTOP_OPENER, 10)
        self.assertEqual(atspi_check.unnamed_focusable(options), [])
        # Alt+C is also Cancel's key: the first press moves to the import button.
        e2e.send_keys("alt+c")
        e2e.poll(lambda: atspi_check.focused_name(options) == "Import from Previous QuilmoCuts", 10)
        e2e.send_keys("space")
        self.spoken("Import complete. No new QuilmoCuts found")
        self.assertEqual(len(self.desk.read_data()["items"]), 4)


    def test_renamed_category_moves_its_cuts_and_ctrl_0_opens_preset_10(self):
        notes_id = f"{2:032x}"
        self.start([("Budget", "{files}/budget.txt", "file", "Work"),
                    ("Notes", "{files}/notes.txt", "file", "Home")],
                   {"presets": {"10": {"id": notes_id, "name": "Notes"}}})
        e2e.send_keys("ctrl+shift+m")
        dialog = atspi_check.find_window(pid=self.program.pid, title="Manage Categories")
        e2e.poll(lambda: atspi_check.focused_name(dialog) == "Categories", 10)
        self.assertEqual(atspi_check.unnamed_focusable(dialog), [])
        e2e.send_keys("Down", "ctrl+shift+i")
        self.spoken("Manage Categories, Work, 2 of 2")
        for new_name in ("Jobs", "Tasks"):
            e2e.send_keys("F2")
            prompt = atspi_check.find_window(pid=self.program.pid, title="Rename Category")
            e2e.poll(lambda: atspi_check.focused_name(prompt) == "Category name", 10)
            e2e.type_text(new_name)
            e2e.send_keys("Return")
            e2e.poll(lambda: atspi_check.focused_name(dialog) == "Categories", 10)
        e2e.send_keys("Escape")
        self.spoken("Categories updated")
        data = self.desk.read_data()
        self.assertEqual([(i["name"], i["category"]) for i in data["items"]],
                         [("Budget", "Tasks"), ("Notes", "Home")])
        self.assertEqual(data["categories"], ["Home", "Tasks"])
        self.assertNotEqual(data["items"][0]["updated"], "")

        e2e.send_keys("ctrl+0")
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.opened() == [self.desk.path("notes.txt")], 10,
                 message=f"opened {self.desk.opened()}")
        e2e.send_keys("ctrl+5")
        self.spoken("Preset 5 is empty")

        # Budget, the first row, goes to slot 2; the Enter that closes the dialog opens nothing.
        e2e.send_keys("alt+p")
        presets = atspi_check.find_window(pid=self.program.pid, title="Presets")
        e2e.poll(lambda: atspi_check.focused_name(presets) == "Presets", 10)
        self.assertEqual(atspi_check.unnamed_focusable(presets), [])
        e2e.send_keys("Down", "Return")
        self.spoken("Preset 2 set to Budget.")
        with open(os.path.join(self.desk.data_folder, "quilmo_cuts_settings.json")) as f:
            stored = json.load(f)["presets"]
        self.assertEqual(stored["2"], {"id": f"{1:032x}", "name": "Budget"})
        self.assertEqual(stored["10"], {"id": notes_id, "name": "Notes"})
        e2e.send_keys("ctrl+2")
        e2e.poll(lambda: self.desk.opened() == [self.desk.path("notes.txt"),
                                                self.desk.path("budget.txt")], 10,
                 message=f"opened {self.desk.opened()}")

    def test_search_all_shows_and_opens_a_web_cut_from_the_files_view(self):
        self.start([("Report", "{files}/q3.pdf", "file", "Work"),
                    ("Budget", "{files}/budget.txt", "file", "Home"),
                    ("Work news", "https://news.example/work", "web", "Work")])
        e2e.send_keys("ctrl+f")
        e2e.type_text("bud")
        self.spoken("1 match. Budget, File, Home")
        e2e.send_keys("ctrl+shift+f")
        self.dialog("Search All QuilmoCuts", "Search text")
        e2e.type_text("work news")
        e2e.send_keys("ctrl+shift+i")
        self.spoken("Search All QuilmoCuts, Search text, work news")
        e2e.send_keys("Return")
        self.dialog("Search Results", "Search results")
        e2e.send_keys("ctrl+shift+i")
        self.spoken("Search Results, Search results, Work news, Web page, Work, 1 of 1")
        e2e.send_keys("Return")
        self.spoken("Opening")
        e2e.poll(lambda: self.desk.opened() == ["https://news.example/work"], 10,
                 message=f"opened {self.desk.opened()}")
        # The list now shows the cut in its own view and category, the filter emptied.
        e2e.send_keys("ctrl+shift+i")
        self.spoken("QuilmoCuts, Web pages, Work, QuilmoCuts list, Work news, Work, 1 of 1")
        e2e.send_keys("alt+c", "ctrl+shift+i")
        self.spoken("QuilmoCuts, Web pages, Work, Category, Work, 1 matching item")

        # Opened again, from the palette, the last query is there, all selected.
        e2e.send_keys("ctrl+shift+c")
        palette = atspi_check.find_window(pid=self.program.pid, title="Quilmo Command Centre")
        e2e.poll(lambda: atspi_check.focused_name(palette) == "Command", 10)
        e2e.type_text("global search")
        e2e.send_keys("Return")
        search = self.dialog("Search All QuilmoCuts", "Search text")
        self.assertEqual(field_text_and_selection(atspi_check.focused(search)),
                         ("work news", (0, 9)))
        e2e.type_text("pdf home")
        e2e.send_keys("Return")
        self.spoken("No matches")
        self.assertEqual(self.desk.opened(), ["https://news.example/work"])

    def test_context_menu_lists_the_commands_and_runs_the_chosen_one(self):
        self.start([("Budget", "{files}/budget.txt", "file", ""),
                    ("Alpha", "{files}/alpha.txt", "file", "")],
                   {"auto_sort_alphabetically": True})
        e2e.send_keys("Menu")
        expected = ["Open", "Open Location", "New", "Rename", "Edit", "Delete", "Copy Target",
                    "Presets", "Move to Category", "New Category", "Manage Categories",
                    "Search All", "Move Up", "Move Down", "Sort Current List Alphabetically",
                    "Options"]
        items = e2e.poll(lambda: len(popup_menu_items(self.program.pid)) == len(expected) and
                         popup_menu_items(self.program.pid), 10, message="no menu")
        self.assertEqual([name for name, _ in items], expected)
        # Automatic sorting leaves no place to move to.
        self.assertEqual([name for name, enabled in items if not enabled],
                         ["Move Up", "Move Down"])
        e2e.send_keys("Up", "Return")
        options = atspi_check.find_window(pid=self.program.pid, title="QuilmoCuts Options")
        e2e.poll(lambda: atspi_check.focused_name(options) == DESKTOP_OPENER, 10)
        e2e.send_keys("Escape")
        e2e.poll(lambda: atspi_check.focused_name(self.window) == "QuilmoCuts", 10)
        # Shift+F10 opens the same menu; Escape closes it and runs nothing.
        e2e.send_keys("shift+F10")
        e2e.poll(lambda: popup_menu_items(self.program.pid), 10, message="no menu")
        e2e.send_keys("Escape")
        e2e.poll(lambda: not popup_menu_items(self.program.pid), 10, message="menu stays")


if __name__ == "__main__":
    unittest.main()
