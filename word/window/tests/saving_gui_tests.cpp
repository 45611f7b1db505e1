// Saving from the main window: the backup of the file on disk before Save writes
// over it, a failed backup told while the save goes on, Restore Document Backup, the
// recent files and cursor memory, closing and cycling through documents, and the
// guard's backups of every changed document.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/simplebook.h>
#include <wx/textctrl.h>

#include <quilmo/platform/testing.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "platform/fake/fake_processes.h"
#include "platform/tests/desk_support.h"
#include "shell/foreground.h"
#include "shell/program_context.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/text_utilities.h"
#include "word/engine/variant.h"
#include "word/window/command_ids.h"
#include "word/window/document_backup_dialog.h"
#include "word/window/document_backups.h"
#include "word/window/mark_dialogs.h"
#include "word/window/previous_folder_dialog.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quilmo_word_frame.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using base::testing::read_all;
using base::testing::TempDir;
using base::testing::write_all;
using shell::testing::HeardLog;
using shell::testing::pump;
namespace fs = std::filesystem;

// Holds every open of one file (fanotify permission events) until release(), so a
// reading of it is certain to be under way when the test acts; counts its closes.
// Needs root.
class OpenGate {
  public:
    // Permission events need FAN_CLASS_CONTENT and the rights for it. If either call fails, fd_
    // stays or becomes -1, no thread starts and ok() is false; the test must check that before
    // relying on the gate.
    explicit OpenGate(const fs::path& path) {
        fd_ = ::fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, O_RDONLY | O_LARGEFILE);
        // The mark covers this one file. An open waits for an answer, while FAN_CLOSE_NOWRITE only
        // reports that a handle opened without writing has been closed.
        if (fd_ >= 0 && ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_CLOSE_NOWRITE,
                                        AT_FDCWD, path.c_str()) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) return;
        // The poll in serve() has no timeout, so this event counter is what wakes it for release()
        // and for the end.
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        // Started last, because serve() uses both descriptors from its first pass.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: let waiting opens go, ask the thread to stop, wake it, join it, and only
    // then close the descriptors it polls. Without a group there is neither thread nor counter to
    // clean up.
    ~OpenGate() {
        if (fd_ < 0) return;
        release();
        stopping_ = true;
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(wake_);
        ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Counts the opens ever held and does not fall on release, so a test waiting for it to exceed
    // zero cannot miss the moment.
    int held() const { return held_count_; }
    int closes() const { return closes_; }
    // The flag is set before the wake-up is written, so the woken thread finds it set. It is not
    // reset: an open arriving later is answered in the same pass that reads it.
    void release() {
        released_ = true;
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

  private:
    // The response names the event by its descriptor, so it is written before that descriptor is
    // closed. The blocked open() returns once the answer is in.
    void allow(int event_fd) {
        const fanotify_response response{event_fd, FAN_ALLOW};
        (void)!::write(fd_, &response, sizeof response);
        ::close(event_fd);
    }
    // Runs on the gate's own thread. The list of held descriptors is local to it and needs no
    // lock; the test's thread sees only the atomic counters and flags.
    void serve() {
        std::vector<int> held;
        while (!stopping_) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // An interrupted poll leaves nothing to read, so the loop starts over and checks
            // stopping_ again.
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) {
                // Reading sets the counter back to zero. Left unread, it would make every later
                // poll return at once.
                std::uint64_t count;
                (void)!::read(wake_, &count, sizeof count);
            }
            if (fds[0].revents & POLLIN) {
                // The bytes are read as event records in place, so the buffer needs their
                // alignment.
                alignas(fanotify_event_metadata) char buffer[4096];
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                // One read can bring several events. After a failed read `left` is -1,
                // FAN_EVENT_OK is false and the loop body is skipped.
                for (ssize_t left = got; FAN_EVENT_OK(event, left);
                     event = FAN_EVENT_NEXT(event, left)) {
                    // A close needs no answer, but its event carries a descriptor of its own,
                    // which would leak if left open. Closing that one raises no new event, so it
                    // does not count itself.
                    if (event->mask & FAN_CLOSE_NOWRITE) {
                        ++closes_;
                        ::close(event->fd);
                    } else if (event->mask & FAN_OPEN_PERM) {
                        // Kept open and unanswered: this is what keeps the reader blocked inside
                        // its open().
                        held.push_back(event->fd);
                        ++held_count_;
                    }
                }
            }
            // Checked after the events are read, so an open that arrives once the gate is released
            // is let through in this same pass.
            if (released_) {
                for (int event_fd : held) allow(event_fd);
                held.clear();
            }
        }
        // release() and stopping_ can both be set just after the check above, and the loop then
        // ends with opens still held. They are answered here so that no reader stays blocked.
        for (int event_fd : held) allow(event_fd);
    }
    // Also the sign of success: -1 means that there is no gate.
    int fd_ = -1;
    int wake_ = -1;
    std::thread thread_;
    // Written on one thread and read on the other, hence atomic.
    std::atomic<bool> released_{false}, stopping_{false};
    std::atomic<int> held_count_{0}, closes_{0};
};

