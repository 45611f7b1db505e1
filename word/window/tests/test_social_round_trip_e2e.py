#!/usr/bin/python3
"""QuilmoWord beside the real QuilmoSocial, signed in to the loopback Mastodon
server: Send to QuilmoSocial in an ordinary document with a selection opens New
Post in the running QuilmoSocial with the selection alone; Ctrl+Shift+W in New
Post hands the post to QuilmoWord, which says "Opened New Post from QuilmoSocial"
and deletes the draft, and Ctrl+Alt+S there puts the edit, é kept, back into the
composer."""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402

NEW_POST = re.compile(r"^New Post - \d+ of \d+ characters$")


class MastodonPeer:
    """The loopback Mastodon server as its own program, with one account."""

    def __init__(self, name):
        self.process = subprocess.Popen([e2e.bin_path("mastodon_peer"), "--account", name],
                                        stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        token = self.process.stdout.readline().split()
        if len(ready) != 2 or ready[0] != "READY" or len(token) != 4 or token[0] != "TOKEN":
            self.stop()
            raise AssertionError(f"mastodon_peer did not start: {ready} {token}")
        self.url = ready[1]
        _, self.name, self.account_id, self.token = token

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class SocialRoundTrip(unittest.TestCase):
    def setUp(self):
        # QuilmoSocial's activation port is the machine's: runs beside this one take turns.
        self.addCleanup(e2e.take_port_lock(49731).close)
        self.log = e2e.ScreenReaderLog()
        root = e2e.isolated_environment()["QUILMO_DATA_ROOT"]
        for folder in ("QuilmoSocial", "Word"):
            shutil.rmtree(os.path.join(root, folder), ignore_errors=True)
        self.social_data = os.path.join(root, "QuilmoSocial")
        self.temp = os.path.join(self.social_data, "Temp")
        self.peer = MastodonPeer("alice")
        self.addCleanup(self.peer.stop)
        self.sign_in()
        self.work = os.path.join(root, "..", "round-trip")
        os.makedirs(self.work, exist_ok=True)

    def sign_in(self):
        """alice's account as QuilmoSocial keeps it, her token not yet protected."""
        settings = os.path.join(self.social_data, "Settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "accounts.json"), "w", encoding="utf-8") as f:
            json.dump([{"instance": self.peer.url, "client_id": "client",
                        "client_secret": "s3cr3t", "access_token": self.peer.token,
                        "display_name": "alice", "account_id": self.peer.account_id,
                        "platform": "mastodon"}], f, indent=2)
        with open(os.path.join(settings, "settings.json"), "w", encoding="utf-8") as f:
            json.dump({"active_account": f"{self.peer.url}|{self.peer.account_id}"}, f)

    def hand_offs(self, pattern):
        return glob.glob(os.path.join(self.temp, pattern))

    def wait_composer(self, social, text):
        """QuilmoSocial's New Post, its post field focused and holding `text`."""
        composer = e2e.poll(lambda: (e2e.find_windows(NEW_POST, social.pid) or [None])[0], 30,
                            message=lambda: f"no New Post; heard {self.log.heard(social.pid)[-6:]}")
        accessible = atspi_check.find_window(pid=social.pid, title=NEW_POST)
        e2e.poll(lambda: atspi_check.focused_text(accessible) == text, 20,
                 message=lambda: f"the post field holds {atspi_check.focused_text(accessible)!r} "
                                 f"(in front: {e2e.active_window_title()!r}; heard "
                                 f"{self.log.heard(social.pid)[-6:]})")
        return composer

    def test_a_selection_opens_new_post_and_a_post_comes_back_edited(self):
        social = e2e.start_program("QuilmoSocial")
        self.addCleanup(social.stop)
        main = social.wait_window("QuilmoSocial", timeout=40)

        plain = os.path.join(self.work, "plain.txt")
        with open(plain, "w", encoding="utf-8") as f:
            f.write("keep this\nsend this line\nkeep that\n")
        word, _ = e2e.start_window("QuilmoWord", "--open-file", plain,
                                   title="plain.txt - Quilmo Word", focused="Document text")
        self.addCleanup(word.stop)
        document = word.wait_window("plain.txt - Quilmo Word")
        keys = ("ctrl+Home", "Down", "Home", "shift+End", "ctrl+alt+s")
        e2e.send_keys(*keys, window=document)

        def sent():
            if "Sent selection to QuilmoSocial" in self.log.spoken(word.pid):
                return True
            # QuilmoSocial's start repeats its activation, and one that lands while the
            # keys go takes them: played again, unless the selection went.
            if (e2e.active_window() != document and not self.hand_offs("QuilmoWordPost-*.txt")
                    and not e2e.find_windows(NEW_POST, social.pid)):
                e2e.send_keys(*keys, window=document)
            return False
        e2e.poll(sent, 30, message=lambda: f"Word did not send the selection; heard "
                                           f"{self.log.heard()[-8:]}; in front: "
                                           f"{e2e.active_window_title()!r}")
        composer = self.wait_composer(social, "send this line")
        self.assertEqual(len(self.hand_offs("QuilmoWordPost-*.txt")), 1)
        e2e.send_keys("Escape", window=composer)
        # The hand-off goes once its composer has closed.
        e2e.poll(lambda: not self.hand_offs("QuilmoWordPost-*.txt"), 10,
                 message=lambda: f"left {self.hand_offs('*')}")

        e2e.send_keys("ctrl+n", window=main)
        composer = self.wait_composer(social, "")
        e2e.type_text("Caf", window=composer)
        self.wait_composer(social, "Caf")
        # xdotool types é on a key it maps for the moment and maps back at once; a
        # busy desktop can read the key after that and lose it: typed again then.
        accessible = atspi_check.find_window(pid=social.pid, title=NEW_POST)

        def typed():
            if atspi_check.focused_text(accessible) == "Caf\u00e9":
                return True
            if atspi_check.focused_text(accessible) == "Caf":
                e2e.type_text("\u00e9", window=composer)
            return False

        e2e.poll(typed, 20, interval=2.0,
                 message=lambda: f"the post field holds {atspi_check.focused_text(accessible)!r}")
        self.wait_composer(social, "Caf\u00e9")
        e2e.send_keys("ctrl+shift+w", window=composer)
        self.log.wait_spoken("Opened draft in QuilmoWord", timeout=20, pid=social.pid)
        # QuilmoSocial's start of QuilmoWord hands the draft to the copy running.
        self.log.wait_spoken("Opened New Post from QuilmoSocial", timeout=30, pid=word.pid)
        e2e.poll(lambda: not self.hand_offs("QuilmoSocialDraft-*.json"), 10,
                 message=lambda: f"the draft stayed: {self.hand_offs('*')}")
        draft = word.wait_window("New Post - Quilmo Word")
        # QuilmoWord wins its window back for 350 ms after a hand-off; a user reads
        # the draft before typing, and a return sooner would be taken back from
        # the composer by its last try.
        e2e.poll(lambda: e2e.active_window() == draft, 10,
                 message=lambda: f"in front: {e2e.active_window_title()!r}")
        time.sleep(1)
        e2e.type_text(" au lait", window=draft)
        e2e.send_keys("ctrl+alt+s", window=draft)
        self.log.wait_spoken("Returned draft to QuilmoSocial", timeout=20, pid=word.pid)
        self.log.wait_spoken("Text returned from QuilmoWord", timeout=20, pid=social.pid)
        composer = self.wait_composer(social, "Caf\u00e9 au lait")
        self.assertEqual(e2e.active_window(), composer)
        e2e.send_keys("Escape", window=composer)


if __name__ == "__main__":
    unittest.main()
