#!/usr/bin/python3
"""QuilmoWord's start under the virtual desktop beside the stand-in screen reader,
with the engine's host window in the main window's place: a second start hands a
relative path over absolute and ends, a start without arguments brings the
window forward maximised, hand-offs with a wrong token or from another user
change nothing, and a start beside NVDA is refused with the JAWS box."""

import json
import os
import re
import shutil
import signal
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
import atspi_check  # noqa: E402

HOST = "word_engine_host"
PROGRAM = "QuilmoWord"
PORT = 48117
TOKEN = "QuilmoWordActivate"
REFUSED = "Quilmo has detected that no screen reader is running. This application has closed."


def window_states(window):
    out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_STATE"], capture_output=True,
                         text=True, timeout=10).stdout
    return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))


def maximised(window):
    return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= window_states(window)


def send_raw(message):
    # Held until the listener closes, as the program's own sender does: the owner of
    # a socket already closed cannot be told, and such a request is refused.
    with socket.create_connection(("127.0.0.1", PORT), timeout=2) as connection:
        try:
            connection.sendall(message)
            connection.shutdown(socket.SHUT_WR)
            connection.recv(1)
        except OSError:
            pass


class WordEngineCase(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-word-e2e-")
        os.chmod(self.root, 0o755)
        self.addCleanup(shutil.rmtree, self.root, True)
        self.data = os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "Word")
        shutil.rmtree(self.data, ignore_errors=True)

    def folder(self, name, files):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        for file_name, text in files.items():
            with open(os.path.join(path, file_name), "w") as f:
                f.write(text)
        return path

    def start_host(self):
        here = self.folder("host", {"rel.txt": "the host's own file"})
        program, accessible = e2e.start_window(HOST, title="Untitled - Quilmo Word",
                                               focused="Document text", cwd=here)
        self.addCleanup(program.stop)
        return program, program.wait_window("Untitled - Quilmo Word"), accessible

    def editor_text(self, accessible):
        return atspi_check.focused_text(accessible)


class HandOff(WordEngineCase):
    def test_a_second_start_opens_its_relative_path_in_the_running_window(self):
        host, window, accessible = self.start_host()
        self.assertTrue(maximised(window), window_states(window))
        elsewhere = self.folder("elsewhere", {"rel.txt": "Opened from elsewhere\nsecond line"})
        began = time.monotonic()
        second = e2e.start_program(PROGRAM, "--open-file", "rel.txt", cwd=elsewhere)
        self.addCleanup(second.stop)
        self.assertEqual(second.wait_exit(10), 0, second.output())
        self.assertLess(time.monotonic() - began, 2.0)
        self.log.wait_spoken("Opened rel.txt", pid=host.pid)
        e2e.poll(lambda: e2e.window_title(window) == "rel.txt - Quilmo Word", 10,
                 message=lambda: f"title {e2e.window_title(window)!r}")
        e2e.poll(lambda: self.editor_text(accessible) == "Opened from elsewhere\nsecond line", 10,
                 message=lambda: f"editor holds {self.editor_text(accessible)!r}")
        self.assertEqual(e2e.find_windows(pid=second.pid), [])

    def test_a_start_without_arguments_brings_the_window_forward_maximised(self):
        host, window, accessible = self.start_host()
        # The window's own start brings it back for a moment after it shows: minimised
        # again until it stays so.
        def minimised():
            if "_NET_WM_STATE_HIDDEN" in window_states(window):
                return True
            subprocess.run(["xdotool", "windowminimize", str(window)], timeout=10)
            return False

        e2e.poll(minimised, 10, interval=0.3, message="the window did not minimise")
        self.log.mark()
        second = e2e.start_program(PROGRAM)
        self.addCleanup(second.stop)
        self.assertEqual(second.wait_exit(10), 0, second.output())
        e2e.poll(lambda: e2e.active_window() == window, 10,
                 message="the running window did not come forward")
        e2e.poll(lambda: maximised(window), 5, message=lambda: f"states {window_states(window)}")
        e2e.wait_focused(host, accessible, "Document text")
        self.assertNotIn("QuilmoWord is already running.", self.log.spoken())

    def test_a_wrong_token_or_another_user_changes_nothing(self):
        host, window, accessible = self.start_host()
        target = self.folder("target", {"doc.txt": "must not open"})
        path = os.path.join(target, "doc.txt")
        self.log.mark()
        send_raw(json.dumps({"token": "Wrong", "path": path}).encode() + b"\n")
        send_raw(b"{\"token\": \"" + TOKEN.encode() + b"\"")  # broken JSON
        # The right token from another user's process: refused before it is read.
        other = subprocess.run(
            ["runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c",
             "import json, socket, sys\ns = socket.create_connection(('127.0.0.1', 48117), 2)\n"
             "try:\n"
             "    s.sendall(json.dumps({'token': sys.argv[1], 'path': sys.argv[2]}).encode() + b'\\n')\n"
             "    s.shutdown(socket.SHUT_WR)\n    s.recv(1)\n"
             "except OSError:\n    pass\n",
             TOKEN, path], capture_output=True, text=True, timeout=20)
        self.assertEqual(other.returncode, 0, other.stderr)
        # A silent client does not hold the server: a good request after it is served.
        silent = socket.create_connection(("127.0.0.1", PORT), timeout=2)
        self.addCleanup(silent.close)
        good = self.folder("good", {"good.txt": "served"})
        send_raw(json.dumps({"token": TOKEN, "path": os.path.join(good, "good.txt")}).encode() + b"\n")
        self.log.wait_spoken("Opened good.txt", timeout=15, pid=host.pid)
        self.assertEqual([t for t in self.log.spoken(pid=host.pid) if t.startswith("Opened")],
                         ["Opened good.txt"])
        self.assertEqual(self.editor_text(accessible), "served")


