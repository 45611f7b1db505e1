#!/usr/bin/python3
"""The Radio task under the virtual desktop with real keys: a preset made from a
station whose name holds quotes, a semicolon and non-ASCII letters gives a
launcher that desktop-file-validate accepts, and its Exec line, parsed by the
Desktop Entry rules and run without a shell, starts a player-only session that
plays that station in mpv."""

import configparser
import json
import os
import re
import subprocess
import sys
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "mediacentre", "player", "tests"))
import quilmo_e2e as e2e  # noqa: E402
from test_media_centre_e2e import TITLE, MediaCentreCase  # noqa: E402
from test_player_e2e import mpv_property  # noqa: E402

PROGRAM = "QuilmoMediaCentre"
STATION = 'Café "Nuit"; Ünder $HOME 100%'


def exec_arguments(value):
    """The argument vector of a Desktop Entry Exec value: the string escapes of
    the file format first, then quoting (inside double quotes a backslash escapes
    '"', '`', '$' and '\\'), then '%%' as '%'."""
    unescaped, i = "", 0
    string_escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in string_escapes:
            unescaped += string_escapes[value[i + 1]]
            i += 2
        else:
            unescaped += value[i]
            i += 1
    args, current, quoted, started, i = [], "", False, False, 0
    while i < len(unescaped):
        c = unescaped[i]
        if quoted:
            if c == "\\" and i + 1 < len(unescaped) and unescaped[i + 1] in '"`$\\':
                current += unescaped[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                args.append(current)
            current, started = "", False
        else:
            current += c
            started = True
        i += 1
    if quoted:
        raise ValueError("unterminated quote in Exec")
    if started:
        args.append(current)
    return [a.replace("%%", "%") for a in args]


class RadioEndToEnd(MediaCentreCase):
    def setUp(self):
        super().setUp()
        streams = os.path.join(self.root, "streams")
        os.makedirs(streams)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=f=440:d=20", "-ac", "1", "-b:a", "64k",
                        os.path.join(streams, "stream.mp3")], check=True, timeout=60)
        self.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE_DIR, "mediacentre", "player", "tests",
                                              "stream_server.py"), streams],
            stdout=subprocess.PIPE, text=True)
        self.stream_url = f"http://127.0.0.1:{int(self.server.stdout.readline())}/icy"
        # The directory comes from the cached copy: the maker's server is a closed port.
        with open(os.path.join(self.data, "radio_stations.json"), "w", encoding="utf-8") as f:
            json.dump([{"name": STATION, "category": "Classical",
                        "stream_url": self.stream_url}], f, ensure_ascii=False)

    def tearDown(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        super().tearDown()

    def test_a_preset_launcher_validates_and_its_exec_line_plays_the_station(self):
        program = self.start()
        window = program.wait_window(TITLE)
        e2e.poll(lambda: e2e.active_window() == window, 10, message="main window not active")
        # Radio, the second category, its station list; then Tab to "Add preset".
        e2e.send_keys("alt+1")
        self.log.wait_spoken("Radio.", pid=program.pid)
        e2e.send_keys("Down", "Return")
        self.log.wait_read(re.compile("^Stations, .*" + re.escape(STATION)), pid=program.pid)
        e2e.send_keys(*(["Tab"] * 5))
        self.log.wait_read(re.compile("^Add preset"), pid=program.pid)
        e2e.send_keys("space")
        presets = program.wait_window("Presets")
        self.log.wait_read(re.compile("Preset 1, empty"), pid=program.pid)
        e2e.send_keys("Tab", "space", window=presets)
        self.log.wait_spoken(f"Preset 1 set to {STATION}.", pid=program.pid)
        with open(os.path.join(self.data, "settings.json"), encoding="utf-8") as f:
            settings = json.load(f)
        self.assertEqual(settings["presets"]["1"]["name"], STATION)
        self.assertEqual(settings["favourites"][0]["stream_url"], self.stream_url)

        launcher = os.path.join(self.data, "Presets", "Preset1.desktop")
        self.assertEqual(settings["presets"]["1"]["shortcut"], launcher)
        check = subprocess.run(["desktop-file-validate", launcher], capture_output=True,
                               text=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        entry = configparser.RawConfigParser(interpolation=None, strict=False)
        entry.optionxform = str
        entry.read(launcher, encoding="utf-8")
        argv = exec_arguments(entry["Desktop Entry"]["Exec"])
        self.assertEqual(os.path.realpath(argv[0]), os.path.realpath(e2e.bin_path(PROGRAM)))
        self.assertEqual(argv[1:], ["--player-only", "--play-url", self.stream_url,
                                    "--station-name", STATION, "--station-category",
                                    "Classical"])

        # One instance at a time: the launcher's start must be the first.
        program.stop()
        self.programs.remove(program)
        self.log.mark()
        player = self.start(*argv[1:], wait=False)
        self.log.wait_spoken(f"Connecting to {STATION}.", timeout=20, pid=player.pid)
        e2e.poll(lambda: mpv_property(player.pid, "path") == self.stream_url, 20,
                 message="mpv did not open the station")
        # A session of the player alone: the main window stays hidden.
        self.assertEqual(e2e.find_windows(TITLE, player.pid), [])


if __name__ == "__main__":
    unittest.main()
