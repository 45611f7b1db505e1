#!/usr/bin/python3
"""A podcast of 50,000 episodes in the Podcasts task under the virtual desktop: the
window answers keys while the feed loads, and the episodes list is read with its
rows once it comes."""

import http.server
import json
import os
import re
import sys
import threading
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e as e2e  # noqa: E402
from test_media_centre_e2e import TITLE, MediaCentreCase  # noqa: E402

EPISODES = 50000


def big_feed():
    items = "".join(
        f"<item><title>Episode {n}</title><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>"
        f"<description>Notes of episode {n}, with &lt;b&gt;bold&lt;/b&gt; words.</description>"
        f'<enclosure url="http://127.0.0.1:9/ep{n}.mp3" type="audio/mpeg"/></item>\n'
        for n in range(EPISODES, 0, -1))
    return ('<?xml version="1.0"?><rss version="2.0"><channel><title>Big Cast</title>'
            f"{items}</channel></rss>").encode()


class HeldFeed(http.server.BaseHTTPRequestHandler):
    """The feed, answered only once the test lets it go."""

    def do_GET(self):
        if self.path != "/big.xml":
            self.send_response(404)
            self.end_headers()
            return
        self.server.asked.set()
        self.server.released.wait(120)
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(self.server.body)))
        self.end_headers()
        self.wfile.write(self.server.body)

    def log_message(self, *args):
        pass


class PodcastEpisodesEndToEnd(MediaCentreCase):
    def setUp(self):
        super().setUp()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HeldFeed)
        self.server.body = big_feed()
        self.server.asked = threading.Event()
        self.server.released = threading.Event()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = url = f"http://127.0.0.1:{self.server.server_port}/big.xml"
        with open(os.path.join(self.data, "podcasts.json"), "w") as f:
            json.dump([{"title": "Big Cast", "url": url}], f)
        with open(os.path.join(self.data, "radio_stations.json"), "w") as f:
            f.write("[]")

    def tearDown(self):
        self.server.released.set()
        super().tearDown()
        self.server.shutdown()
        self.server.server_close()

    def test_a_feed_of_50000_episodes_loads_while_keys_answer_and_reads_its_rows(self):
        program = self.start("--task", "podcasts")
        main = program.wait_window(TITLE)
        self.log.wait_read(re.compile("^Podcasts, table, Big Cast"), pid=program.pid)
        self.log.mark()
        e2e.send_keys("Return", window=main)
        self.log.wait_spoken("Loading episodes.", pid=program.pid)
        self.assertTrue(self.server.asked.wait(10))
        # The feed is still on its way: the window answers the next key all the same.
        e2e.send_keys("Tab", window=main)
        self.log.wait_read(lambda text: "Big Cast" not in text, timeout=5, pid=program.pid)
        self.log.mark()
        self.server.released.set()
        first = re.compile(rf"Episode {EPISODES}, 01 January 2024, 1 of {EPISODES}$")
        self.log.wait_read(first, timeout=30, pid=program.pid)
        self.log.wait_spoken(f"{EPISODES} episodes for Big Cast.", timeout=10, pid=program.pid)
        # The rows answer their keys at once.
        e2e.send_keys("End", window=main)
        self.log.wait_read(f"Episode 1, 01 January 2024, {EPISODES} of {EPISODES}", timeout=3,
                           pid=program.pid)
        e2e.send_keys("Up", window=main)
        self.log.wait_read(f"Episode 2, 01 January 2024, {EPISODES - 1} of {EPISODES}",
                           timeout=3, pid=program.pid)
        # The addresses seen are kept apart: a settings save does not rewrite them all.
        self.assertNotIn("seen_episodes", list(self.settings()))
        self.assertLess(os.path.getsize(os.path.join(self.data, "settings.json")), 65536)
        self.assertEqual(len(self.seen()[self.url]), EPISODES)

    def test_a_seen_record_in_an_older_settings_file_moves_to_its_own_and_counts_the_new(self):
        # All but the newest episode seen, as an older settings file holds them.
        older = [f"http://127.0.0.1:9/ep{n}.mp3" for n in range(1, EPISODES)]
        self.write_settings({"seen_episodes": {self.url: older}})
        self.server.released.set()
        program = self.start("--task", "podcasts")
        self.log.wait_spoken("1 new episode.", timeout=30, pid=program.pid)
        self.assertNotIn("seen_episodes", list(self.settings()))
        self.assertEqual(self.seen(), {self.url: older})

    def seen(self):
        with open(os.path.join(self.data, "seen_episodes.json")) as f:
            return json.load(f)


if __name__ == "__main__":
    unittest.main()
