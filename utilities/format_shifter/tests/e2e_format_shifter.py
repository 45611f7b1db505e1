#!/usr/bin/python3
"""FormatShifter as a user meets it: what the screen reader sees, Ctrl+Alt+Z help on
every control (and about the help window itself), Enter converting with
FormatShifter's own writers, Escape closing."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../.."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402

PROGRAM = os.path.join(os.environ.get("QUILMO_BIN_DIR", ""), "FormatShifter")
FOOTER = "\n\nPress Escape to close this window."

# Tab order from the first field, with the start of each control's help text.
HELP = [
    ("Markdown file path", "This is the Markdown file path edit field."),
    ("Browse for Markdown file", "This is the Browse button for the Markdown file."),
    ("HTML web page", "This is the HTML web page option."),
    ("Save converted file as", "This is the save location edit field."),
    ("Browse for save location", "This is the Browse button for the save location."),
    ("Convert", "This is the Convert button."),
    ("Open Folder", "This is the Open Folder button."),
    ("Close", "This is the Close button."),
]


def wait_until(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return predicate()


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "5", text], check=True)


def help_windows(pid):
    """The help windows the screen reader sees showing in the program."""
    windows = []
    for app in atspi_check.applications():
        if atspi_check._pid_of(app) != pid:
            continue
        for window in atspi_check._windows_of(app):
            states = atspi_check._states(window)
            if (atspi_check._name(window) == "Quilmo Help" and states is not None
                    and states.contains(atspi_check.pyatspi.STATE_SHOWING)):
                windows.append(window)
    return windows


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


class FormatShifterProgram(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="format_shifter_program_")
        self.root = self.work.name
        # The settings live beside the program, so it runs from a folder of its own.
        self.folder = os.path.join(self.root, "program")
        os.makedirs(self.folder)
        self.program = shutil.copy(PROGRAM, self.folder)
        env = dict(os.environ)
        env.update(HOME=self.root, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   QUILMO_DATA_ROOT=os.path.join(self.root, "data"), LANG="en_GB.UTF-8")
        self.env = env
        self.process = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.work.cleanup()

    def start(self):
        self.process = subprocess.Popen([self.program], env=self.env, cwd=self.root)
        window = atspi_check.find_window(pid=self.process.pid, title="Format Shifter", timeout=20)
        atspi_check.activate(pid=self.process.pid)
        self.assertTrue(wait_until(lambda: atspi_check.focused_name(window) == "Markdown file path"))
        return window

    def read_help(self, expected_windows):
        self.assertTrue(wait_until(lambda: len(help_windows(self.process.pid)) == expected_windows),
                        "help windows: %s" % help_windows(self.process.pid))
        help_window = atspi_check.find_window(pid=self.process.pid, title="Quilmo Help")
        focus = wait_until(lambda: atspi_check.focused(help_window))
        self.assertEqual(atspi_check.focused_name(help_window), "Quilmo Help text")
        self.assertEqual(atspi_check.unnamed_focusable(help_window), [])
        return text_of(focus)

    def test_named_controls_and_help_on_every_control(self):
        window = self.start()
        self.assertEqual(atspi_check.unnamed_focusable(window), [])
        for index, (name, help_start) in enumerate(HELP):
            if index:
                atspi_check.press_tab(window, 1)
            self.assertEqual(atspi_check.focused_name(window), name)
            keys("ctrl+alt+z")
            text = self.read_help(1)
            self.assertTrue(text.startswith(help_start), text)
            self.assertTrue(text.endswith(FOOTER), text)
            if index == 0:
                # The help key inside the help window explains the help window; Escape
                # closes only the top one.
                keys("ctrl+alt+z")
                self.assertTrue(self.read_help(2).startswith("This is the Quilmo Help window."))
                keys("Escape")
                self.assertTrue(wait_until(lambda: len(help_windows(self.process.pid)) == 1))
            keys("Escape")
            self.assertTrue(wait_until(lambda: not help_windows(self.process.pid)))
            self.assertTrue(wait_until(lambda: atspi_check.focused_name(window) == name))
        self.assertEqual(self.process.poll(), None)
        keys("Escape")
        self.assertEqual(self.process.wait(timeout=10), 0)

    def test_enter_on_a_button_converts_with_the_programs_own_writers(self):
        source = os.path.join(self.root, "notes.md")
        with open(source, "w", encoding="utf-8") as f:
            f.write("# Notes\nFirst line\n\n> [a](http://x)\n")
        page = os.path.join(self.root, "notes.html")
        with open(os.path.join(self.folder, "settings.json"), "w", encoding="utf-8") as f:
            f.write('{"output_path": "%s"}' % page)
        window = self.start()
        type_text(source)
        atspi_check.press_tab(window, 1)
        self.assertEqual(atspi_check.focused_name(window), "Browse for Markdown file")
        keys("Return")  # converts instead of opening the file dialog
        self.assertTrue(wait_until(lambda: os.path.exists(page)))
        with open(page, "rb") as f:
            html = f.read()
        # No heading ids and no links: FormatShifter's writer, not the engine's.
        self.assertIn(b"<h1>Notes</h1>\r\n<p>First line</p>\r\n<p>&gt; [a](http://x)</p>\r\n", html)
        self.assertTrue(wait_until(lambda: atspi_check.focused_name(window) == "Open Folder"))
        self.assertTrue(os.path.exists(os.path.join(self.folder, "settings.json")))
        keys("Escape")
        self.assertEqual(self.process.wait(timeout=10), 0)


if __name__ == "__main__":
    import faulthandler
    faulthandler.dump_traceback_later(240, exit=True)
    unittest.main()
