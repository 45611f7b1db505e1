#!/usr/bin/python3
"""The suite's Debian package, made from this build tree and unpacked into a scratch
root: a command, a manual page and (but for the console program) a valid menu
entry with its icon and software-centre metainfo for every program, nothing of
the tests inside, and a program started by its command beside the package's own
stand-in, which hears it."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402

BUILD_DIR = os.path.dirname(quilmo_e2e.BIN_DIR)
# What beside the programs an installed suite holds: what they start and read.
SUPPORT = {"Data", "jfw.exe", "programs.txt", "qfm", "quilmo-atspi-reader",
           "quilmo-clipboard-keeper", "run-program"}
# Started from a terminal only: from the menu its usage would be heard nowhere.
CONSOLE = {"QuilmoWindowBookmarks"}
# What the file manager may hand a program that opens files, by the entry's MIME types.
OPENS_FILES = {"QuilmoWord": {"text/plain", "text/markdown", "application/pdf",
                              "application/vnd.openxmlformats-officedocument"
                              ".wordprocessingml.document"}}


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

    def test_every_program_has_a_command_and_its_docs_and_no_test_program_is_inside(self):
        self.assertEqual(len(self.programs), 25)
        bin_dir = os.path.join(self.root, "usr", "bin")
        self.assertEqual(sorted(os.listdir(bin_dir)), sorted(self.programs))
        for program in self.programs:
            self.assertTrue(os.access(os.path.join(bin_dir, program), os.X_OK), program)
        suite = os.path.join(self.root, "usr", "lib", "quilmo", "bin")
        self.assertEqual(set(os.listdir(suite)), set(self.programs) | SUPPORT)
        self.assertTrue(os.path.isfile(os.path.join(suite, "Data", "radio_stations.json")))

        self.assertEqual(sorted(os.listdir(self._path("usr", "share", "doc", "quilmo"))),
                         ["README.md", "changelog.gz", "copyright"])

    def test_each_menu_entry_is_valid_and_has_its_icon_keywords_and_files(self):
        entries = self._path("usr", "share", "applications")
        icons = self._path("usr", "share", "icons", "hicolor", "scalable", "apps")
        named = {}
        for entry in sorted(os.listdir(entries)):
            path = os.path.join(entries, entry)
            check = subprocess.run(["desktop-file-validate", path], capture_output=True,
                                   text=True, timeout=60)
            self.assertEqual((check.returncode, check.stdout), (0, ""), entry)
            with open(path, encoding="utf-8") as f:
                fields = dict(re.findall(r"(?m)^(\w+)=(.*)$", f.read()))
            name = fields["Name"]
            named[name] = entry
            with self.subTest(name):
                self.assertRegex(fields["Comment"], r"\S.+")
                self.assertRegex(fields.get("Keywords", ""), r"^([^;]+;)+$")
                icon = os.path.join(icons, fields.get("Icon", "-") + ".svg")
                self.assertTrue(os.path.isfile(icon), icon)
                ElementTree.parse(icon)
                exec_line = fields["Exec"].split()
                self.assertEqual(exec_line[0], name)
                if name in OPENS_FILES:
                    self.assertEqual(exec_line[1:], ["%f"])
                    self.assertLessEqual(OPENS_FILES[name],
                                         set(fields.get("MimeType", "").split(";")))
                else:
                    self.assertEqual(exec_line[1:], [])
                    self.assertNotIn("MimeType", fields)
        self.assertEqual(sorted(named), sorted(set(self.programs) - CONSOLE))

    def test_every_command_has_a_manual_page_made_from_its_documented_options_and_keys(self):
        pages = self._path("usr", "share", "man", "man1")
        self.assertEqual(sorted(os.listdir(pages)), sorted(p + ".1.gz" for p in self.programs))
        rendered = {}
        for program in self.programs:
            # Every warning of man's formatter is a fault, as lintian reads a page.
            shown = subprocess.run(
                ["man", "--warnings", "-E", "UTF-8", "-l", os.path.join(pages, program + ".1.gz")],
                capture_output=True, text=True, timeout=60,
                env=dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="200"))
            self.assertEqual((shown.returncode, shown.stderr), (0, ""), program)
            rendered[program] = re.sub(r".\x08", "", shown.stdout)
        for program, sections, said in [
                ("QuilmoWord", ["OPTIONS", "KEYS", "FILES", "ENVIRONMENT"],
                 ["--open-file PATH", "Ctrl+Shift+S", "QUILMOWORD_DATA_DIR"]),
                ("QuilmoWindowBookmarks", ["OPTIONS", "FILES"],
                 ["--goto N", "WindowBookmarks.json"]),
                ("QuilmoMediaCentre", ["OPTIONS", "KEYS", "ENVIRONMENT"],
                 ["--play-url", "F7 to F10", "QUILMO_CD_DEVICES"]),
                ("Transcribe", ["ENVIRONMENT"], ["QUILMO_ASSEMBLYAI_API_URL"])]:
            with self.subTest(program):
                page = rendered[program]
                self.assertRegex(page, r"(?m)^NAME\n +%s - \S" % program)
                for section in sections:
                    self.assertRegex(page, r"(?m)^%s$" % section)
                for words in said:
                    self.assertIn(words, page)

    def test_each_menu_entry_has_valid_metainfo_naming_it(self):
        folder = self._path("usr", "share", "metainfo")
        files = sorted(os.listdir(folder))
        launched = set()
        for name in files:
            component = ElementTree.parse(os.path.join(folder, name)).getroot()
            self.assertEqual(name, component.findtext("id") + ".metainfo.xml")
            launched.add(component.findtext("launchable"))
        self.assertEqual(launched, set(os.listdir(self._path("usr", "share", "applications"))))
        check = subprocess.run(["appstreamcli", "validate", "--no-net", "--no-color"] + files,
                               cwd=folder, capture_output=True, text=True, timeout=120)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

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

    def test_the_strip_keeps_the_debug_information_for_a_debug_symbol_package(self):
        work = tempfile.mkdtemp(dir=self.folder)
        source = os.path.join(work, "program.c")
        with open(source, "w", encoding="utf-8") as f:
            f.write("int main(void) { return 0; }\n")
        binary = os.path.join(work, "program")
        subprocess.run(["gcc", "-g", "-Wl,--build-id", "-o", binary, source], check=True, timeout=120)
        build_id = re.search(r"Build ID: (\w+)", self._readelf("-n", binary)).group(1)
        symbols = os.path.join(work, "symbols")
        env = dict(os.environ, QUILMO_DEBUG_SYMBOLS=symbols)
        strip = os.path.join(quilmo_e2e.SOURCE_DIR, "packaging", "strip-binary")
        # Twice, as CPack strips what its install step stripped: the kept copy stays whole.
        for _ in range(2):
            subprocess.run([strip, binary], env=env, check=True, timeout=120)
        self.assertNotIn(".debug_info", self._readelf("-S", binary))
        kept = os.path.join(symbols, "usr", "lib", "debug", ".build-id", build_id[:2],
                            build_id[2:] + ".debug")
        self.assertIn(".debug_info", self._readelf("-S", kept))

        made = subprocess.run([os.path.join(quilmo_e2e.SOURCE_DIR, "packaging", "make-debug-package"),
                               symbols, self.deb], check=True, capture_output=True, text=True,
                              timeout=120).stdout.strip()
        version = self._field(self.deb, "Version")
        self.assertEqual(os.path.basename(made), f"quilmo-dbgsym_{version}_amd64.ddeb")
        self.assertEqual([self._field(made, f) for f in ("Package", "Depends", "Section", "Build-Ids")],
                         ["quilmo-dbgsym", f"quilmo (= {version})", "debug", build_id])
        unpacked = os.path.join(work, "unpacked")
        subprocess.run(["dpkg-deb", "-x", made, unpacked], check=True, timeout=120)
        self.assertIn(".debug_info", self._readelf("-S", unpacked + kept[len(symbols):]))
        if shutil.which("lintian"):
            check = subprocess.run(["lintian", "--pedantic", made], capture_output=True, text=True,
                                   timeout=300 * quilmo_e2e.timeout_scale())
            self.assertEqual(check.stdout.strip(), "", check.stdout)

    @staticmethod
    def _readelf(flag, path):
        return subprocess.run(["readelf", flag, path], check=True, capture_output=True, text=True,
                              timeout=60).stdout

    @staticmethod
    def _field(deb, name):
        return subprocess.run(["dpkg-deb", "--field", deb, name], check=True, capture_output=True,
                              text=True, timeout=60).stdout.strip()

    def _path(self, *parts):
        return os.path.join(self.root, *parts)

    @staticmethod
    def _exe(pid):
        try:
            return os.readlink(f"/proc/{pid}/exe")
        except OSError:
            return None


if __name__ == "__main__":
    unittest.main()
