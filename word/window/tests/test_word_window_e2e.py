#!/usr/bin/python3
"""QuilmoWord's window under the virtual desktop beside the stand-in screen reader,
driven by keys: a second start while the Find dialog is open waits for the dialog to
close and is heard, so the title always names the document that takes the keys; a
second start naming a document already open brings its page forward instead of
reading it again, and so does one naming a document still being read; a save that
fails again on a full disk is said short, not boxed
again, and a backup that fails leaves the document saved and says so; what a
killed save of a document left beside it goes when it is next opened or saved; the
office suite reading a document for it ends when it is killed; a line of one long word
opens and answers at once; left alone with a document open it sleeps; a document the
office suite made keeps, edited in three places and saved, all it holds elsewhere."""

import ctypes
import glob
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import signal
import threading
import time
import unittest

SOURCE_DIR = os.environ.get("QUILMO_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import quilmo_e2e as e2e  # noqa: E402
import atspi_check  # noqa: E402

PROGRAM = "QuilmoWord"


class WordWindowCase(unittest.TestCase):
    def setUp(self):
        self.log = e2e.ScreenReaderLog()
        self.root = tempfile.mkdtemp(prefix="quilmo-word-window-e2e-")
        os.chmod(self.root, 0o755)
        self.addCleanup(shutil.rmtree, self.root, True)
        shutil.rmtree(os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "Word"),
                      ignore_errors=True)

    def document(self, name, text, folder=None):
        path = os.path.join(folder or self.root, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def read(self, path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    def start(self, path):
        name = os.path.basename(path)
        word, accessible = e2e.start_window(PROGRAM, path, title=f"{name} - Quilmo Word",
                                            focused="Document text")
        self.addCleanup(word.stop)
        return word, word.wait_window(f"{name} - Quilmo Word"), accessible

    def hand_over(self, path):
        second = e2e.start_program(PROGRAM, path)
        self.addCleanup(second.stop)
        self.assertEqual(second.wait_exit(10), 0, second.output())

    def wait_title(self, window, title, timeout=10):
        e2e.poll(lambda: e2e.window_title(window) == title, timeout,
                 message=lambda: f"title {e2e.window_title(window)!r}, not {title!r}")


class HandOffBesideADialog(WordWindowCase):
    def test_the_second_start_waits_for_the_dialog_and_the_keys_follow_the_title(self):
        a = self.document("a.txt", "first document")
        b = self.document("b.txt", "second document")
        word, window, accessible = self.start(a)
        e2e.send_keys("ctrl+f", window=window)
        dialog = word.wait_window("Find")
        self.log.mark()
        self.hand_over(b)
        # The dialog stays with a.txt: nothing changes under it.
        with self.assertRaises(AssertionError):
            self.log.wait_spoken("Opened b.txt", timeout=2, pid=word.pid)
        self.assertEqual(e2e.window_title(window), "a.txt - Quilmo Word")
        e2e.send_keys("Escape", window=dialog)
        self.log.wait_spoken("Opened b.txt", pid=word.pid)
        self.wait_title(window, "b.txt - Quilmo Word")
        e2e.wait_focused(word, accessible, "Document text")
        e2e.type_text("ZZZ", window=window)
        self.wait_title(window, "b.txt * - Quilmo Word")
        self.log.mark()
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("Saved b.txt", pid=word.pid)
        self.assertEqual(self.read(b), "ZZZsecond document")
        self.assertEqual(self.read(a), "first document")
        self.wait_title(window, "b.txt - Quilmo Word")


class AlreadyOpen(WordWindowCase):
    def test_a_second_start_naming_an_open_document_brings_its_page_forward(self):
        a = self.document("a.txt", "kept on disk")
        b = self.document("b.txt", "other")
        word, window, accessible = self.start(a)
        e2e.type_text("typed ", window=window)
        self.wait_title(window, "a.txt * - Quilmo Word")
        self.hand_over(b)
        self.log.wait_spoken("Opened b.txt", pid=word.pid)
        self.wait_title(window, "b.txt - Quilmo Word")
        self.log.mark()
        # The same file by another spelling of its path.
        self.hand_over(os.path.join(self.root, ".", "a.txt"))
        self.log.wait_spoken("a.txt is already open", pid=word.pid)
        self.wait_title(window, "a.txt * - Quilmo Word")
        e2e.poll(lambda: atspi_check.focused_text(accessible) == "typed kept on disk", 10,
                 message=lambda: f"the focus is on {atspi_check.focused_text(accessible)!r}")
        self.assertFalse([t for t in self.log.spoken(pid=word.pid) if t.startswith("Opened")])
        # Two pages, not three: the next document after a.txt is b.txt, and after it a.txt.
        e2e.send_keys("ctrl+Tab", window=window)
        self.wait_title(window, "b.txt - Quilmo Word")
        e2e.send_keys("ctrl+Tab", window=window)
        self.wait_title(window, "a.txt * - Quilmo Word")
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("Saved a.txt", pid=word.pid)
        self.assertEqual(self.read(a), "typed kept on disk")


class OpenGate:
    """Holds every open of one file (fanotify permission events) until release(), so
    that a reading of it is certain to be under way when the test acts. Needs root."""

    FAN_CLOEXEC, FAN_CLASS_CONTENT, FAN_MARK_ADD, FAN_OPEN_PERM = 0x1, 0x4, 0x1, 0x10000
    O_LARGEFILE, AT_FDCWD, FAN_ALLOW = 0o100000, -100, 0x1

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64,
                                       ctypes.c_int, ctypes.c_char_p]
        self.fd = libc.fanotify_init(self.FAN_CLOEXEC | self.FAN_CLASS_CONTENT,
                                     os.O_RDONLY | self.O_LARGEFILE)
        self.reason = None
        self.held = []
        if self.fd < 0 or libc.fanotify_mark(self.fd, self.FAN_MARK_ADD, self.FAN_OPEN_PERM,
                                             self.AT_FDCWD, os.fsencode(path)) != 0:
            self.reason = f"opens cannot be held here ({os.strerror(ctypes.get_errno())})"
            if self.fd >= 0:
                os.close(self.fd)
            self.fd = -1
            return
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while self.fd >= 0:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            at = 0
            while at + 24 <= len(data):
                length, _, _, _, _, event_fd, _ = struct.unpack_from("=IBBHQii", data, at)
                self.held.append(event_fd)
                at += length

    def release(self):
        if self.fd < 0:
            return
        fd, self.fd = self.fd, -1
        for event_fd in self.held:
            try:
                os.write(fd, struct.pack("=iI", event_fd, self.FAN_ALLOW))
                os.close(event_fd)
            except OSError:
                pass
        os.close(fd)  # lets any open still held go on, and ends the reader


class StillLoading(WordWindowCase):
    def test_a_second_start_naming_a_document_still_being_read_brings_it_forward(self):
        import docx
        b = self.document("b.txt", "other")
        a = os.path.join(self.root, "a.docx")
        made = docx.Document()
        made.add_paragraph("The Word document.")
        made.save(a)
        word, window, accessible = self.start(b)
        gate = OpenGate(a)
        self.addCleanup(gate.release)
        if gate.reason:
            self.skipTest(gate.reason)
        self.log.mark()
        self.hand_over(a)
        self.log.wait_spoken("Opening a.docx", pid=word.pid)
        e2e.poll(lambda: gate.held, 20, message="the document was never read")
        self.wait_title(window, "Opening a.docx - Quilmo Word")
        e2e.send_keys("ctrl+Tab", window=window)
        self.wait_title(window, "b.txt - Quilmo Word")
        self.hand_over(a)
        self.log.wait_spoken("a.docx is already open", pid=word.pid)
        self.wait_title(window, "Opening a.docx - Quilmo Word")
        gate.release()
        self.log.wait_spoken("Opened a.docx", pid=word.pid)
        self.wait_title(window, "a.docx - Quilmo Word")
        e2e.poll(lambda: atspi_check.focused_text(accessible) == "The Word document.", 10,
                 message=lambda: f"the focus is on {atspi_check.focused_text(accessible)!r}")
        self.assertEqual([t for t in self.log.spoken(pid=word.pid) if "a.docx" in t],
                         ["Opening a.docx", "a.docx is already open", "Opened a.docx"])
        # Two pages: b.txt and a.docx once.
        e2e.send_keys("ctrl+Tab", window=window)
        self.wait_title(window, "b.txt - Quilmo Word")
        e2e.send_keys("ctrl+Tab", window=window)
        self.wait_title(window, "a.docx - Quilmo Word")


def processes_naming(folder):
    """The processes whose command line names `folder`, as (pid, program name)."""
    found = []
    for cmdline in glob.glob("/proc/[0-9]*/cmdline"):
        try:
            with open(cmdline, "rb") as f:
                arguments = f.read()
            with open(os.path.join(os.path.dirname(cmdline), "comm")) as f:
                name = f.read().strip()
        except OSError:
            continue
        if os.fsencode(folder) in arguments:
            found.append((int(cmdline.split("/")[2]), name))
    return found


class OfficeSuiteChild(WordWindowCase):
    def test_the_office_suite_ends_when_the_program_is_killed_while_it_reads(self):
        slow = os.path.join(self.root, "slow.doc")
        script = os.path.join(SOURCE_DIR, "word", "engine", "tests", "document_fixtures.py")
        # Tables nested 1,500 deep keep the suite busy for half a minute.
        subprocess.run(["/usr/bin/python3", script, "nested-tables", "1500", slow], check=True)
        temp = os.path.join(self.root, "office-temp")
        os.makedirs(temp)
        self.addCleanup(lambda: [os.kill(pid, signal.SIGKILL)
                                 for pid, _ in processes_naming(temp)])
        word = e2e.start_program(PROGRAM, slow, env={"TMPDIR": temp})
        self.addCleanup(word.stop)
        e2e.poll(lambda: "soffice.bin" in [name for _, name in processes_naming(temp)], 60,
                 message="the office suite never started reading")
        os.kill(word.pid, signal.SIGKILL)
        e2e.poll(lambda: not processes_naming(temp), 10,
                 message=lambda: f"left after the kill: {processes_naming(temp)}")


class LongWord(WordWindowCase):
    # Laid out by words, such a line held the window for 20 s and more.
    def test_a_line_of_one_long_word_opens_and_answers_where_am_i_at_once(self):
        doc = self.document("long.txt", "x" * 200000)
        started = time.monotonic()
        word = e2e.start_program(PROGRAM, doc)
        self.addCleanup(word.stop)
        window = word.wait_window("long.txt - Quilmo Word", 60)
        self.log.mark()
        e2e.send_keys("ctrl+shift+i", window=window)
        self.log.wait_spoken(re.compile(r"^Line 1, column 1, 1 words, saved"), timeout=60,
                             pid=word.pid)
        self.assertLess(time.monotonic() - started, 8)
        e2e.send_keys("ctrl+End", "ctrl+shift+i", window=window)
        self.log.wait_spoken(re.compile(r"^Line \d+, column \d+, 1 words"), timeout=10,
                             pid=word.pid)


class FailedSaves(WordWindowCase):
    def small_disk(self, size="256k"):
        disk = os.path.join(self.root, "disk")
        os.makedirs(disk)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", disk],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"a small tmpfs cannot be mounted here: {result.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", disk])
        return disk

    @staticmethod
    def fill(folder):
        filler = os.path.join(folder, "filler")
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"x" * 4096)
            except OSError:
                pass
        return filler

    def test_a_full_disk_is_boxed_once_then_said_short(self):
        disk = self.small_disk()
        doc = self.document("doc.txt", "on the disk", disk)
        filler = self.fill(disk)
        word, window, accessible = self.start(doc)
        e2e.type_text("new ", window=window)
        self.wait_title(window, "doc.txt * - Quilmo Word")
        self.log.mark()
        e2e.send_keys("ctrl+s", window=window)
        reason = f'Could not write "{doc}": the disk is full.'
        self.log.wait_read(lambda text: "The document could not be saved." in text
                           and reason in text, pid=word.pid)
        box = word.wait_window("Quilmo Word")
        e2e.send_keys("Return", window=box)
        self.log.wait_spoken("Document could not be saved", pid=word.pid)
        e2e.poll(lambda: not e2e.find_windows("Quilmo Word", word.pid), 10,
                 message="the box did not close")
        # Again: no second box, one short sentence.
        self.log.mark()
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("doc.txt still could not be saved.", pid=word.pid)
        # A third time only the status line: where-am-I after it shows it was taken.
        e2e.send_keys("ctrl+s", "ctrl+shift+i", window=window)
        where = self.log.wait_spoken(re.compile("Quick Navigation off$"), pid=word.pid)["text"]
        self.assertEqual(e2e.find_windows("Quilmo Word", word.pid), [])
        self.assertEqual(self.log.spoken(pid=word.pid),
                         ["doc.txt still could not be saved.", where])
        self.assertEqual(self.read(doc), "on the disk")
        self.assertEqual(e2e.window_title(window), "doc.txt * - Quilmo Word")
        # With room again the save goes through.
        os.remove(filler)
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("Saved doc.txt", pid=word.pid)
        self.assertEqual(self.read(doc), "new on the disk")

    def test_a_backup_that_fails_leaves_the_document_saved_and_says_so(self):
        data = os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "Word")
        os.makedirs(data)
        with open(os.path.join(data, "Backups"), "w") as f:
            f.write("a file where the backups belong")
        doc = self.document("doc.txt", "old text")
        word, window, accessible = self.start(doc)
        e2e.type_text("new ", window=window)
        self.wait_title(window, "doc.txt * - Quilmo Word")
        self.log.mark()
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("Saved doc.txt, but its earlier text could not be backed up: "
                             "a part of its path is a file, not a folder", pid=word.pid)
        self.wait_title(window, "doc.txt - Quilmo Word")
        self.assertEqual(self.read(doc), "new old text")
        self.assertEqual(e2e.find_windows("Quilmo Word", word.pid), [])
        self.assertFalse([t for t in self.log.heard(pid=word.pid) if "Backups" in t])


