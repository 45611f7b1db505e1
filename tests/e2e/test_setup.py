#!/usr/bin/python3
"""scripts/setup as a newcomer meets it: a long quiet apt step still says it is
working, and a user who cannot become root is told what to run."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402

SCRIPTS = os.path.join(quilmo_e2e.SOURCE_DIR, "scripts")


def write_program(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/bash\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class Setup(unittest.TestCase):
    """The setup copied beside stand-ins for what it starts (apt, dpkg's database,
    the port reservation and the Bluesky network's install), with the real helpers."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmo-setup-")
        os.chmod(self.root, 0o755)
        self.addCleanup(shutil.rmtree, self.root, True)
        self.scripts = os.path.join(self.root, "scripts")
        os.mkdir(self.scripts)
        for name in ("setup", "progress.bash", "packages.txt"):
            shutil.copy(os.path.join(SCRIPTS, name), self.scripts)
        write_program(os.path.join(self.scripts, "reserve-ports"), "exit 0\n")
        write_program(os.path.join(self.scripts, "bluesky-network"), "exit 0\n")
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        # Every wanted package installed but one.
        write_program(os.path.join(self.bin, "dpkg-query"),
                      '[ "${@: -1}" = ffmpeg ] && exit 1\necho installed\n')
        self.release = os.path.join(self.root, "release")
        os.mkfifo(self.release)
        # apt's install, quiet until the test lets it end.
        write_program(os.path.join(self.bin, "apt-get"),
                      f'[ "$1" = install ] && read -r < "{self.release}"\nexit 0\n')
        write_program(os.path.join(self.bin, "npm"), "exit 0\n")

    def run_setup(self, path, user=None, on_line=None):
        env = {"PATH": path, "HOME": self.root, "LANG": "C.UTF-8",
               "QUILMO_PROGRESS_INTERVAL": "0.2"}
        command = [os.path.join(self.scripts, "setup")]
        if user:
            command = [shutil.which("setpriv"), f"--reuid={user}", "--regid=nogroup", "--clear-groups"] + command
        process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        lines = []

        def read_errors():
            for line in process.stderr:
                lines.append(line.rstrip("\n"))
                if on_line:
                    on_line(lines)

        reader = threading.Thread(target=read_errors)
        reader.start()
        try:
            process.wait(timeout=60 * quilmo_e2e.timeout_scale())
        finally:
            if process.poll() is None:
                process.kill()
            reader.join()
        out = process.stdout.read()
        process.stdout.close()
        process.stderr.close()
        return process.returncode, out, lines

    def test_a_long_install_says_every_interval_that_it_is_still_working(self):
        released = threading.Event()

        def on_line(lines):
            # Two progress lines while apt is still held, then it may end.
            if not released.is_set() and sum("still working" in l for l in lines) >= 2:
                released.set()
                with open(self.release, "w") as f:
                    f.write("go\n")

        def give_up():  # never hang the test on a setup that says nothing
            if not released.wait(20 * quilmo_e2e.timeout_scale()):
                released.set()
                with open(self.release, "w") as f:
                    f.write("go\n")

        watchdog = threading.Thread(target=give_up, daemon=True)
        watchdog.start()
        write_program(os.path.join(self.bin, "sudo"), 'exec "$@"\n')
        rc, out, errors = self.run_setup(f"{self.bin}:/usr/bin:/bin", on_line=on_line)
        self.assertEqual(rc, 0, errors)
        self.assertIn("Installing: ffmpeg", out)
        progress = [l for l in errors if "still working" in l]
        self.assertGreaterEqual(len(progress), 2, errors)
        self.assertTrue(all(l.startswith("Installing the missing Debian packages: still working")
                            for l in progress), progress)

    def test_a_user_without_root_or_sudo_is_told_the_one_command_to_run(self):
        if os.geteuid() != 0:
            self.skipTest("becoming another user needs root")
        # Only what the setup needs on PATH: no sudo anywhere.
        tools = os.path.join(self.root, "tools")
        os.mkdir(tools)
        for tool in ("bash", "grep", "sed", "id", "date", "sleep", "dirname", "cat"):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        for name in os.listdir(self.bin):
            os.symlink(os.path.join(self.bin, name), os.path.join(tools, name))
        rc, out, errors = self.run_setup(tools, user="nobody")
        self.assertEqual(rc, 1, errors)
        self.assertEqual(errors, [
            "These Debian packages must be installed first: run su -c 'apt-get update && "
            "apt-get install --no-install-recommends ffmpeg' as root, then this command again."])


if __name__ == "__main__":
    unittest.main()