// Owns the speaker and the text the guard callback returns; the frame refers to both. The callback
// captures `this`, so the fixture must stay where it is and outlive its frame.
struct SavingWindow {
    /// `real_guard`: the engine's own test of the running processes.
    explicit SavingWindow(shell::Scheduler* scheduler = nullptr, bool real_guard = false) {
        shell::testing::print_wx_asserts();
        word::testing::fresh_data_root();
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        speaker = make_word_speaker();
        // The callback reads guard_reason at each call, so a test can change the answer while the
        // window is up. It starts empty.
        WordFrameServices services{speaker.get(), scheduler, 0, [this] { return guard_reason; }};
        if (real_guard) services.screen_reader_failure = nullptr;
        frame = new QuilmoWordFrame(services);
        frame->Show();
        pump(50ms);
    }
    ~SavingWindow() {
        // A test whose frame has already gone must set the pointer to null, or Destroy() would be
        // called on a deleted window.
        if (frame) frame->Destroy();
        pump(30ms);
    }
    // Pass nullopt for a document without a path. A missing folder only sets `error` and gives an
    // empty list, which is how the tests check that nothing was backed up.
    std::vector<fs::path> backups_of(const std::optional<fs::path>& path) {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(backup_folder(data_dir(), path), error))
            files.push_back(entry.path());
        // Directory order is unspecified, so the list is sorted to make indexes repeatable.
        std::sort(files.begin(), files.end());
        return files;
    }
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
    std::string guard_reason;
};

// Runs `act` on the modal dialog of kind T once it is up, from inside its loop.
template <typename T>
std::unique_ptr<shell::testing::Poller> on_dialog(std::function<void(T&)> act) {
    auto shown = []() -> T* {
        // A dialog that exists but is not yet modal is passed over, since EndModal() would have no
        // loop to end.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<T*>(w); d && d->IsShown() && d->IsModal()) return d;
        return nullptr;
    };
    // Create it before the command that opens the dialog, because that command does not return
    // until the dialog closes. The second function cancels a dialog still open, so that a test
    // does not hang in it.
    return std::make_unique<shell::testing::Poller>(
        [act, shown] {
            T* dialog = shown();
            if (!dialog) return false;
            act(*dialog);
            return true;
        },
        [shown] {
            if (T* dialog = shown()) dialog->EndModal(wxID_CANCEL);
        },
        20s);
}

