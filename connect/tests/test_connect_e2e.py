#!/usr/bin/python3
"""QuilmoConnect under the virtual desktop with the stand-in screen reader: the
filter's where-am-I, Copy phone read back with xclip, Create email reaching a
recorder handler for mailto links, and the AT-SPI check of the main window and
its three dialogs."""

import json
import os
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


if __name__ == "__main__":
    unittest.main()
