#!/usr/bin/python3
"""FormatShifter as a user meets it: what the screen reader sees, Ctrl+Alt+Z help on
every control (and about the help window itself), Enter converting with
FormatShifter's own writers, Escape closing."""

import os
import shutil
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../.."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402
from quilmo_e2e import poll, send_keys as keys, type_text  # noqa: E402

PROGRAM = e2e.bin_path("FormatShifter")
FOOTER = "\n\nPress Escape to close this window."

# The key that reaches each control from the one before (Down moves within the
# format choice), its name and the start of its help text.
HELP = [
    (None, "Markdown file path", "This is the Markdown file path edit field."),
    ("Tab", "Browse for Markdown file", "This is the Browse button for the Markdown file."),
    ("Tab", "HTML web page", "This is the HTML web page option."),
    ("Down", "Microsoft Word document", "This is the Microsoft Word document option."),
    ("Tab", "Save converted file as", "This is the save location edit field."),
    ("Tab", "Browse for save location", "This is the Browse button for the save location."),
    ("Tab", "Convert", "This is the Convert button."),
    ("Tab", "Open Folder", "This is the Open Folder button."),
    ("Tab", "Close", "This is the Close button."),
]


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
        self.env = dict(HOME=self.root, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        QUILMO_DATA_ROOT=os.path.join(self.root, "data"), LANG="en_GB.UTF-8")
        self.process = None

    def tearDown(self):
        if self.process:
            self.process.stop()
        self.work.cleanup()

    def start(self):
        self.process, window = e2e.start_window(self.program, title="Format Shifter",
                                                focused="Markdown file path", env=self.env,
                                                cwd=self.root)
        return window

    def read_help(self, expected_windows):
        poll(lambda: len(help_windows(self.process.pid)) == expected_windows,
             message="help windows: %s" % help_windows(self.process.pid))
        help_window = atspi_check.find_window(pid=self.process.pid, title="Quilmo Help")
        focus = poll(lambda: atspi_check.focused(help_window))
        self.assertEqual(atspi_check.focused_name(help_window), "Quilmo Help text")
        self.assertEqual(atspi_check.unnamed_focusable(help_window), [])
        return text_of(focus)

    def test_named_controls_and_help_on_every_control(self):
        window = self.start()
        self.assertEqual(atspi_check.unnamed_focusable(window), [])
        for index, (key, name, help_start) in enumerate(HELP):
            if key:
                atspi_check.press_tab(window, 1, key=key)
            self.assertEqual(atspi_check.focused_name(window), name)
            keys("ctrl+alt+z")
            text = self.read_help(1)
            self.assertTrue(text.startswith(help_start), text)
            self.assertTrue(text.endswith(FOOTER), text)
            # Only keys that work here, and no dialogs of another system.
            self.assertNotRegex(text, r"Insert\+F1|Windows", name)
            if index == 0:
                # The help key inside the help window explains the help window; Escape
                # closes only the top one.
                keys("ctrl+alt+z")
                self.assertTrue(self.read_help(2).startswith("This is the Quilmo Help window."))
                keys("Escape")
                poll(lambda: len(help_windows(self.process.pid)) == 1, message="help stays")
            keys("Escape")
            poll(lambda: not help_windows(self.process.pid), message="help stays")
            poll(lambda: atspi_check.focused_name(window) == name, message=f"{name!r} not back")
        self.assertTrue(self.process.running())
        keys("Escape")
        self.assertEqual(self.process.wait_exit(10), 0)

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
        poll(lambda: os.path.exists(page), message="no page written")
        with open(page, "rb") as f:
            html = f.read()
        # No heading ids and no links: FormatShifter's writer, not the engine's.
        self.assertIn(b"<h1>Notes</h1>\r\n<p>First line</p>\r\n<p>&gt; [a](http://x)</p>\r\n", html)
        poll(lambda: atspi_check.focused_name(window) == "Open Folder", message="Open Folder")
        self.assertTrue(os.path.exists(os.path.join(self.folder, "settings.json")))
        keys("Escape")
        self.assertEqual(self.process.wait_exit(10), 0)


if __name__ == "__main__":
    import faulthandler
    faulthandler.dump_traceback_later(240, exit=True)
    unittest.main()
