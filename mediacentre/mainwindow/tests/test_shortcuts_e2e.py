#!/usr/bin/python3
"""QuilmoMediaCentre's keyboard reach beyond its windows, under the virtual
desktop: the global play/pause key pauses mpv while another program's window is
active and the close key ends the program, whose grab is then free for others;
the Command Centre runs the row Enter takes."""

import ctypes
import json
import os
import re
import shutil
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
PALETTE = "Quilmo Command Centre"

# X modifier bits.
CONTROL, MOD1, MOD4 = 1 << 2, 1 << 3, 1 << 6


def mpv_property(pid, name):
    """A property of the mpv the program `pid` started, or None."""
    import socket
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
                    reply += s.recv(4096)
                for line in reply.splitlines():
                    message = json.loads(line)
                    if "error" in message:
                        return message.get("data")
        except OSError:
            return None
    return None


def grab_succeeds(keysym, modifiers):
    """Whether a fresh X client can grab the key on the root window (and lets go)."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                           ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    errors = []
    handler = handler_type(lambda display, event: errors.append(1) or 0)
    x.XSetErrorHandler.argtypes = [handler_type]
    x.XSetErrorHandler(handler)
    display = x.XOpenDisplay(None)
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(keysym.encode()))
    x.XGrabKey(display, code, modifiers, x.XDefaultRootWindow(display), 1, 1, 1)
    x.XSync(display, 0)
    x.XCloseDisplay(display)
    return not errors


class ShortcutsEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-shortcuts-e2e-")
        data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9"}, f)
        self.env = {"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData")}
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if isinstance(process, subprocess.Popen):
                process.kill()
                process.wait()
            else:
                process.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_global_play_pause_reaches_mpv_from_another_window_and_the_key_is_freed(self):
        tone = os.path.join(self.root, "hotkey tone.mp3")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=f=440:d=120", "-ac", "1", "-b:a", "64k", tone],
                       check=True, timeout=60)
        program = e2e.start_program(PROGRAM, "--open-file", tone, env=self.env)
        self.processes.append(program)
        program.wait_window("hotkey tone - Quilmo Media Player", timeout=20)
        # Past the start's focus retries, which would bring the player back to the front.
        e2e.poll(lambda: (mpv_property(program.pid, "time-pos") or 0) > 2, 15,
                 message="mpv did not play")
        # Held by the program: nobody else can take the key.
        e2e.poll(lambda: not grab_succeeds("p", CONTROL | MOD1 | MOD4), 10,
                 message="the play/pause key was not grabbed")

        other = subprocess.Popen([e2e.bin_path("desk_other_window"),
                                  os.path.join(self.root, "typed")])
        self.processes.append(other)
        window = e2e.wait_for_window("Desk Other Window")
        e2e.activate_window(window)
        e2e.poll(lambda: e2e.active_window() == window, 10, message="other window not active")

        subprocess.run(["xdotool", "key", "ctrl+alt+super+p"], check=True, timeout=10)
        e2e.poll(lambda: mpv_property(program.pid, "pause") is True, 10,
                 message="mpv was not paused")
        self.assertEqual(e2e.active_window(), window)
        subprocess.run(["xdotool", "key", "ctrl+alt+super+p"], check=True, timeout=10)
        e2e.poll(lambda: mpv_property(program.pid, "pause") is False, 10,
                 message="mpv did not resume")

        # The global close key ends the program, and its grabs go with it.
        subprocess.run(["xdotool", "key", "ctrl+alt+super+x"], check=True, timeout=10)
        program.wait_exit(15)
        self.assertTrue(grab_succeeds("p", CONTROL | MOD1 | MOD4))

    def test_command_centre_enter_runs_the_selected_row(self):
        program = e2e.start_program(PROGRAM, env=self.env)
        self.processes.append(program)
        main = program.wait_window("Quilmo Media Centre")
        e2e.activate_window(main)

        self.log.mark()
        e2e.send_keys("ctrl+shift+c", window=main)
        palette = e2e.wait_for_window(PALETTE)
        checker = os.path.join(SOURCE_DIR, "tests", "e2e", "atspi_check.py")
        result = subprocess.run(["/usr/bin/python3", checker, "--pid", str(program.pid),
                                 "--title", PALETTE], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        e2e.type_text("sound control", window=palette)
        e2e.send_keys("Return", window=palette)
        self.log.wait_spoken(re.compile(r"^Sound Control\.$"))
        e2e.poll(lambda: not e2e.find_windows(PALETTE), 10, message="palette still open")

        # A player entry without a player window says so.
        e2e.send_keys("ctrl+shift+c", window=main)
        palette = e2e.wait_for_window(PALETTE)
        e2e.type_text("player volume up", window=palette)
        e2e.send_keys("Return", window=palette)
        self.log.wait_spoken(re.compile(r"^No player window is open\.$"))


if __name__ == "__main__":
    unittest.main()
