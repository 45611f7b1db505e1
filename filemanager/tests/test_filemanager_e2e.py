#!/usr/bin/python3
"""QuilmoFileManager under the virtual desktop with the stand-in screen reader: the
start folder from the command line, the location switch and a typed file path,
the refused start without the stand-in, the AT-SPI check of the window with its
rows and column headers and of its menus and save dialog, and the hand-offs to the
real QuilmoMediaCentre and QuilmoMainMenu."""

import os
import re
import shlex
import shutil
import signal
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

PROGRAM = "QuilmoFileManager"
REFUSED = "This application cannot be used unless JAWS for Windows is running."


def title_of(folder):
    return f"{folder} - Quilmo File Manager"


MENU_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU)


def open_menu_items(pid, timeout=10):
    """The names of the items of the menu process `pid` shows now (a submenu's own
    item included), once it is in the accessibility tree."""
    def probe():
        for app in atspi_check.applications():
            if atspi_check._pid_of(app) != pid:
                continue
            for window in atspi_check._children(app):
                if atspi_check._safe_role(window) != pyatspi.ROLE_WINDOW:
                    continue
                items = []
                for obj, path in atspi_check.walk(window):
                    states = atspi_check._states(obj)
                    if path.count("/") < 2:
                        continue  # the pop-up's own frame, which has no name
                    if (atspi_check._safe_role(obj) in MENU_ROLES and states is not None
                            and states.contains(pyatspi.STATE_SHOWING)):
                        items.append(atspi_check._name(obj))
                if items:
                    return items
        return None
    return e2e.poll(probe, timeout, message="no menu came up")


def make_song(path, title):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=1", "-metadata", f"title={title}",
                    "-q:a", "9", path], check=True, timeout=60)


def kill_windows_of(title):
    for window in e2e.find_windows(title):
        pid = e2e.window_pid(window)
        if pid and pid != os.getpid():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


class FileManagerEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.env = e2e.isolated_environment()
        self.folder = tempfile.mkdtemp(prefix="quilmo-fm-e2e-")
        self.books = os.path.join(self.folder, "Audio Books")
        os.makedirs(self.books)
        for name in ("Chapter 10.mp3", "Chapter 2.mp3", "Notes"):
            path = os.path.join(self.books, name)
            if name == "Notes":
                os.makedirs(path)
            else:
                open(path, "w").close()

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_two_words_open_their_folder_and_the_rows_and_headers_are_seen(self):
        words = self.books.split(" ")
        program, window = e2e.start_window(PROGRAM, *words, title=title_of(self.books),
                                           focused="Files", env=self.env)
        try:
            self.assertEqual(atspi_check.unnamed_focusable(window), [])
            table = next(obj for obj, _ in atspi_check.walk(window)
                         if obj.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE))
            self.assertEqual(table.queryTable().nRows, 3)
            headers = [table.queryTable().getColumnDescription(i)
                       for i in range(table.queryTable().nColumns)]
            self.assertEqual(headers, ["Name", "Type", "Size", "Created", "Modified"])
            e2e.send_keys("ctrl+shift+i", window=program.wait_window(title_of(self.books)))
            self.log.wait_spoken(f"Files, {self.books}, Notes, 1 of 3.", pid=program.pid)
            e2e.send_keys("Down")
            self.log.wait_read(re.compile(r"Chapter 2\.mp3"), pid=None)
        finally:
            program.stop()

    def test_the_location_switch_and_a_typed_file_path(self):
        program, window = e2e.start_window(PROGRAM, "--LOCATION", title=title_of("/"),
                                           focused="Location", env=self.env)
        try:
            e2e.send_keys("ctrl+a")
            e2e.type_text(os.path.join(self.books, "Chapter 2.mp3"))
            e2e.send_keys("Return")
            self.log.wait_spoken("Folder not found.", pid=program.pid)
            e2e.poll(lambda: atspi_check.focused_name(window) == "Files", 10,
                     message="the focus did not go back to the list")
        finally:
            program.stop()

    def test_send_to_quilmo_tags_in_the_real_media_centre(self):
        song = os.path.join(self.folder, "Morning.mp3")
        make_song(song, "Morning Song")
        program, window = e2e.start_window(PROGRAM, self.folder, title=title_of(self.folder),
                                           focused="Files", env=self.env)
        try:
            e2e.send_keys("Down", "Down")  # past the folder to the song
            self.log.wait_read(re.compile(r"Morning\.mp3"), pid=None)
            e2e.send_keys("ctrl+shift+l")
            items = open_menu_items(program.pid)
            self.assertNotIn("", items)
            self.assertEqual(items, ["Play with Quilmo Media Centre",
                                     "Add to Quilmo Media Centre Queue",
                                     "Tag with Quilmo Tag Editor",
                                     "Convert with Quilmo Audio Converter",
                                     "Add to Quilmo Main Menu"])
            e2e.send_keys("t")
            self.log.wait_spoken("Sent to Quilmo Tag Editor.", pid=program.pid)
            tags = atspi_check.find_window(title="Edit Audio Tags", timeout=60)
            texts = []
            for obj, _ in atspi_check.walk(tags):
                try:
                    text = obj.queryText()
                    texts.append(text.getText(0, text.characterCount))
                except Exception:
                    pass
            self.assertIn("Morning Song", texts)
        finally:
            kill_windows_of("Edit Audio Tags")
            kill_windows_of("Quilmo Media Centre")
            program.stop()

    def test_added_twice_the_real_main_menu_lists_the_item_once(self):
        song = os.path.join(self.folder, "Evening.mp3")
        open(song, "w").close()
        program, window = e2e.start_window(PROGRAM, self.folder, title=title_of(self.folder),
                                           focused="Files", env=self.env)
        try:
            e2e.send_keys("Down", "Down")
            self.log.wait_read(re.compile(r"Evening\.mp3"), pid=None)
            e2e.send_keys("ctrl+shift+l")
            open_menu_items(program.pid)
            e2e.send_keys("m")
            self.log.wait_spoken("Evening added to Quilmo Main Menu.", pid=program.pid)
            e2e.send_keys("ctrl+shift+l")
            open_menu_items(program.pid)
            e2e.send_keys("m")
            self.log.wait_spoken("Evening is already on the Quilmo Main Menu.", pid=program.pid)
        finally:
            program.stop()
        main, main_window = e2e.start_window("QuilmoMainMenu", title="Quilmo Main Menu",
                                             focused="Applications", env=self.env)
        try:
            rows = []
            for obj, _ in atspi_check.walk(main_window):
                if atspi_check._name(obj) == "Applications":
                    rows = [atspi_check._name(c) for c in atspi_check._children(atspi_check._fresh(obj))
                            if atspi_check._safe_role(c) in (pyatspi.ROLE_TABLE_CELL,
                                                            pyatspi.ROLE_LIST_ITEM)]
            self.assertEqual(rows.count("Evening"), 1, rows)
        finally:
            main.stop()

    def test_a_folder_shortcut_from_the_context_menu_opens_the_folder(self):
        music = os.path.join(self.folder, "Music")
        os.makedirs(music)
        desktop = os.path.join(self.env["HOME"], "Desktop")
        os.makedirs(desktop, exist_ok=True)
        launcher = os.path.join(desktop, "Music - Quilmo File Manager.desktop")
        if os.path.exists(launcher):
            os.remove(launcher)
        program, window = e2e.start_window(PROGRAM, self.folder, title=title_of(self.folder),
                                           focused="Files", env=self.env)
        opened = None
        try:
            e2e.send_keys("Down", "Down")
            self.log.wait_read(re.compile(r"Music"), pid=None)
            e2e.send_keys("shift+F10")
            items = open_menu_items(program.pid)
            self.assertNotIn("", items)
            self.assertIn("Create Quilmo File Manager shortcut", items)
            # Two items share Q: the second press reaches the shortcut.
            e2e.send_keys("q", "q", "Return")
            chooser = atspi_check.find_window(pid=program.pid, title="Create shortcut", timeout=20)
            self.assertEqual(atspi_check.unnamed_focusable(chooser), [])
            e2e.send_keys("Return")
            self.log.wait_spoken("Shortcut created.", pid=program.pid, timeout=20)
            check = subprocess.run(["desktop-file-validate", launcher], capture_output=True,
                                   text=True, timeout=30)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            with open(launcher, encoding="utf-8") as f:
                exec_line = next(line[5:].strip() for line in f if line.startswith("Exec="))
            argv = shlex.split(exec_line)
            self.assertEqual(argv[1:], [music])
        finally:
            program.stop()
        opened = e2e.start_program(argv[0], *argv[1:], env=self.env)
        try:
            opened.wait_window(title_of(music), timeout=30)
        finally:
            opened.stop()

    def test_rename_prompt_is_named_and_keeps_the_extension(self):
        open(os.path.join(self.folder, "Report.docx"), "w").close()
        program, window = e2e.start_window(PROGRAM, self.folder, title=title_of(self.folder),
                                           focused="Files", env=self.env)
        try:
            e2e.send_keys("Down", "Down")
            self.log.wait_read(re.compile(r"Report\.docx"), pid=None)
            e2e.send_keys("F2")
            prompt = atspi_check.find_window(pid=program.pid, title="Rename", timeout=20)
            self.assertEqual(atspi_check.unnamed_focusable(prompt), [])
            e2e.send_keys("ctrl+a")
            e2e.type_text("Summary")
            e2e.send_keys("Return")
            self.log.wait_spoken("Renamed to Summary.docx.", pid=program.pid)
            self.assertTrue(os.path.exists(os.path.join(self.folder, "Summary.docx")))
        finally:
            program.stop()

    def test_refused_without_the_stand_in(self):
        # In a session of its own the start sees no stand-in, whatever else runs.
        env = {**os.environ, **self.env, "GDK_BACKEND": "x11",
               **e2e.session_without_screen_reader()}
        start = subprocess.Popen([e2e.bin_path(PROGRAM)], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            box = e2e.wait_for_window("Quilmo File Manager", timeout=30)
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=30)
            e2e.send_keys("Return", window=box)
            self.assertEqual(start.wait(10), 1)
        finally:
            if start.poll() is None:
                start.kill()
                start.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
