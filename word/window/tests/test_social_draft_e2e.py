#!/usr/bin/python3
"""QuilmoWord started on a QuilmoSocial draft under the virtual desktop: it says
"Opened <title> from QuilmoSocial", deletes the draft from QuilmoSocial's Temp,
and Ctrl+Alt+S returns the edit, é kept, as one line to the listener on
QuilmoSocial's activation port; a draft without a token, handed over by a second
start, is refused and stays."""

import json
import os
import shutil
import socket
import sys
import threading
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PORT = 49731
TOKEN = "0123456789abcdef0123456789abcdef"


class ActivationListener:
    """QuilmoSocial's side of the port: every line received, one per connection."""

    def __init__(self):
        self.lines = []
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", PORT))
        self.server.listen(4)
        self.server.settimeout(0.2)
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while self.running:
            try:
                connection, _ = self.server.accept()
            except socket.timeout:
                continue
            with connection:
                connection.settimeout(5)
                data = b""
                while not data.endswith(b"\n"):
                    part = connection.recv(65536)
                    if not part:
                        break
                    data += part
                self.lines.append(data)

    def stop(self):
        self.running = False
        self.thread.join(5)
        self.server.close()


class SocialDraft(unittest.TestCase):
    def setUp(self):
        # The activation port is the machine's: other test runs beside this one take turns.
        self.addCleanup(e2e.take_port_lock(49731).close)
        self.log = e2e.ScreenReaderLog()
        root = e2e.isolated_environment()["QUILMO_DATA_ROOT"]
        for folder in ("QuilmoSocial", "Word"):
            shutil.rmtree(os.path.join(root, folder), ignore_errors=True)
        self.temp = os.path.join(root, "QuilmoSocial", "Temp")
        os.makedirs(self.temp)

    def test_the_draft_opens_is_deleted_and_returns_with_the_edit(self):
        listener = ActivationListener()
        self.addCleanup(listener.stop)
        draft = os.path.join(self.temp, "QuilmoSocialDraft-20260101-120000-ab12cd34.json")
        with open(draft, "w", encoding="utf-8", newline="\r\n") as f:
            json.dump({"source": "QuilmoSocial", "mode": "return_to_social", "token": TOKEN,
                       "title": "Reply to Sam", "text": "Café", "created": "2026-01-01"},
                      f, indent=2, ensure_ascii=False)
        word, _ = e2e.start_window("QuilmoWord", "--social-draft-file", draft,
                                   title="Reply to Sam - Quilmo Word", focused="Document text")
        self.addCleanup(word.stop)
        self.log.wait_spoken("Opened Reply to Sam from QuilmoSocial", timeout=20, pid=word.pid)
        self.assertFalse(os.path.exists(draft))
        window = word.wait_window("Reply to Sam - Quilmo Word")
        e2e.type_text(" au lait", window=window)
        e2e.send_keys("ctrl+alt+s", window=window)
        self.log.wait_spoken("Returned draft to QuilmoSocial", timeout=20, pid=word.pid)
        e2e.poll(lambda: listener.lines, 10, message="nothing came to the port")
        self.assertEqual(listener.lines[0], (
            '{"action":"quilmoword_return","token":"%s","text":"Café au lait"}\n' % TOKEN
        ).encode("utf-8"))

        # A second start hands over a draft without a token: the running copy refuses
        # it in a box the reader reads, and the file stays in QuilmoSocial's Temp.
        tokenless = os.path.join(self.temp, "QuilmoSocialDraft-20260101-120500-00ff00ff.json")
        with open(tokenless, "w", encoding="utf-8") as f:
            json.dump({"source": "QuilmoSocial", "mode": "return_to_social", "title": "Lost",
                       "text": "no way back"}, f)
        second = e2e.start_program("QuilmoWord", "--social-draft-file", tokenless)
        self.addCleanup(second.stop)
        self.assertEqual(second.wait_exit(20), 0, second.output())
        self.log.wait_spoken("Could not open QuilmoSocial draft", timeout=20, pid=word.pid)
        self.log.wait_read(lambda text: "because its return token is missing" in text,
                           timeout=20, pid=word.pid)
        box = word.wait_window("Quilmo Word")
        e2e.send_keys("Return", window=box)
        self.assertTrue(os.path.exists(tokenless))
        self.assertEqual(len(e2e.find_windows("Reply to Sam - Quilmo Word", word.pid)), 1)


if __name__ == "__main__":
    unittest.main()
