#!/usr/bin/python3
"""QuilmoSpellCheck from the clipboard to the paste-back, under the virtual desktop."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
import struct

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402

TITLE = "Quilmo Spell Check"
ENV = {"LANG": "en_GB.UTF-8"}


def clipboard_text():
    try:
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                timeout=5)
    except subprocess.TimeoutExpired:
        return None
    return result.stdout.decode("utf-8") if result.returncode == 0 else None


def tiny_png():
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def window_texts(pid):
    """Names and texts of everything in the program's windows: what a screen reader
    can read (a message box's accessible name is not always its title)."""
    texts = []
    for app in atspi_check.applications():
        if atspi_check._pid_of(app) != pid:
            continue
        for window in atspi_check._windows_of(app):
            for obj, _ in atspi_check.walk(window):
                try:
                    texts.append(obj.name or "")
                    text = obj.queryText()
                    texts.append(text.getText(0, text.characterCount))
                except Exception:
                    pass
    return texts


def data_folder():
    return os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "QuilmoSpellCheck")


class SpellCheckEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()

    def set_clipboard(self, data, target=None):
        """Puts `data` on the clipboard through xclip, which serves it in the
        foreground until it is ended with the test."""
        args = ["xclip", "-quiet", "-selection", "clipboard"] + (["-t", target] if target else [])
        clip = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (clip.terminate(), clip.wait(10)))
        clip.stdin.write(data)
        clip.stdin.close()

        def served():
            try:
                return subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t",
                                       target or "UTF8_STRING"], capture_output=True,
                                      timeout=5).stdout == data
            except subprocess.TimeoutExpired:
                return False
        e2e.poll(served, 10, message="xclip did not take the clipboard")

    def start(self, name, *args):
        program = e2e.start_program(name, *args, env=ENV)
        self.programs.append(program)
        return program

    def expect_report(self, report, text, message):
        def current():
            with open(report, encoding="utf-8") as f:
                return f.read()
        try:
            e2e.poll(lambda: current() == text, 10)
        except AssertionError:
            self.fail(f"{message}: the editor holds {current()!r}")

    def expect_box(self, program, title, message):
        e2e.poll(lambda: e2e.find_windows(title, program.pid), 15, message=f"no {title!r} box")
        e2e.poll(lambda: any(message in t for t in window_texts(program.pid)), 10,
                 message=f"{message!r} not shown (seen: {window_texts(program.pid)})")

    def test_change_all_is_pasted_back_into_the_window_it_came_from(self):
        report = os.path.join(e2e.isolated_environment()["HOME"], "editor.txt")
        editor = self.start("spellcheck_e2e_editor", "--text", "Teh cat sat on teh mat.",
                            "--report", report)
        editor_window = editor.wait_window("Spell test editor")
        e2e.activate_window(editor_window)
        e2e.send_keys("ctrl+a", "ctrl+c")
        e2e.poll(lambda: clipboard_text() == "Teh cat sat on teh mat.", 5, message="not copied")

        spell = self.start("QuilmoSpellCheck")
        self.log.wait_spoken("Misspelled word Teh, Capital T e h", timeout=15)
        review = spell.wait_window(TITLE)
        e2e.poll(lambda: e2e.active_window() == review, 5, message="review window not in front")

        # Every focusable control is named, and the help key explains the focused one.
        window = atspi_check.find_window(pid=spell.pid, title=TITLE)
        self.assertEqual(atspi_check.unnamed_focusable(window), [])
        e2e.send_keys("ctrl+alt+z")
        self.expect_box(spell, "Quilmo Help", "This is the Suggestions list.")
        e2e.send_keys("Escape")
        e2e.poll(lambda: not e2e.find_windows("Quilmo Help", spell.pid), 5, message="help stays")
        self.assertTrue(spell.running())

        e2e.poll(lambda: e2e.active_window() == review, 5, message="review window not back")
        e2e.send_keys("alt+a")  # Change All: the second "teh" follows unseen
        self.expect_box(spell, "Spell Check Complete", "the selected text will be replaced")
        # What the user hears of the box: its text, then the button with the focus.
        self.log.wait_heard(re.compile(r"\bthe selected text will be replaced"), pid=spell.pid)
        self.log.wait_heard("OK, push button", pid=spell.pid)
        e2e.send_keys("Return")
        closed = time.monotonic()
        self.expect_report(report, "The cat sat on The mat.", "corrected text not pasted")
        self.assertGreater(time.monotonic() - closed, 1.5)
        self.assertEqual(spell.wait_exit(10), 0)
        self.assertEqual(clipboard_text(), "The cat sat on The mat.")
        with open(os.path.join(data_folder(), "settings.json"), "rb") as f:
            self.assertEqual(f.read(), b'{\r\n  "language": "en_GB"\r\n}')

    def test_text_selected_in_the_review_leaves_the_source_selection_to_be_replaced(self):
        # Selecting in our own fields must not take the X selection from the editor,
        # or the paste lands after its text instead of over it.
        report = os.path.join(e2e.isolated_environment()["HOME"], "editor.txt")
        editor = self.start("spellcheck_e2e_editor", "--text", "Teh cat sat on teh mat.",
                            "--report", report)
        e2e.activate_window(editor.wait_window("Spell test editor"))
        e2e.send_keys("ctrl+a", "ctrl+c")
        e2e.poll(lambda: clipboard_text() == "Teh cat sat on teh mat.", 5, message="not copied")

        spell = self.start("QuilmoSpellCheck")
        self.log.wait_spoken("Misspelled word Teh, Capital T e h", timeout=15)
        review = spell.wait_window(TITLE)
        e2e.poll(lambda: e2e.active_window() == review, 5, message="review window not in front")
        window = atspi_check.find_window(pid=spell.pid, title=TITLE)
        for select in ("ctrl+a", "shift+Home"):
            e2e.send_keys("Tab")  # from the Suggestions list to the Replacement field
            e2e.poll(lambda: atspi_check.focused_name(window) == "Replacement", 5,
                     message=f"Replacement field not focused after {select} (on {atspi_check.focused_name(window)!r})")
            e2e.send_keys("End", select)
            e2e.type_text("The")
            e2e.send_keys("Return")  # Change
            if select == "ctrl+a":
                self.log.wait_spoken("Misspelled word teh, t e h")
        self.expect_box(spell, "Spell Check Complete", "the selected text will be replaced")
        e2e.send_keys("Return")
        self.expect_report(report, "The cat sat on The mat.", "not pasted over the selection")
        self.assertEqual(spell.wait_exit(10), 0)

    def test_clipboard_without_text_is_refused(self):
        for data, target in ((b"  \n\t \r\n", None), (tiny_png(), "image/png")):
            self.set_clipboard(data, target)
            spell = self.start("QuilmoSpellCheck")
            self.expect_box(spell, TITLE, "The clipboard does not contain text to spell check.")
            self.assertFalse(e2e.find_windows("Spell Check Complete", spell.pid))
            e2e.send_keys("Return")
            self.assertEqual(spell.wait_exit(10), 1, target)

    def test_text_without_misspellings_leaves_the_clipboard_alone(self):
        self.set_clipboard("The cat sat on the mat.\n".encode())
        spell = self.start("QuilmoSpellCheck")
        self.expect_box(spell, "Spell Check Complete", "No spelling errors were found.")
        e2e.send_keys("Return")
        self.assertEqual(spell.wait_exit(10), 0)
        self.assertEqual(clipboard_text(), "The cat sat on the mat.\n")

    def test_added_word_is_accepted_by_the_next_session(self):
        self.set_clipboard("Zorbix sat on teh mat.".encode())
        spell = self.start("QuilmoSpellCheck")
        self.log.wait_spoken("Misspelled word Zorbix, Capital Z o r b i x", timeout=15)
        spell.wait_window(TITLE)
        e2e.send_keys("alt+d")
        self.log.wait_spoken("Word added")
        self.log.wait_spoken("Misspelled word teh, t e h")
        e2e.send_keys("Escape")  # cancel: nothing pasted, the word stays added
        self.assertEqual(spell.wait_exit(10), 0)
        with open(os.path.join(data_folder(), "personal_words.txt"), "rb") as f:
            self.assertEqual(f.read(), b"Zorbix\n")

        self.set_clipboard("Zorbix sat.".encode())
        again = self.start("QuilmoSpellCheck")
        self.expect_box(again, "Spell Check Complete", "No spelling errors were found.")
        e2e.send_keys("Return")
        self.assertEqual(again.wait_exit(10), 0)

    def test_a_read_only_data_folder_is_read_and_a_failing_save_is_told_once(self):
        # A read-only file system of its own, as a user's locked-down folder is,
        # holding the word list the review must still use.
        root = tempfile.mkdtemp(prefix="quilmo-spell-ro-")
        self.addCleanup(shutil.rmtree, root, True)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", root],
                          capture_output=True).returncode != 0:
            self.skipTest("a small file system cannot be mounted here")
        self.addCleanup(subprocess.run, ["umount", "-l", root], check=False)
        folder = os.path.join(root, "QuilmoSpellCheck")
        os.makedirs(folder)
        words = os.path.join(folder, "personal_words.txt")
        with open(words, "wb") as f:
            f.write(b"Zorbix\n")
        subprocess.run(["mount", "-o", "remount,ro", root], check=True)

        self.set_clipboard("Zorbix sat on teh mat with a dgo.".encode())
        spell = e2e.start_program("QuilmoSpellCheck", env={**ENV, "QUILMO_DATA_ROOT": root})
        self.programs.append(spell)
        # The listed word is no misspelling: the first one heard is the next.
        self.log.wait_spoken("Misspelled word teh, t e h", timeout=15, pid=spell.pid)
        self.assertNotIn("Misspelled word Zorbix, Capital Z o r b i x",
                         self.log.spoken(pid=spell.pid))
        spell.wait_window(TITLE)
        e2e.send_keys("alt+d")
        self.log.wait_spoken("Word not added", pid=spell.pid)
        self.expect_box(spell, TITLE, "could not be added to the personal word list")
        e2e.send_keys("Return")
        e2e.poll(lambda: len(e2e.find_windows(TITLE, spell.pid)) == 1, 10,
                 message="the error box stayed up")
        # The same save failing again is said in a few words, with no second box.
        e2e.activate_window(spell.wait_window(TITLE))
        e2e.send_keys("alt+d")
        self.log.wait_spoken("personal_words.txt still could not be saved.", pid=spell.pid)
        self.assertEqual(len(e2e.find_windows(TITLE, spell.pid)), 1, "a second box")
        self.assertEqual(self.log.spoken(pid=spell.pid).count("Word not added"), 1)
        with open(words, "rb") as f:
            self.assertEqual(f.read(), b"Zorbix\n")
        e2e.send_keys("Escape")
        self.assertEqual(spell.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
