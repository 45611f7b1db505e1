#!/usr/bin/python3
"""QuilmoTexts under the virtual desktop: abbreviations typed in another
program's GTK field expand there and the clipboard gets its old content back,
a password field and a terminal keep what was typed, and the start's guard,
hand-off and single copy, and the paste list a start with --list opens over
the window in front."""

import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402

PROGRAM = "QuilmoTexts"
TARGET = os.path.join(SOURCE_DIR, "texts", "tests", "text_target.py")
TK_TARGET = os.path.join(SOURCE_DIR, "texts", "tests", "tk_target.tcl")
HOOK_THREAD = "QuilmoTextsKeyb"  # the hook thread's name as the kernel keeps it
PORT = 45578


def snippet(name, abbreviation, text, **fields):
    record = {"id": name.lower(), "name": name, "text": text, "abbreviation": abbreviation,
              "abbreviation_case_sensitive": False, "category": "", "enabled": True,
              "speak_expansion": True, "speech_mode": "Name of Quilmo Text", "play_sound": False,
              "sound_path": "", "add_trailing_space": True, "created": "2026-01-01T00:00:00",
              "updated": "2026-01-01T00:00:00"}
    record.update(fields)
    return record


def write_data(texts, settings=None):
    folder = os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "Texts")
    os.makedirs(folder, exist_ok=True)
    data = {"texts": texts, "clipboard_history": [],
            "settings": dict({"legacy_quilmotexts_import_attempted": True}, **(settings or {}))}
    with open(os.path.join(folder, "quilmo_texts.json"), "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2, ensure_ascii=False)


def clipboard_in(text):
    # xclip stays behind to serve the text: keep it off our output, which the test
    # runner waits to see closed.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True,
                   timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def clipboard_out():
    done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                          timeout=10)
    return done.stdout.decode(errors="replace") if done.returncode == 0 else None


def hook_running(pid):
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                if f.read().strip() == HOOK_THREAD:
                    return True
    except OSError:
        pass
    return False


def braille_status():
    """The Braille status file the programs of this test write, decoded."""
    path = os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "BrailleSupport",
                        "BrailleStatus.txt")
    with open(path, "rb") as f:
        return f.read().decode("utf-16")


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