// Follows one file through three states: first saved with nothing on disk, saved again over "Dear
// Sam", then restored from the backup which that second save made.
TEST(WordSaving, SaveBacksUpTheFileOnDiskAndRestoreBringsItBack) {
    TempDir folder;
    SavingWindow w;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    const fs::path letter = folder / "letter.txt";
    // Stands in for the file chooser, so Save As gets this path without a dialog.
    prompts.save_file = [&](const shell::FileRequest&) { return letter.string(); };
    w.frame->editor()->SetValue("Dear Sam");
    w.frame->run_command_id(SAVE_DOCUMENT_AS_ID);
    EXPECT_TRUE(heard.wait_heard("Saved letter.txt"));
    EXPECT_EQ(read_all(letter), "Dear Sam");
    EXPECT_TRUE(w.backups_of(letter).empty());  // nothing was there to back up
    EXPECT_EQ(w.frame->settings()["recent_files"], nlohmann::ordered_json({letter.string()}));

    w.frame->editor()->SetValue("Dear Sam,\nthank you.");
    // Save stores the caret under the document's key, which is where the 5 checked below comes
    // from.
    w.frame->editor()->SetInsertionPoint(5);
    w.frame->run_command_id(SAVE_DOCUMENT_ID);
    EXPECT_TRUE(heard.wait_heard("Saved letter.txt"));
    auto backups = w.backups_of(letter);
    ASSERT_EQ(backups.size(), 1u);
    // The backup keeps the document's stem and extension, with something between them that tells
    // copies apart.
    EXPECT_EQ(backups[0].filename().string().rfind("letter.", 0), 0u);
    EXPECT_EQ(backups[0].extension(), ".txt");
    EXPECT_EQ(read_all(backups[0]), "Dear Sam");  // the old text, not the editor's
    EXPECT_EQ(w.frame->settings()["cursor_positions"][document_key(letter)], 5);

    // The backup's time, set by Python's os.utime, as the list shows it.
    ASSERT_EQ(
        base::testing::run_shell(
            "/usr/bin/python3 -c 'import os, sys, time; "
            "t = time.mktime((2025, 5, 1, 9, 5, 7, 0, 0, -1)); os.utime(sys.argv[1], (t, t))' '" +
            backups[0].string() + "'"),
        0);
    std::vector<std::string> rows;
    auto poller = on_dialog<DocumentBackupDialog>([&](DocumentBackupDialog& dialog) {
        for (unsigned i = 0; i < dialog.list()->GetCount(); ++i)
            rows.push_back(dialog.list()->GetString(i).utf8_string());
        EXPECT_EQ(dialog.where_am_i_text(), "Document Backups, May 1 2025 9:05:07 AM, 1 of 1");
        dialog.EndModal(wxID_OK);
    });
    // Set before the command, because the question is asked while the command is still running.
    prompts.answer_all(true);
    w.frame->run_command_id(RESTORE_DOCUMENT_BACKUP_ID);
    EXPECT_EQ(rows, std::vector<std::string>{"May 1 2025 9:05:07 AM"});
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first,
              "Restore this document backup? The current document text will be backed up first.");
    EXPECT_TRUE(heard.wait_heard("Document backup restored"));
    EXPECT_EQ(w.frame->editor()->GetValue(), "Dear Sam");
    EXPECT_TRUE(w.frame->dirty());                         // restored, not saved
    EXPECT_EQ(read_all(letter), "Dear Sam,\nthank you.");  // the file is untouched
    EXPECT_EQ(w.backups_of(letter).size(), 2u);            // the text it replaced

    // A document without backups says so.
    w.frame->add_document_page();
    // The new page has no path and no earlier backups, so the command ends in a spoken sentence
    // and no list opens.
    w.frame->run_command_id(RESTORE_DOCUMENT_BACKUP_ID);
    EXPECT_TRUE(heard.wait_heard("No backups for this document"));
}

