#!/usr/bin/python3
"""The converter window under the virtual desktop: typed paths, Enter, the spoken
result, the written files and settings, and what a screen reader sees."""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../.."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402

HOST = os.path.join(os.environ.get("QUILMO_BIN_DIR", ""), "format_shifter_window_host")
LOG = os.environ.get("QUILMO_SCREEN_READER_LOG", "")


def spoken_since(offset):
    """Texts spoken (by any sender) after byte `offset` of the stand-in's log."""
    if not LOG or not os.path.exists(LOG):
        return []
    with open(LOG, "rb") as f:
        f.seek(offset)
        lines = f.read().decode("utf-8", "replace").splitlines()
    texts = []
    for line in lines:
        try:
            record = json.loads(line)
        except ValueError:
            continue
        if record.get("kind") == "speak":
            texts.append(record.get("text", ""))
    return texts


def log_size():
    return os.path.getsize(LOG) if LOG and os.path.exists(LOG) else 0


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


class ConverterWindow(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="format_shifter_e2e_")
        self.root = self.work.name
        self.program = os.path.join(self.root, "program")
        self.docs = os.path.join(self.root, "docs")
        os.makedirs(self.program)
        os.makedirs(self.docs)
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
        self.process = subprocess.Popen([HOST, self.program], env=self.env, cwd=self.root)
        window = atspi_check.find_window(pid=self.process.pid, title="Format Shifter", timeout=20)
        atspi_check.activate(pid=self.process.pid)
        self.assertEqual(wait_until(lambda: atspi_check.focused_name(window) == "Markdown file path"),
                         True)
        return window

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
        offset = log_size()
        keys("alt+w")  # Word output: the empty output field takes the default path
        keys("Return")
        spoken = wait_until(lambda: [t for t in spoken_since(offset) if t.startswith("Conversion")])
        self.assertEqual(spoken, ["Conversion finished. 5 sections saved."])
        docx = os.path.join(self.docs, "report.docx")
        with zipfile.ZipFile(docx) as package:
            self.assertIsNone(package.testzip())
            self.assertIn("Heading1", package.read("word/document.xml").decode())
        self.assertEqual(wait_until(lambda: atspi_check.focused_name(window) == "Open Folder"), True)

        # Enter converts wherever the focus is, the Close button included.
        offset = log_size()
        keys("alt+h")  # the mnemonic also moves the focus to the radio button
        atspi_check.press_tab(window, 5)
        self.assertEqual(atspi_check.focused_name(window), "Close")
        keys("Return")
        spoken = wait_until(lambda: [t for t in spoken_since(offset) if t.startswith("Conversion")])
        self.assertEqual(spoken, ["Conversion finished. 5 sections saved."])
        with open(os.path.join(self.docs, "report.html"), "rb") as f:
            page = f.read()
        self.assertIn(b"<h1 id=\"title\">Title</h1>\r\n", page)
        self.assertEqual(self.process.poll(), None)

        settings = self.settings()
        self.assertEqual(settings["input_path"], source)
        self.assertEqual(settings["input_dir"], self.docs)
        self.assertEqual(settings["output_path"], os.path.join(self.docs, "report.html"))
        self.assertEqual(settings["output_dir"], self.docs)
        self.assertEqual(settings["format"], "html")

        keys("Escape")
        self.assertEqual(self.process.wait(timeout=10), 0)

    def test_path_problems_are_spoken_and_a_failed_conversion_changes_nothing(self):
        empty = self.markdown("empty.md", "\n\n   \n")
        with open(os.path.join(self.program, "settings.json"), "w") as f:
            f.write('{"output_dir": "%s", "format": "docx"}' % self.docs)
        window = self.start()

        offset = log_size()
        keys("Return")
        self.assertEqual(wait_until(lambda: spoken_since(offset)), ["Enter or browse to a Markdown file."])

        type_text('  "%s"  ' % empty)
        atspi_check.press_tab(window, 3)  # Browse, the chosen radio button, the output field
        self.assertEqual(atspi_check.focused_name(window), "Save converted file as")
        type_text("my.notes")
        offset = log_size()
        keys("Return")
        message = "Error: The Markdown file does not contain any convertible content."
        self.assertEqual(wait_until(lambda: [t for t in spoken_since(offset) if t.startswith("Error")]),
                         [message])
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", "^Conversion error$"],
                               capture_output=True, text=True, timeout=15)
        self.assertTrue(found.stdout.split(), "no message box titled Conversion error")
        keys("Return")  # OK closes the box
        self.assertFalse(os.path.exists(os.path.join(self.root, "my.docx")))
        self.assertEqual(self.settings(), {"output_dir": self.docs, "format": "docx"})

        keys("Escape")
        self.assertEqual(self.process.wait(timeout=10), 0)
        # Closing keeps the fields as they stood; the output's extension was corrected.
        settings = self.settings()
        self.assertEqual(settings["input_path"], '  "%s"  ' % empty)
        self.assertEqual(settings["output_path"], "my.docx")
        self.assertEqual(settings["format"], "docx")


if __name__ == "__main__":
    import faulthandler
    faulthandler.dump_traceback_later(240, exit=True)  # a hung AT-SPI call fails, with a trace
    unittest.main()