class Leftovers(WordWindowCase):
    """What a killed save of a document left beside it goes when the document is next
    opened or saved; no other file is touched."""

    OWN = [".doc.txt.tmp-Ab12Cd", ".doc.txt.copy-Zz99yy"]
    OTHERS = [".other.txt.tmp-Ab12Cd", ".doc.txt.tmp-Ab12Cd.tmp-Qq11Ww", ".doc.txt.tmp-short",
              ".doc.txt.tmp-Ab12C", "doc.txt.bak", ".doc.txt",
              os.path.join("sub", ".doc.txt.tmp-Ab12Cd")]

    def plant(self, folder, names):
        for name in names:
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("whole copy of " + name)

    def test_a_documents_own_leftovers_go_when_it_is_opened_or_saved(self):
        import fcntl
        folder = os.path.join(self.root, "docs")
        os.makedirs(folder)
        doc = self.document("doc.txt", "the document", folder)
        self.plant(folder, self.OWN + self.OTHERS)
        os.symlink(os.path.join(folder, "doc.txt.bak"),
                   os.path.join(folder, ".doc.txt.tmp-Ln12Ln"))
        # A save of it running in another process holds its temporary.
        held = os.path.join(folder, ".doc.txt.tmp-Li7eWr")
        writer = open(held, "w")
        self.addCleanup(writer.close)
        fcntl.flock(writer, fcntl.LOCK_EX)
        before = {name: self.read(os.path.join(folder, name)) for name in self.OTHERS}

        data = os.path.join(e2e.isolated_environment()["QUILMO_DATA_ROOT"], "Word")
        os.makedirs(data)
        with open(os.path.join(data, "quilmo_word_settings.json"), "w") as f:
            f.write('{"simplified_file_dialogs": true}')
        word, accessible = e2e.start_window(PROGRAM, title="Untitled - Quilmo Word",
                                            focused="Document text")
        self.addCleanup(word.stop)
        window = word.wait_window("Untitled - Quilmo Word")
        e2e.send_keys("ctrl+o", window=window)
        dialog = word.wait_window("Open Document")
        e2e.send_keys("ctrl+a", window=dialog)
        e2e.type_text(doc, window=dialog)
        e2e.send_keys("Return", window=dialog)
        self.wait_title(window, "doc.txt - Quilmo Word")
        left = sorted(os.listdir(folder))
        for name in self.OWN:
            self.assertNotIn(name, left)
        self.assertEqual({name: self.read(os.path.join(folder, name)) for name in self.OTHERS},
                         before)
        self.assertTrue(os.path.islink(os.path.join(folder, ".doc.txt.tmp-Ln12Ln")))
        self.assertTrue(os.path.exists(held))

        # Left again by a save killed since: the next save takes it.
        self.plant(folder, [".doc.txt.tmp-Xy34Zw"])
        e2e.type_text("more ", window=window)
        self.wait_title(window, "doc.txt * - Quilmo Word")
        e2e.send_keys("ctrl+s", window=window)
        self.log.wait_spoken("Saved doc.txt", pid=word.pid)
        self.assertEqual(self.read(doc), "more the document")
        self.assertFalse(os.path.exists(os.path.join(folder, ".doc.txt.tmp-Xy34Zw")))
        self.assertTrue(os.path.exists(held))
        self.assertEqual({name: self.read(os.path.join(folder, name)) for name in self.OTHERS},
                         before)