TEST(WordSaving, AReopenedDocumentGetsItsCursorBackAndLeadsTheRecentFiles) {
    TempDir folder;
    SavingWindow w;
    shell::testing::RecordingPrompts prompts;
    const fs::path a = folder / "a.txt", b = folder / "b.txt";
    write_all(a, "caf\xC3\xA9 line one\nline two");
    write_all(b, "other");
    w.frame->start_load_document(a.string());
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 0);
    // Positions count characters: the é is one position though two bytes in the file. 12 is
    // therefore the place before the last letter of "one".
    w.frame->editor()->SetInsertionPoint(12);
    w.frame->start_load_document(b.string());
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);  // keeps b's cursor, leaves a selected
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    w.frame->start_load_document(a.string());
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 12);
    // Opening a, b and then a again gives a, b: a reopened file moves to the front and is not
    // listed twice.
    EXPECT_EQ(w.frame->settings()["recent_files"],
              nlohmann::ordered_json({a.string(), b.string()}));
    // With the setting off the document opens at 0, although its caret stood at 12 when it was
    // closed.
    w.frame->settings()["restore_last_position"] = false;
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    w.frame->start_load_document(a.string());
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 0);
    // Moving the caret does not count as a change, so none of the closings asked about saving.
    EXPECT_TRUE(prompts.asked.empty());
}

// Information is stored under a key made from the document's path, so a file moved by other means
// loses it. The command finds the old key from the folder the user types plus the open file's
// name.
TEST(WordSaving, BookmarksFollowADocumentMovedOutsideTheProgram) {
    TempDir folder;
    SavingWindow w;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    w.frame->run_command_id(RECOVER_BOOKMARKS_ID);
    EXPECT_TRUE(heard.wait_heard("Open the moved document first"));
    fs::create_directories(folder / "new");
    // Both paths end in the same name. The old file is never created; only its bookmarks and its
    // backup exist, as after a real move.
    const fs::path moved = folder / "new" / "Report.txt", old_path = folder / "old" / "Report.txt";
    write_all(moved, "text");
    w.frame->start_load_document(moved.string());
    w.frame->settings()["bookmarks"][document_key(old_path)] = {{{"name", "Intro"}}};
    fs::create_directories(backup_folder(data_dir(), old_path));
    write_all(backup_folder(data_dir(), old_path) / "Report.1.txt", "old backup");

    // An empty folder keeps the dialog open; a quoted folder without information
    // finds nothing; the quoted old folder recovers everything.
    std::vector<std::string> typed = {"\"" + (folder / "elsewhere").string() + "\"",
                                      "  \"" + (folder / "old").string() + "\" "};
    bool empty_refused = false;
    // Each call makes a poller for one dialog. It tries blank text first, then enters the front of
    // `typed` and removes it, so the two calls use the two folders in turn.
    auto answer = [&] {
        return on_dialog<PreviousDocumentFolderDialog>([&](PreviousDocumentFolderDialog& dialog) {
            dialog.folder_field()->ChangeValue("   ");
            dialog.on_ok();
            // Read right after on_ok(): a refused entry has to leave the dialog in its modal loop
            // and say why.
            empty_refused = dialog.IsModal() && heard.wait_heard("Previous folder is empty");
            dialog.folder_field()->ChangeValue(wxString::FromUTF8(typed.front()));
            typed.erase(typed.begin());
            dialog.on_ok();
        });
    };
    {
        // The block ends this poller before the next one is made, so two never act on the same
        // dialog.
        auto poller = answer();
        w.frame->run_command_id(RECOVER_BOOKMARKS_ID);
    }
    EXPECT_TRUE(empty_refused);
    EXPECT_TRUE(heard.wait_heard("No bookmarks found for that previous location"));
    prompts.answer_all(true);
    {
        auto poller = answer();
        w.frame->run_command_id(RECOVER_BOOKMARKS_ID);
    }
    // One question for two runs: the folder where nothing was found did not ask for confirmation.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first,
              "Recover bookmarks and document information from " + old_path.string() + "?");
    EXPECT_TRUE(heard.wait_heard("Bookmarks recovered"));
    EXPECT_EQ(w.frame->settings()["bookmarks"][document_key(moved)],
              nlohmann::ordered_json({{{"name", "Intro"}}}));
    EXPECT_EQ(read_all(backup_folder(data_dir(), moved) / "Report.1.txt"), "old backup");
    EXPECT_EQ(w.frame->settings()["recent_files"][0], moved.string());
    // Read from the file on disk, since the settings in memory would look right even if they had
    // not been written.
    const auto stored = nlohmann::json::parse(read_all(settings_file()));
    EXPECT_TRUE(stored["bookmarks"].contains(document_key(moved)));
}

