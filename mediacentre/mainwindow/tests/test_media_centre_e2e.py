#!/usr/bin/python3
"""QuilmoMediaCentre's start, task keys, second start, tray and close, under the
virtual desktop with the stand-in screen reader."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoMediaCentre"
TITLE = "Quilmo Media Centre"
TITLE_PATTERN = "^Quilmo Media Centre$"
REFUSED = ("Quilmo has detected that no screen reader is running. "
           "This application has closed.")


def visible_main_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE_PATTERN],
                         capture_output=True, text=True, timeout=10).stdout
    return [int(w) for w in out.split()]


def tray_icon_window(pid):
    """The program's icon window embedded in trayer's panel, or None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                          timeout=10).stdout.splitlines()
    for i, line in enumerate(tree):
        if '"panel": ("panel" "trayer")' not in line:
            continue
        depth = len(line) - len(line.lstrip())
        for child in tree[i + 1:]:
            if len(child) - len(child.lstrip()) <= depth:
                break
            match = re.match(r"\s*(0x[0-9a-f]+) ", child)
            if match and e2e.window_pid(int(match.group(1), 16)) == pid:
                return int(match.group(1), 16)
    return None


def mapped_windows(pid):
    """The program's X windows that are mapped, menus (which no window manager
    lists) included."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=10)
    return set(result.stdout.split())


def choose_from_tray_menu(icon, pid, downs):
    """Opens the icon's menu with a right click and takes its entry number `downs`."""
    before = mapped_windows(pid)
    subprocess.run(["xdotool", "mousemove", "--window", str(icon), "8", "8", "click", "3"],
                   timeout=10)
    # The menu takes the keyboard as it is mapped; the keys below go to it.
    e2e.poll(lambda: mapped_windows(pid) - before, 5, message="the tray menu did not open")
    e2e.send_keys(*(["Down"] * downs), "Return")




