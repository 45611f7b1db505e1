#!/usr/bin/python3
"""The task keys heard through Orca as a user meets them: the media centre started,
Alt+1 to Alt+3 pressed, each heard as the control its key reaches, never with the
task chooser beside it (its name, its entry and place); the chooser, met again,
shows the task. On a desktop with Orca only (scripts/with-desktop --orca); skipped
on any other."""

import json
import os
import re
import shutil
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
from quilmo_e2e import poll  # noqa: E402

TITLE = "Quilmo Media Centre"
# Each key and what Orca reads of the control it reaches; the first is pressed in the
# chooser itself, where the window opens.
STEPS = [
    ("alt+2", "Podcasts. table"),
    ("alt+1", "Category combo box"),
    ("alt+3", "Playlists. table"),
    ("alt+2", "Podcasts. table"),
    ("alt+1", "Category combo box"),
]
CHOOSER = re.compile(r"^Task combo box|^\d of 4\.$")


class TaskKeysHeardByOrca(unittest.TestCase):
    def test_each_task_key_is_heard_once_with_the_control_it_reaches(self):
        work = tempfile.mkdtemp(prefix="quilmo-media-orca-")
        self.addCleanup(shutil.rmtree, work, True)
        data = os.path.join(work, "QuilmoData", "MediaCentre")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9"}, f)
        with open(os.path.join(data, "radio_stations.json"), "w") as f:
            f.write("[]")
        env = {"HOME": work, "QUILMO_DATA_ROOT": os.path.join(work, "QuilmoData"),
               "LANG": "en_GB.UTF-8"}
        orca = e2e.OrcaSpeechLog()
        program = e2e.start_program("QuilmoMediaCentre", env=env, cwd=work)
        try:
            main = program.wait_window(TITLE)
            poll(lambda: any(t.startswith("Task combo box") for t in orca.read()), 30,
                 message=lambda: f"the window was not heard; Orca said {orca.read()}")
            for keys, control in STEPS:
                orca.mark()
                e2e.send_keys(keys, window=main)
                said = poll(lambda: (lambda texts: texts if control in " ".join(texts)
                                     else None)(orca.read()), 10,
                            message=lambda: f"{keys}: {control!r} was not heard; Orca said "
                                            f"{orca.read()}")
                self.assertFalse([t for t in said if CHOOSER.search(t)],
                                 f"{keys}: the task chooser was heard beside it: {said}")
            # Met again, the chooser shows the task last chosen.
            orca.mark()
            e2e.send_keys("shift+Tab", window=main)
            poll(lambda: "Task combo box. Radio. 1 of 4." in " ".join(orca.read()), 10,
                 message=lambda: f"the chooser was not heard on Radio; Orca said {orca.read()}")
        finally:
            program.stop()


if __name__ == "__main__":
    if not e2e.orca_speech_log_path():
        print("no Orca on this desktop (scripts/with-desktop --orca runs it)")
        sys.exit(77)
    unittest.main()
