#!/usr/bin/python3
"""QuilmoStartMenu and QuilmoMainMenu under the virtual desktop: a fixture menu of
desktop entries, the item files, launching, the autostart entry and ./quilmo run."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import atspi_check  # noqa: E402
import pyatspi  # noqa: E402
import quilmo_e2e as e2e  # noqa: E402
from test_run_program import TerminalSession  # noqa: E402

START = "Quilmo Start Menu"
MAIN = "Quilmo Main Menu"
HOME = e2e.isolated_environment()
START_DATA = os.path.join(HOME["QUILMO_DATA_ROOT"], "QuilmoStart Menu")
MAIN_DATA = os.path.join(HOME["QUILMO_DATA_ROOT"], "QuilmoMain Menu")
MENU_DIR = tempfile.mkdtemp(prefix="quilmo-menu-fixture-")
APPS = os.path.join(MENU_DIR, "applications")
POWER_LOG = os.path.join(MENU_DIR, "power.log")
# An empty package database: the machine's packages add no Windows apps.
DPKG = os.path.join(MENU_DIR, "dpkg")
os.makedirs(os.path.join(DPKG, "info"))
ENV = {"XDG_DATA_DIRS": MENU_DIR, "QUILMO_POWER_LOG": POWER_LOG, "QUILMO_DPKG_ADMIN_DIR": DPKG}
FOOTER = "Press Escape to close this window."


def entry(file_name, name, exec_line, extra=""):
    os.makedirs(APPS, exist_ok=True)
    with open(os.path.join(APPS, file_name), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={exec_line}\n{extra}")
    return os.path.join(APPS, file_name)


FIXTURE = {
    "Notepad": entry("notepad.desktop", "Notepad", "true"),
    "Notepad++": entry("notepadpp.desktop", "Notepad++", "true"),
    "Note Taker": entry("notetaker.desktop", "Note Taker", "true"),
    "Launchpad": entry("launchpad.desktop", "Launchpad", "true"),
    "Calculator": entry("calculator.desktop", "Calculator", "true"),
    "Quilmo Spell Check": entry("spell.desktop", "Quilmo Spell Check",
                                e2e.bin_path("QuilmoSpellCheck")),
}
entry("hidden.desktop", "Hidden Tool", "true", "NoDisplay=true\n")


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def list_rows(window, name="Applications"):
    """The texts of the rows of the list named `name`."""
    for obj, _ in atspi_check.walk(window):
        if atspi_check._name(obj) == name and atspi_check._safe_role(obj) in (
                pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE):
            rows = []
            for child in atspi_check._children(atspi_check._fresh(obj)):
                if atspi_check._safe_role(child) in (pyatspi.ROLE_TABLE_CELL,
                                                     pyatspi.ROLE_LIST_ITEM):
                    rows.append(atspi_check._name(child))
            return rows
    return None


def help_text(pid):
    """The text of the open help window of `pid`."""
    window = atspi_check.find_window(pid=pid, title="Quilmo Help", timeout=10)
    def probe():
        for obj, _ in atspi_check.walk(window):
            if atspi_check._name(obj) == "Help text":
                try:
                    text = obj.queryText()
                    value = text.getText(0, text.characterCount)
                    return value or None
                except Exception:
                    return None
        return None
    return e2e.poll(probe, 10, message="no help text")


class MenuCase(unittest.TestCase):
    """What the menus' tests share; each class starts on empty item files, as a
    first run does, whether run alone or after another."""

    @classmethod
    def setUpClass(cls):
        for folder in (START_DATA, MAIN_DATA):
            shutil.rmtree(folder, ignore_errors=True)

    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()

    def start(self, name, title, focused="Applications"):
        program, window = e2e.start_window(name, title=title, focused=focused, env=ENV)
        self.programs.append(program)
        return program, window

    def said(self, text, program, timeout=15):
        self.log.wait_spoken(text, timeout=timeout, pid=program.pid)

    def write_cache(self):
        os.makedirs(START_DATA, exist_ok=True)
        cached = [{"name": name, "target": path, "source": "Start Menu"}
                  for name, path in sorted(FIXTURE.items())]
        with open(os.path.join(START_DATA, "start_menu.json"), "w") as f:
            json.dump({"cached_items": cached}, f)

    def each_control_has_its_help(self, program, window, count):
        """Tab through `count` controls: each answers Ctrl+Alt+Z with its own help."""
        helps = {}
        for _ in range(count):
            name = atspi_check.focused_name(window)
            e2e.send_keys("ctrl+alt+z")
            text = help_text(program.pid)
            self.assertTrue(text.endswith(FOOTER), text)
            helps[name] = text
            e2e.send_keys("Escape")
            e2e.poll(lambda: atspi_check.focused_name(window) == name, 10,
                     message=f"focus did not return to {name!r}")
            # The Main Menu's list ignores keys for a moment after it opens: Tab again
            # while the focus stays two seconds after the last one (a Tab that is
            # only slow must not be doubled).
            def left():
                e2e.send_keys("Tab")
                try:
                    e2e.poll(lambda: atspi_check.focused_name(window) != name, 2)
                    return True
                except AssertionError:
                    return False
            e2e.poll(left, 10, interval=0,
                     message=f"Tab did not leave {name!r} (helps so far: {list(helps)})")
        self.assertEqual(len(set(helps.values())), len(helps), helps)
        return helps

    def select_main_row(self, window, name):
        def probe():
            focused = atspi_check.focused(window)
            rows = list_rows(window)
            selected = None
            for obj, _ in atspi_check.walk(window):
                if atspi_check._name(obj) == "Applications":
                    try:
                        selection = obj.querySelection()
                        if selection.nSelectedChildren:
                            selected = atspi_check._name(selection.getSelectedChild(0))
                    except Exception:
                        pass
            if selected == name:
                return True
            down = rows.index(name) > (rows.index(selected) if selected in rows else -1)
            e2e.send_keys("Down" if down else "Up")
            return False
        e2e.poll(probe, 20, interval=0.2, message=f"{name!r} not selected")


class StartMenu(MenuCase):
    """The Start Menu: its first scan, its list and keys, and Ctrl+M to the Main Menu."""

    def test_0_first_run_fills_the_list_from_the_background_scan(self):
        shutil.rmtree(START_DATA, ignore_errors=True)
        program, window = self.start("QuilmoStartMenu", START)
        e2e.poll(lambda: list_rows(window) == sorted(FIXTURE, key=str.casefold), 20,
                 message="the scan did not fill the list")
        cached = e2e.poll(lambda: os.path.exists(os.path.join(START_DATA, "start_menu.json")) and
                          read_json(os.path.join(START_DATA, "start_menu.json"))["cached_items"],
                          10)
        self.assertEqual(sorted(c["name"] for c in cached), sorted(FIXTURE))
        self.assertEqual(self.log.spoken(pid=program.pid), [])

    def test_1_start_menu_filters_moves_marks_and_removes(self):
        self.write_cache()
        program, window = self.start("QuilmoStartMenu", START)
        self.assertEqual(atspi_check.unnamed_focusable(window), [])
        self.assertEqual(len(list_rows(window)), len(FIXTURE))
        # Opened on the cache without a word.
        self.assertEqual(self.log.spoken(pid=program.pid), [])

        e2e.send_keys("ctrl+f")
        self.said("Filter", program)
        e2e.type_text("pad note")
        self.said("Notepad, 2 Matches", program)
        self.assertEqual(list_rows(window), ["Notepad", "Notepad++"])

        e2e.send_keys("Down", "alt+d")
        self.said("Moved Notepad below Notepad++", program)
        order = read_json(os.path.join(START_DATA, "start_menu.json"))["order"]
        self.assertLess(order.index(FIXTURE["Notepad++"].lower()),
                        order.index(FIXTURE["Notepad"].lower()))

        e2e.send_keys("comma")
        self.said("Notepad selected, 1 item selected", program)
        e2e.send_keys("Up", "comma")
        self.said("Notepad++ selected, 2 items selected", program)
        e2e.send_keys("Delete")
        e2e.poll(lambda: e2e.active_window_title() == START and
                 e2e.active_window() != program.wait_window(START), 10)
        e2e.send_keys("Return")  # Yes is the default
        self.said("2 applications removed", program)
        hidden = read_json(os.path.join(START_DATA, "start_menu.json"))["hidden"]
        self.assertEqual(sorted(hidden), sorted([FIXTURE["Notepad"].lower(),
                                                 FIXTURE["Notepad++"].lower()]))

        e2e.send_keys("ctrl+f", "ctrl+a", "BackSpace")
        e2e.poll(lambda: atspi_check.focused_name(window) == "Filter", 10)
        # Filter, list, then the thirteen buttons (the item buttons need a selection).
        e2e.send_keys("Down")
        e2e.poll(lambda: atspi_check.focused_name(window) == "Applications", 10)
        e2e.send_keys("shift+Tab")
        helps = self.each_control_has_its_help(program, window, 15)
        self.assertIn("Filter is an edit field", helps["Filter"])
        self.assertIn("Applications is the main Start Menu list", helps["Applications"])

    def test_2_ctrl_m_puts_the_entry_on_the_main_menu(self):
        self.write_cache()
        program, window = self.start("QuilmoStartMenu", START)
        e2e.send_keys("ctrl+f")
        e2e.type_text("calc")
        self.said("Calculator, 1 Match", program)
        e2e.send_keys("Down", "ctrl+m")
        self.said("Calculator added to Quilmo Main Menu", program)
        e2e.send_keys("ctrl+m")
        self.said("Calculator is already on the Quilmo Main Menu", program)
        e2e.send_keys("Escape")
        program.wait_exit(10)

        main, main_window = self.start("QuilmoMainMenu", MAIN)
        rows = list_rows(main_window)
        self.assertEqual(rows[0], "Calculator")
        self.assertIn("QuilmoMedia Centre", rows)
        self.assertEqual(atspi_check.unnamed_focusable(main_window), [])


class MainMenu(MenuCase):
    """The Main Menu: launching, its options, help, typeahead and a broken item file."""

    def test_3_main_menu_confirms_power_and_starts_spell_check(self):
        self.write_cache()
        start, _ = self.start("QuilmoStartMenu", START)
        e2e.send_keys("ctrl+f")
        e2e.type_text("spell")
        self.said("Quilmo Spell Check, 1 Match", start)
        e2e.send_keys("Down", "ctrl+m")
        self.said("Quilmo Spell Check added to Quilmo Main Menu", start)
        e2e.send_keys("Escape")
        start.wait_exit(10)

        main, window = self.start("QuilmoMainMenu", MAIN)
        self.select_main_row(window, "Shut down the computer")
        e2e.send_keys("Return")
        e2e.poll(lambda: e2e.active_window() != main.wait_window(MAIN), 10)
        e2e.send_keys("Return")  # No is the default
        self.said("Launch cancelled", main)
        self.assertFalse(os.path.exists(POWER_LOG))
        self.assertTrue(main.running())

        # xclip in the foreground serves the text until it is ended with the test.
        clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (clip.terminate(), clip.wait(10)))
        clip.stdin.write(b"Teh cat.")
        clip.stdin.close()
        e2e.poll(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                        capture_output=True, timeout=10).stdout == b"Teh cat.",
                 10, message="xclip did not take the clipboard")
        self.select_main_row(window, "Quilmo Spell Check")
        e2e.send_keys("Return")
        self.said("Launching Quilmo Spell Check", main)
        e2e.poll(lambda: e2e.active_window_title() == "Quilmo Spell Check", 20,
                 message="the spell check's review window did not become active")
        spell_pid = e2e.window_pid(e2e.active_window())
        self.assertEqual(main.wait_exit(10), 0)
        if spell_pid:
            os.kill(spell_pid, 15)

    def test_4_autostart_entry_is_written_and_removed(self):
        main, window = self.start("QuilmoMainMenu", MAIN)
        autostart = os.path.join(HOME["XDG_CONFIG_HOME"], "autostart", "Quilmo Main Menu.desktop")
        for wanted in (True, False):
            e2e.send_keys("ctrl+comma")
            options = atspi_check.find_window(pid=main.pid, title="Options", timeout=10)
            if wanted:
                self.assertEqual(atspi_check.unnamed_focusable(options), [])
            e2e.poll(lambda: atspi_check.focused_name(options) ==
                     "Start automatically with the desktop", 10)
            e2e.send_keys("space")
            e2e.send_keys("Tab")
            e2e.poll(lambda: atspi_check.focused_name(options) == "Data location", 10)
            e2e.send_keys("Tab", "Tab", "Tab")
            e2e.poll(lambda: atspi_check.focused_name(options) == "OK", 10)
            e2e.send_keys("Return")
            self.said("Automatic startup enabled" if wanted else "Automatic startup disabled",
                      main)
            self.assertEqual(os.path.exists(autostart), wanted)
            if wanted:
                check = subprocess.run(["desktop-file-validate", autostart],
                                       capture_output=True, text=True, timeout=10)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                with open(autostart) as f:
                    self.assertIn("Exec=" + e2e.bin_path("QuilmoMainMenu"), f.read())

    def test_5_main_menu_help_for_each_control(self):
        main, window = self.start("QuilmoMainMenu", MAIN)
        helps = self.each_control_has_its_help(main, window, 11)
        self.assertIn("Applications is the Quilmo Main Menu list", helps["Applications"])

    def test_7_typeahead_moves_the_focused_row_and_is_heard_once(self):
        # On the default menu: a row another test added would take the letters elsewhere.
        shutil.rmtree(MAIN_DATA, ignore_errors=True)
        main, window = self.start("QuilmoMainMenu", MAIN)
        rows = list_rows(window)
        last = f"{rows[-1]}, {len(rows)} of {len(rows)}"
        # The list swallows keys for a moment after it opens: End until it moves.
        def at_end():
            if last in self.log.read(pid=main.pid):
                return True
            e2e.send_keys("End")
            return False
        e2e.poll(at_end, 15, interval=0.3, message="End did not reach the last row")
        self.log.mark()
        # Each letter searches from the row after the focused one, so the rows step
        # on until "quilmo" reaches the Media Centre, which "quilmome" keeps.
        e2e.type_text("quilmome")
        names = ["QuilmoConnect", "QuilmoCuts", "QuilmoDatabase Manager", "QuilmoDiary",
                 "QuilmoFile Manager", "QuilmoMedia Centre"]
        expected = [f"{name}, {rows.index(name) + 1} of {len(rows)}" for name in names]
        self.log.wait_read(expected[-1], pid=main.pid)
        e2e.send_keys("Down")
        after = rows[rows.index("QuilmoMedia Centre") + 1]
        self.log.wait_read(f"{after}, {rows.index(after) + 1} of {len(rows)}", pid=main.pid)
        self.assertEqual(self.log.heard(pid=main.pid),
                         expected + [f"{after}, {rows.index(after) + 1} of {len(rows)}"])

    def test_8_an_item_file_of_the_wrong_shape_is_kept_aside_and_told_once(self):
        for name, title, folder, file_name in (
                ("QuilmoStartMenu", START, START_DATA, "start_menu.json"),
                ("QuilmoMainMenu", MAIN, MAIN_DATA, "main_menu.json")):
            with self.subTest(name):
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                stored = b'[{"name": "Mail", "target": "/usr/bin/mail"}]'
                with open(os.path.join(folder, file_name), "wb") as f:
                    f.write(stored)
                program, _ = self.start(name, title)
                notice = re.compile(re.escape(file_name) + r" could not be read\. It was kept as " +
                                    re.escape(file_name) + r"\.unreadable-\d{8}-\d{6}\.")
                self.log.wait_spoken(notice, timeout=15, pid=program.pid)
                kept = [n for n in os.listdir(folder) if n.startswith(file_name + ".unreadable-")]
                self.assertEqual(len(kept), 1, os.listdir(folder))
                with open(os.path.join(folder, kept[0]), "rb") as f:
                    self.assertEqual(f.read(), stored)
                # The Main Menu's list ignores keys for a moment after it opens.
                def closed():
                    if not program.running():
                        return True
                    e2e.send_keys("Escape")
                    return False
                e2e.poll(closed, 20, interval=0.5, message=f"Escape did not close {title}")
                self.assertEqual(program.wait_exit(10), 0)
                told = [t for t in self.log.spoken(pid=program.pid) if notice.search(t)]
                self.assertEqual(len(told), 1, told)


class QuilmoRun(MenuCase):
    """./quilmo run with the Main Menu, from the terminal."""

    def start_quilmo_run(self):
        """`./quilmo run` without a program, in a terminal session off the display."""
        env = dict(os.environ, **HOME, QUILMO_POWER_LOG=POWER_LOG)
        env["QUILMO_BIN_DIR"] = e2e.BIN_DIR
        env["QUILMO_BUILD_DIR"] = os.path.dirname(e2e.BIN_DIR)
        env.pop("DISPLAY", None)
        session = TerminalSession([os.path.join(SOURCE_DIR, "quilmo"), "run"], env)
        self.addCleanup(session.close)
        return session

    def test_6_quilmo_run_without_argument_opens_the_main_menu(self):
        # The desktop's own services need the system's data folders: no fixture menu.
        session = self.start_quilmo_run()
        session.wait_output(r"^Programs: .*QuilmoMainMenu", timeout=240)
        session.wait_output(r"s  read: Quilmo Main Menu")
        session.wait_output(r"s  read: .*Applications")
        # The first key can come before the window manager has given the menu the
        # keyboard; Escape is pressed again until the menu has closed.
        for _ in range(10):
            session.type("<escape>")
            try:
                code = session.wait_exit(timeout=2)
                break
            except subprocess.TimeoutExpired:
                continue
        else:
            self.fail("Escape did not close the Main Menu:\n" + session.output)
        self.assertEqual(code, 0, session.output)
        self.assertNotIn("-CRITICAL **", session.output)

    def test_8_a_program_started_from_the_main_menu_keeps_the_session(self):
        session = self.start_quilmo_run()
        cuts = e2e.bin_path("QuilmoCuts")

        def cuts_running():
            found = subprocess.run(["pgrep", "-f", "-x", cuts], capture_output=True, text=True)
            return found.stdout.split()
        session.wait_output(r"^Starting QuilmoMainMenu", timeout=240)
        session.wait_output(r"s  read: .*Applications.*, \d+ of (\d+)")
        # The menu swallows keys for a moment after it opens: End until it moves.
        for _ in range(40):
            session.type("<end>")
            try:
                session.wait_output(r"s  read: (.*), (\d+) of \2$", timeout=0.5)
                break
            except AssertionError:
                continue
        # From the last row each letter steps on: "quilmocu" comes round to QuilmoCuts.
        session.type("quilmocu")
        session.wait_output(r"s  read: QuilmoCuts, \d+ of \d+$")
        session.type("\r")
        session.wait_output(r"QuilmoMainMenu ended with exit code 0\.")
        session.wait_output(r"s  read: QuilmoCuts$", timeout=30)
        e2e.poll(cuts_running, 10, message="QuilmoCuts is not running")
        self.assertIsNone(session.process.poll(), session.output)
        session.type("\x03")
        session.wait_exit(timeout=30)
        self.assertIn("Ctrl+C: ending the session.", session.output)
        e2e.poll(lambda: not cuts_running(), 10, message="QuilmoCuts outlived the session")
        # Neither program's windows made the toolkit complain among what was heard.
        self.assertNotIn("-CRITICAL **", session.output)


if __name__ == "__main__":
    e2e.main()
