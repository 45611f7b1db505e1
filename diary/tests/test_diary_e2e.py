#!/usr/bin/python3
"""QuilmoDiary as a program under the virtual desktop: the data file a fresh data
root gets (against python3's json module), an older file beside the program
moved in, an unreadable file left as it is, a folder that cannot be written
opened read only, the hand-off of a second start and
its refusals, the tray and the autostart entry, the task filters as a screen
reader reads them, a diary grown large by its own save, and reminders on time in
the hours the clocks change, read off the system clock; and at a real life's size
(20,000 appointments), Find, a new appointment's conflicts and each view timed from
the key to what is heard."""

import calendar
import errno
import glob
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402

TITLE = "QuilmoDiary"
DEFAULT_SETTINGS = {
    "minimize_to_tray": False, "view_mode": "day", "time_display": "24", "week_start": "monday",
    "task_status_filter": "All statuses", "default_reminder_method": "speech",
    "default_reminder_sound": "", "phone_calendar_enabled": False, "phone_calendar_path": "",
    "phone_calendar_include_notes": False, "phone_calendar_include_meeting_links": False,
    "phone_calendar_include_attachment_paths": False, "phone_calendar_last_published_at": "",
    "phone_calendar_subscription_url": "", "calendar_timezone": "Europe/London",
    "last_holiday_country": "GB"}


def diary_text(value):
    return json.dumps(value, indent=2, ensure_ascii=True).replace("\n", "\r\n")


def instance_port(path):
    import hashlib
    return 43000 + int(hashlib.sha1(path.encode()).hexdigest()[:4], 16) % 2000


