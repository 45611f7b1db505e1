"""The suite's end-to-end harness: start a real program under the virtual desktop,
find its window, send it keys, and read back what the stand-in screen reader was
asked to say, braille and run, and what it read off the screen: what was heard is
the programs' speech and that reading, in time order. Every wait polls with a
time limit.

Run inside scripts/with-desktop, which provides DISPLAY, the accessibility bus and
the stand-in (QUILMO_SCREEN_READER_SOCKET / QUILMO_SCREEN_READER_LOG).
"""

import atexit
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(HERE))
BIN_DIR = os.environ.get("QUILMO_BIN_DIR") or os.path.join(SOURCE_DIR, "build", "bin")


TEST_BIN_DIR = os.path.join(os.path.dirname(BIN_DIR), "test-bin")


def bin_path(name):
    """A built program: QUILMO_BIN_DIR (else build/bin)/name, or one of the tests'
    own programs, which are built beside it in test-bin."""
    if os.path.isabs(name):
        return name
    path = os.path.join(BIN_DIR, name)
    if not os.path.exists(path) and os.path.exists(os.path.join(TEST_BIN_DIR, name)):
        return os.path.join(TEST_BIN_DIR, name)
    return path


def timeout_scale():
    """What the tests' deadlines are multiplied by: QUILMO_TEST_TIMEOUT_SCALE, else
    the machine's load per core this process may run on over the last minute, from 1
    to 4 (the rule of scripts/timeout-scale and the C++ tests' support)."""
    try:
        value = float(os.environ.get("QUILMO_TEST_TIMEOUT_SCALE", ""))
        if value > 0:
            return value
    except ValueError:
        pass
    try:
        with open("/proc/loadavg") as f:
            load = float(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 1.0
    return min(4.0, max(1.0, load / (len(os.sched_getaffinity(0)) or 1)))


def poll(probe, timeout=10.0, interval=0.05, message=None):
    """Calls `probe` until it returns something truthy and returns that; raises
    AssertionError after `timeout` seconds (scaled by timeout_scale()), naming the
    last value seen. A callable `message` is asked at the failure, so that it tells
    the state of that moment."""
    timeout = round(timeout * timeout_scale(), 1)
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            said = message() if callable(message) else message
            raise AssertionError(f"{said or 'condition not met'} within {timeout} s (last: {value!r})")
        time.sleep(interval)


# ---- the stand-in screen reader's log ----

def take_port_lock(port, timeout=120.0):
    """The machine's lock of a fixed loopback port, which test runs beside this one
    take in turns: the open lock file, whose closing gives the port up."""
    import fcntl
    lock = open(f"/tmp/quilmo-{port}.lock", "a+")
    timeout *= timeout_scale()
    deadline = time.monotonic() + timeout
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() >= deadline:
                lock.close()
                raise AssertionError(f"port {port} stayed taken for {timeout} s")
            time.sleep(0.2)


def idle_counters(pid):
    """The main thread's context switches, every thread's, and the processor time
    of every thread in seconds (the scheduler's nanoseconds: the tick counts of
    /proc/PID/stat are too coarse for a window of seconds)."""
    main = every = 0
    cpu_ns = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                switches = sum(int(line.split()[1]) for line in f
                               if line.startswith(("voluntary_ctxt_switches",
                                                   "nonvoluntary_ctxt_switches")))
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                cpu_ns += int(f.read().split()[0])
        except OSError:
            continue  # a thread that ended meanwhile
        every += switches
        if task == str(pid):
            main = switches
    return main, every, cpu_ns / 1e9


def wait_until_rested(pid, timeout=30.0):
    """Waits until the program's main thread passes a whole second without a wakeup:
    what its start set going (and the toolkit's caret blink) has died down. The
    second is the measure itself, so it is watched, not a delay to outwait."""
    def rested():
        before = idle_counters(pid)[0]
        time.sleep(1)
        return idle_counters(pid)[0] == before
    poll(rested, timeout, interval=0, message="it never rested a second")


def runtime_folder():
    return os.environ.get("XDG_RUNTIME_DIR") or f"/tmp/quilmo-{os.getuid()}"


def screen_reader_log_path():
    return os.environ.get("QUILMO_SCREEN_READER_LOG") or os.path.join(
        runtime_folder(), "quilmo-screen-reader.log")


def screen_reader_socket_path():
    return os.environ.get("QUILMO_SCREEN_READER_SOCKET") or os.path.join(
        runtime_folder(), "quilmo-screen-reader.sock")


def monotonic_ms():
    """The clock of the log's "t" (CLOCK_MONOTONIC), in milliseconds."""
    return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)


