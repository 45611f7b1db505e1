"""QuilmoSocial's hand-off of a post's audio to QuilmoMediaCentre: the real media
centre, started by argv with the address and the title as one argument each,
plays a tone served on loopback in its player."""

import os
import subprocess
import sys
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "mediacentre", "mainwindow", "tests"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "mediacentre", "player", "tests"))
import quilmo_e2e as e2e  # noqa: E402
from test_media_centre_e2e import MediaCentreCase  # noqa: E402
from test_player_e2e import mpv_property  # noqa: E402

PROBE = "social_handoff_probe"
TITLE = 'Tone "one"; $HOME & more'


def media_centre_pids(url):
    """The media centres playing `url` (others on this machine are not ours)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and os.path.basename(argv[0]) == b"QuilmoMediaCentre" and \
                url.encode() in argv:
            pids.append((int(entry), [a.decode("utf-8", "replace") for a in argv if a]))
    return pids


class SocialMediaCentreHandoff(MediaCentreCase):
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
        self.url = f"http://127.0.0.1:{int(self.server.stdout.readline())}/icy"

    def tearDown(self):
        # Its player (mpv) is looked for first: once the media centre has gone, its
        # children are init's, and they would outlive the test.
        children = []
        for pid, _ in media_centre_pids(self.url):
            children += e2e.descendants(pid)
            try:
                os.kill(pid, 15)
            except OSError:
                pass
        e2e.poll(lambda: not media_centre_pids(self.url), 10,
                 message="QuilmoMediaCentre did not end")
        e2e.end_processes(children)
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        super().tearDown()

    def test_the_media_centre_plays_the_address_it_was_given(self):
        self.assertEqual(media_centre_pids(self.url), [])
        env = {**os.environ, **e2e.isolated_environment(), **self.env(), "GDK_BACKEND": "x11"}
        probe = subprocess.run([e2e.bin_path(PROBE), self.url, TITLE], env=env,
                               capture_output=True, text=True, timeout=30)
        self.assertEqual(probe.stdout.strip(), "started", probe.stderr)
        e2e.poll(lambda: media_centre_pids(self.url), 20,
                 message="QuilmoMediaCentre did not start")
        _, argv = media_centre_pids(self.url)[0]
        self.assertEqual(argv[1:], ["--play-url", self.url, "--station-name", TITLE,
                                    "--station-category", "QuilmoSocial"])
        e2e.poll(lambda: any(mpv_property(p, "path") == self.url
                             for p, _ in media_centre_pids(self.url)), 30,
                 message="the media centre's player did not open the address")

    def test_only_web_addresses_are_handed_over(self):
        env = {**os.environ, **e2e.isolated_environment(), **self.env()}
        probe = subprocess.run([e2e.bin_path(PROBE), "file:///etc/passwd", TITLE], env=env,
                               capture_output=True, text=True, timeout=30)
        self.assertEqual(probe.returncode, 1)
        self.assertEqual(probe.stdout.strip(), "Only web addresses can be played.")
        self.assertEqual(media_centre_pids("file:///etc/passwd"), [])


if __name__ == "__main__":
    unittest.main()