class Target:
    """Another program's window: a GTK entry, a password entry or a VTE terminal."""

    def __init__(self, kind):
        self.folder = tempfile.mkdtemp(prefix="quilmo-texts-target-")
        self.out = os.path.join(self.folder, "text")
        self.title = f"Texts target {kind} {os.getpid()} {time.monotonic_ns()}"
        env = dict(os.environ, GDK_BACKEND="x11")
        self.process = subprocess.Popen(["/usr/bin/python3", TARGET, kind, self.out, self.title],
                                        env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = e2e.wait_for_window(self.title, timeout=30)
        e2e.activate_window(self.window)
        if kind != "terminal":
            e2e.poll(lambda: read_text(self.out) is not None, 10)
        # Typed into only once it tells the bus what has its focus, as a user meets it.
        import atspi_check
        accessible = atspi_check.find_window(pid=self.process.pid, title=self.title, timeout=30)
        e2e.poll(lambda: atspi_check.focused(accessible) is not None, 15,
                 message="the target's focus is not on the accessibility bus")

    def type(self, text):
        e2e.activate_window(self.window)
        e2e.type_text(text, window=self.window)

    def clear(self):
        e2e.send_keys("ctrl+a", "BackSpace", window=self.window)
        e2e.poll(lambda: read_text(self.out) == "", 10)

    def wait_text(self, expected, timeout=10):
        return e2e.poll(lambda: read_text(self.out) == expected, timeout,
                        message=lambda: f"the field holds {read_text(self.out)!r}, not {expected!r}")

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


class ForeignTarget(Target):
    """A window that does not answer on the accessibility bus: an xterm running
    `cat > OUT` (a line reaches OUT on Enter), or a Tk password entry."""

    def __init__(self, kind):
        self.folder = tempfile.mkdtemp(prefix="quilmo-texts-target-")
        self.out = os.path.join(self.folder, "text")
        self.title = f"Texts target {kind} {os.getpid()} {time.monotonic_ns()}"
        if kind == "xterm":
            # The desktop's xterm on PATH is the tests' recorder: this is the real one.
            argv = ["/usr/bin/xterm", "-title", self.title, "-e", "/bin/sh", "-c",
                    f"stty -echoctl; cat > '{self.out}'"]
        else:
            argv = ["/usr/bin/wish", TK_TARGET, self.out, self.title]
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = e2e.wait_for_window(self.title, timeout=30)
        e2e.activate_window(self.window)
        e2e.poll(lambda: read_text(self.out) is not None, 10)


def type_at_pace(keys, gap):
    """Presses `keys` (lower-case letters, spaces or X key names) through XTest,
    `gap()` seconds apart, as a typist's fingers would."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    try:
        for key in keys:
            name = b"space" if key == " " else key.encode()
            code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name))
            for press in (1, 0):
                xtst.XTestFakeKeyEvent(display, code, press, 0)
                x11.XFlush(display)
            time.sleep(gap())
    finally:
        x11.XCloseDisplay(display)


def start_texts(*args, env=None):
    program = e2e.start_program(PROGRAM, *args, env=env)
    try:
        e2e.poll(lambda: hook_running(program.pid) or not program.running(), 20,
                 message="the keyboard hook did not start")
        if not program.running():
            raise AssertionError(f"{PROGRAM} ended: {program.output()}")
    except BaseException:
        program.stop()
        raise
    return program


class Expansion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        write_data([snippet("Signature", "sig", "Kind regards")])
        cls.texts = start_texts()

    @classmethod
    def tearDownClass(cls):
        cls.texts.stop()

    def setUp(self):
        self.log = e2e.ScreenReaderLog()

    def test_expands_in_another_program_and_gives_the_clipboard_back(self):
        clipboard_in("before")
        target = Target("entry")
        try:
            target.type("sig ")
            target.wait_text("Kind regards ")
            e2e.poll(lambda: clipboard_out() == "before", 10,
                     message=lambda: f"the clipboard holds {clipboard_out()!r}")
            self.log.wait_spoken("Signature Inserted", pid=self.texts.pid)
            self.log.wait_script("BrailleQuilmoStatus", pid=self.texts.pid)
            self.assertEqual(braille_status(), "Signature Inserted")

            target.clear()
            target.type("sig.")
            target.wait_text("Kind regards. ")

            # A longer word ending in the abbreviation stays; the next one expands.
            target.clear()
            target.type("xsig ")
            target.type("sig ")
            target.wait_text("xsig Kind regards ")
        finally:
            target.close()

    def test_words_typed_on_after_the_trigger_stay_whole_and_in_place(self):
        # A fluent typist's pace, 40 to 150 ms a key, through the desktop: the
        # keys after the Space reach the field while the expansion is on its way.
        pace = random.Random(137)
        field = Target("entry")
        try:
            for round_ in range(12):
                field.clear()
                self.log.mark()
                e2e.activate_window(field.window)
                type_at_pace("hello sig world", lambda: pace.uniform(0.04, 0.15))
                field.wait_text("hello Kind regards world")
                self.log.wait_spoken("Signature Inserted", pid=self.texts.pid)
                self.assertEqual(self.log.spoken(pid=self.texts.pid), ["Signature Inserted"],
                                 f"round {round_}")
            # A key that moves the cursor before the expansion went in leaves the
            # field as typed, and the user is told.
            field.clear()
            self.log.mark()
            type_at_pace([*"ok sig ", "Left"], lambda: 0.02)
            self.log.wait_spoken("QuilmoText could not be inserted", pid=self.texts.pid)
            self.assertEqual(read_text(field.out), "ok sig ")
            self.assertNotIn("Signature Inserted", self.log.spoken(pid=self.texts.pid))
        finally:
            field.close()

    def test_a_program_in_front_that_does_not_answer_leaves_our_window_answering(self):
        window = self.texts.wait_window("QuilmoTexts", timeout=20)
        field = Target("entry")
        try:
            # Stopped, it holds the focus and answers nothing on the accessibility bus.
            os.kill(field.process.pid, signal.SIGSTOP)
            type_at_pace("sig ", lambda: 0.02)
            e2e.activate_window(window)
            e2e.send_keys("alt+2", window=window)
            e2e.poll(lambda: e2e.active_window_title() == "Clipboard History", 1.5,
                     message=lambda: f"in front: {e2e.active_window_title()!r}")
            e2e.send_keys("alt+1", window=window)
            e2e.poll(lambda: e2e.active_window_title() == "QuilmoTexts", 1.5,
                     message=lambda: f"in front: {e2e.active_window_title()!r}")
            self.log.wait_spoken("QuilmoText could not be inserted", pid=self.texts.pid)
            os.kill(field.process.pid, signal.SIGCONT)
            field.wait_text("sig ")
            self.assertNotIn("Signature Inserted", self.log.spoken(pid=self.texts.pid))
        finally:
            os.kill(field.process.pid, signal.SIGCONT)
            field.close()

    def test_a_paste_the_field_does_not_take_is_not_told_as_done(self):
        clipboard_in("before")
        field = Target("readonly")
        try:
            field.type("sig ")
            self.log.wait_spoken("QuilmoText could not be inserted", pid=self.texts.pid)
            self.assertNotIn("Signature Inserted", self.log.spoken(pid=self.texts.pid))
            e2e.poll(lambda: clipboard_out() == "before", 10,
                     message=lambda: f"the clipboard holds {clipboard_out()!r}")
        finally:
            field.close()

    def test_password_field_and_terminal_keep_what_was_typed(self):
        field = Target("entry")
        password = Target("password")
        terminal = Target("terminal")
        try:
            password.type("sig ")
            e2e.poll(lambda: read_text(password.out) == "sig ", 10)
            terminal.type("sig ")
            e2e.send_keys("Return", window=terminal.window)
            e2e.poll(lambda: read_text(terminal.out) is not None and "\n" in read_text(terminal.out),
                     10, message=lambda: f"the terminal wrote {read_text(terminal.out)!r}")
            # An expansion in the ordinary field after both shows the engine was awake.
            field.type("sig ")
            field.wait_text("Kind regards ")
            self.assertEqual(read_text(password.out), "sig ")
            self.assertEqual(read_text(terminal.out), "sig \n")
        finally:
            for target in (field, password, terminal):
                target.close()

    def test_an_xterm_and_a_tk_password_entry_keep_what_was_typed(self):
        terminal = ForeignTarget("xterm")
        password = ForeignTarget("tk")
        field = Target("entry")
        try:
            terminal.type("hello sig world")
            e2e.send_keys("Return", window=terminal.window)
            e2e.poll(lambda: "\n" in read_text(terminal.out), 10,
                     message=lambda: f"the terminal wrote {read_text(terminal.out)!r}")
            password.type("pwsig ")
            e2e.poll(lambda: read_text(password.out) == "pwsig ", 10,
                     message=lambda: f"the entry holds {read_text(password.out)!r}")
            # The ordinary field's expansion after both shows the engine was awake.
            field.type("sig ")
            field.wait_text("Kind regards ")
            self.log.wait_spoken("Signature Inserted", pid=self.texts.pid)
            self.assertEqual(read_text(terminal.out), "hello sig world\n")
            self.assertEqual(read_text(password.out), "pwsig ")
            self.assertEqual(self.log.spoken(pid=self.texts.pid).count("Signature Inserted"), 1,
                             "only the ordinary field's expansion is told")
        finally:
            for target in (field, password, terminal):
                target.close()


def data_file():
    return os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "Texts", "quilmo_texts.json")


def stored_names():
    """The snippets' names as python3 reads the file."""
    with open(data_file(), encoding="utf-8") as f:
        return [t["name"] for t in json.load(f)["texts"]]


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
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=10)
    return set(result.stdout.split())


