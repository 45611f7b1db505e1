#!/usr/bin/python3
"""The converter window under the virtual desktop: typed paths, Enter, the spoken
result, the written files and settings, and what a screen reader sees."""

import json
import os
import sys
import tempfile
import unittest
import zipfile

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../.."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402
from quilmo_e2e import poll, send_keys as keys, type_text  # noqa: E402

HOST = "format_shifter_window_host"


class ConverterWindow(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="format_shifter_e2e_")
        self.root = self.work.name
        self.program = os.path.join(self.root, "program")
        self.docs = os.path.join(self.root, "docs")
        os.makedirs(self.program)
        os.makedirs(self.docs)
        self.env = dict(HOME=self.root, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        QUILMO_DATA_ROOT=os.path.join(self.root, "data"), LANG="en_GB.UTF-8")
        self.process = None
        self.log = e2e.ScreenReaderLog()

    def tearDown(self):
        if self.process:
            self.process.stop()
        self.work.cleanup()

    def start(self):
        self.process, window = e2e.start_window(HOST, self.program, title="Format Shifter",
                                                focused="Markdown file path", env=self.env,
                                                cwd=self.root)
        return window

    def conversions_spoken(self):
        """What was said of a conversion since the log's mark, once anything was."""
        return poll(lambda: [t for t in self.log.spoken() if t.startswith("Conversion")],
                    message="no conversion spoken")

    def markdown(self, name, text):
        path = os.path.join(self.docs, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def settings(self):
        with open(os.path.join(self.program, "settings.json"), encoding="utf-8") as f:
            return json.load(f)

    def test_typed_path_and_enter_convert_and_speak_the_result(self):
        source = self.markdown("report.md", "# Title\n\nSome *text* and a table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")
        window = self.start()
        self.assertEqual(atspi_check.unnamed_focusable(window), [])

        type_text(source)
        self.log.mark()
        keys("alt+w")  # Word output: the empty output field takes the default path
        keys("Return")
        self.assertEqual(self.conversions_spoken(), ["Conversion finished. 5 sections saved."])
        docx = os.path.join(self.docs, "report.docx")
        with zipfile.ZipFile(docx) as package:
            self.assertIsNone(package.testzip())
            self.assertIn("Heading1", package.read("word/document.xml").decode())
        poll(lambda: atspi_check.focused_name(window) == "Open Folder", message="Open Folder")

        # Enter converts wherever the focus is, the Close button included.
        self.log.mark()
        keys("alt+h")  # the mnemonic also moves the focus to the radio button
        atspi_check.press_tab(window, 5)
        self.assertEqual(atspi_check.focused_name(window), "Close")
        keys("Return")
        self.assertEqual(self.conversions_spoken(), ["Conversion finished. 5 sections saved."])
        with open(os.path.join(self.docs, "report.html"), "rb") as f:
            page = f.read()
        self.assertIn(b"<h1 id=\"title\">Title</h1>\r\n", page)
        self.assertTrue(self.process.running())

        settings = self.settings()
        self.assertEqual(settings["input_path"], source)
        self.assertEqual(settings["input_dir"], self.docs)
        self.assertEqual(settings["output_path"], os.path.join(self.docs, "report.html"))
        self.assertEqual(settings["output_dir"], self.docs)
        self.assertEqual(settings["format"], "html")

        keys("Escape")
        self.assertEqual(self.process.wait_exit(10), 0)

    def test_path_problems_are_spoken_and_a_failed_conversion_changes_nothing(self):
        empty = self.markdown("empty.md", "\n\n   \n")
        with open(os.path.join(self.program, "settings.json"), "w") as f:
            f.write('{"output_dir": "%s", "format": "docx"}' % self.docs)
        window = self.start()

        self.log.mark()
        keys("Return")
        self.assertEqual(poll(self.log.spoken), ["Enter or browse to a Markdown file."])

        type_text('  "%s"  ' % empty)
        atspi_check.press_tab(window, 3)  # Browse, the chosen radio button, the output field
        self.assertEqual(atspi_check.focused_name(window), "Save converted file as")
        type_text("my.notes")
        self.log.mark()
        keys("Return")
        message = "Error: The Markdown file does not contain any convertible content."
        self.assertEqual(poll(lambda: [t for t in self.log.spoken() if t.startswith("Error")]),
                         [message])
        e2e.wait_for_window("Conversion error", self.process.pid)
        keys("Return")  # OK closes the box
        self.assertFalse(os.path.exists(os.path.join(self.root, "my.docx")))
        self.assertEqual(self.settings(), {"output_dir": self.docs, "format": "docx"})

        keys("Escape")
        self.assertEqual(self.process.wait_exit(10), 0)
        # Closing keeps the fields as they stood; the output's extension was corrected.
        settings = self.settings()
        self.assertEqual(settings["input_path"], '  "%s"  ' % empty)
        self.assertEqual(settings["output_path"], "my.docx")
        self.assertEqual(settings["format"], "docx")


if __name__ == "__main__":
    import faulthandler
    faulthandler.dump_traceback_later(240, exit=True)  # a hung AT-SPI call fails, with a trace
    unittest.main()