class MediaCentreCase(unittest.TestCase):
    """What every case needs: a private data folder, the stand-in's log, and the
    programs it started, stopped at the end."""

    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-media-e2e-")
        self.data_root = os.path.join(self.root, "QuilmoData")
        self.data = os.path.join(self.data_root, "MediaCentre")
        os.makedirs(self.data)
        self.programs = []
        self.write_settings({})

    def tearDown(self):
        for program in self.programs:
            program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def write_settings(self, values):
        # No station download from the maker's server: a closed port answers at once.
        settings = {"maker_server_url": "http://127.0.0.1:9", **values}
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(settings, f)

    def settings(self):
        with open(os.path.join(self.data, "settings.json")) as f:
            return json.load(f)

    def env(self):
        return {"QUILMO_DATA_ROOT": self.data_root}

    def start(self, *args, wait=True):
        program = e2e.start_program(PROGRAM, *args, env=self.env())
        self.programs.append(program)
        if wait:
            program.wait_window(TITLE)
        return program

    def refused_start(self, before, reason):
        """Starts the program in a session of its own after `before` (shell commands,
        run in that session too) and checks that the guard refuses it for `reason`,
        leaving no window and no lock behind."""
        self.log.mark()
        report = os.path.join(self.data, "jaws_guard_diagnostics.txt")
        if os.path.exists(report):
            os.remove(report)
        env = {**os.environ, **e2e.isolated_environment(), **self.env(), "GDK_BACKEND": "x11",
               **e2e.session_without_screen_reader()}
        start = subprocess.Popen(
            ["bash", "-c", f"{before}exec {e2e.bin_path(PROGRAM)}"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            # A start refused on a loaded machine can take a while to show its box.
            self.log.wait_read(re.compile(re.escape(REFUSED)), timeout=30)
            box = e2e.wait_for_window(TITLE)
            e2e.send_keys("Return", window=box)
            self.assertNotEqual(start.wait(10), 0)
        finally:
            if start.poll() is None:
                start.kill()
                start.wait()
            try:  # the fake processes `before` started
                os.killpg(start.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        with open(report) as f:
            text = f.read()
        self.assertIn("startup blocked", text)
        self.assertIn(reason, text)
        self.assertEqual(e2e.find_windows(TITLE), [])
        # No lock left behind: the next start is the first instance again.
        program = self.start()
        program.stop()
        self.programs.remove(program)

    def fake_processes(self, *names):
        folder = os.path.join(self.root, "fake")
        os.makedirs(folder, exist_ok=True)
        for name in names:
            shutil.copy("/bin/sleep", os.path.join(folder, name))
        return folder


class MediaCentreEndToEnd(MediaCentreCase):
    def test_start_shows_the_active_main_window_and_alt_2_shows_podcasts(self):
        program = self.start()
        window = program.wait_window(TITLE)
        e2e.poll(lambda: e2e.active_window() == window, 10, message="main window not active")
        e2e.send_keys("alt+2")
        self.log.wait_spoken("Podcasts.", pid=program.pid)
        self.log.wait_read(re.compile("^Podcasts"), pid=program.pid)
        e2e.poll(lambda: self.settings().get("last_task") == "Podcasts", 5,
                 message="last_task not saved")
        # The help key on the feed list opens the help window over the main window.
        e2e.send_keys("ctrl+alt+z")
        help_window = program.wait_window("Quilmo Help")
        self.log.wait_read(re.compile("^Quilmo Help"), pid=program.pid)
        e2e.send_keys("Escape", window=help_window)
        e2e.poll(lambda: e2e.find_windows("Quilmo Help") == [], 5, message="help stayed open")

    def test_a_read_only_data_folder_is_told_once_then_on_the_status_line(self):
        # The data folder on a disk of its own, made read-only once its files are there
        # (root ignores modes, not a read-only mount).
        saved = os.path.join(self.root, "saved")
        shutil.copytree(self.data, saved)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", self.data],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"a small tmpfs cannot be mounted here: {result.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", self.data])
        shutil.copytree(saved, self.data, dirs_exist_ok=True)
        subprocess.run(["mount", "-o", "remount,ro", self.data], check=True)
        program = self.start(wait=False)
        # The first save, showing the first task, is told in a box.
        boxes = re.compile(r"alert, Could not save settings\.")
        self.log.wait_read(boxes, timeout=40, pid=program.pid)
        e2e.send_keys("Return")
        window = e2e.poll(lambda: next(iter(e2e.find_windows(TITLE, pid=program.pid)), None)
                          if len(e2e.find_windows(pid=program.pid)) == 1 else None, 10,
                          message="the box stayed")
        e2e.activate_window(window)
        # Each switch saves again: only the status line tells it, and it is said once. A
        # box would take the next switch's keys.
        heard = []
        for key, task in [("alt+2", "Podcasts."), ("alt+1", "Radio."), ("alt+2", "Podcasts."),
                          ("alt+1", "Radio.")]:
            self.log.mark()
            e2e.send_keys(key)
            self.log.wait_spoken(task, pid=program.pid)
            self.assertEqual(e2e.active_window(), window)
            heard += self.log.heard(pid=program.pid)
        self.assertEqual([t for t in heard if boxes.search(t)], [])
        self.assertEqual(heard.count("settings.json still could not be saved."), 1)

    def test_options_speaks_from_the_main_window_and_ok_keeps_the_data_folder(self):
        # A data root of any name: the folder in use is not a location to move to.
        self.data_root = os.path.join(self.root, "Elsewhere")
        self.data = os.path.join(self.data_root, "MediaCentre")
        os.makedirs(self.data)
        self.write_settings({})
        program = self.start()
        window = program.wait_window(TITLE)
        e2e.activate_window(window)
        e2e.send_keys("ctrl+comma", window=window)
        options = program.wait_window("Options")
        e2e.activate_window(options)
        self.log.wait_read(re.compile("^Options"), pid=program.pid)
        self.log.mark()
        e2e.send_keys("ctrl+shift+i", window=options)
        self.log.wait_spoken(re.compile(r"^Options, General, .+\.$"), pid=program.pid)
        e2e.send_keys("ctrl+shift+5", window=options)
        self.log.wait_spoken("Shortcut Keys", pid=program.pid)
        self.log.wait_read(re.compile("^Actions"), pid=program.pid)
        e2e.send_keys("Tab", "Tab", window=options)
        self.log.wait_read(re.compile("^Shortcut key"), pid=program.pid)
        e2e.send_keys("ctrl+a", window=options)
        e2e.type_text("Control+Alt+F9", window=options)
        e2e.send_keys("alt+a", window=options)
        self.log.wait_spoken("Shortcut assigned", pid=program.pid)
        e2e.send_keys("alt+o", window=options)
        self.log.wait_spoken("Options saved.", pid=program.pid)
        self.assertEqual([t for t in self.log.heard(pid=program.pid) if "data location" in t.lower()],
                         [])
        self.assertEqual(e2e.find_windows(pid=program.pid), [window])
        self.assertFalse(os.path.exists(os.path.join(self.data, "QuilmoData")))
        self.assertIn("Ctrl+Alt+F9", json.dumps(self.settings()["shortcuts"]))

    def test_left_alone_it_sleeps_yet_a_second_start_still_hands_over(self):
        # Kept running all day, the program costs next to nothing while nothing
        # happens: under one wakeup a second and a fiftieth of a second a minute.
        program = self.start()
        window = program.wait_window(TITLE)
        self.log.wait_read(re.compile("^Task, combo box"), pid=program.pid)
        e2e.wait_until_rested(program.pid)
        seconds_asked = 10 * e2e.timeout_scale()
        main_before, every_before, cpu_before = e2e.idle_counters(program.pid)
        began = time.monotonic()
        time.sleep(seconds_asked)
        main_after, every_after, cpu_after = e2e.idle_counters(program.pid)
        seconds = time.monotonic() - began
        wakeups = (main_after - main_before) / seconds
        every = (every_after - every_before) / seconds
        cpu_per_minute = (cpu_after - cpu_before) * 60 / seconds
        figures = (f"main thread {wakeups:.2f} wakeups/s, every thread {every:.2f}/s, "
                   f"{cpu_per_minute:.3f} s CPU a minute")
        self.assertLess(wakeups, 1.0, figures)
        self.assertLess(every, 1.0, figures)
        self.assertLess(cpu_per_minute, 0.02, figures)
        # Asleep, it still takes a second start's command file.
        e2e.send_keys("alt+2", window=window)
        self.log.wait_spoken("Podcasts.", pid=program.pid)
        second = self.start("--task", "radio", wait=False)
        second.wait_exit(10)
        self.log.wait_spoken("Radio.", pid=program.pid, timeout=10)
        e2e.poll(lambda: not os.path.exists(os.path.join(self.data, "single_instance_command.json")),
                 5, message="the command file was left")

    def test_guard_refuses_without_jaws(self):
        # In a session of its own the start sees no stand-in of any desktop.
        self.refused_start("", "JAWS process not detected")

    def test_second_start_hands_over_and_brings_the_one_window_forward(self):
        program = self.start()
        window = program.wait_window(TITLE)
        other = subprocess.Popen(["xmessage", "-title", "Other Program", "another program"])
        try:
            other_window = e2e.wait_for_window("Other Program")
            e2e.activate_window(other_window)
            began = time.monotonic()
            second = self.start(wait=False)
            second.wait_exit(5)
            # At once means without opening a window of its own: a start costs
            # over a second on a loaded two-core machine, so the bound allows for that.
            self.assertLess(time.monotonic() - began, 3.0)
            e2e.poll(lambda: e2e.active_window() == window, 5,
                     message="the running window did not come forward")
            self.assertEqual(visible_main_windows(), [window])
        finally:
            other.kill()
            other.wait()

    def test_minimized_start_shows_only_the_tray_icon_and_restore_brings_the_window(self):
        self.write_settings({"minimize_to_tray_on_exit": True})
        program = self.start("--start-minimized-to-tray", wait=False)
        icon = e2e.poll(lambda: tray_icon_window(program.pid), 15, message="no tray icon")
        self.assertEqual(visible_main_windows(), [])
        self.assertTrue(program.running())
        choose_from_tray_menu(icon, program.pid, 1)  # Restore
        window = e2e.poll(lambda: (visible_main_windows() or [None])[0], 10,
                          message="Restore did not show the window")
        e2e.poll(lambda: e2e.active_window() == window, 5, message="restored window not in front")
        self.log.wait_read(re.compile("^Task, combo box"), pid=program.pid)

    def test_close_hides_to_tray_and_exit_ends_everything(self):
        self.write_settings({"minimize_to_tray_on_exit": True})
        program = self.start()
        window = program.wait_window(TITLE)
        e2e.send_keys("alt+F4", window=window)
        e2e.poll(lambda: visible_main_windows() == [], 5, message="close did not hide")
        self.assertTrue(program.running(), program.output())
        icon = e2e.poll(lambda: tray_icon_window(program.pid), 10, message="no tray icon")
        children = subprocess.run(["pgrep", "-P", str(program.pid)], capture_output=True,
                                  text=True).stdout.split()
        choose_from_tray_menu(icon, program.pid, 2)  # Exit
        self.assertEqual(program.wait_exit(10), 0)
        for child in children:
            self.assertFalse(os.path.exists(f"/proc/{child}"), f"child {child} left running")
        self.assertEqual(e2e.find_windows(TITLE), [])
        self.assertEqual(self.settings()["last_task"], "Radio")  # a whole, valid file


class GuardBesideNvda(MediaCentreCase):
    """Its nvda.exe runs in the refused start's own session, where no other test's
    start looks."""

    def test_guard_refuses_beside_nvda(self):
        fake = self.fake_processes("jfw.exe", "nvda.exe")
        self.refused_start(f"{fake}/jfw.exe 60 & {fake}/nvda.exe 60 & sleep 0.2; ",
                           "NVDA process detected")


if __name__ == "__main__":
    unittest.main()
