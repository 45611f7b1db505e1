#!/usr/bin/python3
"""scripts/with-desktop leaves no process of its own running once it returns:
after CMD succeeds, fails, leaves a background child behind, or when
with-desktop itself is terminated the way a test runner's time-out does. A pool
of desktops gives each its own display, buses, sound server and stand-in, and
scripts/on-desktop puts a command on the one ctest allotted. The desktop's
handlers are recorders."""

import json
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quilmo_e2e  # noqa: E402

WITH_DESKTOP = os.path.join(quilmo_e2e.SOURCE_DIR, "scripts", "with-desktop")
ON_DESKTOP = os.path.join(quilmo_e2e.SOURCE_DIR, "scripts", "on-desktop")
# Run on each desktop of a pool: what it is given, once its services answer.
DESKTOP_REPORT = ('pactl info >/dev/null && test -S "$QUILMO_SCREEN_READER_SOCKET" && '
                  'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" && '
                  'echo "$DISPLAY|$DBUS_SESSION_BUS_ADDRESS|$AT_SPI_BUS_ADDRESS|$PULSE_SERVER|'
                  '$QUILMO_SCREEN_READER_SOCKET|$XDG_RUNTIME_DIR"')
MARKER = "QUILMO_WITH_DESKTOP_TEST"
# What a desktop runs; each must be gone afterwards.
EXPECTED = {"Xvfb", "openbox", "pulseaudio", "dbus-daemon", "jfw.exe"}

# Run as CMD inside the desktop: names of the processes carrying our marker.
LIST_MARKED = r"""
import os, sys
marker = sys.argv[1]
names = set()
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
        if marker.encode() in env:
            names.add(open(f"/proc/{pid}/comm").read().strip())
    except OSError:
        pass
open(sys.argv[2], "w").write("\n".join(sorted(names)))
sys.exit(5)
"""


def marked_processes(marker):
    """(pid, name, state) of live processes whose environment holds `marker`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
            if marker.encode() not in env:
                continue
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            state = stat[stat.rindex(")") + 2]
        except (OSError, ValueError):
            continue
        if state != "Z":  # a zombie is not running; its parent or init reaps it
            found.append((int(pid), name, state))
    return found


class DesktopCase(unittest.TestCase):
    """A marker in the environment of everything a test's desktops start."""

    def setUp(self):
        self.marker_value = uuid.uuid4().hex
        self.marker = f"{MARKER}={self.marker_value}"
        self.folder = tempfile.mkdtemp(prefix="quilmo-with-desktop-test-")
        self.env = dict(os.environ)
        self.env[MARKER] = self.marker_value
        self.env["QUILMO_BIN_DIR"] = quilmo_e2e.BIN_DIR
        self.env["HOME"] = self.folder

    def tearDown(self):
        for pid, _, _ in marked_processes(self.marker):  # never leak into later tests
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def assert_nothing_left(self):
        left = marked_processes(self.marker)
        self.assertEqual(left, [], "with-desktop left these running after it returned")

    def run_desktop(self, *cmd, timeout=120):
        return subprocess.run([WITH_DESKTOP, *cmd], env=self.env, timeout=timeout,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)


