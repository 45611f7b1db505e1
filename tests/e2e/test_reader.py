#!/usr/bin/python3
"""The stand-in's reading: what a screen reader says as the focus moves through a
window of known controls, and that its reading stays out of speech while another
screen reader (Orca) reads the screen."""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e as e2e  # noqa: E402

TITLE = "Reader test window"


class FakeSpeechDispatcher:
    """A speech-dispatcher daemon on a Unix socket (SSIP) that keeps what it is
    asked to say; the stand-in's client reaches it through SPEECHD_ADDRESS."""

    def __init__(self, path):
        self.path = path
        self.spoken = []
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(8)
        threading.Thread(target=self._accept, daemon=True).start()

    def address(self):
        return f"unix_socket:{self.path}"

    def _accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        reader = connection.makefile("rb")
        try:
            while True:
                line = reader.readline()
                if not line:
                    return
                command = line.decode(errors="replace").strip()
                verb = command.split(" ")[0].upper()
                if verb == "SPEAK":
                    connection.sendall(b"230 OK RECEIVING DATA\r\n")
                    lines = []
                    while True:
                        data = reader.readline()
                        if not data or data.rstrip(b"\r\n") == b".":
                            break
                        text = data.decode(errors="replace").rstrip("\r\n")
                        lines.append(text[1:] if text.startswith("..") else text)
                    self.spoken.append("\n".join(lines))
                    connection.sendall(b"225-1\r\n225 OK MESSAGE QUEUED\r\n")
                elif verb == "HISTORY":
                    connection.sendall(b"245-1\r\n245 OK CLIENT ID SENT\r\n")
                elif verb == "QUIT":
                    connection.sendall(b"231 HAPPY HACKING\r\n")
                    return
                else:
                    connection.sendall(b"200 OK\r\n")
        except OSError:
            return
        finally:
            connection.close()

    def close(self):
        self.server.close()


class Reading(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()

    def start_window(self):
        program = e2e.start_program("e2e_named_window", "--title", TITLE)
        self.addCleanup(program.stop)
        window = program.wait_window(TITLE)
        e2e.activate_window(window)
        return program

    def test_tab_and_keys_read_name_role_state_value_and_position(self):
        program = self.start_window()
        self.log.wait_read(TITLE, pid=program.pid)
        self.log.wait_read("Search text, text, one line", pid=program.pid)
        # Key, then what a screen reader says: the next control's name and role,
        # its value or state, and an item's place in its list.
        steps = [
            ("Tab", re.compile(r"^Notes, text, (first|second)$")),
            ("Tab", "Stations, table, Alpha, 1 of 2"),
            ("Down", "Beta, 2 of 2"),
            ("Tab", "Episodes, table, Morning, 3:20, 1 of 2"),
            ("Down", "blank, 2 of 2"),
            ("Tab", "Output device, combo box, Speakers"),
            ("Tab", "Repeat, check box, not checked"),
            ("space", "checked"),
            ("Tab", "OK, push button"),
            ("shift+Tab", "Repeat, check box, checked"),
        ]
        for key, heard in steps:
            with self.subTest(key=key, heard=heard):
                self.log.mark()
                e2e.send_keys(key)
                self.log.wait_heard(heard, pid=program.pid)

    def test_orca_running_keeps_the_reading_out_of_speech(self):
        folder = tempfile.mkdtemp(prefix="quilmo-reader-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        speech = FakeSpeechDispatcher(os.path.join(folder, "speechd.sock"))
        self.addCleanup(speech.close)
        log_path = os.path.join(folder, "sr.log")
        env = dict(os.environ, QUILMO_SCREEN_READER_SOCKET=os.path.join(folder, "sr.sock"),
                   QUILMO_SCREEN_READER_LOG=log_path, SPEECHD_ADDRESS=speech.address())
        for name in ("QUILMO_SCREEN_READER_SILENT", "QUILMO_SCREEN_READER_NO_READING"):
            env.pop(name, None)
        orca_path = os.path.join(folder, "orca")
        os.symlink(shutil.which("sleep"), orca_path)
        orca = subprocess.Popen([orca_path, "300"])
        self.addCleanup(lambda: (orca.kill(), orca.wait()))

        stand_in = subprocess.Popen([e2e.bin_path("jfw.exe")], env=env, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: (stand_in.terminate(), stand_in.wait(10)))
        e2e.poll(lambda: os.path.exists(env["QUILMO_SCREEN_READER_SOCKET"]), 30,
                 message="the second stand-in did not start")
        log = e2e.ScreenReaderLog(log_path, from_start=True)

        def say(text):
            subprocess.run([e2e.bin_path("jfw.exe"), "--speak", text], env=env, check=True,
                           timeout=30)

        program = self.start_window()
        log.wait_read("Search text, text, one line", pid=program.pid, timeout=15)
        e2e.send_keys("Tab")
        log.wait_read(re.compile("^Notes, text"), pid=program.pid)
        say("program speech")  # the speech queue is in order: once this arrives,
        e2e.poll(lambda: "program speech" in speech.spoken, 15,  # the reading would have
                 message=f"the program's speech was not spoken (got {speech.spoken})")
        self.assertEqual(speech.spoken, ["program speech"], "the reading was spoken beside Orca")

        # Without Orca the same reading is spoken.
        orca.kill()
        orca.wait()
        log.mark()
        e2e.send_keys("Tab")
        log.wait_read(re.compile("^Stations"), pid=program.pid)
        e2e.poll(lambda: any(t.startswith("Stations") for t in speech.spoken), 15,
                 message=f"the reading was not spoken without Orca (got {speech.spoken})")


if __name__ == "__main__":
    unittest.main()