// The backup is a precaution and must not stand in the way of saving: the new text reaches the
// disk, the page becomes clean, and the failure is added to the spoken result.
TEST(WordSaving, ABackupThatCannotBeWrittenLeavesTheDocumentSavedAndSaysSo) {
    TempDir folder;
    SavingWindow w;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    const fs::path notes = folder / "notes.txt";
    write_all(notes, "kept on disk");
    w.frame->editor()->SetValue("typed");
    // Gives the page a path without loading the file, so the editor's text and the disk's differ
    // when Save runs.
    w.frame->set_current_path(notes.string());
    w.frame->set_dirty(true);
    // A plain file in place of the folder makes every backup path under it impossible, whatever
    // rights the test runs with.
    fs::remove_all(data_dir() / "Backups");
    write_all(data_dir() / "Backups", "a file where the backups belong");
    w.frame->run_command_id(SAVE_DOCUMENT_ID);
    EXPECT_TRUE(
        heard.wait_heard("Saved notes.txt, but its earlier text could not be backed up: "
                         "a part of its path is a file, not a folder"));
    // The failure is only spoken; no message box interrupts the save.
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(read_all(notes), "typed");
    EXPECT_FALSE(w.frame->dirty());
}

TEST(WordSaving, CloseDocumentAndCyclingThroughTabs) {
    SavingWindow w;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    w.frame->run_command_id(NEXT_DOCUMENT_ID);
    EXPECT_TRUE(heard.wait_heard("Only one document is open"));
    w.frame->editor()->SetValue("one");
    // SetValue sends a text event that marks the page changed. Clearing the mark here leaves the
    // third page as the only one with something to lose.
    w.frame->set_dirty(false);
    w.frame->add_document_page();
    w.frame->add_document_page();
    w.frame->editor()->SetValue("three");
    ASSERT_EQ(w.frame->notebook()->GetSelection(), 2);
    w.frame->run_command_id(NEXT_DOCUMENT_ID);
    EXPECT_EQ(w.frame->notebook()->GetSelection(), 0);  // wraps round
    // Going back from page 0 wraps the other way, to the last page, index 2.
    w.frame->run_command_id(PREVIOUS_DOCUMENT_ID);
    EXPECT_EQ(w.frame->notebook()->GetSelection(), 2);

    // Cancel keeps the changed page; No closes it and the next page at its place
    // (here the last) is selected.
    prompts.answer = [](const shell::Question&) { return shell::Answer::Cancel; };
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    EXPECT_EQ(w.frame->documents().size(), 3u);
    prompts.answer_all(false);
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    EXPECT_TRUE(heard.wait_heard("Document closed"));
    ASSERT_EQ(w.frame->documents().size(), 2u);
    // Page 2 of 0 to 2 has gone and nothing follows it, so the selection falls back to index 1.
    EXPECT_EQ(w.frame->notebook()->GetSelection(), 1);
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    // The last tab closed leaves one new empty tab.
    ASSERT_EQ(w.frame->documents().size(), 1u);
    EXPECT_EQ(w.frame->notebook()->GetPageCount(), 1u);
    EXPECT_TRUE(w.frame->editor()->IsEmpty());
    // Both questions were about the page holding "three": one answered with Cancel, one with No.
    // The two clean pages closed without asking.
    EXPECT_EQ(prompts.asked.size(), 2u);  // only the changed page was asked about
}

