#!/usr/bin/python3
"""QuilmoWord's Save dialog heard through Orca as a user meets it: the program started
from a folder of its own, a new document typed and saved with Control+S; the dialog's
path bar, reached with Shift+Tab, names the folder it opened in, which is the user's
Documents folder, never the folder the program was started from, and Enter there
saves the document into it. On a desktop with Orca only (scripts/with-desktop
--orca); skipped on any other."""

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

# The path bar's button of the folder shown.
SHOWN_FOLDER = re.compile(r"^(.*) toggle button pressed\.$")


class SaveDialogHeardByOrca(unittest.TestCase):
    def test_a_new_document_is_saved_in_the_documents_folder(self):
        work = tempfile.mkdtemp(prefix="quilmo-word-orca-")
        self.addCleanup(shutil.rmtree, work, True)
        started_in = os.path.join(work, "checkout")
        os.makedirs(started_in)
        with open(os.path.join(started_in, "README.txt"), "w") as f:
            f.write("a file of the folder the program was started from")
        documents = os.path.join(work, "Documents")
        os.makedirs(documents)
        env = {"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, ".config"),
               "QUILMO_DATA_ROOT": os.path.join(work, "QuilmoData"), "LANG": "en_GB.UTF-8"}
        orca = e2e.OrcaSpeechLog()
        word = e2e.start_program("QuilmoWord", env=env, cwd=started_in)
        self.addCleanup(word.stop)
        window = word.wait_window("Untitled - Quilmo Word")
        poll(lambda: any(t.startswith("Document text") for t in orca.read()), 30,
             message=lambda: f"the window was not heard; Orca said {orca.read()}")
        e2e.type_text("hello", window=window)
        orca.mark()
        e2e.send_keys("ctrl+s", window=window)
        poll(lambda: "New Document.txt selected." in orca.read(), 20,
             message=lambda: f"the Save dialog was not heard; Orca said {orca.read()}")
        dialog = word.wait_window("Save document")
        # Back from the Name field through the buttons, the file types and the files
        # to the path bar, whose pressed button is the folder shown.
        shown = None
        for _ in range(12):
            orca.mark()
            e2e.send_keys("shift+Tab", window=dialog)
            said = poll(lambda: orca.read(), 10, message="Shift+Tab was not heard")
            shown = next((m.group(1) for m in map(SHOWN_FOLDER.match, said) if m), None)
            if shown:
                break
        self.assertEqual(shown, "Documents")
        self.assertFalse([t for t in orca.read() if "README" in t])
        e2e.send_keys("alt+n", window=dialog)
        e2e.send_keys("Return", window=dialog)
        poll(lambda: os.path.exists(os.path.join(documents, "New Document.txt")), 10,
             message=lambda: f"not saved in Documents: {os.listdir(documents)}, "
                             f"{os.listdir(started_in)}")
        self.assertEqual(os.listdir(started_in), ["README.txt"])


if __name__ == "__main__":
    if not e2e.orca_speech_log_path():
        print("skipped: no Orca on this desktop (scripts/with-desktop --orca)")
        sys.exit(77)
    unittest.main()
