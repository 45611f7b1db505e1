#!/usr/bin/python3
"""Radio groups heard through Orca as a user meets them: the program started, the
keys pressed, each button read with its place in its own group ("2 of 4"), never
with its place among the other controls of its panel. On a desktop with Orca only
(scripts/with-desktop --orca); skipped on any other."""

import os
import re
import shutil
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
from quilmo_e2e import poll  # noqa: E402

# Each program: its window's title and the control it opens on, then each step: the
# keys, the button then focused, its place and the group's size.
GROUPS = [
    ("QuilmoDiary", "QuilmoDiary", None, [
        (["alt+w"], "Day view", 1, 4),
        (["Down"], "Week view", 2, 4),
        (["Down"], "Month view", 3, 4),
        (["Up", "Up"], "Day view", 1, 4),
    ]),
    ("FormatShifter", "Format Shifter", "Markdown file path", [
        (["Tab", "Tab"], "HTML web page", 1, 2),
        (["Down"], "Microsoft Word document", 2, 2),
        (["Up"], "HTML web page", 1, 2),
    ]),
]

PLACE = re.compile(r"\b(\d+) of (\d+)\b")


class RadioPlacesHeardByOrca(unittest.TestCase):
    def check_program(self, program_name, title, focused, steps):
        # Each program in a folder of its own, as some keep their settings beside them.
        work = tempfile.mkdtemp(prefix="quilmo-radio-orca-")
        self.addCleanup(shutil.rmtree, work, True)
        path = shutil.copy(e2e.bin_path(program_name), work)
        env = {"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
               "QUILMO_DATA_ROOT": os.path.join(work, "data"), "LANG": "en_GB.UTF-8"}
        orca = e2e.OrcaSpeechLog()
        program, _ = e2e.start_window(path, title=title, focused=focused, env=env, cwd=work)
        with program:
            poll(lambda: any(t.startswith(title) for t in orca.read()), 30,
                 message=lambda: f"{program_name}: the window was not heard; Orca said {orca.read()}")
            for keys, button, place, count in steps:
                orca.mark()
                e2e.send_keys(*keys)
                # The announcement that names the button, with what follows it before
                # the next interruption.
                def announced():
                    said = orca.entries("read")
                    for i, record in enumerate(said):
                        if button in record["text"]:
                            text = record["text"]
                            for after in said[i + 1:]:
                                if after["interrupt"]:
                                    break
                                text += " " + after["text"]
                            if PLACE.search(text):
                                return text
                    return None
                text = poll(announced, 10, message=lambda: (
                    f"{program_name}: {'+'.join(keys)} to {button!r} was not heard with a "
                    f"place; Orca said {orca.read()}"))
                self.assertIn(f"{place} of {count}", text,
                              f"{program_name}: {'+'.join(keys)} to {button!r} was heard as {text!r}")

    def test_each_button_is_heard_with_its_place_in_its_own_group(self):
        for program_name, title, focused, steps in GROUPS:
            with self.subTest(program=program_name):
                self.check_program(program_name, title, focused, steps)


if __name__ == "__main__":
    if not e2e.orca_speech_log_path():
        print("no Orca on this desktop (scripts/with-desktop --orca runs it)")
        sys.exit(77)
    unittest.main()
