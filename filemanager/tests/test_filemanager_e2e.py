#!/usr/bin/python3
"""QuilmoFileManager under the virtual desktop with the stand-in screen reader: the
start folder from the command line, the location switch and a typed file path,
the refused start without the stand-in, and the AT-SPI check of the window with
its rows and column headers."""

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

PROGRAM = "QuilmoFileManager"
REFUSED = "This application cannot be used unless JAWS for Windows is running."


def title_of(folder):
    return f"{folder} - Quilmo File Manager"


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

    def test_refused_without_the_stand_in(self):
        env = {**os.environ, **self.env, "GDK_BACKEND": "x11"}
        start = subprocess.Popen(
            ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child", e2e.bin_path(PROGRAM)],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