class DiaryCase(unittest.TestCase):
    """A program copied into a folder of its own, with a data root and a log of
    what the screen reader heard."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quilmo-diary-e2e-")
        os.chmod(self.folder, 0o755)
        self.install = os.path.join(self.folder, "it's installed")
        os.makedirs(self.install)
        self.program_path = os.path.join(self.install, "QuilmoDiary")
        shutil.copy2(e2e.bin_path("QuilmoDiary"), self.program_path)
        self.root = os.path.join(self.folder, "QuilmoData")
        self.calendar = os.path.join(self.root, "Calendar")
        self.data_file = os.path.join(self.calendar, "quilmo_diary_data.json")
        self.config = os.path.join(self.folder, "config")
        self.env = {"QUILMO_DATA_ROOT": self.root, "XDG_CONFIG_HOME": self.config,
                    "LANG": "en_GB.UTF-8"}
        self.log = e2e.ScreenReaderLog()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args):
        program = e2e.start_program(self.program_path, *args, env=self.env)
        self.programs.append(program)
        return program

    def write_data(self, value):
        os.makedirs(self.calendar, exist_ok=True)
        with open(self.data_file, "w") as f:
            f.write(diary_text(value))

    def wait_main_window(self, program):
        return atspi_check.find_window(pid=program.pid, title=TITLE, timeout=20)


class DiaryEndToEnd(DiaryCase):
    def test_a_fresh_data_root_gets_the_full_file_form(self):
        program = self.start()
        self.wait_main_window(program)
        with open(self.data_file, "rb") as f:
            written = f.read().decode("ascii")
        saved_at = json.loads(written)["saved_at"]
        self.assertRegex(saved_at, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        golden = diary_text({"appointments": [], "tasks": [], "settings": DEFAULT_SETTINGS,
                             "saved_at": saved_at})
        self.assertEqual(written, golden)

    def test_an_older_file_beside_the_program_is_moved_in(self):
        older = {"appointments": [{"appointment_id": "old", "start_date": "2026-05-06",
                                   "subject": "From before"}], "tasks": [], "settings": {}}
        with open(os.path.join(self.install, "quilmo_diary_advanced_data.json"), "w") as f:
            json.dump(older, f)
        program = self.start()
        self.wait_main_window(program)
        self.assertFalse(os.path.exists(os.path.join(self.install, "quilmo_diary_advanced_data.json")))
        with open(self.data_file) as f:
            self.assertEqual(json.load(f)["appointments"][0]["subject"], "From before")

    def test_an_unreadable_file_is_reported_and_left_as_it_is(self):
        os.makedirs(self.calendar)
        bad = '{"appointments": [], "tasks": [], "settings": {"colour": "blue"}}'
        with open(self.data_file, "w") as f:
            f.write(bad)
        program = self.start()
        box = atspi_check.find_window(pid=program.pid, title=TITLE, timeout=20)
        e2e.poll(lambda: self.data_file in " ".join(
            atspi_check._name(o) or "" for o in atspi_check.walk(box)) or
            any(self.data_file in (t or "") for t in self.log.read(pid=program.pid)), 20,
            message="the box does not name the file")
        e2e.activate_window(program.wait_window(TITLE))
        e2e.send_keys("Return")
        self.assertEqual(program.wait_exit(10), 1)
        with open(self.data_file) as f:
            self.assertEqual(f.read(), bad)
        files = [n for n in os.listdir(self.calendar)
                 if os.path.isfile(os.path.join(self.calendar, n))]
        self.assertEqual(files, ["quilmo_diary_data.json"])

    def test_a_diary_grown_past_the_general_data_file_bound_by_its_own_save_opens_again(self):
        # Appointments with only their few members; saved in full they pass 48 MB.
        self.write_data({"appointments": [
            {"appointment_id": "a%d" % i, "start_date": "2026-05-06",
             "subject": "Daily item %d" % i} for i in range(54000)], "tasks": [],
            "settings": {}})
        for start in ("planted", "as the diary saved it"):
            with self.subTest(start=start):
                program = self.start()
                try:
                    # The main window, not the box that refuses a file.
                    self.assertEqual(atspi_check._role(self.wait_main_window(program)), "frame")
                    self.assertTrue(program.running())
                finally:
                    program.stop()
                    self.programs.remove(program)
        self.assertGreater(os.path.getsize(self.data_file), 48 << 20)
        with open(self.data_file) as f:
            self.assertEqual(len(json.load(f)["appointments"]), 54000)

    def start_in_read_only_folder(self, folder, *args):
        """Starts the program in a mount namespace of its own where `folder` is a
        read-only bind of itself; skips when namespaces cannot be had here."""
        probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0"',
                                folder], capture_output=True, text=True)
        if probe.returncode != 0:
            self.skipTest("a read-only bind mount in a private mount namespace is not possible "
                          "here: " + probe.stderr.strip())
        script = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"'
        program = e2e.start_program("/usr/bin/unshare", "--mount", "--propagation", "private",
                                    "sh", "-c", script, folder, self.program_path, *args,
                                    env=self.env)
        self.programs.append(program)
        return program

    def test_a_read_only_data_folder_opens_read_only_and_refuses_each_change_by_name(self):
        import datetime
        self.write_data({"appointments": [{"appointment_id": "a", "subject": "Dentist",
                                           "start_date": datetime.date.today().isoformat()}],
                         "tasks": [], "settings": {}})
        with open(self.data_file, "rb") as f:
            planted = f.read()
        program = self.start_in_read_only_folder(self.calendar)
        self.wait_main_window(program)
        e2e.activate_window(program.wait_window(TITLE))
        self.log.wait_read(re.compile(r"^Day, combo box"), pid=program.pid, timeout=20)
        notice = "The diary is open read only: its data folder cannot be written."
        self.log.wait_spoken(notice, pid=program.pid)
        refusal = "{} cannot be used while the diary is open read only."
        e2e.send_keys("alt+l")
        self.log.wait_read(re.compile(r"^Appointments on selected day"), pid=program.pid)
        for keys, command in (("ctrl+n", "New appointment"), ("alt+e", "Edit appointment"),
                              ("Delete", "Delete appointment"), ("alt+z", "Import previous diary"),
                              ("ctrl+comma", "Options")):
            e2e.send_keys(keys)
            self.log.wait_spoken(refusal.format(command), pid=program.pid)
        # Looking still works: the week view comes, and only the window is ever in front.
        e2e.send_keys("alt+2")
        self.log.wait_heard(re.compile(r"shown for Monday"), pid=program.pid)
        self.assertEqual([w for w in map(e2e.window_title, e2e.find_windows(pid=program.pid))],
                         [TITLE])
        self.assertEqual(self.log.spoken(pid=program.pid).count(notice), 1)
        self.assertTrue(program.running())
        with open(self.data_file, "rb") as f:
            self.assertEqual(f.read(), planted)

    def test_a_second_start_hands_over_and_the_first_window_comes_forward(self):
        first = self.start()
        self.wait_main_window(first)
        window = first.wait_window(TITLE)
        e2e.activate_window(window)
        self.log.wait_read(re.compile(r"^Day, combo box"), pid=first.pid, timeout=15)
        e2e.send_keys("alt+l")  # the focus leaves the day picker for the list
        self.log.wait_read(re.compile(r"^Appointments on selected day"), pid=first.pid)
        self.log.mark()
        second = self.start("--startup-hidden")
        self.assertEqual(second.wait_exit(15), 0)
        self.log.wait_read(re.compile(r"^Day, combo box"), pid=first.pid, timeout=10)
        self.assertTrue(first.running())

    def test_a_new_task_request_opens_the_task_editor_in_the_hidden_window(self):
        self.write_data({"appointments": [], "tasks": [],
                         "settings": {"minimize_to_tray": True}})
        first = self.start()
        self.wait_main_window(first)
        e2e.activate_window(first.wait_window(TITLE))
        self.log.wait_read(re.compile(r"^Day, combo box"), pid=first.pid, timeout=20)
        e2e.send_keys("alt+F4")
        e2e.poll(lambda: not e2e.find_windows(TITLE, first.pid), 20, message="not hidden")
        self.log.mark()
        second = self.start("--new-task")
        self.assertEqual(second.wait_exit(15), 0)
        self.log.wait_read(re.compile(r"^New task"), pid=first.pid, timeout=15)
        e2e.poll(lambda: e2e.find_windows(TITLE, first.pid), 10, message="not shown")

    def test_restore_over_the_port_comes_from_our_user_only(self):
        data = {"appointments": [], "tasks": [], "settings": {"minimize_to_tray": True}}
        self.write_data(data)
        program = self.start()
        self.wait_main_window(program)
        e2e.activate_window(program.wait_window(TITLE))
        # The keys go to the window once it has the focus.
        self.log.wait_read(re.compile(r"^Day, combo box"), pid=program.pid, timeout=20)
        e2e.send_keys("alt+F4")
        e2e.poll(lambda: not e2e.find_windows(TITLE, program.pid), 20, message="not hidden")
        self.assertTrue(program.running())
        port = instance_port(os.path.realpath(self.program_path))
        # Each sender keeps its end until the program has answered and closed, as ours
        # do: one gone before the program looks who sent the line is nobody's.
        sender = ("import socket,sys; s=socket.create_connection(('127.0.0.1', %d), 2);"
                  " s.sendall(b' RESTORE\\n'); s.shutdown(socket.SHUT_WR); s.settimeout(5);"
                  " s.recv(64); s.close()" % port)
        subprocess.run(["runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c", sender],
                       check=False, timeout=10)
        time.sleep(1.5)  # the refusal leaves nothing to wait for
        self.assertFalse(e2e.find_windows(TITLE, program.pid))
        subprocess.run(["/usr/bin/python3", "-c", sender], check=True, timeout=10)
        e2e.poll(lambda: e2e.find_windows(TITLE, program.pid), 10, message="not restored")

    def test_with_the_port_taken_a_second_start_shows_the_box(self):
        port = instance_port(os.path.realpath(self.program_path))
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            holder.bind(("127.0.0.1", port))
            holder.listen(1)
        except OSError as error:
            # Something on the machine holds the port already (it lies in the
            # ephemeral range): taken all the same.
            if error.errno != errno.EADDRINUSE:
                raise
        try:
            first = self.start()
            self.wait_main_window(first)
            second = self.start()
            box = atspi_check.find_window(pid=second.pid, title=TITLE, timeout=20)
            self.assertNotEqual(atspi_check._role(box), "frame")
            e2e.activate_window(second.wait_window(TITLE))
            e2e.send_keys("Return")
            self.assertEqual(second.wait_exit(10), 1)
            self.assertTrue(first.running())
        finally:
            holder.close()

    def test_the_autostart_entry_runs_the_program_hidden_also_from_a_quoted_folder(self):
        self.write_data({"appointments": [], "tasks": [], "settings": {"minimize_to_tray": True}})
        program = self.start()
        self.wait_main_window(program)
        entry = os.path.join(self.config, "autostart", "QuilmoDiary.desktop")
        e2e.poll(lambda: os.path.exists(entry), 10, message="no autostart entry")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        with open(entry) as f:
            exec_line = next(line[5:].strip() for line in f if line.startswith("Exec="))
        import shlex
        self.assertEqual(shlex.split(exec_line), [os.path.realpath(self.program_path),
                                                  "--startup-hidden"])

    def test_the_task_filters_read_their_rows_however_the_tasks_view_was_reached(self):
        def task(ident, subject, status, category, priority):
            return {"task_id": ident, "subject": subject, "status": status,
                    "category": category, "priority": priority}
        tasks = [task("a", "Pay the bill", "not_started", "Home", "high"),
                 task("b", "Fix the gate", "waiting", "Garden", "low")]
        status_read = "Task status, table, All statuses, 1 of 7"
        # (keys, what is read): the row an arrow moves to, each list as the keys reach it.
        steps = (("Down", "Not started and in progress, 2 of 7"),
                 ("Down", "Not started, 3 of 7"),
                 ("Up", "Not started and in progress, 2 of 7"),
                 ("alt+g", "Task category, table, All categories, 1 of 3"),
                 ("Down", "Garden, 2 of 3"),
                 ("alt+r", "Task priority, table, All priorities, 1 of 4"),
                 ("Down", "High, 2 of 4"),
                 ("shift+Tab", "Task category, table, Garden, 2 of 3"),
                 ("shift+Tab", "Task status, table, Not started and in progress, 2 of 7"),
                 ("Up", "All statuses, 1 of 7"))
        for view, first in (("day", re.compile("^Day, combo box")), ("tasks", status_read)):
            with self.subTest(started_in=view):
                self.write_data({"appointments": [], "tasks": tasks,
                                 "settings": {"view_mode": view}})
                self.log.mark()
                whole_run = e2e.ScreenReaderLog()
                program = self.start()
                try:
                    self.wait_main_window(program)
                    e2e.activate_window(program.wait_window(TITLE))
                    self.log.wait_read(first, pid=program.pid, timeout=20)
                    # Alt+4 takes the focus from the day picker, which it hides, to the
                    # status list; in the tasks view the list had it from the start.
                    e2e.send_keys("alt+4")
                    self.log.wait_spoken("2 tasks", pid=program.pid)
                    self.log.wait_read(status_read, pid=program.pid)
                    for keys, read in steps:
                        self.log.mark()
                        e2e.send_keys(keys)
                        self.log.wait_read(read, pid=program.pid)
                    # The day view and back: the lists read as they did.
                    e2e.send_keys("alt+1")
                    self.log.wait_read(re.compile("^Day, combo box"), pid=program.pid)
                    self.log.mark()
                    e2e.send_keys("alt+4")
                    self.log.wait_read(status_read, pid=program.pid)
                    e2e.send_keys("Down")
                    self.log.wait_read("Not started and in progress, 2 of 7", pid=program.pid)
                    self.assertFalse([t for t in whole_run.read(pid=program.pid)
                                      if "unavailable" in t])
                finally:
                    program.stop()
                    self.programs.remove(program)

    def test_letters_typed_in_the_lists_leave_the_arrows_to_the_rows(self):
        import datetime
        today = datetime.date.today().isoformat()
        self.write_data({"appointments": [
            {"appointment_id": "a%d" % i, "start_date": today, "end_date": today, "subject": s}
            for i, s in enumerate(("Choir", "Choir practice", "Dentist"))], "tasks": [],
            "settings": {}})
        program = self.start()
        self.wait_main_window(program)
        e2e.activate_window(program.wait_window(TITLE))
        self.log.wait_read(re.compile(r"^Day, combo box"), pid=program.pid, timeout=20)
        e2e.send_keys("alt+l")
        self.log.wait_read(re.compile(r"^Appointments on selected day"), pid=program.pid)
        e2e.send_keys("x")
        e2e.send_keys("Down")
        self.log.wait_read(re.compile(r", Choir practice, 2 of 3$"), pid=program.pid)
        e2e.send_keys("ctrl+f")
        self.log.wait_read(re.compile(r"^Search for"), pid=program.pid)
        e2e.type_text("choir")
        e2e.send_keys("Return")
        self.log.wait_read(re.compile(r"^Matching appointments, table, .*, 1 of 2$"),
                           pid=program.pid)
        e2e.send_keys("x")
        e2e.send_keys("Down")
        self.log.wait_read(re.compile(r", Choir practice, 2 of 2$"), pid=program.pid)
        self.assertFalse([t for t in self.log.read(pid=program.pid) if t.startswith("text")])

    def start_at(self, utc_text):
        """Starts the program in London with the system clock at `utc_text` (UTC) and
        running on from there."""
        preload = glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1")
        self.assertTrue(preload, "libfaketime is not installed (scripts/packages.txt has it)")
        instant = calendar.timegm(time.strptime(utc_text, "%Y-%m-%d %H:%M:%S"))
        env = dict(self.env, TZ="Europe/London", LD_PRELOAD=preload[0],
                   FAKETIME="%+d" % (instant - int(time.time())),
                   # Timers and the log's times keep the real monotonic clock.
                   FAKETIME_DONT_FAKE_MONOTONIC="1", NO_FAKE_STAT="1")
        program = e2e.start_program(self.program_path, env=env)
        self.programs.append(program)
        return program

    def test_reminders_come_on_time_in_the_hours_the_clocks_skip_and_repeat(self):
        def reminding(ident, day, start, end, minutes, message):
            return {"appointment_id": ident, "start_date": day, "end_date": day,
                    "time_mode": "specific", "start_time": start, "end_time": end,
                    "subject": message, "reminder": {"enabled": True, "minutes_before": minutes,
                                                     "method": "speech", "message": message,
                                                     "sound_path": ""}}
        # (the clock at start in UTC, the reminder due by then, the one not yet due):
        # the later one is stored first, so had it fired, it would be heard first.
        cases = (
            # 01:30 GMT, the second passing of 01:30: due 02:30 less an hour.
            ("2026-10-25 01:30:05", ("2026-10-25", "02:30", "03:00", 60),
             ("2026-10-25", "03:00", "03:30", 60)),
            # 01:30 BST, the first passing: 01:45 BST less 15 minutes.
            ("2026-10-25 00:30:05", ("2026-10-25", "01:45", "02:15", 15),
             ("2026-10-25", "02:30", "03:00", 60)),
            # 02:15 BST, just past the skipped hour: 01:30, which the clocks skip, is 02:30 BST.
            ("2026-03-29 01:15:05", ("2026-03-29", "01:30", "03:00", 15),
             ("2026-03-29", "03:30", "04:00", 60)),
        )
        for at, due, later in cases:
            with self.subTest(at=at):
                self.write_data({"appointments": [reminding("later", *later, "Not yet"),
                                                  reminding("due", *due, "Time to go")],
                                 "tasks": [], "settings": {}})
                self.log.mark()
                program = self.start_at(at)
                try:
                    self.wait_main_window(program)
                    self.log.wait_spoken("Time to go", timeout=30, pid=program.pid)
                    self.assertNotIn("Not yet", self.log.spoken(pid=program.pid))
                finally:
                    program.stop()
                    self.programs.remove(program)



def life_size_diary(today):
    """20,000 appointments: 2,000 daily series of a morning half hour without an
    end, begun over the ten years before `today`, 17,999 timed meetings over ten
    years about it, and last, a day off today."""
    import datetime
    day = datetime.timedelta(days=1)
    first = today - 3650 * day
    appointments = []
    for i in range(2000):
        start = (first + (i * 3650 // 2000) * day).isoformat()
        appointments.append({"appointment_id": "series-%d" % i, "start_date": start,
                             "end_date": start, "time_mode": "specific",
                             "start_time": "07:00", "end_time": "07:30",
                             "subject": "Daily item %d" % i,
                             "recurrence": {"pattern": "daily", "interval": 1,
                                            "end_mode": "never"}})
    for i in range(17999):
        start = (today + (i * 3650 // 18000 - 1825) * day).isoformat()
        hour = 8 + i % 9
        appointments.append({"appointment_id": "meeting-%d" % i, "start_date": start,
                             "end_date": start, "time_mode": "specific",
                             "start_time": "%02d:00" % hour, "end_time": "%02d:45" % hour,
                             "subject": "Meeting %d" % i})
    appointments.append({"appointment_id": "day-off", "start_date": today.isoformat(),
                         "end_date": today.isoformat(), "time_mode": "all_day",
                         "subject": "Day off"})
    return {"appointments": appointments, "tasks": [], "settings": {}}


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


class DiaryAtLifeSize(DiaryCase):
    """A diary of a real life's size: each answer timed from the key that asks
    for it to what the screen reader hears, against the machine's load."""

    def setUp(self):
        super().setUp()
        import datetime
        self.write_data(life_size_diary(datetime.date.today()))
        self.program = self.start()
        self.wait_main_window(self.program)
        e2e.activate_window(self.program.wait_window(TITLE))
        self.log.wait_read(re.compile(r"^Day, combo box"), pid=self.program.pid, timeout=60)

    def answer_ms(self, keys, heard, bound_ms):
        """Presses `keys` and waits for `heard` (a pattern), which must come within
        `bound_ms` (scaled by the load); the match."""
        self.log.mark()
        pressed = e2e.monotonic_ms()
        e2e.send_keys(keys)
        record = self.log.wait_heard(heard, timeout=120, pid=self.program.pid)
        took = record["t"] - pressed
        print(f"{keys}: {record['text']!r} after {took} ms", file=sys.stderr)
        self.assertLess(took, bound_ms * e2e.timeout_scale(),
                        f"{keys} answered {record['text']!r} after {took} ms")
        return heard.search(record["text"])

    def test_find_answers_within_a_second_and_memory_grows_with_the_appointments(self):
        before = resident_kib(self.program.pid)
        e2e.send_keys("ctrl+f")
        self.log.wait_read(re.compile(r"^Search for"), pid=self.program.pid)
        e2e.type_text("Daily item 17")
        first = self.answer_ms("Return", re.compile(r"^Matching appointments, table, (.*), 1 of "
                                                     r"(\d+)$"), 1000)
        grown = resident_kib(self.program.pid) - before
        self.assertLess(grown, 64 << 10, f"Find took {grown} KiB more")
        first_row, count = first.group(1), int(first.group(2))
        # 111 series from 17 to 1799, each daily from its start to five years on.
        self.assertGreater(count, 111 * 5 * 365)
        self.assertTrue(first_row.endswith(", Daily item 17"), first_row)
        # The last row is read, the diary moves to it, and F3 wraps round to the first.
        self.log.mark()
        e2e.send_keys("End")
        self.log.wait_read(re.compile(r", Daily item 17\d*, %d of %d$" % (count, count)),
                           pid=self.program.pid)
        self.answer_ms("Return", re.compile(r"^Appointments on selected day"), 1000)

    def test_a_new_all_day_appointments_conflicts_are_told_within_200_ms(self):
        e2e.send_keys("ctrl+n")
        self.log.wait_read(re.compile(r"^Start date"), pid=self.program.pid)
        e2e.send_keys("alt+s")
        self.log.wait_read(re.compile(r"^Subject"), pid=self.program.pid)
        e2e.type_text("Lunch")
        # Only today's other all-day appointment clashes; it is stored last.
        self.answer_ms("Return", re.compile(r"appears to conflict.*, All day, Day off\n", re.S),
                       200)
        e2e.send_keys("Escape")

    def test_after_a_save_the_next_key_is_heard_within_200_ms(self):
        # Each save writes the whole file; the keys after it must not wait for the disk.
        e2e.send_keys("ctrl+n")
        self.log.wait_read(re.compile(r"^Start date"), pid=self.program.pid)
        e2e.send_keys("alt+s")
        self.log.wait_read(re.compile(r"^Subject"), pid=self.program.pid)
        e2e.type_text("Lunch")
        e2e.send_keys("Return")
        self.log.wait_heard(re.compile(r"appears to conflict"), pid=self.program.pid)
        # Down pressed right after the save's key, as a user goes on.
        # The list comes back at once (the dialog's close and focus take the most of
        # this bound), and the next key is heard within the goal.
        self.answer_ms("alt+y", re.compile(r"^Appointments on selected day"), 500)
        self.answer_ms("Down", re.compile(r", Daily item 0, 3 of \d+$"), 200)
        # A close at once waits for the write, whatever the disk's pace, and the
        # change is said once the file holds it.
        e2e.send_keys("alt+F4")
        self.assertEqual(self.program.wait_exit(60), 0)
        with open(self.data_file) as f:
            self.assertIn("Lunch", [a["subject"] for a in json.load(f)["appointments"]])
        self.assertIn("Appointment added", self.log.texts("speak"))

    def test_each_view_comes_within_half_a_second(self):
        e2e.send_keys("alt+l")
        self.log.wait_read(re.compile(r"^Appointments on selected day"), pid=self.program.pid)
        for keys, heard in (("alt+2", r"^\d+ appointments shown for \w+ \d+ \w+ (\d{4} )?to "),
                            ("alt+3", r"^\d+ appointments shown for \w+ \d{4}$"),
                            ("alt+1", r"^\d+ appointments shown for \w+ \d+ \w+ \d{4}$")):
            with self.subTest(keys=keys):
                self.answer_ms(keys, re.compile(heard), 500)


if __name__ == "__main__":
    unittest.main()
