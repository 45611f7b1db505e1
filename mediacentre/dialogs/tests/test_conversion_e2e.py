#!/usr/bin/python3
"""QuilmoMediaCentre's Audio Converter under the virtual desktop, killed outright
while the real ffmpeg writes a long sox-made source: the next start leaves
nothing of the conversion beside the output and says what it did."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoMediaCentre"
CONVERTER = "Audio Converter"
MAIN = "Quilmo Media Centre"
STOPPED = ("The audio conversion was stopped: 0 of 1 files were converted, and the "
           "unfinished file was removed.")


class ConversionKilled(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-convert-e2e-")
        self.data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(self.data)
        self.out = os.path.join(self.root, "converted")
        os.makedirs(self.out)
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9",
                       "audio_converter_output_folder": self.out,
                       "audio_converter_format": "WAV"}, f)
        with open(os.path.join(self.data, "radio_stations.json"), "w") as f:
            f.write("[]")
        self.source = os.path.join(self.root, "long talk.flac")
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", self.source,
                        "synth", "600", "sine", "440"], check=True, timeout=60)
        # The real ffmpeg, reading at the pace of playback, so that the output is
        # still being written when the kill comes.
        slow = os.path.join(self.root, "slow")
        os.makedirs(slow)
        with open(os.path.join(slow, "ffmpeg"), "w") as f:
            f.write(f'#!/bin/sh\nexec {shutil.which("ffmpeg")} -re "$@"\n')
        os.chmod(os.path.join(slow, "ffmpeg"), 0o755)
        self.env = {"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"),
                    "PATH": slow + os.pathsep + os.environ["PATH"]}
        self.program = None
        self.strays = []

    def tearDown(self):
        if self.program:
            self.program.stop()
        e2e.end_processes(self.strays, 2)
        shutil.rmtree(self.root, ignore_errors=True)

    def ffmpegs(self, pid):
        found = []
        for child, start in e2e.descendants(pid):
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().strip() == "ffmpeg":
                        found.append((child, start))
            except OSError:
                pass
        return found

    def test_a_conversion_killed_while_ffmpeg_writes_is_ended_and_told_at_the_next_start(self):
        self.program, window = e2e.start_window(
            PROGRAM, "--convert-file", self.source, title=CONVERTER, focused="Load files",
            env=self.env)
        pid = self.program.pid
        # Alt+C is shared by Convert and Close: the first press reaches Convert.
        e2e.send_keys("alt+c")
        e2e.wait_focused(self.program, window, "Convert")
        e2e.send_keys("space")
        self.log.wait_spoken("Conversion started.", pid=pid)

        def written():
            return [name for name in os.listdir(self.out)
                    if os.path.getsize(os.path.join(self.out, name)) > 100000]
        e2e.poll(written, timeout=30, message="the conversion was never seen writing")
        self.strays = self.ffmpegs(pid)
        self.assertTrue(self.strays)
        os.kill(pid, signal.SIGKILL)
        self.program.process.wait(10)
        e2e.poll(lambda: not [p for p, s in self.strays if e2e._process_stat(p)], timeout=5,
                 message="ffmpeg went on writing after its program was killed")

        self.program = e2e.start_program(PROGRAM, env=self.env)
        pid = self.program.pid
        self.program.wait_window(MAIN, timeout=45)
        self.log.wait_spoken(STOPPED, timeout=30, pid=pid)
        self.assertEqual(os.listdir(self.out), [])
        journal = os.path.join(self.data, "Journal")
        self.assertEqual(os.listdir(journal) if os.path.isdir(journal) else [], [])


if __name__ == "__main__":
    unittest.main()
