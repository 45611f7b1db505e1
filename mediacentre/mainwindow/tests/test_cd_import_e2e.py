#!/usr/bin/python3
"""QuilmoMediaCentre's hidden CD Import task on a disc image under the virtual
desktop: a BIN/CUE of three sox tones with CD-Text stands in the drive, the keys
read the disc and import it, and the screen reader hears the refresh, the track
count, each track's progress and the end; three MP3 files carry the titles."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import wave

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
CD_DISC_CHANGED = ("The disc in the drive is not the one that was read. Put that disc back, "
                   "or press Read disc to import this one.")
CD_DISC_MISSING = "There is no disc in the drive. Put the disc back, then import again."


def make_disc(folder, tracks=None, artist=ARTIST, album=ALBUM):
    """A cue sheet (UTF-8) with CD-Text over one raw CD-DA file of tones: (title,
    seconds) for each track, three of SECONDS by default."""
    tracks = tracks or [(title, SECONDS) for title in TITLES]
    data = b""
    lines = [f'PERFORMER "{artist}"', f'TITLE "{album}"', 'FILE "tones.bin" BINARY']
    start = 0
    for i, (title, seconds) in enumerate(tracks):
        data += subprocess.run(
            ["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer",
             "-L", "-t", "raw", "-", "synth", str(seconds), "sine", str(330 * (i + 1))],
            check=True, capture_output=True, timeout=60).stdout
        lines += [f"  TRACK {i + 1:02d} AUDIO", f'    TITLE "{title}"',
                  f'    PERFORMER "{artist}"',
                  f"    INDEX 01 {start // 60:02d}:{start % 60:02d}:00"]
        start += seconds
    with open(os.path.join(folder, "tones.bin"), "wb") as f:
        f.write(data)
    cue = os.path.join(folder, "tones.cue")
    with open(cue, "w", encoding="utf-8") as f:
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

    def import_disc(self, count):
        self.program = e2e.start_program(
            PROGRAM, env={"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"),
                          "QUILMO_CD_DEVICES": self.cue})
        pid = self.program.pid
        e2e.activate_window(self.program.wait_window(TITLE, timeout=45))
        e2e.send_keys("ctrl+shift+5")
        self.log.wait_spoken("1 CD drive found.", pid=pid)
        e2e.send_keys("Tab", "Tab", "space")
        self.log.wait_spoken(f"{count} tracks loaded.", pid=pid)
        e2e.send_keys("alt+i")
        self.log.wait_read(re.compile("^Confirm CD Import"), pid=pid)
        e2e.send_keys("Return")
        return pid

    def test_an_artist_and_album_of_the_longest_cd_text_fit_in_the_folder_and_file_names(self):
        artist, album = "A" * 160, "B" * 160
        titles = ["Short", "T" * 100, "Last"]
        self.cue = make_disc(self.root, [(t, 1) for t in titles], artist, album)
        pid = self.import_disc(3)
        self.log.wait_spoken(re.compile(r"^CD import complete\. 3 tracks imported to "),
                             timeout=60, pid=pid)
        (folder,) = os.listdir(self.out)
        self.assertLessEqual(len(folder.encode()), 255)
        self.assertTrue(folder.startswith(f"{artist} - B"))
        files = sorted(os.listdir(os.path.join(self.out, folder)))
        self.assertEqual(len(files), 3)
        self.assertTrue(all(len(name.encode()) <= 255 and name.endswith(".mp3") for name in files))
        self.assertEqual(tag(os.path.join(self.out, folder, files[1]), "title"), titles[1])

    def test_cd_text_in_utf8_and_with_control_bytes_is_heard_named_and_tagged_as_meant(self):
        self.cue = make_disc(self.root, [("Latin é", 1), ("Bell\x1bTone", 1), ("Ünïcødé", 1)])
        pid = self.import_disc(3)
        self.log.wait_spoken(re.compile(r"^CD import complete\."), timeout=60, pid=pid)
        meant = ["Latin é", "Bell Tone", "Ünïcødé"]
        spoken = self.log.spoken(pid=pid)
        for i, title in enumerate(meant):
            self.assertIn(f"Importing track {i + 1} of 3, {ARTIST} - {title}.", spoken)
        self.assertFalse([text for text in spoken
                          if ARTIST in text and re.search(r"[\x00-\x1f\x7f]", text)])
        folder = os.path.join(self.out, f"{ARTIST} - {ALBUM}")
        files = sorted(os.listdir(folder))
        self.assertEqual(files, [f"{i + 1:02d} - {ARTIST} - {t}.mp3" for i, t in enumerate(meant)])
        self.assertEqual([tag(os.path.join(folder, name), "title") for name in files], meant)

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

    def test_four_tracks_beside_a_music_folder_of_100000_files_import_at_the_discs_pace(self):
        home = os.path.join(self.root, "home")
        for batch in range(100):
            folder = os.path.join(home, "Music", f"Artist {batch}")
            os.makedirs(folder)
            for i in range(1000):
                open(os.path.join(folder, f"{i}.wav"), "wb").close()
        self.cue = make_disc(self.root, [(title, 1) for title in [*TITLES, "Last Tone"]])
        self.program = e2e.start_program(
            PROGRAM, env={"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"),
                          "QUILMO_CD_DEVICES": self.cue, "HOME": home,
                          "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        pid = self.program.pid
        e2e.activate_window(self.program.wait_window(TITLE, timeout=45))
        e2e.send_keys("ctrl+shift+5")
        self.log.wait_spoken("1 CD drive found.", pid=pid)
        e2e.send_keys("Tab", "Tab", "space")
        self.log.wait_spoken("4 tracks loaded.", pid=pid)
        e2e.send_keys("alt+i")
        self.log.wait_read(re.compile("^Confirm CD Import"), pid=pid)
        e2e.send_keys("Return")
        self.log.wait_spoken("CD import started.", pid=pid)
        began = time.monotonic()
        self.log.wait_spoken(re.compile(r"^CD import complete\. 4 tracks imported"), timeout=120,
                             pid=pid)
        # Four one-second tracks take about half a second; a walk of the library before
        # each track took six.
        self.assertLess(time.monotonic() - began, 8 * e2e.timeout_scale())

    def test_the_cue_sheets_file_lines_name_the_audio_that_is_imported(self):
        def pcm(seconds, frequency):
            return subprocess.run(
                ["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer",
                 "-L", "-t", "raw", "-", "synth", str(seconds), "sine", str(frequency)],
                check=True, capture_output=True, timeout=60).stdout
        tones = [("Low Tone", pcm(1, 220)), ("Middle Tone", pcm(2, 440)), ("High Tone", pcm(1, 880))]
        data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9", "cd_import_folder": self.out,
                       "cd_import_format": "WAV"}, f)

        def track(number, title, at):
            return [f"  TRACK {number:02d} AUDIO", f'    TITLE "{title}"',
                    f"    INDEX 01 00:{at:02d}:00"]
        # One FILE of all three beside a BIN of other audio named after the cue.
        beside = ['PERFORMER "The Testers"', 'TITLE "Beside"', 'FILE "real audio.bin" BINARY']
        for i, (title, _) in enumerate(tones):
            beside += track(i + 1, title, [0, 1, 3][i])
        beside_files = {"real audio.bin": b"".join(sound for _, sound in tones),
                        "image.bin": pcm(4, 1000)}
        # A split image: a FILE for each track.
        split = ['PERFORMER "The Testers"', 'TITLE "Split"']
        split_files = {}
        for i, (title, sound) in enumerate(tones):
            split += [f'FILE "part {i + 1}.bin" BINARY', *track(i + 1, title, 0)]
            split_files[f"part {i + 1}.bin"] = sound

        for album, lines, files in [("Beside", beside, beside_files),
                                    ("Split", split, split_files)]:
            with self.subTest(album):
                disc = os.path.join(self.root, album)
                os.makedirs(disc)
                for name, content in files.items():
                    with open(os.path.join(disc, name), "wb") as f:
                        f.write(content)
                self.cue = os.path.join(disc, "image.cue")
                with open(self.cue, "w") as f:
                    f.write("\n".join(lines) + "\n")
                pid = self.import_disc(3)
                self.log.wait_spoken(re.compile(r"^CD import complete\. 3 tracks imported"),
                                     timeout=60, pid=pid)
                self.program.stop()
                self.program = None
                folder = os.path.join(self.out, f"{ARTIST} - {album}")
                names = sorted(os.listdir(folder))
                self.assertEqual(names, [f"{i + 1:02d} - {ARTIST} - {t}.wav"
                                         for i, (t, _) in enumerate(tones)])
                for name, (_, sound) in zip(names, tones):
                    with wave.open(os.path.join(folder, name)) as w:
                        self.assertEqual(w.readframes(w.getnframes()), sound, name)


def duration(path):
    return float(subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
         "default=nw=1:nk=1", path], capture_output=True, text=True, timeout=60).stdout)


class CdImportLeavesNothingPartial(unittest.TestCase):
    """A cancel, a kill and a full disk in the middle of an import: whole tracks stay
    under their names, nothing else does, and the user hears how many were made."""

    TRACKS = [("Short", 1), ("Long", 40), ("Last", 1)]

    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-cd-partial-")
        self.data = os.path.join(self.root, "QuilmoData", "MediaCentre")
        os.makedirs(self.data)
        self.out = os.path.join(self.root, "imports")
        os.makedirs(self.out)
        self.temporary = os.path.join(self.root, "tmp")
        os.makedirs(self.temporary)
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump({"maker_server_url": "http://127.0.0.1:9", "cd_import_folder": self.out,
                       "cd_import_format": "WAV"}, f)
        with open(os.path.join(self.data, "radio_stations.json"), "w") as f:
            f.write("[]")
        # The real ffmpeg, reading its input at the pace of playback, so that a track
        # is still being written when the keys come.
        self.slow = os.path.join(self.root, "slow")
        os.makedirs(self.slow)
        real = shutil.which("ffmpeg")
        with open(os.path.join(self.slow, "ffmpeg"), "w") as f:
            f.write(f'#!/bin/sh\nexec {real} -re "$@"\n')
        os.chmod(os.path.join(self.slow, "ffmpeg"), 0o755)
        self.program = None
        self.mounted = False
        self.strays = []

    def tearDown(self):
        if self.program:
            self.program.stop()
        e2e.end_processes(self.strays, 2)
        if self.mounted:
            subprocess.run(["umount", "-l", self.out], check=False)
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, slow=False):
        env = {"QUILMO_DATA_ROOT": os.path.join(self.root, "QuilmoData"),
               "QUILMO_CD_DEVICES": self.cue, "TMPDIR": self.temporary}
        if slow:
            env["PATH"] = self.slow + os.pathsep + os.environ["PATH"]
        self.program = e2e.start_program(PROGRAM, env=env)
        window = self.program.wait_window(TITLE, timeout=45)
        e2e.activate_window(window)
        return self.program.pid

    def start_import(self, count, slow=False):
        pid = self.start(slow)
        e2e.send_keys("ctrl+shift+5")
        self.log.wait_spoken("1 CD drive found.", pid=pid)
        e2e.send_keys("Tab", "Tab", "space")
        self.log.wait_spoken(f"{count} tracks loaded.", pid=pid)
        e2e.send_keys("alt+i")
        self.log.wait_read(re.compile("^Confirm CD Import"), pid=pid)
        e2e.send_keys("Return")
        return pid

    @property
    def album(self):
        return os.path.join(self.out, f"{ARTIST} - {ALBUM}")

    def wait_second_track_written(self, pid):
        self.log.wait_spoken(f"Importing track 2 of 3, {ARTIST} - Long.", timeout=60, pid=pid)
        first = f"01 - {ARTIST} - Short.wav"

        def written():
            return any(os.path.getsize(os.path.join(self.album, name)) > 100000
                       for name in os.listdir(self.album) if name != first)
        e2e.poll(written, timeout=30, message="the second track was never written")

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

    def assert_only_whole_tracks(self, names, seconds):
        self.assertEqual(sorted(os.listdir(self.album)), names)
        for name in names if seconds else []:
            self.assertAlmostEqual(duration(os.path.join(self.album, name)), seconds, delta=0.1)
        journal = os.path.join(self.data, "Journal")
        self.assertEqual(os.listdir(journal) if os.path.isdir(journal) else [], [])
        self.assertEqual(os.listdir(self.temporary), [], "a rip was left behind")

    def test_escape_stops_the_import_and_its_ffmpeg_and_keeps_only_whole_tracks(self):
        self.cue = make_disc(self.root, self.TRACKS)
        pid = self.start_import(3, slow=True)
        self.wait_second_track_written(pid)
        self.strays = self.ffmpegs(pid)
        self.assertTrue(self.strays)
        e2e.send_keys("Escape")
        self.log.wait_spoken("1 of 3 tracks were imported; the rest were removed.", timeout=15,
                             pid=pid)
        self.assertEqual(self.ffmpegs(pid), [])
        self.assert_only_whole_tracks([f"01 - {ARTIST} - Short.wav"], 1)

    def test_closing_the_window_mid_import_ends_its_ffmpeg_and_keeps_only_whole_tracks(self):
        self.cue = make_disc(self.root, self.TRACKS)
        pid = self.start_import(3, slow=True)
        self.wait_second_track_written(pid)
        self.strays = self.ffmpegs(pid)
        self.assertTrue(self.strays)
        e2e.activate_window(self.program.wait_window(TITLE))
        e2e.send_keys("alt+F4")
        self.program.wait_exit(15)
        self.assertEqual([p for p, s in self.strays if e2e._process_stat(p)], [])
        self.assert_only_whole_tracks([f"01 - {ARTIST} - Short.wav"], 1)

    def test_a_killed_import_is_ended_by_the_next_start_and_its_ffmpeg_ends_with_it(self):
        self.cue = make_disc(self.root, self.TRACKS)
        pid = self.start_import(3, slow=True)
        self.wait_second_track_written(pid)
        self.strays = self.ffmpegs(pid)
        self.assertTrue(self.strays)
        os.kill(pid, signal.SIGKILL)
        self.program.process.wait(10)
        e2e.poll(lambda: not [p for p, s in self.strays if e2e._process_stat(p)], timeout=5,
                 message="ffmpeg went on writing after its program was killed")

        pid = self.start()
        self.log.wait_spoken("1 of 3 tracks were imported; the rest were removed.", timeout=30,
                             pid=pid)
        self.assert_only_whole_tracks([f"01 - {ARTIST} - Short.wav"], 1)

    def test_a_kill_during_the_first_rip_leaves_neither_the_rip_nor_the_album_folder(self):
        # A first track long enough that its rip is seen running.
        self.cue = make_disc(self.root, [("Huge", 900), ("Short", 1), ("Last", 1)])
        pid = self.start_import(3)
        self.log.wait_spoken(f"Importing track 1 of 3, {ARTIST} - Huge.", timeout=60, pid=pid)

        def ripping():
            for name in os.listdir(self.temporary):
                folder = os.path.join(self.temporary, name)
                if os.path.isdir(folder) and any(
                        os.path.getsize(os.path.join(folder, f)) > 0 for f in os.listdir(folder)):
                    return True
            return False
        e2e.poll(ripping, timeout=30, interval=0.01, message="the first rip was never seen")
        os.kill(pid, signal.SIGKILL)
        self.program.process.wait(10)

        pid = self.start()
        self.log.wait_spoken("0 of 3 tracks were imported; the rest were removed.", timeout=30,
                             pid=pid)
        self.assertEqual(os.listdir(self.temporary), [], "the rip was left behind")
        self.assertEqual(os.listdir(self.out), [], "the empty album folder was left behind")

    def test_an_import_whose_every_track_fails_leaves_no_album_folder(self):
        # No room for any track of two seconds (176,400 bytes a second).
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=200k", "tmpfs", self.out],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"a small tmpfs cannot be mounted here: {result.stderr.strip()}")
        self.mounted = True
        self.cue = make_disc(self.root)
        pid = self.start_import(3)
        self.log.wait_spoken(re.compile("^Could not import the CD. .*disk is full"), timeout=60,
                             pid=pid)
        self.assertEqual(os.listdir(self.out), [])
        journal = os.path.join(self.data, "Journal")
        self.assertEqual(os.listdir(journal) if os.path.isdir(journal) else [], [])
        self.assertEqual(os.listdir(self.temporary), [])

    def import_after_disc_change(self, change, said):
        self.cue = make_disc(self.root)
        pid = self.start()
        e2e.send_keys("ctrl+shift+5")
        self.log.wait_spoken("1 CD drive found.", pid=pid)
        e2e.send_keys("Tab", "Tab", "space")
        self.log.wait_spoken("3 tracks loaded.", pid=pid)
        e2e.send_keys("alt+i")
        self.log.wait_read(re.compile("^Confirm CD Import"), pid=pid)
        change()
        e2e.send_keys("Return")
        self.log.wait_spoken(f"Could not import the CD. {said}", timeout=30, pid=pid)
        self.assertEqual(os.listdir(self.album) if os.path.isdir(self.album) else [], [])

    def test_another_disc_put_in_after_read_disc_is_said_and_nothing_of_it_saved(self):
        self.import_after_disc_change(
            lambda: make_disc(self.root, [("Other One", 3), ("Other Two", 3)]), CD_DISC_CHANGED)

    def test_a_disc_taken_out_after_read_disc_is_said_as_such(self):
        self.import_after_disc_change(
            lambda: [os.remove(os.path.join(self.root, name)) for name in ("tones.bin", "tones.cue")],
            CD_DISC_MISSING)

    def test_a_disc_changed_between_tracks_keeps_the_tracks_of_the_first_disc_only(self):
        self.cue = make_disc(self.root, [("Short", 1), ("Long", 4), ("Last", 1)])
        pid = self.start_import(3, slow=True)
        self.wait_second_track_written(pid)
        make_disc(self.root, [("Short", 1), ("Long", 4), ("Other", 5)])
        self.log.wait_spoken(f"Could not import the CD. {CD_DISC_CHANGED} "
                             "2 of 3 tracks were imported.", timeout=30, pid=pid)
        self.assert_only_whole_tracks([f"01 - {ARTIST} - Short.wav", f"02 - {ARTIST} - Long.wav"],
                                      None)

    def test_a_full_disk_keeps_the_tracks_that_fit_and_nothing_of_the_others(self):
        # Room for one track of two seconds (176,400 bytes a second) and part of another.
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=600k", "tmpfs", self.out],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"a small tmpfs cannot be mounted here: {result.stderr.strip()}")
        self.mounted = True
        self.cue = make_disc(self.root)
        pid = self.start_import(3)
        done = "CD import complete, 1 tracks imported, 2 failed."
        self.log.wait_read(re.compile(f"^CD Import, alert, {re.escape(done)}"), timeout=60,
                           pid=pid)
        e2e.send_keys("Return")
        self.log.wait_spoken(done, pid=pid)
        self.assert_only_whole_tracks([f"01 - {ARTIST} - {TITLES[0]}.wav"], SECONDS)


if __name__ == "__main__":
    unittest.main()
