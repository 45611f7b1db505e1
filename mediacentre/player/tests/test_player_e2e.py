#!/usr/bin/python3
"""QuilmoMediaCentre --open-file under the virtual desktop: the player window
comes up named after the file and real mpv plays it; the window passes the
AT-SPI checker."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoMediaCentre"
SOCKET_PREFIX = "quilmo-media-centre-mpv-app-"


def mpv_property(pid, name):
    """A property of the mpv the program `pid` started, or None."""
    folder = e2e.runtime_folder()
    for entry in os.listdir(folder):
        if not entry.startswith(f"{SOCKET_PREFIX}{pid}-"):
            continue
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.settimeout(2)
                s.connect(os.path.join(folder, entry))
                s.sendall(json.dumps({"command": ["get_property", name]}).encode() + b"\n")
                reply = b""
                while b"\n" not in reply:
                    chunk = s.recv(4096)
                    if not chunk:  # mpv closed the socket
                        break
                    reply += chunk
                for line in reply.splitlines():
                    message = json.loads(line)
                    if "error" in message:
                        return message.get("data")
        except OSError:
            continue  # the socket of an mpv that has ended
    return None


class PlayerCase(unittest.TestCase):
    """A fresh data root (the maker server pointed nowhere) and a tone named
    `TONE_NAME`.mp3 of `TONE_SECONDS`; the program is stopped afterwards."""
    TONE_NAME = "long tone"
    TONE_SECONDS = 360

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-player-e2e-")
        self.data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(self.data)
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9"}, f)
        self.tone = os.path.join(self.root, f"{self.TONE_NAME}.mp3")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        f"sine=f=440:d={self.TONE_SECONDS}", "-ac", "1", "-b:a", "64k", self.tone],
                       check=True, timeout=60)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def open_tone(self):
        """Starts the program on the tone; its player window, once mpv plays."""
        self.program = e2e.start_program(
            PROGRAM, "--open-file", self.tone,
            env={"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData")})
        window = self.program.wait_window(f"{self.TONE_NAME} - Quilmo Media Player", timeout=20)
        e2e.poll(lambda: (mpv_property(self.program.pid, "time-pos") or 0) > 0, 15,
                 message="mpv did not play")
        return window

    def check_names(self, title):
        """The AT-SPI checker passes the program's window `title`."""
        checker = os.path.join(SOURCE_DIR, "tests", "e2e", "atspi_check.py")
        result = subprocess.run(["/usr/bin/python3", checker, "--pid", str(self.program.pid),
                                 "--title", title],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class PlayerEndToEnd(PlayerCase):
    def test_open_file_plays_in_the_player_window(self):
        window = self.open_tone()
        e2e.poll(lambda: e2e.active_window() == window, 10, message="player not active")
        self.check_names("long tone - Quilmo Media Player")

    def test_mpv_ends_with_a_killed_program(self):
        self.open_tone()
        players = []
        for child, start in e2e.descendants(self.program.pid):
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().strip() == "mpv":
                        players.append((child, start))
            except OSError:
                pass
        self.assertTrue(players)
        self.addCleanup(e2e.end_processes, players, 2)
        os.kill(self.program.pid, signal.SIGKILL)
        self.program.process.wait(10)
        e2e.poll(lambda: not [p for p, s in players if e2e._process_stat(p)], timeout=5,
                 message="mpv played on after its program was killed")


if __name__ == "__main__":
    unittest.main()
