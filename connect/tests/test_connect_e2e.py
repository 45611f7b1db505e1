#!/usr/bin/python3
"""QuilmoConnect under the virtual desktop with the stand-in screen reader: the
filter's where-am-I, Copy phone read back with xclip, Create email reaching a
recorder handler for mailto links, and the AT-SPI check of the main window and
its three dialogs, and two programs on one data folder each keeping what the other
saved."""

import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402

PROGRAM = "QuilmoConnect"
TITLE = "QuilmoConnect"
CONTACTS = {
    "custom_fields": ["Team"],
    "contacts": [
        {"first_name": "Ann", "last_name": "Lee", "city": "Straße",
         "mobile_phone": "+44 20 7946 0000", "work_email": "a+b c@x.org",
         "custom_fields": {"Team": "Blue"}},
        {"first_name": "Bob", "city": "Berlin", "home_phone": "555 0100",
         "home_email": "bob@example.org"},
    ],
}


class ConnectEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        env = e2e.isolated_environment()
        self.data = os.path.join(env["QUILMO_DATA_ROOT"], "QuilmoConnect")
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "contacts.json"), "w", encoding="utf-8") as f:
            json.dump(CONTACTS, f, indent=2, ensure_ascii=False)
        self.folder = tempfile.mkdtemp(prefix="quilmo-connect-e2e-")
        self.calls_before = len(e2e.handler_calls())
        self.program, self.window = e2e.start_window(PROGRAM, title=TITLE,
                                                     focused="Filter contacts", env=env)

    def tearDown(self):
        self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def spoken(self, text):
        self.log.wait_spoken(text, pid=self.program.pid)

    def test_filter_where_am_i_copy_phone_and_create_email(self):
        e2e.type_text("STRASSE")
        e2e.send_keys("ctrl+shift+i")
        self.spoken("QuilmoConnect, Filter contacts, STRASSE, 1 contacts.")

        e2e.send_keys("alt+p")  # Copy phone: Ann has a mobile number only
        self.spoken("Phone number copied.")
        copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                text=True, timeout=10).stdout
        self.assertEqual(copied, "+44 20 7946 0000")

        # Create email from the palette: "mailto" finds it alone, so Enter runs it.
        e2e.send_keys("ctrl+shift+c")
        atspi_check.find_window(pid=self.program.pid, title="Quilmo Command Centre")
        e2e.type_text("mailto")
        e2e.send_keys("Return")
        self.spoken("Email program opened.")
        # The desktop's handler of mailto links is the tests' recorder.
        mails = lambda: [c[1:] for c in e2e.handler_calls()[self.calls_before:]
                         if "mailto:" in "".join(c[1:])]
        e2e.poll(lambda: mails(), 10, message="no mailto link handed to the desktop")
        self.assertEqual(mails(), [["mailto:a%2Bb%20c@x.org"]])

    def check_window(self, title, close_key="Escape"):
        window = atspi_check.find_window(pid=self.program.pid, title=title)
        e2e.poll(lambda: atspi_check.focused(window) is not None, 10,
                 message=f"nothing focused in {title}")
        self.assertEqual(atspi_check.unnamed_focusable(window), [], title)
        if close_key:
            e2e.send_keys(close_key)
            e2e.poll(lambda: not e2e.find_windows(title, self.program.pid), 10,
                     message=f"{title} did not close")

    def test_main_window_and_dialogs_pass_the_atspi_checker(self):
        self.check_window(TITLE, close_key=None)
        e2e.send_keys("ctrl+alt+z")
        self.check_window("Quilmo Help")
        e2e.send_keys("Tab", "Return")  # Enter on the list views the first contact
        self.check_window("View contact: Ann Lee")
        e2e.send_keys("alt+e")
        self.check_window("Edit contact: Ann Lee")
        e2e.send_keys("ctrl+shift+m")
        self.check_window("Manage custom fields")
        e2e.send_keys("ctrl+comma")
        self.check_window("Options")
        e2e.send_keys("ctrl+shift+c")
        self.check_window("Quilmo Command Centre")


