#!/usr/bin/python3
"""The running QuilmoMediaCentre takes a second start's files and what comes on
its loopback port 127.0.0.1:49735, under the virtual desktop with real mpv."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
sys.path.insert(0, os.path.join(SOURCE_DIR, "mediacentre", "player", "tests"))
from test_player_e2e import mpv_property  # noqa: E402

PROGRAM = "QuilmoMediaCentre"
TITLE = "Quilmo Media Centre"
PORT = 49735
RUNUSER = "/usr/sbin/runuser"


def visible_main_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                         capture_output=True, text=True, timeout=10).stdout
    return out.split()


def send(data, user=None):
    """Sends the bytes to the port and closes, as a client of ours or of `user`."""
    script = ("import socket,sys\n"
              "s=socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
              "try:\n  s.sendall(sys.stdin.buffer.read())\n  s.shutdown(socket.SHUT_WR)\n"
              "  s.recv(1)\nexcept OSError:\n  pass\n")  # a refused client may be cut off at any step
    command = ["/usr/bin/python3", "-c", script, str(PORT)]
    if user:
        command = [RUNUSER, "-u", user, "--"] + command
    subprocess.run(command, input=data, check=True, timeout=20)


class ReceiverCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-receiver-e2e-")
        os.chmod(self.root, 0o755)
        self.data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(self.data)
        self.write_settings({})
        with open(os.path.join(self.data, "radio_stations.json"), "w") as f:
            f.write("[]")
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def write_settings(self, values):
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9", **values}, f)

    def start(self, *args):
        program = e2e.start_program(PROGRAM, *args, env={
            "QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"),
            "QUILMO_MEDIA_CENTRE_DIAGNOSTICS": "1"})
        self.programs.append(program)
        return program

    def handled(self, action):
        """Whether the running program has logged handling a command with this action."""
        try:
            with open(os.path.join(self.data, "media_centre_diagnostics.txt")) as f:
                text = f.read()
        except OSError:
            return 0
        return text.count(f"single instance command received; action={action}")


class SecondStart(ReceiverCase):
    def test_play_files_plays_them_in_the_running_instance_in_natural_order(self):
        tones = {}
        for name, hz in (("b", 550), ("a", 440)):
            path = os.path.join(self.root, name + ".mp3")
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                            f"sine=f={hz}:d=2", "-ac", "1", "-b:a", "64k", path],
                           check=True, timeout=60)
            tones[name] = path
        running = self.start()
        running.wait_window(TITLE, timeout=30)

        begun = time.monotonic()
        second = self.start("--play-files", tones["b"], tones["a"])
        self.assertEqual(second.wait_exit(10), 0, second.output())
        self.assertLess(time.monotonic() - begun, 10)
        running.wait_window("a - Quilmo Media Player", timeout=30)
        e2e.poll(lambda: not visible_main_windows(), 10, message="the main window stayed shown")

        played = []

        def follow():
            path = mpv_property(running.pid, "path")
            if path and (not played or played[-1] != path):
                played.append(path)
            return len(played) == 2
        e2e.poll(follow, 30, interval=0.1, message=f"played only {played}")
        self.assertEqual([os.path.basename(p) for p in played], ["a.mp3", "b.mp3"])
        self.assertTrue(running.running())


def port_open():
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
        return True
    except OSError:
        return False


class LoopbackPort(ReceiverCase):
    def start_hidden(self):
        self.write_settings({"minimize_to_tray_on_exit": True})
        running = self.start("--start-minimized-to-tray")
        # A bare connection is dropped unread: it only shows the listener is up.
        e2e.poll(lambda: running.running() and port_open(), 30, message="no listener")
        e2e.poll(lambda: not visible_main_windows(), 10, message="the main window stayed shown")
        return running

    def test_none_does_nothing_oversized_is_cut_off_and_other_text_restores(self):
        self.start_hidden()
        send(b'{"action": "none"}')
        e2e.poll(lambda: self.handled("none") == 1, 10, message="none was not handled")
        self.assertEqual(visible_main_windows(), [])

        # Not JSON would restore, but 70 KiB of it is cut off unread; the "none"
        # after it shows it was dealt with (one connection at a time).
        send(b"!" * (70 * 1024))
        send(b'{"action": "none"}')
        e2e.poll(lambda: self.handled("none") == 2, 10, message="none was not handled")
        self.assertEqual(visible_main_windows(), [])
        self.assertEqual(self.handled("restore"), 0)

        send(b"not json")
        e2e.poll(visible_main_windows, 10, message="the main window was not restored")
        self.assertEqual(self.handled("restore"), 1)

    @unittest.skipUnless(os.geteuid() == 0 and os.access(RUNUSER, os.X_OK),
                         "needs root and runuser to connect as another user")
    def test_another_users_client_is_refused(self):
        self.start_hidden()
        send(b"not json", user="nobody")
        send(b'{"action": "none"}')
        e2e.poll(lambda: self.handled("none") == 1, 10, message="none was not handled")
        self.assertEqual(visible_main_windows(), [])
        self.assertEqual(self.handled("restore"), 0)


if __name__ == "__main__":
    unittest.main()
