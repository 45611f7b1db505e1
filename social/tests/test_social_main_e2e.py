"""QuilmoSocial's program on the desktop: refused without the screen reader with
the guard's box and nothing written, and a second start while one runs that
cannot reach the running copy says so in a box a screen reader reads."""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoSocial"
REFUSED = ("Quilmo has detected that no screen reader is running. "
           "This application has closed.")
ALREADY_RUNNING = ("QuilmoSocial is already running, but it could not be brought to the "
                   "foreground.")


class SocialProgram(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-social-main-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.data_root = os.path.join(self.root, "QuilmoData")
        self.log = e2e.ScreenReaderLog()

    def files_under(self, folder):
        return [os.path.join(d, f) for d, _, files in os.walk(folder) for f in files]

    def test_without_the_screen_reader_the_box_is_read_and_nothing_is_written(self):
        with e2e.start_program(PROGRAM, env={"QUILMO_DATA_ROOT": self.data_root,
                                             **e2e.session_without_screen_reader()}) as start:
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=15)
            box = start.wait_window(PROGRAM)
            e2e.send_keys("Return", window=box)
            self.assertEqual(start.wait_exit(10), 1)
        self.assertEqual(self.files_under(self.data_root), [])

    def hold_activation_port_as_another_user(self):
        """The activation port held by a listener of another user: the running copy
        cannot open its own there, and a second start must not hand its request to a
        stranger."""
        if os.geteuid() != 0 or not os.access("/usr/sbin/runuser", os.X_OK):
            self.skipTest("needs root and runuser to listen as another user")
        lock = open("/tmp/quilmo-49731.lock", "a+")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        holder = subprocess.Popen(
            ["/usr/sbin/runuser", "-u", "nobody", "--", "python3", "-c",
             "import socket, sys, time\n"
             "s = socket.socket()\n"
             "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
             "s.bind(('127.0.0.1', 49731))\n"
             "s.listen(4)\n"
             "print('listening', flush=True)\n"
             "time.sleep(120)\n"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait, 10)
        # The listener runs as nobody under runuser: the whole group goes.
        self.addCleanup(os.killpg, holder.pid, 9)
        self.assertEqual(holder.stdout.readline().strip(), "listening")

    def test_a_second_start_that_cannot_hand_over_says_so_and_ends(self):
        self.hold_activation_port_as_another_user()
        env = {"QUILMO_DATA_ROOT": self.data_root}
        with e2e.start_program(PROGRAM, env=env) as first:
            # The first copy shows its Add Account dialog (it has no account yet) and
            # keeps winning the front for it a moment after; the user closes it and is
            # back in the list of timelines, where the window started, before starting
            # again, else the Return meant for the second start's box goes to that
            # dialog.
            opened = e2e.ScreenReaderLog(from_start=True)
            first.wait_window(PROGRAM)
            dialog = first.wait_window("Add Account")
            opened.wait_heard(re.compile("^Account type"), pid=first.pid)
            closed = e2e.ScreenReaderLog()
            e2e.send_keys("Escape", window=dialog)
            back = closed.wait_heard(re.compile(r"^(Timelines|Posts), table"), pid=first.pid)
            self.assertEqual(back["text"], "Timelines, table, Home, 1 of 9")
            settings = os.path.join(self.data_root, "QuilmoSocial", "Settings", "settings.json")
            e2e.poll(lambda: os.path.isfile(settings), 15, message="no settings.json")
            with e2e.start_program(PROGRAM, env=env) as second:
                self.log.wait_read(re.compile(re.escape(ALREADY_RUNNING)), timeout=15)
                box = second.wait_window(PROGRAM)
                e2e.send_keys("Return", window=box)
                self.assertEqual(second.wait_exit(10), 0)
            self.assertTrue(first.running())
            self.assertEqual(len(e2e.find_windows(PROGRAM, first.pid)), 1)


if __name__ == "__main__":
    unittest.main()