// Three pages cover the cases: changed without a path, changed with a file on disk, and unchanged.
// Only the first two may leave a backup, and the window must go without a question or a message.
TEST(WordSaving, TheGuardBacksUpEveryChangedDocumentSilently) {
    TempDir folder;
    // Time moves only through advance(), so the guard's check runs when the test says so.
    shell::ManualScheduler scheduler;
    SavingWindow w(&scheduler, true);
    shell::testing::RecordingPrompts prompts;
    // Becomes null when the frame is deleted, which a raw pointer could not show.
    wxWeakRef<QuilmoWordFrame> frame(w.frame);
    const fs::path report = folder / "report.txt";
    write_all(report, "old");
    w.frame->editor()->SetValue("unsaved words");
    w.frame->add_document_page(report, "old", false);
    w.frame->editor()->SetValue("old and new");
    // This file is never written to disk; the page exists to show that an unchanged document gets
    // no backup but still has its caret stored.
    w.frame->add_document_page(folder / "same.txt", "unchanged", false);
    w.frame->editor()->SetInsertionPoint(4);
    // The screen reader has gone: no jfw.exe among the processes at the next check.
    platform::set_processes_for_testing(std::make_shared<platform::FakeProcesses>());
    scheduler.advance(shell::Milliseconds(SCREEN_READER_GUARD_INTERVAL_MS));
    pump(50ms);
    // The real process list is put back before the checks, since a failed ASSERT leaves the test
    // at once and would pass the fake one on to later tests.
    platform::set_processes_for_testing(nullptr);
    EXPECT_FALSE(frame);
    // The guard has already destroyed the frame, so the fixture must not do it again.
    w.frame = nullptr;
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(prompts.shown.empty());
    const auto untitled = w.backups_of(std::nullopt);
    ASSERT_EQ(untitled.size(), 1u);
    EXPECT_EQ(read_all(untitled[0]), "unsaved words");
    const auto saved = w.backups_of(report);
    ASSERT_EQ(saved.size(), 1u);
    // The guard backs up the editor's text, while Save backs up the file it is about to replace.
    // The file on disk stays as it was.
    EXPECT_EQ(read_all(saved[0]), "old and new");
    EXPECT_EQ(read_all(report), "old");
    EXPECT_TRUE(w.backups_of(folder / "same.txt").empty());
    const auto settings = nlohmann::json::parse(read_all(settings_file()));
    EXPECT_EQ(settings["cursor_positions"][document_key(folder / "same.txt")], 4);
}