class LeavesNothing(DesktopCase):
    """with-desktop's exit code, and nothing of it left running however it ends."""

    def test_success_and_failure_pass_the_exit_code_and_leave_nothing(self):
        listing = os.path.join(self.folder, "inside.txt")
        cases = [
            ("list", ["/usr/bin/python3", "-c", LIST_MARKED, self.marker, listing], 5),
            ("true", ["true"], 0),
            ("false", ["false"], 1),
        ]
        for label, cmd, code in cases:
            with self.subTest(cmd=label):
                result = self.run_desktop(*cmd)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assert_nothing_left()
        # The check above saw the desktop's own processes while it was up.
        with open(listing) as f:
            inside = set(f.read().split())
        self.assertTrue(EXPECTED <= inside, f"missing inside the desktop: {EXPECTED - inside}")

    def test_background_children_of_cmd_are_ended(self):
        # One child stays in the desktop's process group, one leaves it.
        result = self.run_desktop("sh", "-c", "sleep 300 & setsid sleep 301 & exit 3")
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assert_nothing_left()

    def test_terminated_while_cmd_runs(self):
        # As a test runner's time-out does it; started from a shell prompt,
        # with-desktop leads its own process group and setsid has to fork.
        for own_group in (False, True):
            with self.subTest(own_group=own_group):
                ready = os.path.join(self.folder, f"ready-{own_group}")
                process = subprocess.Popen(
                    [WITH_DESKTOP, "sh", "-c", f"touch {ready}; sleep 300"], env=self.env,
                    start_new_session=own_group, stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    quilmo_e2e.poll(lambda: os.path.exists(ready), 60,
                                    message="the desktop did not start CMD")
                    process.send_signal(signal.SIGTERM)
                    start = time.monotonic()
                    code = process.wait(30)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                self.assertLess(time.monotonic() - start, 10, "with-desktop took long to end on SIGTERM")
                self.assertNotEqual(code, 0)
                self.assert_nothing_left()


class Services(DesktopCase):
    """What a desktop gives the programs on it: the recorder handlers, Orca."""

    def test_links_files_and_terminals_reach_only_the_recorder_handlers(self):
        # What a test hands the desktop (by xdg-open, by GIO's default application
        # for the file's type, or to a terminal) is recorded and never opened.
        script = os.path.join(self.folder, "run-me.sh")
        ran = os.path.join(self.folder, "ran")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\ntouch '{ran}'\n")
        os.chmod(script, 0o700)
        cmd = (f"xdg-open https://example.org/a && gio open '{script}' && "
               "x-terminal-emulator -e vim && log=\"$QUILMO_HANDLER_LOG\" && "
               # GIO starts the handler without waiting for it.
               "for _ in $(seq 200); do [ \"$(wc -l <\"$log\")\" -ge 3 ] && break; sleep 0.05; done; "
               "cat \"$log\"")
        result = self.run_desktop("sh", "-c", cmd)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # In any order: GIO's handler may write after the terminal's.
        self.assertCountEqual(result.stdout.splitlines(),
                              ["xdg-open\thttps://example.org/a", f"xdg-open\t{script}",
                               "x-terminal-emulator\t-e\tvim"])
        self.assertFalse(os.path.exists(ran), "the script was run")
        self.assert_nothing_left()

    def test_orca_reads_the_desktop_into_its_own_speech_log(self):
        # Orca reads a window shown on the desktop; what it said is read back as
        # the stand-in's log is, and its settings stay in the desktop's folder.
        script = os.path.join(self.folder, "inside.py")
        with open(script, "w") as f:
            f.write(f"""
import os, sys
sys.path.insert(0, {quilmo_e2e.HERE!r})
import quilmo_e2e
log = quilmo_e2e.OrcaSpeechLog(from_start=True)
assert log.path.startswith(os.environ["XDG_RUNTIME_DIR"]), log.path
program = quilmo_e2e.start_window("e2e_named_window", "--title", "Heard by Orca", title="Heard by Orca")
log.wait_heard(lambda t: t.startswith("Heard by Orca frame"), timeout=30)
print("\\n".join(log.heard()))
""")
        result = self.run_desktop("--orca", "/usr/bin/python3", script)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Screen reader on.", result.stdout.splitlines())
        self.assert_nothing_left()
        written = [os.path.join(d, n) for d, dirs, files in os.walk(self.folder) for n in dirs + files]
        self.assertEqual([w for w in written if "orca" in w or "speech-dispatcher" in w], [],
                         "Orca's settings or speech went into the home folder")


class Pool(DesktopCase):
    """A pool of desktops: services of their own, and leftovers ended between commands."""

    def test_a_pool_gives_each_desktop_its_own_services(self):
        script = ('cat "$QUILMO_DESKTOP_SPEC"; for id in 0 1 2; do '
                  f'CTEST_RESOURCE_GROUP_0_DESKTOP="id:$id,slots:1" {ON_DESKTOP} sh -c \'{DESKTOP_REPORT}\' '
                  '|| exit 7; done')
        result = self.run_desktop("--desktops", "3", "sh", "-c", script)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        spec_line, *reports = result.stdout.strip().splitlines()
        spec = json.loads(spec_line)
        self.assertEqual([d["id"] for d in spec["local"][0]["desktop"]], ["0", "1", "2"])
        self.assertEqual(len(reports), 3, result.stdout)
        columns = list(zip(*(r.split("|") for r in reports)))
        for column in columns:  # display, buses, sound server, stand-in, runtime folder
            self.assertEqual(len(set(column)), 3, f"shared between desktops: {column}")
            self.assertNotIn("", column)
        self.assert_nothing_left()

    def test_what_a_test_leaves_on_its_desktop_is_ended_before_the_next(self):
        # The first command leaves a child behind on desktop 0; the next one there
        # finds it gone and is told what was ended, while desktop 1's is kept.
        def on(desktop, command):
            return (f'CTEST_RESOURCE_GROUP_0_DESKTOP="id:{desktop},slots:1" {ON_DESKTOP} '
                    f'sh -c {command!r}')
        # Running, that is: an ended one may stay a zombie until init reaps it.
        alive = 'ps -o stat=,comm= -p "$(cat {0})" | grep -q "^[^Z][^ ]* *sleep"'
        script = "; ".join([
            on(0, f"setsid sleep 300 & echo $! > {self.folder}/zero"),
            on(1, f"setsid sleep 301 & echo $! > {self.folder}/one"),
            on(0, "true") + f" 2> {self.folder}/told",
            f"! {alive.format(self.folder + '/zero')} || exit 7",
            f"{alive.format(self.folder + '/one')} || exit 8",
        ])
        result = self.run_desktop("--desktops", "2", "sh", "-c", script)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(self.folder, "told")) as f:
            self.assertIn("ended what an earlier test left running: sleep", f.read())
        # The run's listing names the command that left it, to be mended there.
        self.assertIn(f"desktop 0, left by sh -c setsid sleep 300 & echo $! > {self.folder}/zero,"
                      " before sh -c true: sleep", result.stderr)
        self.assert_nothing_left()

    def test_a_window_manager_that_ends_under_a_script_is_back_for_its_next_program(self):
        # openbox dies of a signal under a test at times; the script's later tests
        # must still get their windows listed and activated.
        script = (
            "import os, signal, sys\n"
            f"sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import quilmo_e2e as e2e\n"
            "with open(os.path.join(os.environ['QUILMO_ON_DESKTOP'], 'openbox.pid')) as f:\n"
            "    pid = int(f.read())\n"
            "os.kill(pid, signal.SIGKILL)\n"
            "e2e.poll(lambda: not os.path.exists(f'/proc/{pid}') or "
            "open(f'/proc/{pid}/stat').read().rsplit(')', 1)[1].split()[0] == 'Z', 10)\n"
            "with e2e.Program('e2e_named_window') as program:\n"
            "    e2e.activate_window(program.wait_window('Named window test', 30))\n")
        command = (f'CTEST_RESOURCE_GROUP_0_DESKTOP="id:0,slots:1" {ON_DESKTOP} '
                   f'/usr/bin/python3 -c {shlex.quote(script)}')
        result = self.run_desktop("--desktops", "1", "sh", "-c", command)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("on-desktop: the window manager of desktop 0 had ended", result.stderr)
        self.assert_nothing_left()


if __name__ == "__main__":
    quilmo_e2e.main()