HEARD_KINDS = ("speak", "read")


class ScreenReaderLog:
    """What the stand-in was asked and what it read, from the moment this object
    was made (or last `mark()`ed) on: a test sees only its own requests. With
    `from_start`, the whole log. A reading ("read") carries the pid of the program
    whose window was read."""

    def __init__(self, path=None, from_start=False):
        self.path = path or screen_reader_log_path()
        self.offset = 0 if from_start else self._size()

    def _size(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0

    def mark(self):
        """Forget everything logged so far."""
        self.offset = self._size()

    def entries(self, kind=None, pid=None):
        """The log records since the mark, oldest first, optionally of one kind
        (speak, stop, braille, script, read; a tuple for several) or from one process."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except OSError:
            return []
        records = []
        for line in data.split(b"\n"):
            if not line.strip():
                continue
            try:
                record = json.loads(line)
            except ValueError:
                continue  # a line still being written
            if kind is not None and record.get("kind") not in (
                    kind if isinstance(kind, tuple) else (kind,)):
                continue
            if pid is not None and record.get("pid") != pid:
                continue
            records.append(record)
        return records

    def spoken(self, pid=None):
        """Texts of the speak requests, in order."""
        return [r["text"] for r in self.entries("speak", pid)]

    def scripts(self, pid=None):
        """Names of the scripts run, in order."""
        return [r["text"] for r in self.entries("script", pid)]

    def brailled(self, pid=None):
        """What the Braille status script found in the status file, each time it ran."""
        return [r.get("braille_file") for r in self.entries("script", pid)
                if r["text"] == "BrailleQuilmoStatus"]

    def read(self, pid=None):
        """Texts the stand-in read off the screen, in order."""
        return [r["text"] for r in self.entries("read", pid)]

    def heard(self, pid=None):
        """What a user heard: the programs' speech and the stand-in's reading, in
        time order (a speak request that only silences is not heard)."""
        return [r["text"] for r in self.entries(HEARD_KINDS, pid) if r.get("text")]

    def wait_for(self, match, kind="speak", timeout=10.0, pid=None):
        """Waits for a record of `kind` (a tuple for several) whose text equals
        `match` (a string), matches it (a compiled regex) or satisfies it (a
        function); returns the record."""
        def matches(record):
            text = record.get("text", "")
            if callable(match):
                return match(text)
            if hasattr(match, "search"):
                return match.search(text) is not None
            return text == match

        def probe():
            return next((r for r in self.entries(kind, pid) if matches(r)), None)
        def missed():
            # Whether the window was in front, and what was read of other kinds,
            # tell a reading that never came from one that came otherwise.
            front = active_window()
            title = window_title(front) if front else None
            return (f"no {kind} request {match!r} (seen: {self.texts(kind)}; "
                    f"all since the mark: {self.texts()[-8:]}; in front: {front} {title!r})")
        return poll(probe, timeout, message=missed)

    def wait_spoken(self, match, timeout=20.0, pid=None):
        return self.wait_for(match, "speak", timeout, pid)

    def wait_script(self, match, timeout=20.0, pid=None):
        return self.wait_for(match, "script", timeout, pid)

    def wait_read(self, match, timeout=20.0, pid=None):
        return self.wait_for(match, "read", timeout, pid)

    def wait_heard(self, match, timeout=20.0, pid=None):
        """Waits until something matching `match` was said or read; the record."""
        return self.wait_for(match, HEARD_KINDS, timeout, pid)

    def texts(self, kind=None):
        return [r.get("text") for r in self.entries(kind)]


def orca_speech_log_path():
    """Orca's speech on a desktop started with --orca (scripts/start-orca)."""
    return os.environ.get("QUILMO_ORCA_SPEECH_LOG", "")


class OrcaSpeechLog(ScreenReaderLog):
    """What Orca said, read as the stand-in's log is: each message it gave
    speech-dispatcher is a "read" record (its text without the speech markup,
    "interrupt" when Orca cancelled what was being said first). Orca does not say
    whose window it read: a `pid` given to a method is not looked at."""

    _LINE = re.compile(r"^\[(\w+ \w+ +\d+ [\d:]+ \d+) : (\d+)\] speechd: +(\d+):DATA:\|(.*)$")

    def __init__(self, path=None, from_start=False):
        super().__init__(path or orca_speech_log_path(), from_start)

    @staticmethod
    def _text(ssml):
        import html
        return " ".join(html.unescape(re.sub(r"<[^>]*>", " ", ssml)).split())

    def entries(self, kind=None, pid=None):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read().decode("utf-8", "replace")
        except OSError:
            return []
        clock = time.time() - time.monotonic()
        records, body, cancelled = [], {}, {}
        client = stamp = micros = None
        for line in data.split("\n"):
            line = line.rstrip("\r")  # SSIP's line ends
            m = self._LINE.match(line)
            if m:
                stamp, micros, client, said = m.groups()
            elif line.startswith("["):
                client = None  # the server's reply
                continue
            elif client in body and line and not line.startswith("|"):
                said = line  # a message's further lines come in the same record
            else:
                continue
            if client in body:
                if said != ".":
                    body[client].append(said)
                    continue
                when = time.mktime(time.strptime(stamp, "%a %b %d %H:%M:%S %Y")) + int(micros) / 1e6
                text = self._text(" ".join(body.pop(client)))
                if text:
                    records.append({"t": int((when - clock) * 1000), "kind": "read",
                                    "event": "orca", "text": text,
                                    "interrupt": cancelled.pop(client, False)})
            elif said.upper() == "SPEAK":
                body[client] = []
            elif said.upper().startswith(("CANCEL", "STOP")):
                cancelled[client] = True
        if kind is not None:
            kinds = kind if isinstance(kind, tuple) else (kind,)
            records = [r for r in records if r["kind"] in kinds]
        return records


def heard(log=None):
    """Everything a user heard (the whole log, or since `log`'s mark)."""
    return (log or ScreenReaderLog(from_start=True)).heard()


def spoken(log=None):
    """Everything the stand-in was asked to say (the whole log, or since `log`'s mark)."""
    return (log or ScreenReaderLog(from_start=True)).spoken()


def scripts(log=None):
    """Every script the stand-in was asked to run."""
    return (log or ScreenReaderLog(from_start=True)).scripts()


# ---- X windows and keys ----

def _x(*args, timeout=10):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout)


