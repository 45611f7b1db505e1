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
        self.mail_log = os.path.join(self.folder, "mailto.log")
        self.env = self.mail_recorder(env)
        self.program, self.window = e2e.start_window(PROGRAM, title=TITLE,
                                                     focused="Filter contacts", env=self.env)

    def tearDown(self):
        self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def mail_recorder(self, env):
        """A .desktop handler for mailto links, the default through mimeapps.list in
        private XDG folders, that appends each link it is given to a log."""
        data_home = os.path.join(self.folder, "data")
        config_home = os.path.join(self.folder, "config")
        apps = os.path.join(data_home, "applications")
        os.makedirs(apps)
        os.makedirs(config_home)
        script = os.path.join(self.folder, "record-mailto")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.mail_log}'\n")
        os.chmod(script, stat.S_IRWXU)
        with open(os.path.join(apps, "quilmo-mail-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Mail recorder\n"
                    f"Exec={script} %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n")
        defaults = "[Default Applications]\nx-scheme-handler/mailto=quilmo-mail-recorder.desktop\n"
        for folder in (config_home, apps):
            with open(os.path.join(folder, "mimeapps.list"), "w") as f:
                f.write(defaults)
        return {"XDG_DATA_HOME": data_home, "XDG_CONFIG_HOME": config_home}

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
        e2e.poll(lambda: os.path.exists(self.mail_log), 10, message="no mailto link recorded")
        with open(self.mail_log) as f:
            self.assertEqual(f.read().splitlines(), ["mailto:a%2Bb%20c@x.org"])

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
