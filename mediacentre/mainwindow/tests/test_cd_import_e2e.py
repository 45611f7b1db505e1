#!/usr/bin/python3
"""QuilmoMediaCentre's hidden CD Import task on a disc image under the virtual
desktop: a BIN/CUE of three sox tones with CD-Text stands in the drive, the keys
read the disc and import it, and the screen reader hears the refresh, the track
count, each track's progress and the end; three MP3 files carry the titles."""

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
TITLE = "Quilmo Media Centre"
ARTIST = "The Testers"
ALBUM = "Tone Album"
TITLES = ["Low Tone", "Middle Tone", "High Tone"]
SECONDS = 2


def make_disc(folder):
    """A cue sheet with CD-Text over one raw CD-DA file of three tones."""
    data = b""
    for i in range(len(TITLES)):
        data += subprocess.run(
            ["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer",
             "-L", "-t", "raw", "-", "synth", str(SECONDS), "sine", str(330 * (i + 1))],
            check=True, capture_output=True, timeout=60).stdout
    with open(os.path.join(folder, "tones.bin"), "wb") as f:
        f.write(data)
    lines = [f'PERFORMER "{ARTIST}"', f'TITLE "{ALBUM}"', 'FILE "tones.bin" BINARY']
    for i, title in enumerate(TITLES):
        lines += [f"  TRACK {i + 1:02d} AUDIO", f'    TITLE "{title}"',
                  f'    PERFORMER "{ARTIST}"', f"    INDEX 01 00:{i * SECONDS:02d}:00"]
    cue = os.path.join(folder, "tones.cue")
    with open(cue, "w") as f:
        f.write("\n".join(lines) + "\n")
    return cue


def tag(path, name):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries", f"format_tags={name}",
                             "-of", "default=nw=1:nk=1", path],
                            capture_output=True, text=True, timeout=60)
    return result.stdout.strip()


class CdImportEndToEnd(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-cd-e2e-")
        data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(data)
        self.out = os.path.join(self.root, "imports")
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9", "cd_import_folder": self.out,
                       "cd_import_format": "MP3 128K"}, f)
        with open(os.path.join(data, "radio_stations.json"), "w") as f:
            f.write("[]")
        self.cue = make_disc(self.root)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_three_tracks_of_a_disc_image_are_imported_to_mp3_with_their_titles(self):
        self.program = e2e.start_program(
            PROGRAM, env={"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"),
                          "QUILMO_CD_DEVICES": self.cue})
        pid = self.program.pid
        window = self.program.wait_window(TITLE, timeout=45)
        e2e.activate_window(window)
        e2e.send_keys("ctrl+shift+5")
        self.log.wait_spoken("1 CD drive found.", pid=pid)
        # Drive choice, Refresh, then Read disc (the album fields are hidden).
        e2e.send_keys("Tab", "Tab", "space")
        self.log.wait_spoken("3 tracks loaded.", pid=pid)
        e2e.send_keys("alt+i")
        self.log.wait_read(re.compile("^Confirm CD Import"), pid=pid)
        e2e.send_keys("Return")
        folder = os.path.join(self.out, f"{ARTIST} - {ALBUM}")
        done = f"CD import complete. 3 tracks imported to {folder}."
        self.log.wait_spoken(done, timeout=60, pid=pid)

        spoken = self.log.spoken(pid=pid)
        start = spoken.index("CD import started.")
        progress = []
        for i, title in enumerate(TITLES):
            name = f"{ARTIST} - {title}"
            progress += [f"Importing track {i + 1} of 3, {name}.", f"{name} complete."]
        self.assertEqual(spoken[start:], ["CD import started.", *progress, done])

        files = sorted(os.listdir(folder))
        self.assertEqual(files, [f"{i + 1:02d} - {ARTIST} - {t}.mp3" for i, t in enumerate(TITLES)])
        for i, name in enumerate(files):
            path = os.path.join(folder, name)
            self.assertEqual(tag(path, "title"), TITLES[i])
            self.assertEqual(tag(path, "album"), ALBUM)
            self.assertEqual(tag(path, "track").split("/")[0], str(i + 1))
            seconds = float(subprocess.run(
                ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                 "default=nw=1:nk=1", path], capture_output=True, text=True, timeout=60).stdout)
            self.assertAlmostEqual(seconds, SECONDS, delta=0.2)


if __name__ == "__main__":
    unittest.main()
