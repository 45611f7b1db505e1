#!/usr/bin/python3
"""The suite's Debian package, made from this build tree and unpacked into a scratch
root: a command and a valid menu entry for every program, nothing of the tests
inside, and a program started by its command beside the package's own stand-in,
which hears it."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402

BUILD_DIR = os.path.dirname(quilmo_e2e.BIN_DIR)
# What beside the programs an installed suite holds: what they start and read.
SUPPORT = {"Data", "jfw.exe", "programs.txt", "qfm", "quilmo-atspi-reader",
           "quilmo-clipboard-keeper", "run-program"}


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quilmo-package-test-")
        # The package as ./quilmo package makes it, without the release tree's
        # stripping, library scan and compression, which only take time here.
        subprocess.run(
            ["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
             "-B", cls.folder, "-D", "CPACK_STRIP_FILES=OFF",
             "-D", "CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF", "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"],
            check=True, capture_output=True, timeout=600 * quilmo_e2e.timeout_scale())
        debs = [f for f in os.listdir(cls.folder) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.folder, debs[0])
        cls.root = os.path.join(cls.folder, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=120)
        with open(quilmo_e2e.bin_path("programs.txt"), encoding="utf-8") as listed:
            cls.programs = listed.read().split()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_every_program_has_a_command_and_a_menu_entry_and_no_test_program_is_inside(self):
        self.assertEqual(len(self.programs), 25)
        bin_dir = os.path.join(self.root, "usr", "bin")
        self.assertEqual(sorted(os.listdir(bin_dir)), sorted(self.programs))
        for program in self.programs:
            self.assertTrue(os.access(os.path.join(bin_dir, program), os.X_OK), program)
        suite = os.path.join(self.root, "usr", "lib", "quilmo", "bin")
        self.assertEqual(set(os.listdir(suite)), set(self.programs) | SUPPORT)
        self.assertTrue(os.path.isfile(os.path.join(suite, "Data", "radio_stations.json")))

        entries = os.path.join(self.root, "usr", "share", "applications")
        named = {}
        for entry in sorted(os.listdir(entries)):
            path = os.path.join(entries, entry)
            check = subprocess.run(["desktop-file-validate", path], capture_output=True,
                                   text=True, timeout=60)
            self.assertEqual((check.returncode, check.stdout), (0, ""), entry)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            name = re.search(r"^Name=(.+)$", text, re.M).group(1)
            self.assertRegex(text, r"(?m)^Comment=\S.+$")
            self.assertEqual(re.search(r"^Exec=(\S+)", text, re.M).group(1), name, entry)
            named[name] = entry
        self.assertEqual(sorted(named), sorted(self.programs))
        self.assertTrue(os.path.isfile(os.path.join(self.root, "usr", "share", "doc", "quilmo",
                                                    "copyright")))

    def test_a_program_started_by_its_command_is_heard_by_the_packages_own_stand_in(self):
        env = dict(os.environ, **quilmo_e2e.isolated_environment())
        # A session of its own: no stand-in answers there, so the command starts the
        # package's one.
        env.update(quilmo_e2e.session_without_screen_reader())
        env["QUILMO_SCREEN_READER_LOG"] = os.path.join(self.folder, "stand-in.log")
        env.pop("QUILMO_BIN_DIR", None)
        env["PATH"] = os.path.join(self.root, "usr", "bin") + os.pathsep + env["PATH"]
        program = subprocess.Popen(["QuilmoCuts"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            log = quilmo_e2e.ScreenReaderLog(env["QUILMO_SCREEN_READER_LOG"], from_start=True)
            record = log.wait_heard(re.compile(r"QuilmoCuts"), timeout=60 * quilmo_e2e.timeout_scale())
            suite = os.path.join(self.root, "usr", "lib", "quilmo", "bin")
            self.assertEqual(self._exe(record["pid"]), os.path.join(suite, "QuilmoCuts"))
            stand_in = [p for p in filter(str.isdigit, os.listdir("/proc"))
                        if self._exe(p) == os.path.join(suite, "jfw.exe")]
            self.assertTrue(stand_in, "the package's stand-in is not the one running")
        finally:
            os.killpg(program.pid, 15)
            program.wait(30)

    @staticmethod
    def _exe(pid):
        try:
            return os.readlink(f"/proc/{pid}/exe")
        except OSError:
            return None


if __name__ == "__main__":
    unittest.main()
