#!/usr/bin/python3
"""./quilmo run PROGRAM in a tree that has built nothing: it builds the program and
what it starts beside it, not the rest of the suite nor the tests, then runs it."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402
from test_run_program import QUILMO, TerminalSession  # noqa: E402


class FirstRun(unittest.TestCase):
    def test_a_named_program_is_built_with_the_stand_in_and_nothing_else(self):
        tree = tempfile.mkdtemp(prefix="quilmo-first-run-")
        self.addCleanup(shutil.rmtree, tree, ignore_errors=True)
        env = dict(os.environ, **quilmo_e2e.isolated_environment())
        env.pop("DISPLAY", None)
        env.pop("QUILMO_BIN_DIR", None)
        env["QUILMO_BUILD_DIR"] = tree
        session = TerminalSession([QUILMO, "run", "QuilmoDiary"], env)
        self.addCleanup(session.close)
        # The compiler cache holds the suite's objects, so what is slow here is
        # what is built, not the compiling.
        session.wait_output(r"Ctrl\+C ends the session", timeout=600 * quilmo_e2e.timeout_scale())
        session.wait_output(r"s  read: .*Diary")
        bin_dir = os.path.join(tree, "bin")
        built = sorted(name for name in os.listdir(bin_dir)
                       if os.path.isfile(os.path.join(bin_dir, name))
                       and os.access(os.path.join(bin_dir, name), os.X_OK))
        self.assertIn("QuilmoDiary", built)
        self.assertIn("jfw.exe", built)
        with open(os.path.join(bin_dir, "programs.txt"), encoding="utf-8") as listed:
            others = set(listed.read().split()) - {"QuilmoDiary"}
        self.assertEqual(sorted(others & set(built)), [], "other programs were built")
        tests_built = [name for folder, _, names in os.walk(tree) for name in names
                       if name.endswith("_tests") and os.access(os.path.join(folder, name), os.X_OK)]
        self.assertEqual(tests_built, [], "test binaries were built")
        session.type("\x03")
        self.assertEqual(session.wait_exit(), 130, session.output)


if __name__ == "__main__":
    unittest.main()
