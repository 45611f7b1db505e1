#!/usr/bin/python3
"""The Podcasts task's directory search under the virtual desktop: Alt+Y opens the
search dialog, a search against a loopback fake of the directory fills its list,
Enter previews the first result and Add subscribes to it; both dialogs pass the
AT-SPI checker."""

import http.server
import json
import os
import re
import subprocess
import sys
import threading
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e as e2e  # noqa: E402
from test_media_centre_e2e import TITLE, MediaCentreCase  # noqa: E402

FEED = ('<?xml version="1.0"?><rss version="2.0"><channel><title>Loop Cast</title>'
        '<description>Talk about loops</description>'
        '<item><title>First loop</title><description>Round</description>'
        '<enclosure url="http://127.0.0.1:9/ep1.mp3" type="audio/mpeg"/></item>'
        '</channel></rss>')


class DirectoryFake(http.server.BaseHTTPRequestHandler):
    """The podcast directory's search answer and the one feed it names."""

    def do_GET(self):
        if self.path.startswith("/search"):
            body = json.dumps({"results": [{
                "collectionName": "Loop Cast", "artistName": "Lena",
                "feedUrl": f"http://127.0.0.1:{self.server.server_port}/loop.xml"}]})
            kind = "application/json"
        elif self.path == "/loop.xml":
            body, kind = FEED, "application/rss+xml"
        else:
            self.send_response(404)
            self.end_headers()
            return
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class PodcastDirectoryEndToEnd(MediaCentreCase):
    def setUp(self):
        super().setUp()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), DirectoryFake)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.write_settings(
            {"itunes_search_url": f"http://127.0.0.1:{self.server.server_port}"})
        with open(os.path.join(self.data, "radio_stations.json"), "w") as f:
            f.write("[]")

    def tearDown(self):
        super().tearDown()
        self.server.shutdown()
        self.server.server_close()

    def check_accessible(self, program, title):
        checker = os.path.join(SOURCE_DIR, "tests", "e2e", "atspi_check.py")
        result = subprocess.run(["/usr/bin/python3", checker, "--pid", str(program.pid),
                                 "--title", title], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_search_preview_and_add_from_the_podcasts_task(self):
        program = self.start("--task", "podcasts")
        main = program.wait_window(TITLE)
        self.log.wait_spoken("Podcasts.", pid=program.pid)
        e2e.send_keys("alt+y", window=main)
        search = program.wait_window("Search Podcasts")
        self.log.wait_read(re.compile("^Search Podcasts"), pid=program.pid)
        e2e.type_text("loops", window=search)
        e2e.send_keys("Return", window=search)
        self.log.wait_read(re.compile("Loop Cast, Lena"), pid=program.pid, timeout=15)
        self.check_accessible(program, "Search Podcasts")

        e2e.send_keys("Return", window=search)
        preview = program.wait_window("Podcast Preview")
        self.log.wait_read(re.compile("Talk about loops"), pid=program.pid)
        self.check_accessible(program, "Podcast Preview")
        e2e.send_keys("alt+a", window=preview)
        self.log.wait_spoken("Podcast added.", pid=program.pid)
        e2e.poll(lambda: e2e.find_windows("Podcast Preview") == [], 5,
                 message="the preview stayed open")
        # The Enter that opened the preview presses nothing more once it is closed: the
        # toolkit's button finishes a key's press 250 ms after it, so a second preview
        # would be up by now.
        time.sleep(1)
        self.assertEqual(e2e.find_windows("Podcast Preview"), [],
                         "a second preview opened with no key pressed")
        # The search stays open for the next podcast; Escape closes it.
        self.assertTrue(e2e.find_windows("Search Podcasts"))
        e2e.send_keys("Escape", window=search)
        e2e.poll(lambda: e2e.find_windows("Search Podcasts") == [], 5,
                 message="the search stayed open")
        with open(os.path.join(self.data, "podcasts.json")) as f:
            feeds = json.load(f)
        self.assertEqual([(f["title"], f["url"]) for f in feeds],
                         [("Loop Cast", f"http://127.0.0.1:{self.server.server_port}/loop.xml")])
        # The panels this start filled after speaking answer as after any start.
        e2e.send_keys("alt+1", window=main)
        self.log.wait_spoken("Radio.", pid=program.pid)
        self.check_accessible(program, TITLE)


if __name__ == "__main__":
    unittest.main()
