#!/usr/bin/python3
"""Under a sanitizer, a report of a program a test started, or of a program that
one started, fails the test though every exit code was 0."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402


class SanitizerReports(unittest.TestCase):
    def test_a_childs_report_fails_the_test(self):
        program = quilmo_e2e.start_program("e2e_sanitizer_finding")
        self.assertEqual(program.wait_exit(30), 0)
        with self.assertRaisesRegex(AssertionError, "sanitizer report(.|\n)*heap-use-after-free"):
            program.stop()


if __name__ == "__main__":
    unittest.main()