class TwoProgramsOnOneFolder(unittest.TestCase):
    """Two QuilmoConnect processes on one data folder, each adding and editing by
    keys after the other has saved: every change is in the file and in the next
    start's list."""

    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        env = e2e.isolated_environment()
        self.env = env
        self.data = os.path.join(env["QUILMO_DATA_ROOT"], "QuilmoConnect")
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "contacts.json"), "w", encoding="utf-8") as f:
            json.dump({"custom_fields": [], "contacts": [
                {"first_name": "Ann", "last_name": "Lee"}, {"first_name": "Bob"}]}, f)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()

    def start(self, count):
        program, _ = e2e.start_window(PROGRAM, title=TITLE, focused="Filter contacts",
                                      env=self.env)
        self.programs.append(program)
        # A key of the user's ends the start's own tries to take the front, which would
        # take it back from the other program later.
        self.log.wait_heard("Filter contacts, text, blank", pid=program.pid)
        e2e.send_keys("ctrl+shift+i")
        self.log.wait_spoken(f"{TITLE}, Filter contacts, blank, {count} contacts.",
                             pid=program.pid)
        return program, program.wait_window(TITLE)

    def names_in_file(self):
        with open(os.path.join(self.data, "contacts.json"), encoding="utf-8") as f:
            return sorted(c["first_name"] for c in json.load(f)["contacts"])

    def change(self, program, window, keys, text, heard):
        """From the filter field: `keys` open the dialog, `text` is typed at the end of
        its first field, Alt+S saves; waits for `heard` from that program."""
        self.log.mark()
        e2e.activate_window(window)
        self.log.wait_heard(TITLE, pid=program.pid)
        e2e.send_keys("ctrl+f", *keys, window=window)
        e2e.poll(lambda: re.search(r"^(New|Edit) contact", e2e.active_window_title() or ""), 10,
                 message="the contact dialog did not come to the front")
        e2e.send_keys("End")
        e2e.type_text(text)
        e2e.send_keys("alt+s")
        self.log.wait_spoken(heard, pid=program.pid)
        return self.log.spoken(pid=program.pid)

    def test_each_save_keeps_what_the_other_program_saved_and_the_next_start_has_all(self):
        first, first_window = self.start(2)
        second, second_window = self.start(2)

        self.change(first, first_window, ["ctrl+n"], "Cara", "Contact added.")
        heard = self.change(second, second_window, ["ctrl+n"], "Dan", "Contact added.")
        self.assertEqual(self.names_in_file(), ["Ann", "Bob", "Cara", "Dan"])
        self.assertIn("Changes another window saved meanwhile were kept with yours.", heard)

        # Each edits a contact the other window still shows as it was.
        self.change(first, first_window, ["Tab", "Home", "alt+e"], "e", "Contact updated.")
        self.change(second, second_window, ["Tab", "Home", "Down", "alt+e"], "by",
                    "Contact updated.")
        self.assertEqual(self.names_in_file(), ["Anne", "Bobby", "Cara", "Dan"])
        e2e.send_keys("ctrl+f", "Tab", "Home", "ctrl+shift+i", window=second_window)
        self.log.wait_spoken("QuilmoConnect, Contacts, Anne Lee, 1 of 4.", pid=second.pid)

        for program in self.programs:
            program.stop()
        self.programs.clear()
        third, _ = self.start(4)
        e2e.send_keys("Tab", "Home")
        for row, name in enumerate(["Anne Lee", "Bobby", "Cara", "Dan"], 1):
            e2e.send_keys("ctrl+shift+i")
            self.log.wait_spoken(f"QuilmoConnect, Contacts, {name}, {row} of 4.", pid=third.pid)
            e2e.send_keys("Down")


if __name__ == "__main__":
    unittest.main()