class Idle(WordWindowCase):
    def test_left_alone_with_a_document_open_it_sleeps(self):
        # Kept open all day, a document costs next to nothing while nothing happens:
        # under one wakeup a second and a fiftieth of a second a minute.
        import docx
        doc = os.path.join(self.root, "letter.docx")
        made = docx.Document()
        for i in range(20):
            made.add_paragraph(f"Paragraph {i} of the letter.")
        made.save(doc)
        word, window, accessible = self.start(doc)
        self.log.wait_spoken("Opened letter.docx", pid=word.pid)
        e2e.send_keys("Down", "Down", window=window)

        # The toolkit blinks the cursor for some seconds after the last key.
        e2e.wait_until_rested(word.pid)
        main_before, every_before, cpu_before = e2e.idle_counters(word.pid)
        began = time.monotonic()
        time.sleep(10 * e2e.timeout_scale())
        main_after, every_after, cpu_after = e2e.idle_counters(word.pid)
        seconds = time.monotonic() - began
        wakeups = (main_after - main_before) / seconds
        every = (every_after - every_before) / seconds
        cpu_per_minute = (cpu_after - cpu_before) * 60 / seconds
        figures = (f"main thread {wakeups:.2f} wakeups/s, every thread {every:.2f}/s, "
                   f"{cpu_per_minute:.3f} s CPU a minute")
        self.assertLess(wakeups, 1.0, figures)
        self.assertLess(every, 1.0, figures)
        self.assertLess(cpu_per_minute, 0.02, figures)
        # Asleep, it still answers.
        self.log.mark()
        e2e.send_keys("ctrl+shift+i", window=window)
        self.log.wait_spoken(re.compile(r"^Line 3, column 1"), pid=word.pid)