def top_level_windows():
    """Ids of the window manager's client windows (_NET_CLIENT_LIST)."""
    out = _x("xprop", "-root", "_NET_CLIENT_LIST").stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]


def window_title(window):
    return _x("xdotool", "getwindowname", str(window)).stdout.rstrip("\n")


def window_pid(window):
    out = _x("xdotool", "getwindowpid", str(window)).stdout.strip()
    return int(out) if out.isdigit() else None


def find_windows(title=None, pid=None):
    """Client windows whose title equals `title` (a string) or matches it (a
    compiled regex), and/or that belong to process `pid`."""
    found = []
    for window in top_level_windows():
        if pid is not None and window_pid(window) != pid:
            continue
        if title is not None:
            name = window_title(window)
            if hasattr(title, "search"):
                if not title.search(name):
                    continue
            elif name != title:
                continue
        found.append(window)
    return found


def wait_for_window(title=None, pid=None, timeout=30.0):
    """Waits for a client window by title and/or pid; returns its id."""
    return poll(lambda: (find_windows(title, pid) or [None])[0], timeout,
                message=f"no window titled {title!r}" + (f" of pid {pid}" if pid else ""))


def active_window():
    out = _x("xdotool", "getactivewindow").stdout.strip()
    return int(out) if out.isdigit() else None