def choose_from_tray_menu(icon, pid, downs):
    """Opens the icon's menu with a right click and takes its entry number `downs`."""
    before = mapped_windows(pid)
    subprocess.run(["xdotool", "mousemove", "--window", str(icon), "8", "8", "click", "3"],
                   timeout=10)
    e2e.poll(lambda: mapped_windows(pid) - before, 5, message="the tray menu did not open")
    e2e.send_keys(*(["Down"] * downs), "Return")


def shown_main_windows(pid):
    return [w for w in e2e.find_windows(None, pid) if str(w) in mapped_windows(pid)]


def stored_history():
    with open(data_file(), encoding="utf-8") as f:
        return [e["text"] for e in json.load(f)["clipboard_history"]]


class Capture(unittest.TestCase):
    def test_copies_are_kept_newest_first_and_our_own_blank_and_secret_ones_are_not(self):
        clipboard_in("already there")
        write_data([snippet("Signature", "sig", "Snippet body")])
        texts = start_texts()
        try:
            window = texts.wait_window("QuilmoTexts", timeout=20)

            def copied(text):
                clipboard_in(text)
                e2e.poll(lambda: stored_history()[:1] == [text], 10,
                         message=lambda: f"the history holds {stored_history()!r}")

            copied("first")
            copied("second")
            clipboard_in("   \n ")
            copied("third")
            # Our own copy of the selected snippet stays out, once.
            e2e.send_keys("ctrl+c", window=window)
            e2e.poll(lambda: clipboard_out() == "Snippet body", 10)
            secret = subprocess.run([e2e.bin_path("texts_secret_copy")], input=b"hunter2",
                                    timeout=15)
            self.assertEqual(secret.returncode, 0)
            e2e.poll(lambda: clipboard_out() == "hunter2", 10)
            copied("fourth")
            self.assertEqual(stored_history(), ["fourth", "third", "second", "first"])
        finally:
            texts.stop()


    def test_copies_past_the_files_bound_drop_the_oldest_and_the_next_start_keeps_all(self):
        clipboard_in("already there")
        write_data([snippet("Signature", "sig", "Snippet body")])
        log = e2e.ScreenReaderLog()
        texts = start_texts()
        copies = [f"copy {i:02d} " + "x" * (4 << 20) for i in range(14)]  # 56 MB in all
        try:
            texts.wait_window("QuilmoTexts", timeout=20)

            def newest_stored():
                with open(data_file(), "rb") as f:
                    data = f.read()
                at = data.find(b'"text": "', data.find(b'"clipboard_history": ['))
                return data[at + 9:at + 16].decode() if at >= 0 else None

            for text in copies:
                clipboard_in(text)
                e2e.poll(lambda: newest_stored() == text[:7], 30,
                         message=lambda: f"the newest entry is {newest_stored()!r}")
            told = "The oldest clipboard entries were removed to keep the history under 32 MB"
            log.wait_spoken(told, pid=texts.pid)
            self.assertEqual(log.spoken(pid=texts.pid).count(told), 1, "told once")
        finally:
            texts.stop()
        self.assertLessEqual(os.path.getsize(data_file()), 48 << 20)
        history = stored_history()
        self.assertEqual([t[:7] for t in history], [t[:7] for t in reversed(copies)][:len(history)])
        self.assertGreaterEqual(len(history), 7)

        # The next start reads the file: the snippets and the history are there.
        log = e2e.ScreenReaderLog()
        texts = start_texts()
        try:
            window = texts.wait_window("QuilmoTexts", timeout=20)
            log.wait_read(re.compile("Signature"), pid=texts.pid)
            e2e.send_keys("alt+2", window=window)
            log.wait_read(re.compile("copy 13"), pid=texts.pid)
            set_aside = [n for n in os.listdir(os.path.dirname(data_file()))
                         if "broken" in n or "unreadable" in n]
            self.assertEqual(set_aside, [])
            self.assertEqual(stored_names(), ["Signature"])
        finally:
            texts.stop()