class OfficeDocumentSaved(WordWindowCase):
    """A Word document the office suite made, with notes, a comment, tracked changes,
    fields, a content control, a table in a table, a numbered list and headings, is
    edited by keys at three places and saved: what was not touched is still there as
    the parts and the suite's own text read it."""

    maxDiff = None
    SCRIPT = os.path.join(SOURCE_DIR, "word", "engine", "tests", "document_fixtures.py")
    # The keys, and each text they change (a whole paragraph, cell or line of the suite's
    # text, which shows notes' numbers, tracked text and controls) as it becomes.
    CASES = [
        ("the first and last paragraphs and a cell",
         ["ctrl+Home", "x", "ctrl+End", "w", "Up", "Up", "Up", "End", "z"],
         [(r"The opening paragraph\.", r"x\g<0>"), (r"The closing paragraph\.", r"\g<0>w"),
          (r"below right", r"\g<0>z")]),
        ("a heading, a list item and the cell beside a table",
         ["ctrl+Home", "Down", "End", "y", "Down", "Down", "End", "v", "Down", "Down", "Down",
          "Down", "End", "t"],
         [(r"Section 1", r"\g<0>y"), (r"Second item", r"\g<0>v"), (r"right", r"\g<0>t")]),
        ("the paragraphs of the note, the tracked changes and the fields, and a cell within",
         ["ctrl+Home", "Down", "Down", "Down", "Down", "End", "n", "Down", "End", "k", "Down",
          "End", "p", "Down", "End", "Left", "Left", "Left", "Left", "Left", "Left", "q"],
         [(r"A note1? and a comment\.", r"\g<0>n"),
          (r"Kept (?:inserted)? and (?:struck words)?gone\.", r"\g<0>k"),
          (r"Page \d of \S+ and (?:a control)?\.", r"\g<0>p"), (r"inner two", r"\g<0>q")]),
    ]

    def office(self, *arguments):
        subprocess.run(["soffice", f"-env:UserInstallation=file://{self.root}/lo", "--headless",
                        *arguments], cwd=self.root, env={**os.environ, "HOME": self.root},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=180)

    def readings(self, path):
        counted = subprocess.run(["/usr/bin/python3", self.SCRIPT, "package-counts", path],
                                 capture_output=True, text=True, check=True).stdout
        self.office("--convert-to", "txt", path)
        text = self.read(os.path.splitext(path)[0] + ".txt").lstrip("\ufeff")
        return json.loads(counted), text.split("\n")

    @staticmethod
    def edited(value, edits, used):
        if isinstance(value, list):
            return [OfficeDocumentSaved.edited(v, edits, used) for v in value]
        if isinstance(value, dict):
            return {k: OfficeDocumentSaved.edited(v, edits, used) for k, v in value.items()}
        if not isinstance(value, str):
            return value
        # A line of the suite's text may have a heading's indent or a list number first.
        lead, words = re.fullmatch(r"(\s*(?:\d+\.\s+)?)(.*)", value, re.S).groups()
        for pattern, replacement in edits:
            if found := re.fullmatch(pattern, words):
                used.add(pattern)
                return lead + found.expand(replacement)
        return value

    def test_edits_at_three_places_keep_everything_else(self):
        source = os.path.join(self.root, "source.fodt")
        subprocess.run(["/usr/bin/python3", self.SCRIPT, "office-rich-source", source],
                       check=True)
        self.office("--convert-to", "docx:MS Word 2007 XML", source)
        for name, keys, edits in self.CASES:
            with self.subTest(name):
                doc = os.path.join(self.root, "book.docx")
                shutil.copyfile(os.path.join(self.root, "source.docx"), doc)
                counts, lines = self.readings(doc)
                used = set()
                expected = self.edited(counts, edits, used)
                expected_lines = self.edited(lines, edits, used)
                self.assertEqual(used, {pattern for pattern, _ in edits})
                word, window, accessible = self.start(doc)
                self.log.mark()
                e2e.send_keys(*keys, window=window)
                self.wait_title(window, "book.docx * - Quilmo Word")
                e2e.send_keys("ctrl+s", window=window)
                self.log.wait_spoken("Saved book.docx", timeout=60, pid=word.pid)
                word.stop()
                after, after_lines = self.readings(doc)
                self.assertEqual(json.dumps(after, indent=1, ensure_ascii=False),
                                 json.dumps(expected, indent=1, ensure_ascii=False))
                self.assertEqual(after_lines, expected_lines)


if __name__ == "__main__":
    unittest.main()