// One window opens a text file, a Word document, a PDF and a broken book in turn, so the page
// counts and settings checked later build on the earlier steps.
TEST(WordOpening, DocumentsOpenAtOnceOrOnAWorkerAndComeBackAsLeft) {
    TempDir folder;
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " make " + folder.path.string())
                  .exit_code,
              0);
    SavingWindow w;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;

    // A text file says nothing of its opening and takes the empty page.
    write_all(folder / "plain.txt", "plain words");
    w.frame->start_load_document((folder / "plain.txt").string());
    // The text is there as soon as the call returns: a plain file is read at once, without a
    // worker.
    EXPECT_EQ(w.frame->editor()->GetValue(), "plain words");
    EXPECT_EQ(w.frame->documents().size(), 1u);
    // A check that nothing was said needs the log to settle first, or late speech would be missed.
    heard.settle();
    for (const auto& h : heard.since_mark()) EXPECT_NE(h.kind, "speak") << h.text;

    // A Word document goes to a worker with its placeholder.
    const fs::path docx = folder / "python_docx.docx";
    w.frame->start_load_document(docx.string());
    // Checked before the test waits for any speech, while the page still holds the placeholder and
    // the worker's result has not been put in.
    EXPECT_EQ(w.frame->loads_running(), 1u);
    ASSERT_EQ(w.frame->documents().size(), 2u);
    EXPECT_TRUE(w.frame->active_document()->loading);
    EXPECT_EQ(w.frame->editor()->GetValue().utf8_string().rfind("Opening python_docx.docx.", 0),
              0u);
    EXPECT_TRUE(heard.wait_heard("Opening python_docx.docx"));
    EXPECT_TRUE(heard.wait_heard("Opened python_docx.docx"));
    EXPECT_FALSE(w.frame->active_document()->loading);
    EXPECT_FALSE(w.frame->dirty());
    EXPECT_EQ(w.frame->current_path(), docx);
    EXPECT_EQ(w.frame->progress_message(), "");
    // A bookmark set on the second line and the cursor come back on reopening.
    const std::string opened_text = w.frame->editor()->GetValue().utf8_string();
    const long second_line = static_cast<long>(opened_text.find('\n')) + 1;
    // Without a line break find() gives npos, which becomes -1 and then 0 here, so this stops the
    // test before it uses a meaningless position.
    ASSERT_GT(second_line, 0);
    w.frame->editor()->SetInsertionPoint(second_line);
    auto naming = on_dialog<TextEntryDialog>([](TextEntryDialog& dialog) {
        auto* field =
            dynamic_cast<wxTextCtrl*>(shell::testing::control_named(&dialog, "Bookmark name"));
        if (field) field->ChangeValue("b");
        dialog.EndModal(wxID_OK);
    });
    w.frame->run_command_id(SET_BOOKMARK_ID);
    ASSERT_TRUE(heard.wait_heard("Bookmark b set"));
    // Away from the bookmark's line, so the stored cursor and the bookmark cannot be mistaken for
    // each other later.
    w.frame->editor()->SetInsertionPoint(6);
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    EXPECT_EQ(w.frame->settings()["cursor_positions"][document_key(docx)], 6);
    // A new log, because the earlier one already holds the same "Opened" sentence and would
    // satisfy the wait at once.
    HeardLog reopened;
    w.frame->start_load_document(docx.string());
    ASSERT_TRUE(reopened.wait_heard("Opened python_docx.docx"));
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 6);
    // The dialog is accepted as it comes up, so its preselected row, the only bookmark, is the one
    // gone to.
    auto going =
        on_dialog<BookmarkDialog>([](BookmarkDialog& dialog) { dialog.EndModal(wxID_OK); });
    w.frame->run_command_id(BOOKMARKS_ID);
    EXPECT_TRUE(reopened.wait_heard("Bookmark b"));
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), second_line);

    // An outlined PDF adds its bookmarks once.
    const fs::path pdf = folder / "report.pdf";
    w.frame->start_load_document(pdf.string());
    EXPECT_TRUE(heard.wait_heard("Opened report.pdf. 2 PDF bookmarks added"));
    ASSERT_EQ(w.frame->settings()["bookmarks"][document_key(pdf)].size(), 2u);
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    HeardLog again;
    w.frame->start_load_document(pdf.string());
    EXPECT_TRUE(again.wait_heard("Opened report.pdf"));
    // Still two: the outline is not added again to a document that already has its bookmarks.
    EXPECT_EQ(w.frame->settings()["bookmarks"][document_key(pdf)].size(), 2u);

    // A broken book: the error box, and the placeholder page emptied.
    write_all(folder / "broken.epub", "not a zip");
    const std::size_t pages = w.frame->documents().size();
    w.frame->start_load_document((folder / "broken.epub").string());
    EXPECT_TRUE(heard.wait_heard("Document could not be opened"));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first.rfind("The document could not be opened.\n\n", 0), 0u);
    // The page made for the loading stays after the failure, empty and no longer marked as
    // loading.
    EXPECT_EQ(w.frame->documents().size(), pages + 1);
    EXPECT_FALSE(w.frame->active_document()->loading);
    EXPECT_TRUE(w.frame->editor()->IsEmpty());
}