def active_window_title():
    window = active_window()
    return None if window is None else window_title(window)


def activate_window(window, timeout=15.0):
    """Asks the window manager to activate `window` and waits until it is active.
    A request made as the window is still being mapped, or one another program's
    start answered by taking the front back a moment later, is made again after a
    quiet two seconds, as a user would switch to the window again."""
    asked = [0.0]

    def ask():
        asked[0] = time.monotonic()
        try:
            _x("xdotool", "windowactivate", str(window), timeout=timeout)
        except subprocess.TimeoutExpired:
            pass

    def is_active():
        if active_window() == window:
            return True
        if time.monotonic() - asked[0] >= 2.0 * timeout_scale():
            ask()
        return False

    ask()

    def in_front():
        active = active_window()
        name = "nothing" if active is None else f"{active:#x} {window_title(active)!r}"
        return f"window {window:#x} {window_title(window)!r} did not become active ({name} was)"

    return poll(is_active, timeout, message=in_front)


def send_keys(*keys, window=None, delay_ms=40):
    """Presses each xdotool key name in turn ("Tab", "ctrl+alt+z", "Return") on the
    focused window; with `window`, activates it first."""
    if window is not None and active_window() != window:
        activate_window(window)
    for key in keys:
        _x("xdotool", "key", "--clearmodifiers", "--delay", str(delay_ms), key)


def type_text(text, window=None, delay_ms=20):
    """Types `text` as keystrokes."""
    if window is not None and active_window() != window:
        activate_window(window)
    _x("xdotool", "type", "--clearmodifiers", "--delay", str(delay_ms), "--", text, timeout=60)


# ---- programs ----

_home = None


def isolated_environment():
    """HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, QUILMO_DATA_ROOT and LANG for the
    programs a test starts: one temporary home per test run, removed at exit, so
    no test touches a real home and programs started by one test share it."""
    global _home
    if _home is None:
        _home = tempfile.mkdtemp(prefix="quilmo-e2e-home-")
        atexit.register(shutil.rmtree, _home, True)
    return {
        "HOME": _home,
        "XDG_CONFIG_HOME": os.path.join(_home, ".config"),
        "XDG_DATA_HOME": os.path.join(_home, ".local", "share"),
        "QUILMO_DATA_ROOT": os.path.join(_home, "QuilmoData"),
        "LANG": "C.UTF-8",
    }


def session_without_screen_reader():
    """Environment for a start that must find no screen reader: a runtime folder of
    its own, so no stand-in of this desktop or any other counts as its session's,
    while it still shows its windows on this desktop. Removed at exit."""
    runtime = tempfile.mkdtemp(prefix="quilmo-e2e-runtime-")
    os.chmod(runtime, 0o700)
    atexit.register(shutil.rmtree, runtime, True)
    return {"XDG_RUNTIME_DIR": runtime,
            "QUILMO_SCREEN_READER_SOCKET": os.path.join(runtime, "quilmo-screen-reader.sock")}


HANDLERS = ("xdg-open", "xdg-email", "x-www-browser", "x-terminal-emulator")


def check_test_handlers(env=None):
    """A program a test starts must reach the recorder handlers that
    scripts/with-desktop names (QUILMO_TEST_HANDLERS), never the machine's
    browser, terminal or mail program."""
    env = env or os.environ
    folder = env.get("QUILMO_TEST_HANDLERS")
    if not folder:
        raise AssertionError("QUILMO_TEST_HANDLERS names no recorder handlers: "
                             "run the test under scripts/with-desktop")
    for name in HANDLERS:
        found = shutil.which(name, path=env.get("PATH", ""))
        if found != os.path.join(folder, name):
            raise AssertionError(f"{name} on PATH is {found!r}, not the tests' recorder")


