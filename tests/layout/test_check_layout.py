"""scripts/check-layout on the tree (passes) and on copies with one planted fault
each (fails and names the file). Arguments: SOURCE_ROOT LAYOUT_FILE."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = LAYOUT = None


def run_check(root):
    return subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "scripts", "check-layout"),
                           "--root", root, "--layout", LAYOUT],
                          capture_output=True, text=True, timeout=60)


def skip_build_and_git(folder, names):
    top = os.path.samefile(folder, ROOT)
    return [n for n in names if n == ".git" or (top and n.startswith("build"))]


def core_source():
    """A C++ source of a _core target, as the build lists it."""
    with open(LAYOUT, encoding="utf-8") as f:
        for line in f:
            target, _kind, source = line.rstrip("\n").split("\t")
            if target.endswith("_core") and source.endswith(".cpp"):
                return source
    raise AssertionError("no _core source in " + LAYOUT)


class CheckLayout(unittest.TestCase):
    def test_the_tree_holds(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_planted_fault_fails_and_names_its_file(self):
        cases = [
            # (file, line planted at its top, what the report must say)
            (core_source(), "#include <wx/button.h>", "wx/button.h"),
            ("spellcheck/announcements.cpp", '#include "mediacentre/engine/time_texts.h"',
             "the program folder spellcheck includes"),
            ("shell/speech.cpp", "#include <X11/Xlib.h>", "outside platform/"),
            ("base/files.cpp", "#include <pulse/simple.h>", "outside platform/"),
            ("mediacentre/engine/recording.cpp", "#include <spawn.h>", "outside platform/"),
        ]
        for rel, planted, expected in cases:
            with self.subTest(file=rel, planted=planted), tempfile.TemporaryDirectory() as tmp:
                copy = os.path.join(tmp, "tree")
                shutil.copytree(ROOT, copy, symlinks=True, ignore=skip_build_and_git)
                path = os.path.join(copy, rel)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                with open(path, "w", encoding="utf-8") as f:
                    f.write(planted + "\n" + text)
                result = run_check(copy)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(rel + ":1", result.stdout)
                self.assertIn(expected, result.stdout)


if __name__ == "__main__":
    LAYOUT = sys.argv.pop()
    ROOT = sys.argv.pop()
    unittest.main()