class SavingUnderKill(WordEngineCase):
    def test_a_kill_during_a_text_save_leaves_the_old_file_whole(self):
        old = "".join(f"line {n} of the old document\n" for n in range(250000))
        folder = self.folder("saving", {"big.txt": old})
        path = os.path.join(folder, "big.txt")
        host, accessible = e2e.start_window(HOST, path, title="big.txt - Quilmo Word",
                                            focused="Document text", timeout=60)
        self.addCleanup(host.stop)
        window = host.wait_window("big.txt - Quilmo Word")
        e2e.send_keys("ctrl+Home", "x", window=window)
        e2e.poll(lambda: e2e.window_title(window) == "big.txt * - Quilmo Word", 20,
                 message=lambda: f"title {e2e.window_title(window)!r}")
        e2e.send_keys("ctrl+s", window=window)
        # Killed as soon as the save has begun writing (or at the latest when it is done).
        began = time.monotonic()
        while time.monotonic() - began < 10:
            if any(name.startswith(".big.txt.") for name in os.listdir(folder)):
                break
            with open(path, "rb") as f:
                if f.read(1) == b"x":
                    break
        os.kill(host.pid, signal.SIGKILL)
        host.process.wait(10)
        with open(path, encoding="utf-8") as f:
            self.assertIn(f.read(), (old, "x" + old))


class GuardBesideNvda(WordEngineCase):
    """Its jfw.exe and nvda.exe run in the refused start's own session, where no
    other test's start looks."""

    def test_the_start_is_refused_with_the_jaws_box(self):
        fake = os.path.join(self.root, "fake")
        os.makedirs(fake)
        for name in ("jfw.exe", "nvda.exe"):
            shutil.copy("/bin/sleep", os.path.join(fake, name))
        env = {**os.environ, **e2e.isolated_environment(), "GDK_BACKEND": "x11",
               **e2e.session_without_screen_reader()}
        start = subprocess.Popen(
            ["bash", "-c", f"{fake}/jfw.exe 60 & {fake}/nvda.exe 60 & sleep 0.2; "
                           f"exec {e2e.bin_path(HOST)}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=30)
            box = e2e.wait_for_window("Quilmo Word")
            self.assertEqual(e2e.find_windows("Untitled - Quilmo Word"), [])
            e2e.send_keys("Return", window=box)
            self.assertEqual(start.wait(10), 0)
        finally:
            if start.poll() is None:
                start.kill()
                start.wait()
            try:
                os.killpg(start.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


if __name__ == "__main__":
    unittest.main()