def handler_calls():
    """What the recorder handlers were asked, oldest first: one list per call, the
    handler's name, then its arguments."""
    path = os.environ.get("QUILMO_HANDLER_LOG")
    if not path or not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def _process_stat(pid):
    """(parent pid, start time) of a process, None when it has ended."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return None if fields[0] in ("Z", "X") else (int(fields[1]), fields[19])


def descendants(pid):
    """The processes `pid` started that still run, and theirs: (pid, start time)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _process_stat(int(entry))
            if stat:
                parents[int(entry)] = stat
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, (ppid, start) in parents.items():
            if ppid == parent:
                found.append((child, start))
                frontier.append(child)
    return found


def end_processes(processes, timeout=5.0):
    """SIGTERM to each (pid, start time) still running as that process, SIGKILL to
    those still there after `timeout`."""
    def alive():
        return [(p, s) for p, s in processes if (_process_stat(p) or (0, None))[1] == s]
    for pid, _ in alive():
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    end = time.monotonic() + timeout
    while alive() and time.monotonic() < end:
        time.sleep(0.05)
    for pid, _ in alive():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def window_manager_ended():
    """Whether the window manager of this command's desktop has ended: openbox can
    die under a test (scripts/on-desktop tells why)."""
    desktop = os.environ.get("QUILMO_ON_DESKTOP")
    if not desktop:
        return False
    try:
        with open(os.path.join(desktop, "openbox.pid")) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return False
    # Gone, or a zombie: a restarted one's parent is this process, which does not reap it.
    return _process_stat(pid) is None


def sanitizer_tree():
    """Whether the programs were built with a sanitizer (their tree's CMake flags)."""
    try:
        with open(os.path.join(os.path.dirname(BIN_DIR), "CMakeCache.txt"), errors="replace") as f:
            return "-fsanitize=" in f.read()
    except OSError:
        return False


SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS")


def sanitizer_reports(folder):
    """The sanitizer reports written under `folder` (their log_path), each whole."""
    reports = []
    for name in sorted(os.listdir(folder)):
        if name.startswith("sanitizer."):
            with open(os.path.join(folder, name), errors="replace") as f:
                reports.append(f"{name}:\n{f.read()}")
    return reports


class Program:
    """A program of the suite started for a test, in isolated_environment() plus
    `env`; its output goes to files that `output()` returns. Use as a context
    manager, or call stop(), which also ends what the program started and left
    running (a player's mpv outlives a program ended by a signal)."""

    def __init__(self, name, *args, env=None, cwd=None):
        self.path = bin_path(name)
        self.folder = tempfile.mkdtemp(prefix="quilmo-e2e-")
        self.stdout_path = os.path.join(self.folder, "stdout")
        self.stderr_path = os.path.join(self.folder, "stderr")
        full_env = dict(os.environ)
        full_env.update(isolated_environment())
        full_env["GDK_BACKEND"] = "x11"
        full_env.update(env or {})
        # Under a sanitizer a report of the program, or of anything it starts, goes
        # into the test's folder, and stop() fails the test on it whatever the exit code.
        self.sanitized = sanitizer_tree()
        if self.sanitized:
            log_path = os.path.join(self.folder, "sanitizer")
            for name in SANITIZER_OPTIONS:
                full_env[name] = ":".join(o for o in (full_env.get(name), f"log_path={log_path}") if o)
        check_test_handlers(full_env)
        # A window manager that ended under an earlier test of this script: without
        # one no window is listed or activated.
        if window_manager_ended():
            subprocess.run([os.path.join(SOURCE_DIR, "scripts", "on-desktop"),
                            "--window-manager"], timeout=120)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([self.path, *map(str, args)], env=full_env, cwd=cwd,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.pid = self.process.pid

    def wait_window(self, title=None, timeout=30.0):
        """This program's client window (by title if given)."""
        def probe():
            if self.process.poll() is not None:
                raise AssertionError(f"{self.path} exited with {self.process.returncode}: {self.output()}")
            return (find_windows(title, self.pid) or [None])[0]
        return poll(probe, timeout, message=f"no window {title!r} from {os.path.basename(self.path)}")

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=10.0):
        """The exit code, waiting up to `timeout` seconds (scaled to the machine's
        load); a wait that expires says which of its windows were still open and
        which window was active."""
        try:
            return self.process.wait(timeout * timeout_scale())
        except subprocess.TimeoutExpired:
            windows = [f"{w:#x} {window_title(w)!r}" for w in find_windows(None, self.pid)]
            active = active_window()
            raise AssertionError(
                f"{self.process.args[0]} did not end within {timeout * timeout_scale():.0f} s; "
                f"its windows: {windows or 'none'}; active: "
                f"{'nothing' if active is None else f'{active:#x} {window_title(active)!r}'}")

    def output(self):
        texts = []
        for path in (self.stdout_path, self.stderr_path):
            try:
                with open(path, errors="replace") as f:
                    texts.append(f.read())
            except OSError:
                texts.append("")
        return "\n".join(t for t in texts if t)

    def stop(self, timeout=5.0):
        """SIGTERM, then SIGKILL, then the same to what it left running; returns
        the exit code, or fails with the sanitizer reports it or its children wrote."""
        if self.process.poll() is None:
            # Looked for first: once the program has gone, its children are init's.
            children = descendants(self.pid)
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            end_processes(children, timeout)
        reports = sanitizer_reports(self.folder) if self.sanitized else []
        shutil.rmtree(self.folder, ignore_errors=True)
        if reports:
            raise AssertionError(f"{os.path.basename(self.path)} made a sanitizer report:\n"
                                 + "\n".join(reports))
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def start_program(name, *args, env=None, cwd=None):
    """Starts build/bin/<name> (or a path) with `args`; returns a Program."""
    return Program(name, *args, env=env, cwd=cwd)