class Idle(unittest.TestCase):
    def test_a_resident_copy_left_alone_sleeps(self):
        # Shown or in the tray, a copy kept running all day costs next to nothing
        # while nothing happens: no wakeup a second, no fiftieth of a second a minute.
        write_data([snippet("Signature", "sig", "Snippet body")], {"minimize_to_tray": True})
        for args in ((), ("--startup-hidden",)):
            with self.subTest(args=args):
                log = e2e.ScreenReaderLog()
                texts = start_texts(*args)
                try:
                    if args:
                        e2e.poll(lambda: tray_icon_window(texts.pid), 15, message="no tray icon")
                    else:
                        texts.wait_window("QuilmoTexts", timeout=20)
                        log.wait_read(re.compile("Signature"), pid=texts.pid)
                    e2e.wait_until_rested(texts.pid)
                    window = 10 * e2e.timeout_scale()
                    main_before, every_before, cpu_before = e2e.idle_counters(texts.pid)
                    started = time.monotonic()
                    time.sleep(window)
                    main_after, every_after, cpu_after = e2e.idle_counters(texts.pid)
                    seconds = time.monotonic() - started
                    wakeups = (main_after - main_before) / seconds
                    every = (every_after - every_before) / seconds
                    cpu_per_minute = (cpu_after - cpu_before) * 60 / seconds
                    figures = (f"main thread {wakeups:.2f} wakeups/s, every thread "
                               f"{every:.2f}/s, {cpu_per_minute:.3f} s CPU a minute")
                    self.assertLess(wakeups, 1.0, figures)
                    self.assertLess(every, 1.0, figures)
                    self.assertLess(cpu_per_minute, 0.02, figures)
                finally:
                    texts.stop()


class MarkedPaste(unittest.TestCase):
    def test_three_marked_entries_paste_in_marking_order_then_the_clipboard(self):
        history = [{"id": f"e{n}", "text": f"x{n}", "copied": "2026-01-01T10:00:00"}
                   for n in (1, 2, 3)]
        write_data([snippet("Signature", "sig", "Kind regards")])
        with open(data_file(), encoding="utf-8") as f:
            data = json.load(f)
        data["clipboard_history"] = history
        with open(data_file(), "w", encoding="utf-8") as f:
            json.dump(data, f, indent=2, ensure_ascii=False)
        log = e2e.ScreenReaderLog()
        clipboard_in("plain")
        texts = start_texts()
        target = None
        try:
            window = texts.wait_window("QuilmoTexts", timeout=20)
            e2e.send_keys("alt+2", window=window)
            e2e.poll(lambda: e2e.active_window_title() == "Clipboard History", 5)
            # Marking order x3, x1, x2: the list shows x1 first.
            e2e.send_keys("Down", "Down", "comma", "Up", "Up", "comma", "Down", "comma")
            target = Target("entry")
            for n in (1, 2, 3):
                e2e.send_keys("ctrl+v", window=target.window)
                log.wait_spoken(f"Pasted marked item {n} of 3", pid=texts.pid, timeout=15)
            target.wait_text("x3x1x2")
            e2e.poll(lambda: clipboard_out() == "plain", 10)
            e2e.send_keys("ctrl+v", window=target.window)
            target.wait_text("x3x1x2plain")
        finally:
            if target:
                target.close()
            texts.stop()


    def test_ctrl_v_in_our_own_window_pastes_as_typed_while_marks_wait(self):
        write_data([snippet("Signature", "sig", "Kind regards")])
        with open(data_file(), encoding="utf-8") as f:
            data = json.load(f)
        data["clipboard_history"] = [{"id": "e1", "text": "x1", "copied": "2026-01-01T10:00:00"}]
        with open(data_file(), "w", encoding="utf-8") as f:
            json.dump(data, f, indent=2, ensure_ascii=False)
        log = e2e.ScreenReaderLog()
        clipboard_in("plain")
        texts = start_texts()
        target = None
        try:
            window = texts.wait_window("QuilmoTexts", timeout=20)
            e2e.send_keys("alt+2", window=window)
            e2e.poll(lambda: e2e.active_window_title() == "Clipboard History", 5)
            e2e.send_keys("comma")
            e2e.send_keys("ctrl+n", window=window)
            dialog = e2e.wait_for_window("New QuilmoText", pid=texts.pid)
            e2e.poll(lambda: e2e.active_window() == dialog, 10)
            e2e.send_keys("ctrl+v", window=dialog)
            e2e.send_keys("Tab", "Tab")
            e2e.type_text("body")
            e2e.send_keys("alt+n", "Return")
            log.wait_spoken("Item added: plain", pid=texts.pid, timeout=15)
            # The marked entry still waits for another program's Ctrl+V.
            target = Target("entry")
            e2e.send_keys("ctrl+v", window=target.window)
            log.wait_spoken("Pasted marked item 1 of 1", pid=texts.pid, timeout=15)
            target.wait_text("x1")
        finally:
            if target:
                target.close()
            texts.stop()


