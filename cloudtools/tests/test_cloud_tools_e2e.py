#!/usr/bin/python3
"""The cloud tools as built, under the virtual desktop with the stand-in screen
reader: the file handed over in Transcribe's settings file, what the screen reader
sees of each window and of its help, and Escape closing an idle window."""

import json
import os
import re
import subprocess
import shutil
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402


def help_text_of(pid):
    window = atspi_check.find_window(pid=pid, title="Quilmo Help", timeout=15)

    def probe():
        for obj, _ in atspi_check.walk(window):
            if atspi_check._name(obj) == "Quilmo help text":
                try:
                    text = obj.queryText()
                    return text.getText(0, text.characterCount) or None
                except Exception:
                    return None
        return None
    return window, e2e.poll(probe, 10, message="no help text")


class CloudToolsEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.env = e2e.isolated_environment()
        self.folder = tempfile.mkdtemp(prefix="quilmo-cloud-e2e-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_transcribe_shows_the_handed_over_file_and_its_help(self):
        audio = os.path.join(self.folder, "talk one.mp3")
        open(audio, "wb").close()
        settings = os.path.join(self.env["QUILMO_DATA_ROOT"], "QuilmoApps", "Transcribe",
                                "transcribe_settings.json")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        # What the media centre writes before it starts the program with the file.
        with open(settings, "w") as f:
            json.dump({"last_file": audio, "last_directory": self.folder}, f, indent=2)
        program, window = e2e.start_window("Transcribe", audio, title="Audio Transcription",
                                           focused="Audio file path", env=self.env)
        try:
            self.assertEqual(atspi_check.focused_text(window), audio)
            self.assertEqual(atspi_check.unnamed_focusable(window), [])
            e2e.send_keys("ctrl+alt+z")
            help_window, text = help_text_of(program.pid)
            self.assertTrue(text.startswith("This is the audio file path field."), text)
            self.assertTrue(text.endswith("Press Escape to close this window."), text)
            self.assertEqual(atspi_check.unnamed_focusable(help_window), [])
            e2e.send_keys("Escape")
            e2e.poll(lambda: atspi_check.focused_name(window) == "Audio file path", 10,
                     message="the focus did not come back to the path field")
            e2e.send_keys("Escape")
            self.assertEqual(program.wait_exit(15), 0)
        finally:
            program.stop()

    def test_speech_to_english_is_named_and_closes_with_escape(self):
        program, window = e2e.start_window("SpeechToEnglish", title="Translate Audio To English",
                                           focused="Audio file path", env=self.env)
        try:
            self.assertEqual(atspi_check.unnamed_focusable(window), [])
            e2e.send_keys("Tab", "Tab")
            e2e.poll(lambda: atspi_check.focused_name(window) == "Translate audio", 10,
                     message="Tab did not reach Translate audio")
            e2e.send_keys("ctrl+alt+z")
            _, text = help_text_of(program.pid)
            self.assertTrue(text.startswith("This is the Translate audio button."), text)
            e2e.send_keys("Escape")
            e2e.poll(lambda: atspi_check.focused_name(window) == "Translate audio", 10,
                     message="the focus did not come back")
            e2e.send_keys("Escape")
            self.assertEqual(program.wait_exit(15), 0)
        finally:
            program.stop()


    def check_window_and_help(self, program_name, title, first_field, first_help):
        program, window = e2e.start_window(program_name, title=title, focused=first_field, env=self.env)
        try:
            self.assertEqual(atspi_check.unnamed_focusable(window), [])
            e2e.send_keys("ctrl+alt+z")
            help_window, text = help_text_of(program.pid)
            self.assertTrue(text.startswith(first_help), text)
            self.assertEqual(atspi_check.unnamed_focusable(help_window), [])
            e2e.send_keys("Escape")
            e2e.poll(lambda: atspi_check.focused_name(window) == first_field, 10,
                     message="the focus did not come back")
            e2e.send_keys("Escape")
            self.assertEqual(program.wait_exit(15), 0)
        finally:
            program.stop()

    def test_file_questions_is_named_and_its_help_answers(self):
        self.check_window_and_help("FileQuestions", "File Questions", "Document file path",
                                   "This is the document file path field.")

    def test_picture_maker_is_named_and_its_help_answers(self):
        self.check_window_and_help("PictureMaker", "Picture Maker - Ready", "Image file name",
                                   "This is the image file name field.")


    def test_conversation_and_music_recognition_refuse_to_start_without_jaws(self):
        refused = "This application cannot be used unless a screen reader is running."
        for program, title in (("QuilmoConversation", "Quilmo Conversation"),
                               ("QuilmoMusicRecognition", "Quilmo Music Recognition")):
            with self.subTest(program=program):
                env = {**os.environ, **self.env, "GDK_BACKEND": "x11",
                       **e2e.session_without_screen_reader()}
                start = subprocess.Popen([e2e.bin_path(program)], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    box = e2e.wait_for_window(title, timeout=30)
                    self.log.wait_read(re.compile(re.escape(refused)), timeout=30)
                    e2e.send_keys("Return", window=box)
                    self.assertEqual(start.wait(10), 1)
                finally:
                    if start.poll() is None:
                        start.kill()
                        start.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