def wait_focused(program, window, name, timeout=10.0):
    """Waits until the control `name` of the accessible `window` has the focus; a
    wait that expires says what had the focus, which windows were in front and
    what was heard from the program."""
    import atspi_check

    log = ScreenReaderLog(from_start=True)
    poll(lambda: atspi_check.focused_name(window) == name, timeout,
         message=lambda: f"{name!r} not focused (on {atspi_check.focused_name(window)!r}; "
                         f"active window {active_window_title()!r}; "
                         f"windows {[window_title(w) for w in find_windows(pid=program.pid)]}; "
                         f"heard {log.heard(pid=program.pid)[-8:]})")


def start_window(name, *args, title, focused=None, env=None, cwd=None, timeout=40.0):
    """Starts a program as start_program does, waits for its window `title` in the
    accessibility tree, brings it to the front and, with `focused`, waits until the
    control of that name has the focus (a large document's window may take the
    whole `timeout` to get there). Returns (Program, the accessible window);
    the program is stopped again when any of it fails."""
    import atspi_check  # needs pyatspi, which the rest of the harness does not

    program = start_program(name, *args, env=env, cwd=cwd)
    try:
        window = atspi_check.find_window(pid=program.pid, title=title, timeout=timeout)
        # The accessibility tree can show the window before the window manager does.
        activate_window(program.wait_window(title, timeout))
        if focused is not None:
            wait_focused(program, window, focused, timeout)
    except BaseException:
        program.stop()
        raise
    return program, window


def main(**kwargs):
    """unittest.main for a script that ctest runs in parts (quilmo_e2e_test PARTS):
    each part names its test classes on the command line and QUILMO_E2E_PARTS
    names those of every part, so a class that no part runs fails them all
    instead of going unrun."""
    import sys
    import unittest

    parted = os.environ.get("QUILMO_E2E_PARTS")
    if parted is not None:
        loader = unittest.defaultTestLoader
        classes = {name for name, value in vars(sys.modules["__main__"]).items()
                   if isinstance(value, type) and issubclass(value, unittest.TestCase)
                   and loader.getTestCaseNames(value)}
        missing = sorted(classes - set(parted.split()))
        if missing:
            raise SystemExit(f"test classes in no part of this script's ctest tests "
                             f"(quilmo_e2e_test PARTS): {', '.join(missing)}")
    unittest.main(**kwargs)
