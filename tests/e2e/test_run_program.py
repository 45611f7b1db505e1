#!/usr/bin/python3
"""scripts/run-program and ./quilmo run: without a display the program runs in a
virtual desktop driven from the terminal (what is heard printed as it happens,
typed keys sent to the focused window); with one it starts the stand-in for the
program when none answers and stops it afterwards."""

import importlib.machinery
import importlib.util
import os
import re
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402

SCRIPTS = os.path.join(quilmo_e2e.SOURCE_DIR, "scripts")
RUN_PROGRAM = os.path.join(SCRIPTS, "run-program")
QUILMO = os.path.join(quilmo_e2e.SOURCE_DIR, "quilmo")
JFW = quilmo_e2e.bin_path("jfw.exe")


def load_terminal_session():
    loader = importlib.machinery.SourceFileLoader(
        "terminal_session", os.path.join(SCRIPTS, "terminal-session"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def running_with(entry):
    """Pids of the running processes whose environment holds `entry` (NAME=value)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if entry.encode() in f.read().split(b"\0"):
                    with open(f"/proc/{pid}/stat") as stat:
                        if stat.read().rsplit(")", 1)[1].split()[0] != "Z":
                            found.append(int(pid))
        except OSError:
            pass
    return found


def end_running_with(entry):
    for pid in running_with(entry):
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    quilmo_e2e.poll(lambda: not running_with(entry), 10,
                    message=lambda: f"still running: {running_with(entry)}")


class TerminalSession:
    """A command on a pseudo-terminal, as a person at a terminal runs it."""

    def __init__(self, argv, env):
        master, slave = os.openpty()
        self.process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                        start_new_session=True)
        os.close(slave)
        self.master = master
        self.output = ""

    def _pump(self, seconds):
        readable, _, _ = select.select([self.master], [], [], seconds)
        if readable:
            try:
                data = os.read(self.master, 65536)
            except OSError:  # every writer has gone
                data = b""
            # The terminal ends lines with CR LF.
            self.output += data.decode(errors="replace").replace("\r\n", "\n")
            return bool(data)
        return True

    def wait_output(self, pattern, timeout=60):
        """Waits for a line matching `pattern` (a regex) in the output; the match."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern, re.MULTILINE)
        while True:
            match = regex.search(self.output)
            if match:
                return match
            if time.monotonic() > deadline or (not self._pump(0.1) and self.process.poll() is not None):
                raise AssertionError(f"no {pattern!r} in the session's output:\n{self.output}")

    def type(self, text):
        os.write(self.master, text.encode())

    def wait_exit(self, timeout=60):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < deadline:
            self._pump(0.1)
        code = self.process.wait(max(deadline - time.monotonic(), 0.1))
        while self._pump(0.05) and len(self.output) < 10_000_000:
            readable, _, _ = select.select([self.master], [], [], 0)
            if not readable:
                break
        return code

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


class KeysFromTheTerminal(unittest.TestCase):
    """What the terminal sends, as the keys the focused window gets."""

    def test_terminal_bytes_and_written_forms_become_keys(self):
        session = load_terminal_session()
        cases = [
            ("Teh cat.\r", [("type", "Teh"), ("key", "space"), ("type", "cat."), ("key", "Return")]),
            ("\t\x1b[Z\x1b[A\x1b[B\x1b[C\x1b[D", [("key", "Tab"), ("key", "shift+Tab"), ("key", "Up"),
                                                 ("key", "Down"), ("key", "Right"), ("key", "Left")]),
            ("\x1b[3~\x7f\x1b[5~\x1b[H\x1bOF", [("key", "Delete"), ("key", "BackSpace"),
                                                 ("key", "Prior"), ("key", "Home"), ("key", "End")]),
            ("\x1b[1;5C\x1b[1;2B\x1b[3;7~", [("key", "ctrl+Right"), ("key", "shift+Down"),
                                             ("key", "ctrl+alt+Delete")]),
            ("\x1bOP\x1b[15~\x1b[24~", [("key", "F1"), ("key", "F5"), ("key", "F12")]),
            ("\x1ba\x01é", [("key", "alt+a"), ("key", "ctrl+a"), ("type", "é")]),
            ("<ctrl+alt+z><Alt+F4><shift+enter><ctrl+c><less>",
             [("key", "ctrl+alt+z"), ("key", "alt+F4"), ("key", "shift+Return"), ("key", "ctrl+c"),
              ("key", "less")]),
            ("<nosuch+x>", [("unknown", "nosuch+x")]),
            ("a < b", [("type", "a"), ("key", "space"), ("type", "<"), ("key", "space"), ("type", "b")]),
            ("x\x03y", [("type", "x"), ("quit",)]),
        ]
        for typed, actions in cases:
            with self.subTest(typed=typed):
                self.assertEqual(session.parse_keys(typed), (actions, ""))

    def test_unfinished_input_waits_for_the_rest(self):
        session = load_terminal_session()
        # A lone escape is Escape only once nothing followed it; a written form
        # waits as long as it takes to type, and is text if the input ends.
        for typed, rest in (("\x1b", "\x1b"), ("\x1b[1;", "\x1b[1;"), ("<ctrl+al", "<ctrl+al")):
            with self.subTest(typed=typed):
                self.assertEqual(session.parse_keys(typed), ([], rest))
        self.assertEqual(session.parse_keys("\x1b", escape_alone=True), ([("key", "Escape")], ""))
        self.assertEqual(session.parse_keys("<ctrl+al", escape_alone=True), ([], "<ctrl+al"))
        self.assertEqual(session.parse_keys("<ctrl+al", at_end=True), ([("type", "<ctrl+al")], ""))


class RunProgram(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quilmo-run-program-test-")
        self.env = dict(os.environ, **quilmo_e2e.isolated_environment())
        self.env["QUILMO_BIN_DIR"] = quilmo_e2e.BIN_DIR
        self.no_display = {k: v for k, v in self.env.items() if k != "DISPLAY"}

    def run_program(self, *cmd, env):
        return subprocess.run([RUN_PROGRAM, *cmd], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=240)

    def session(self, argv, env):
        session = TerminalSession(argv, env)
        self.addCleanup(session.close)
        return session

    def test_without_display_prints_what_was_heard(self):
        script = (f'{JFW} --speak "Hello there" && {JFW} --run-script BrailleQuilmoStatus '
                  f'&& test -n "$DISPLAY" && exit 4')
        result = self.run_program("sh", "-c", script, env=self.no_display)
        self.assertEqual(result.returncode, 4, result.stderr)
        lines = result.stdout.splitlines()
        self.assertTrue(lines[0].startswith("Programs: "), lines)
        # Every program a user starts, whatever its name begins with, and nothing else.
        with open(quilmo_e2e.bin_path("programs.txt"), encoding="utf-8") as listed:
            programs = listed.read().split()
        self.assertIn("Transcribe", programs)
        programs = [p for p in programs if os.access(quilmo_e2e.bin_path(p), os.X_OK)]
        self.assertEqual(lines[0], "Programs: " + ", ".join(programs) +
                         ". ./quilmo run PROGRAM runs one.")
        self.assertIn("Ctrl+C ends the session", lines[1])
        self.assertRegex(lines[2], r"^\s+\d+\.\d\d s  said: Hello there$")
        self.assertRegex(lines[3], r"s  script BrailleQuilmoStatus: braille display shows nothing$")
        self.assertEqual(lines[4], "sh ended with exit code 4.")

    def test_spell_check_box_is_heard_and_enter_from_the_terminal_answers_it(self):
        session = self.session([RUN_PROGRAM, quilmo_e2e.bin_path("QuilmoSpellCheck")],
                               self.no_display)
        session.wait_output(r"^Programs: .*QuilmoSpellCheck")
        session.wait_output(r"s  read: .*The clipboard does not contain text to spell check\.$")
        session.wait_output(r"s  read: OK, push button$")
        session.type("\r")
        self.assertEqual(session.wait_exit(), 1, session.output)
        self.assertIn("QuilmoSpellCheck ended with exit code 1.", session.output)

    def test_quilmo_run_fixes_a_misspelling_from_the_terminal(self):
        report = os.path.join(self.folder, "editor.txt")
        editor = quilmo_e2e.bin_path("spellcheck_e2e_editor")
        # The desktop the program meets: an editor in front holding "Teh cat.",
        # all of it selected and copied, as the user leaves it before the check.
        first = (f'{shlex.quote(editor)} --text "Teh cat." --report {shlex.quote(report)} '
                 '>/dev/null 2>&1 & '
                 'timeout 30 xdotool search --sync --name "Spell test editor" >/dev/null; '
                 'xdotool key --delay 100 ctrl+a ctrl+c; '
                 'for _ in $(seq 100); do '
                 '[ "$(timeout 2 xclip -o -selection clipboard 2>/dev/null)" = "Teh cat." ] && break; '
                 'sleep 0.1; done')
        env = dict(self.no_display, QUILMO_RUN_FIRST=first, LANG="en_GB.UTF-8",
                   QUILMO_BUILD_DIR=os.path.dirname(quilmo_e2e.BIN_DIR))
        session = self.session([QUILMO, "run", "QuilmoSpellCheck"], env)
        session.wait_output(r"Ctrl\+C ends the session", timeout=180)
        session.wait_output(r"s  said: Misspelled word Teh, Capital T e h$")
        session.wait_output(r"s  read: Quilmo Spell Check$")
        session.wait_output(r"s  read: Suggestions, table, The, 1 of \d+$")
        session.type("<alt+c>")  # Change's own key: it changes the word
        session.wait_output(r"s  read: .*the selected text will be replaced")
        session.type("\r")
        self.assertEqual(session.wait_exit(), 0, session.output)
        with open(report) as f:
            self.assertEqual(f.read(), "The cat.", session.output)

    def test_ctrl_c_ends_the_session_and_everything_it_started(self):
        marker = f"QUILMO_RUN_PROGRAM_TEST={os.getpid()}-{time.monotonic_ns()}"
        env = dict(self.no_display, QUILMO_RUN_PROGRAM_TEST=marker.split("=", 1)[1])
        session = self.session([RUN_PROGRAM, "sleep", "300"], env)
        session.wait_output(r"Ctrl\+C ends the session")
        session.type("\x03")
        self.assertEqual(session.wait_exit(), 130, session.output)
        self.assertEqual(running_with(marker), [], "the session left these running")

    def test_with_display_starts_and_stops_a_stand_in(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("needs the test desktop")
        socket = os.path.join(self.folder, "sr.sock")
        env = dict(self.env, QUILMO_SCREEN_READER_SOCKET=socket,
                   QUILMO_SCREEN_READER_LOG=os.path.join(self.folder, "sr.log"))
        # Its speech autospawns the desktop's speech-dispatcher, which outlives it for
        # a while: started by this test, so ended by it.
        self.addCleanup(end_running_with, f"QUILMO_SCREEN_READER_SOCKET={socket}")
        result = self.run_program("sh", "-c", f'{JFW} --speak "from the program"', env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(quilmo_e2e.ScreenReaderLog(env["QUILMO_SCREEN_READER_LOG"], from_start=True).spoken(),
                         ["from the program"])
        self.assertFalse(os.path.exists(socket), "the stand-in run-program started is still there")

    def test_a_program_started_from_the_program_keeps_the_stand_in_until_it_ends(self):
        """As from the main menu: the menu starts a program of the suite and ends
        first. The stand-in run-program started stays while that program runs."""
        if not os.environ.get("DISPLAY"):
            self.skipTest("needs the test desktop")
        socket = os.path.join(self.folder, "sr.sock")
        log_path = os.path.join(self.folder, "sr.log")
        env = dict(self.env, QUILMO_SCREEN_READER_SOCKET=socket, QUILMO_SCREEN_READER_LOG=log_path)
        self.addCleanup(end_running_with, f"QUILMO_SCREEN_READER_SOCKET={socket}")
        launched = quilmo_e2e.bin_path("QuilmoConnect")
        result = self.run_program(
            "sh", "-c", f"(sleep 0.3; exec {shlex.quote(launched)}) >/dev/null 2>&1 &", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)

        def launched_pids():
            found = []
            for pid in running_with(f"QUILMO_SCREEN_READER_SOCKET={socket}"):
                try:
                    if os.readlink(f"/proc/{pid}/exe") == os.path.realpath(launched):
                        found.append(pid)
                except OSError:
                    pass
            return found

        quilmo_e2e.poll(launched_pids, 40, message="the launched program did not start")
        self.assertTrue(os.path.exists(socket), "the stand-in went before the launched program")
        # The launched program is heard through it.
        speak = subprocess.run([JFW, "--speak", "from the launched program"], env=env,
                               capture_output=True, text=True, timeout=30)
        self.assertEqual(speak.returncode, 0, speak.stderr)
        self.assertIn("from the launched program",
                      quilmo_e2e.ScreenReaderLog(log_path, from_start=True).spoken())
        for pid in launched_pids():
            os.kill(pid, signal.SIGTERM)
        quilmo_e2e.poll(lambda: not os.path.exists(socket), 20,
                        message="the stand-in stayed after the launched program ended")


if __name__ == "__main__":
    unittest.main()