def write_history(texts):
    """A data file with one snippet and `texts` as the history, newest first."""
    write_data([snippet("Signature", "sig", "Kind regards")])
    with open(data_file(), encoding="utf-8") as f:
        data = json.load(f)
    data["clipboard_history"] = [{"id": f"h{n}", "text": text, "copied": "2026-01-02T10:00:00"}
                                 for n, text in enumerate(texts)]
    with open(data_file(), "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2, ensure_ascii=False)


class Hotkeys(unittest.TestCase):
    def test_recent_entries_and_the_running_confirmation_from_any_program(self):
        write_data([snippet("Signature", "sig", "Kind regards")])
        with open(data_file(), encoding="utf-8") as f:
            data = json.load(f)
        data["clipboard_history"] = [
            {"id": "n", "text": "newest", "copied": "2026-01-02T10:00:00"},
            {"id": "o", "text": "older", "copied": "2026-01-01T10:00:00"}]
        with open(data_file(), "w", encoding="utf-8") as f:
            json.dump(data, f, indent=2, ensure_ascii=False)
        log = e2e.ScreenReaderLog()
        texts = start_texts()
        target = None
        try:
            texts.wait_window("QuilmoTexts", timeout=20)
            target = Target("entry")
            e2e.send_keys("alt+shift+1", window=target.window)
            target.wait_text("newest")
            log.wait_spoken("newest", pid=texts.pid, timeout=10)
            e2e.send_keys("alt+shift+0", window=target.window)
            log.wait_spoken("No clipboard entry 0", pid=texts.pid, timeout=10)
            e2e.send_keys("alt+shift+F11", window=target.window)
            log.wait_spoken("QuilmoTexts is running", pid=texts.pid, timeout=10)
            self.assertEqual(read_text(target.out), "newest")
        finally:
            if target:
                target.close()
            texts.stop()


    def test_the_clipboard_paste_list_hotkey_pastes_the_first_match_of_its_search(self):
        write_data([snippet("Signature", "sig", "Kind regards")])
        with open(data_file(), encoding="utf-8") as f:
            data = json.load(f)
        data["clipboard_history"] = [
            {"id": "n", "text": "newest", "copied": "2026-01-02T10:00:00"},
            {"id": "o", "text": "older", "copied": "2026-01-01T10:00:00"}]
        with open(data_file(), "w", encoding="utf-8") as f:
            json.dump(data, f, indent=2, ensure_ascii=False)
        log = e2e.ScreenReaderLog()
        texts = start_texts()
        target = None
        try:
            texts.wait_window("QuilmoTexts", timeout=20)
            target = Target("entry")
            e2e.send_keys("alt+shift+F10", window=target.window)
            dialog = e2e.wait_for_window("Clipboard History", pid=texts.pid, timeout=15)
            e2e.poll(lambda: e2e.active_window() == dialog, 10)
            e2e.send_keys("ctrl+f", window=dialog)
            e2e.type_text("OLD", window=dialog)
            e2e.send_keys("Return", window=dialog)
            target.wait_text("older")
            log.wait_spoken("Clipboard entry Inserted", pid=texts.pid, timeout=10)
        finally:
            if target:
                target.close()
            texts.stop()


    def test_a_combination_another_client_holds_leaves_only_that_one_dead(self):
        write_history(["newest", "older", "third"])
        holder = subprocess.Popen([e2e.bin_path("texts_hotkey_holder"), "alt+shift+2"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        log = e2e.ScreenReaderLog()
        texts = target = None
        try:
            self.assertEqual(holder.stdout.readline(), b"held\n", "the holder got no grab")
            texts = start_texts()
            texts.wait_window("QuilmoTexts", timeout=20)
            target = Target("entry")
            # Each paste lets go of the modifiers the user holds so that its Ctrl+V
            # goes through: a next combination sent meanwhile lost them and was typed
            # as its digit. So the next waits for the paste, as a user hears it.
            e2e.send_keys("alt+shift+1", window=target.window)
            target.wait_text("newest")
            log.wait_spoken("newest", pid=texts.pid, timeout=10)
            for keys in ("alt+shift+2", "alt+shift+3"):
                e2e.send_keys(keys, window=target.window)
            target.wait_text("newestthird")
            log.wait_spoken("third", pid=texts.pid, timeout=10)
            self.assertNotIn("older", log.spoken(pid=texts.pid))
            e2e.send_keys("alt+shift+F11", window=target.window)
            log.wait_spoken("QuilmoTexts is running", pid=texts.pid, timeout=10)
        finally:
            if target:
                target.close()
            if texts:
                texts.stop()
            holder.stdin.close()
            holder.wait(10)
            holder.stdout.close()

    def test_a_password_field_and_a_terminal_get_no_entry_from_a_hotkey_or_a_list(self):
        write_history(["newest"])
        log = e2e.ScreenReaderLog()
        texts = start_texts()
        password = terminal = None
        try:
            texts.wait_window("QuilmoTexts", timeout=20)
            password = Target("password")
            e2e.send_keys("alt+shift+1", window=password.window)
            log.wait_spoken("Text could not be inserted", pid=texts.pid, timeout=10)
            terminal = Target("terminal")
            e2e.send_keys("alt+shift+F10", window=terminal.window)
            dialog = e2e.wait_for_window("Clipboard History", pid=texts.pid, timeout=15)
            e2e.poll(lambda: e2e.active_window() == dialog, 10)
            e2e.send_keys("Return", window=dialog)
            e2e.poll(lambda: log.spoken(pid=texts.pid).count("Text could not be inserted") == 2,
                     10, message=lambda: f"heard {log.spoken(pid=texts.pid)!r}")
            e2e.poll(lambda: e2e.active_window() == terminal.window, 10)
            terminal.type("typed")
            e2e.send_keys("Return", window=terminal.window)
            e2e.poll(lambda: read_text(terminal.out) == "typed\n", 10,
                     message=lambda: f"the terminal wrote {read_text(terminal.out)!r}")
            self.assertEqual(read_text(password.out), "")
        finally:
            for target in (password, terminal):
                if target:
                    target.close()
            texts.stop()

    def test_an_xterm_a_tk_password_entry_and_a_read_only_field_get_no_entry_told_as_pasted(self):
        write_history(["newest"])
        log = e2e.ScreenReaderLog()
        texts = start_texts()
        password = terminal = readonly = None
        try:
            texts.wait_window("QuilmoTexts", timeout=20)
            password = ForeignTarget("tk")
            e2e.send_keys("alt+shift+1", window=password.window)
            log.wait_spoken("Text could not be inserted", pid=texts.pid, timeout=10)
            terminal = ForeignTarget("xterm")
            e2e.send_keys("alt+shift+F10", window=terminal.window)
            dialog = e2e.wait_for_window("Clipboard History", pid=texts.pid, timeout=15)
            e2e.poll(lambda: e2e.active_window() == dialog, 10)
            e2e.send_keys("Return", window=dialog)
            e2e.poll(lambda: log.spoken(pid=texts.pid).count("Text could not be inserted") == 2,
                     10, message=lambda: f"heard {log.spoken(pid=texts.pid)!r}")
            e2e.poll(lambda: e2e.active_window() == terminal.window, 10)
            terminal.type("typed")
            e2e.send_keys("Return", window=terminal.window)
            e2e.poll(lambda: read_text(terminal.out) == "typed\n", 10,
                     message=lambda: f"the terminal wrote {read_text(terminal.out)!r}")
            self.assertEqual(read_text(password.out), "")
            # An ordinary field that takes no paste: the paste is not told as done.
            readonly = Target("readonly")
            e2e.send_keys("alt+shift+1", window=readonly.window)
            e2e.poll(lambda: log.spoken(pid=texts.pid).count("Text could not be inserted") == 3,
                     10, message=lambda: f"heard {log.spoken(pid=texts.pid)!r}")
            self.assertNotIn("newest", log.spoken(pid=texts.pid))
        finally:
            for target in (password, terminal, readonly):
                if target:
                    target.close()
            texts.stop()


class Manager(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()

    def test_ctrl_n_stores_the_new_snippet_after_the_selected_one(self):
        write_data([snippet("Alpha", "al", "first"), snippet("Charlie", "ch", "third")])
        texts = start_texts()
        try:
            window = texts.wait_window("QuilmoTexts", timeout=20)
            e2e.activate_window(window)
            e2e.send_keys("ctrl+n", window=window)
            dialog = e2e.wait_for_window("New QuilmoText", pid=texts.pid)
            e2e.type_text("Signature", window=dialog)
            e2e.send_keys("Tab")
            e2e.type_text("sig")
            e2e.send_keys("Tab")
            e2e.type_text("Kind regards")
            e2e.send_keys("alt+n", "Return")
            self.log.wait_spoken("Item added: Signature", pid=texts.pid, timeout=15)
            self.assertEqual(stored_names(), ["Alpha", "Signature", "Charlie"])
        finally:
            texts.stop()

    def test_the_tray_keeps_it_running_until_exit_and_then_nothing_expands(self):
        write_data([snippet("Signature", "sig", "Kind regards")], {"minimize_to_tray": True})
        texts = start_texts()
        try:
            window = texts.wait_window("QuilmoTexts", timeout=20)
            autostart = os.path.join(e2e.isolated_environment()["XDG_CONFIG_HOME"], "autostart",
                                     "QuilmoTexts.desktop")
            e2e.poll(lambda: os.path.exists(autostart), 10, message="no autostart entry")
            check = subprocess.run(["desktop-file-validate", autostart], capture_output=True,
                                   text=True, timeout=10)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            with open(autostart, encoding="utf-8") as f:
                self.assertIn("--startup-hidden", f.read())

            e2e.send_keys("alt+2", window=window)
            e2e.poll(lambda: e2e.active_window_title() == "Clipboard History", 5)
            e2e.send_keys("alt+F4", window=window)
            e2e.poll(lambda: str(window) not in mapped_windows(texts.pid), 10,
                     message="Alt+F4 did not hide the window")
            self.assertTrue(texts.running(), texts.output())

            icon = e2e.poll(lambda: tray_icon_window(texts.pid), 15, message="no tray icon")
            choose_from_tray_menu(icon, texts.pid, 1)  # Open QuilmoTexts
            e2e.poll(lambda: e2e.active_window() == window, 10,
                     message="the tray's Open did not bring the window back")
            e2e.poll(lambda: e2e.active_window_title() == "QuilmoTexts", 5,
                     message="restored on the clipboard page")

            choose_from_tray_menu(icon, texts.pid, 2)  # Exit
            self.assertEqual(texts.wait_exit(15), 0, texts.output())
            target = Target("entry")
            try:
                target.type("sig x")
                target.wait_text("sig x")
            finally:
                target.close()
        finally:
            texts.stop()


class Lists(unittest.TestCase):
    def test_list_pastes_into_the_window_in_front_ends_and_leaves_the_old_clipboard(self):
        # A busy program in front takes the paste a while after Ctrl+V: the list's
        # program still tells it before it ends.
        for kind in ("entry", "late"):
            with self.subTest(kind):
                self.paste_from_the_list_into(kind)

    def paste_from_the_list_into(self, kind):
        write_data([snippet("Bravo", "br", "second body"), snippet("Alpha", "al", "first body")])
        log = e2e.ScreenReaderLog()
        clipboard_in("old text")
        target = Target(kind)
        program = None
        try:
            e2e.poll(lambda: e2e.active_window() == target.window, 10)
            program = e2e.start_program(PROGRAM, "--list")
            dialog = e2e.wait_for_window("QuilmoTexts", pid=program.pid, timeout=30)
            e2e.poll(lambda: e2e.active_window() == dialog, 15,
                     message="the paste list did not come to the front")
            self.assertEqual(shown_main_windows(program.pid), [dialog])
            e2e.send_keys("Return", window=dialog)
            target.wait_text("first body")
            log.wait_spoken("Alpha Inserted", pid=program.pid, timeout=10)
            self.assertEqual(program.wait_exit(15), 0, program.output())
            # The old text came back before the end and outlives the program.
            self.assertEqual(clipboard_out(), "old text")
        finally:
            target.close()
            if program:
                program.stop()


    def test_a_list_handed_to_the_running_copy_pastes_where_the_user_was_before_its_window(self):
        # The running copy keeps following the window in front: from its own window,
        # a list goes to the program the user was in before it.
        write_data([snippet("Alpha", "al", "first body")])
        log = e2e.ScreenReaderLog()
        texts = start_texts()
        target = None
        try:
            window = texts.wait_window("QuilmoTexts", timeout=20)
            target = Target("entry")
            e2e.activate_window(window)
            second = e2e.start_program(PROGRAM, "--list")
            self.assertEqual(second.wait_exit(15), 0, second.output())

            def paste_list():
                active = e2e.active_window()
                return active if active in e2e.find_windows(pid=texts.pid) and active != window \
                    else None
            dialog = e2e.poll(paste_list, 15, message="the paste list did not come to the front")
            e2e.send_keys("Return", window=dialog)
            target.wait_text("first body")
            log.wait_spoken("Alpha Inserted", pid=texts.pid, timeout=10)
        finally:
            if target:
                target.close()
            texts.stop()

    def test_a_review_closed_mid_text_reopens_there_in_the_body_editor(self):
        write_data([snippet("Zulu", "zu", "last"), snippet("Greeting", "gr", "Hello world")])
        review = e2e.start_program(PROGRAM, "--view")
        try:
            listed = e2e.wait_for_window("Review QuilmoText", pid=review.pid, timeout=30)
            e2e.poll(lambda: e2e.active_window() == listed, 15,
                     message="the review list did not come to the front")
            e2e.send_keys("Return", window=listed)
            shown = e2e.wait_for_window("Greeting", pid=review.pid, timeout=15)
            e2e.poll(lambda: e2e.active_window() == shown, 10)
            e2e.send_keys("Right", "Right", "Right", "Right", "Right", "Escape", window=shown)
            self.assertEqual(review.wait_exit(15), 0, review.output())
        finally:
            review.stop()
        with open(data_file(), encoding="utf-8") as f:
            settings = json.load(f)["settings"]
        self.assertEqual(settings["last_reviewed_text_id"], "greeting")
        self.assertEqual(settings["text_caret_positions"], {"greeting": 5})

        editor = e2e.start_program(PROGRAM, "--edit-text")
        try:
            window = e2e.wait_for_window("Edit Greeting", pid=editor.pid, timeout=30)
            e2e.poll(lambda: e2e.active_window() == window, 15)
            e2e.send_keys("comma", "ctrl+s", window=window)
            self.assertEqual(editor.wait_exit(15), 0, editor.output())
        finally:
            editor.stop()
        with open(data_file(), encoding="utf-8") as f:
            texts = {t["id"]: t["text"] for t in json.load(f)["texts"]}
        self.assertEqual(texts["greeting"], "Hello, world")


CLIENT = """
import socket, sys
with socket.create_connection(("127.0.0.1", %d), timeout=5) as s:
    s.sendall(b"prepare_restore")
    try:
        reply = s.recv(32)
    except OSError:
        reply = b""
    sys.stdout.write(reply.decode(errors="replace"))
    if reply:
        s.sendall(b" RESTORE\\n")
""" % PORT


class Server(unittest.TestCase):
    def test_our_user_gets_the_pid_and_restores_and_another_user_gets_nothing(self):
        write_data([snippet("Signature", "sig", "Kind regards")], {"minimize_to_tray": True})
        texts = start_texts("--startup-hidden")
        try:
            e2e.poll(lambda: tray_icon_window(texts.pid), 15, message="no tray icon")
            self.assertEqual(shown_main_windows(texts.pid), [])
            if os.geteuid() == 0:
                stranger = subprocess.run(["runuser", "-u", "nobody", "--", "/usr/bin/python3",
                                           "-c", CLIENT], capture_output=True, text=True,
                                          timeout=20)
                self.assertEqual(stranger.stdout, "", stranger.stderr)
                self.assertEqual(shown_main_windows(texts.pid), [])
            ours = subprocess.run(["/usr/bin/python3", "-c", CLIENT], capture_output=True,
                                  text=True, timeout=20)
            self.assertEqual(ours.stdout, str(texts.pid), ours.stderr)
            e2e.poll(lambda: shown_main_windows(texts.pid), 10,
                     message="RESTORE did not bring the window back")
        finally:
            texts.stop()


class ListeningCopy:
    """A stand-in for a running copy: answers "prepare_restore" with a number and
    records every word it gets."""

    def __init__(self):
        self.words = []
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", PORT))
        self.server.listen(1)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        connection, _ = self.server.accept()
        with connection:
            connection.settimeout(5)
            while True:
                data = connection.recv(32)
                if not data:
                    break
                word = data.decode()
                self.words.append(word)
                if word == "prepare_restore":
                    connection.sendall(str(os.getpid()).encode())

    def close(self):
        self.server.close()


class Start(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()

    def test_view_is_handed_to_the_copy_that_listens(self):
        listener = ListeningCopy()
        try:
            program = e2e.start_program(PROGRAM, "--view")
            self.assertEqual(program.wait_exit(15), 0, program.output())
            listener.thread.join(10)
            self.assertEqual(listener.words, ["prepare_restore", "view"])
        finally:
            listener.close()

    def test_a_second_copy_without_a_listener_is_refused(self):
        write_data([])
        # A socket that never answers holds the port, so the running copy has no listener.
        squatter = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        squatter.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        squatter.bind(("127.0.0.1", PORT))
        squatter.listen(1)
        self.addCleanup(squatter.close)
        first = start_texts()
        try:
            second = e2e.start_program(PROGRAM)
            box = e2e.wait_for_window("QuilmoTexts", pid=second.pid, timeout=30)
            self.log.wait_read(re.compile(re.escape("QuilmoTexts is already running.")), timeout=30)
            e2e.send_keys("Return", window=box)
            self.assertEqual(second.wait_exit(15), 1)
            self.assertTrue(first.running())
        finally:
            first.stop()

    def refused(self, env, message):
        program = e2e.start_program(PROGRAM, env=env)
        try:
            box = e2e.wait_for_window("QuilmoTexts", pid=program.pid, timeout=30)
            self.log.wait_read(re.compile(re.escape(message)), timeout=30)
            e2e.send_keys("Return", window=box)
            self.assertEqual(program.wait_exit(15), 1)
        finally:
            program.stop()

    def test_guard_without_jaws(self):
        self.refused(e2e.session_without_screen_reader(),
                     "This application cannot be used unless a screen reader is running.")

    def test_guard_with_nvda(self):
        folder = tempfile.mkdtemp(prefix="quilmo-texts-nvda-")
        nvda = os.path.join(folder, "NVDA.EXE")
        shutil.copy("/bin/sleep", nvda)
        reader = subprocess.Popen([nvda, "120"])
        try:
            self.refused({}, "This application cannot be used while NVDA is running.")
        finally:
            reader.kill()
            reader.wait()
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    # The instance port is one for the machine: copies of this test in other trees,
    # and the texts bench, take the same lock, so only one QuilmoTexts listens at a time.
    _port_lock = e2e.take_port_lock(PORT, timeout=240)
    e2e.main(verbosity=2)