// A document still being read when its window is closed by keys finds, read on
// alone, that it is locked: no password box comes up for the window that is gone.
TEST(WordOpening, AReaderLetGoWhenItsWindowClosedAsksNoPassword) {
    TempDir folder;
    const fs::path locked = folder / "locked.pdf";
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " locked-pdf '" +
                                     locked.string() + "'")
                  .exit_code,
              0);
    // Set up before the document is opened, so that the worker's first open is already caught.
    OpenGate gate(locked);
    if (!gate.ok()) GTEST_SKIP() << "opens cannot be held here";
    // On the heap, because the frame and its speaker have to be gone while the rest of the test
    // still runs.
    auto* window = new SavingWindow;
    wxWeakRef<QuilmoWordFrame> frame(window->frame);
    std::vector<std::string> boxes;
    // Always returns false and so keeps watching: each modal dialog is noted by title and
    // cancelled, so an unwanted box fails the test at the end and does not block it.
    shell::testing::Poller boxes_closed(
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsModal()) {
                    boxes.push_back(d->GetTitle().utf8_string());
                    d->EndModal(wxID_CANCEL);
                }
            return false;
        },
        [] {}, 60s);
    window->frame->start_load_document(locked.string());  // as a second start hands it over
    // From here the reader is known to be stopped inside its open(), so the window closes during
    // the reading every time.
    ASSERT_TRUE(shell::testing::wait_until([&] { return gate.held() > 0; }, 20s));
    ASSERT_TRUE(shell::testing::wait_until(
        [&] {
            // The keys go to the active window, so closing by Alt+F4 has to wait until this frame
            // is the one.
            if (!frame->IsActive())
                shell::force_foreground_window(frame.get(), frame->editor(),
                                               shell::ForegroundVariant{});
            return frame->IsActive();
        },
        10s));
    shell::testing::send_keys("alt+F4");
    // The weak reference turns null once the frame is really deleted, with the reader still held.
    ASSERT_TRUE(shell::testing::wait_until([&] { return !frame; }, 10s));
    window->frame = nullptr;
    delete window;
    // Only now does the reader get the file and find the lock, with no window left to ask for a
    // password.
    gate.release();
    // The reader's answer has come back once it has closed the document.
    ASSERT_TRUE(shell::testing::wait_until([&] { return gate.closes() > 0; }, 20s));
    // A box would come up through the event loop, so events run a little longer before the list is
    // checked.
    pump(100ms);
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// The file is broken, so its result would be an error box. None may appear, whether the worker
// ends before or after the window.
TEST(WordOpening, AResultForAClosedWindowIsDropped) {
    TempDir folder;
    write_all(folder / "book.epub", "not a zip either");
    auto* window = new SavingWindow;
    shell::testing::RecordingPrompts prompts;
    window->frame->start_load_document((folder / "book.epub").string());
    window->frame->Close();  // the window goes while its worker may still read
    // Close() has already taken the frame down, so the fixture's destructor must leave it alone.
    window->frame = nullptr;
    delete window;
    // Gives the worker's late answer time to arrive in the event loop, where it has to be dropped.
    pump(300ms);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST(WordOpening, NewAndNewFromClipboard) {
    SavingWindow w;
    HeardLog heard;
    // Empty text, which another program on the desktop cannot have left there.
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(""));
    wxTheClipboard->Close();
    w.frame->run_command_id(NEW_FROM_CLIPBOARD_ID);
    EXPECT_TRUE(heard.wait_heard("Clipboard does not contain text"));
    // Empty text counts as no text, and the refused command adds no page.
    EXPECT_EQ(w.frame->documents().size(), 1u);
    ASSERT_TRUE(wxTheClipboard->Open());
    // Holds a Windows line end and a Unicode paragraph separator; both must arrive in the editor
    // as a single \n.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8("one\r\ntwo\u2029three")));
    wxTheClipboard->Close();
    w.frame->run_command_id(NEW_FROM_CLIPBOARD_ID);
    EXPECT_TRUE(heard.wait_heard("New document from clipboard"));
    ASSERT_EQ(w.frame->documents().size(), 2u);
    EXPECT_EQ(w.frame->editor()->GetValue().utf8_string(), "one\ntwo\nthree");
    // Text from the clipboard is in no file yet, so the page starts as changed and has only a
    // suggested name.
    EXPECT_TRUE(w.frame->dirty());
    EXPECT_EQ(w.frame->active_document()->suggested_filename, "Clipboard Document");
    w.frame->run_command_id(NEW_DOCUMENT_ID);
    EXPECT_TRUE(heard.wait_heard("New document"));
    // The new document gets a page of its own, and the clipboard page stays open beside it.
    EXPECT_EQ(w.frame->documents().size(), 3u);
    EXPECT_TRUE(w.frame->editor()->IsEmpty());
}

}  // namespace
