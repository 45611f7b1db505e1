#!/usr/bin/python3
"""QuilmoFileManager under the virtual desktop with the stand-in screen reader: the
start folder from the command line, the location switch and a typed file path,
the refused start without the stand-in, the AT-SPI check of the window with its
rows and column headers and of its menus and save dialog, the hand-offs to the
real QuilmoMediaCentre and QuilmoMainMenu, and a folder replace killed half-way."""

import ctypes
import glob
import os
import struct
import threading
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
REFUSED = "This application cannot be used unless a screen reader is running."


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


class OpenGate:
    """Holds every open of one file (fanotify permission events) until close(), so
    that a copy is certain to stand at that file when the test acts. Needs root."""

    FAN_CLOEXEC, FAN_CLASS_CONTENT, FAN_MARK_ADD, FAN_OPEN_PERM = 0x1, 0x4, 0x1, 0x10000
    O_LARGEFILE, AT_FDCWD, FAN_ALLOW = 0o100000, -100, 0x1

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64,
                                       ctypes.c_int, ctypes.c_char_p]
        self.fd = libc.fanotify_init(self.FAN_CLOEXEC | self.FAN_CLASS_CONTENT,
                                     os.O_RDONLY | self.O_LARGEFILE)
        self.reason = None
        if self.fd < 0 or libc.fanotify_mark(self.fd, self.FAN_MARK_ADD, self.FAN_OPEN_PERM,
                                             self.AT_FDCWD, os.fsencode(path)) != 0:
            self.reason = f"opens cannot be held here ({os.strerror(ctypes.get_errno())})"
            if self.fd >= 0:
                os.close(self.fd)
            self.fd = -1
            return
        self.held = []
        self.closed = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.closed:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            at = 0
            while at + 24 <= len(data):
                length, _, _, _, _, event_fd, _ = struct.unpack_from("=IBBHQii", data, at)
                self.held.append(event_fd)
                at += length

    def holding(self):
        return bool(self.held)

    def close(self):
        if self.fd < 0:
            return
        self.closed = True
        for event_fd in self.held:
            try:
                os.write(self.fd, struct.pack("=iI", event_fd, self.FAN_ALLOW))
                os.close(event_fd)
            except OSError:
                pass
        os.close(self.fd)  # lets any open still held go on, and ends the reader
        self.fd = -1


def names_in(folder):
    return sorted(os.listdir(folder))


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

    def test_a_folder_replace_killed_half_way_is_put_back_at_the_next_start(self):
        source = os.path.join(self.folder, "Src", "D")
        target_folder = os.path.join(self.folder, "To")
        os.makedirs(source)
        os.makedirs(os.path.join(target_folder, "D"))
        with open(os.path.join(target_folder, "D", "keep.txt"), "w") as f:
            f.write("keep")
        for i in range(300):
            with open(os.path.join(source, f"part {i:03}.bin"), "wb") as f:
                f.write(bytes([i % 256]) * (64 << 10))
        with open(os.path.join(source, "held.bin"), "wb") as f:
            f.write(b"held")
        journals = os.path.join(self.env["QUILMO_DATA_ROOT"], "FileManager", "Journal")
        src = os.path.dirname(source)
        program, window = e2e.start_window(PROGRAM, src, title=title_of(src), focused="Files",
                                           env=self.env)
        gate = None
        try:
            e2e.send_keys("ctrl+c")
            self.log.wait_spoken("1 item copied.", pid=program.pid)
            e2e.send_keys("alt+l")
            e2e.poll(lambda: atspi_check.focused_name(window) == "Location", 10,
                     message="the location field did not take the focus")
            e2e.send_keys("ctrl+a")
            e2e.type_text(target_folder)
            e2e.send_keys("Return")
            program.wait_window(title_of(target_folder))
            gate = OpenGate(os.path.join(source, "held.bin"))
            if gate.reason:
                self.skipTest(gate.reason)
            e2e.send_keys("ctrl+v")
            question = e2e.wait_for_window("Quilmo File Manager", pid=program.pid)
            e2e.send_keys("alt+y", window=question)
            # The copy stands at the held file: the old folder is hidden, the new one
            # partly made under its name. Then the program is killed.
            e2e.poll(gate.holding, 30, message="the copy never reached the held file")
            hidden = glob.glob(os.path.join(target_folder, ".qfm-replaced-*"))
            self.assertEqual(len(hidden), 1, names_in(target_folder))
            os.kill(program.pid, signal.SIGKILL)
            program.process.wait(10)
        finally:
            if gate:
                gate.close()
            program.stop()
        self.assertEqual(len(glob.glob(os.path.join(journals, "*.json"))), 1)

        self.log.mark()
        again, _ = e2e.start_window(PROGRAM, target_folder, title=title_of(target_folder),
                                    focused="Files", env=self.env)
        try:
            self.log.wait_spoken("The paste into D was stopped; D is as it was.", pid=again.pid)
            self.assertEqual(names_in(target_folder), ["D"])
            self.assertEqual(names_in(os.path.join(target_folder, "D")), ["keep.txt"])
            with open(os.path.join(target_folder, "D", "keep.txt")) as f:
                self.assertEqual(f.read(), "keep")
            self.assertEqual(len(os.listdir(source)), 301)
            self.assertEqual(glob.glob(os.path.join(journals, "*")), [])
        finally:
            again.stop()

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
