// The main window on the virtual desktop with the manual scheduler: the
// screen-reader guard's ticks and its close, and the close after a launch.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "cuts/app.h"
#include "cuts/options_dialog.h"
#include "cuts/quilmo_cuts_frame.h"
#include "cuts/tests/cuts_test_support.h"
#include "cuts/variant.h"
#include "platform/fake/desktop_fakes.h"
#include "platform/fake/fake_processes.h"
#include "platform/tests/desk_support.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cuts;
using namespace std::chrono_literals;
using cuts::testing::read_bytes;
using cuts::testing::write_bytes;
using shell::testing::pump;
using shell::testing::wait_until;

namespace {

// GoogleTest takes ownership of the environment and sets it up before the first test. The pointer
// is never read; defining it at namespace scope is what makes the registration run before main.
const auto* const cuts_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// The lone cut is of kind "web", so the Web Pages view lists it and the Files and Folders view
// stays empty.
const char* const ONE_WEB_CUT = R"({"version": 1, "categories": [], "items": [
  {"id": "0000000000000000000000000000000a", "name": "News", "target": "https://news.example",
   "kind": "web", "category": "", "created": "", "updated": ""}]})";

}  // namespace

// Opens the real window over a temporary folder, with fake processes, recorded speech and a
// scheduler that moves only when a test advances it. The scheduler's time and the window system's
// events are separate: advance() runs timed work, while pump() and wait_until() let wx deliver
// events and delete closed windows.
class CutsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        platform::set_processes_for_testing(processes);
        // JAWS alone gives the guard no reason to close. With an empty process list, a test that
        // reaches the 30-second tick would lose its window.
        processes->add("jfw.exe");
        ::setenv("QUILMO_BRAILLE_STATUS_FILE", braille_file.c_str(), 1);
        // The speaker keeps pointers to the scheduler and to `said`, so both are declared before
        // it and outlive it.
        speaker = std::make_unique<shell::Speaker>(
            quilmo_cuts_variant().speech, &scheduler, nullptr,
            std::make_unique<shell::testing::RecordingOutput>(&said));
        // Each run stores what the Braille file holds at that moment, so the size of `scripts`
        // counts the runs and its entries show their text.
        speaker->set_script_runner(
            [this](std::string_view) { scripts.push_back(read_bytes(braille_file)); });
    }
    // The weak reference is already null when the window closed itself. Destroy() on a top-level
    // window only queues the deletion, so the pump lets it happen while the speaker the window
    // points to still exists.
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
        ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
    }
    // Writes the files before building the window, so that the start finds them. An empty
    // `settings` writes nothing and leaves a file from an earlier open() in place. A test that
    // opens twice must first see the previous window gone, since `frame` then refers to the new
    // one alone.
    void open(const std::string& data, const std::string& settings = "") {
        write_bytes(dir / "quilmo_cuts_data.json", data);
        if (!settings.empty()) write_bytes(dir / "quilmo_cuts_settings.json", settings);
        FrameStart start;
        start.program_folder = dir.path;
        // No delete matches this new: wx frees the window after Close or Destroy, and the weak
        // reference then turns null by itself.
        frame = new QuilmoCutsFrame(CutsStore(dir.path, dir / "QuilmoPaths.ini"), speaker.get(),
                                    start, scheduler, [this] { return clock_seconds; });
        frame->Show();
        pump(50ms);
        scheduler.run_posted();  // the start-up announcement
    }
    std::string status_text() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }

    // Declared first because `braille_file` is built from it, and so destroyed last, when nothing
    // else here can still need the folder.
    cuts::testing::CutsTempDir dir;
    fs::path braille_file = dir / "BrailleStatus.txt";
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    shell::ManualScheduler scheduler;
    std::vector<std::string> said;
    std::vector<std::string> scripts;  // the status file as each script run found it
    std::unique_ptr<shell::Speaker> speaker;
    // The window reads this through a lambda on each call, so a changed value would take effect at
    // once; it stands still unless a test sets it.
    double clock_seconds = 100;
    wxWeakRef<QuilmoCutsFrame> frame;
};

// The first start's own write (the import tried once) on a folder nothing can write
// into, root included: told in the save's box, the window still there.
TEST_F(CutsWindow, AFirstStartWhoseSettingsCannotBeWrittenSaysSo) {
    shell::testing::RecordingPrompts prompts;
    // Written before the folder is locked, since the immutable flag stops new files from being
    // created in it. That is also why the steps of open() are spelled out here, with the lock
    // between the data file and the window.
    write_bytes(dir / "quilmo_cuts_data.json", ONE_WEB_CUT);
    const std::string folder = platform::testing::quoted(dir.path.string());
    // The immutable flag binds root as well, which plain permission bits do not. Setting it needs
    // privileges and a file system that supports it, so the test is skipped where chattr fails.
    if (platform::testing::run("chattr +i " + folder + " 2>&1").exit_code != 0)
        GTEST_SKIP() << "the data folder cannot be made read-only here";
    FrameStart start;
    start.program_folder = dir.path;
    frame = new QuilmoCutsFrame(CutsStore(dir.path, dir / "QuilmoPaths.ini"), speaker.get(), start,
                                scheduler, [this] { return clock_seconds; });
    frame->Show();
    pump(50ms);
    scheduler.run_posted();  // the start's own work, once the window shows
    // Must come before the first ASSERT: a failed one leaves the test at once, and the temporary
    // folder could not be deleted while the flag is set.
    platform::testing::run("chattr -i " + folder + " 2>&1");
    ASSERT_EQ(prompts.shown.size(), 1u);
    // rfind with position 0 tests for a prefix, so whatever detail follows the sentence is left
    // open.
    EXPECT_EQ(prompts.shown[0].first.rfind("QuilmoCuts could not save its settings.", 0), 0u);
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
    EXPECT_TRUE(frame);
}

// Every case lives through two guard ticks, 30,000 ms apart. The first finds JAWS alone; the
// reason to close appears between them, and the second tick must act on it while Braille text is
// still waiting.
TEST_F(CutsWindow, TheGuardClosesAtTheFirstTickThatFindsAReasonAndDropsPendingBraille) {
    struct Case {
        const char* started;  // a screen reader that starts, or none when JAWS exits
        const char* status;
    };
    // In the first case JAWS disappears. In the other two it keeps running, and the second screen
    // reader beside it is reason enough.
    const Case cases[] = {
        {nullptr, "Closing QuilmoCuts. No screen reader is running."},
        {"nvda.exe", "Closing QuilmoCuts. NVDA is running."},
        {"Narrator.exe", "Closing QuilmoCuts. Narrator is running."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Process list, speech and scripts belong to the fixture and carry over from the previous
        // case, so they are reset before the next window opens.
        processes->processes.clear();
        processes->add("jfw.exe");
        said.clear();
        scripts.clear();
        // Starts in "files" so that the "web" found in the settings file at the end can only have
        // come from this window's change of view.
        open(ONE_WEB_CUT, R"({"last_view": "files"})");
        // A tick that finds JAWS alone does nothing, and the guard goes on.
        scheduler.advance(30000ms);
        EXPECT_TRUE(frame->guard().running());
        ASSERT_EQ(scripts.size(), 1u);  // the start-up count, brailled after its pause

        frame->select_show_mode(1);  // "Web pages": spoken, its Braille still pending
        if (c.started)
            processes->add(c.started);
        else
            processes->processes.clear();
        // 30,000 + 29,950 = 59,950 ms, which is 50 ms short of the second tick.
        scheduler.advance(29950ms);
        EXPECT_NE(status_text(), c.status);  // no tick yet
        // The Braille for "Web pages" has run by now. Clearing here means a later entry could only
        // come from "Pending" or from the closing itself.
        scripts.clear();
        frame->announce_status("Pending");
        // Taken after "Pending" was announced, so the comparison below covers the tick alone.
        const size_t spoken = said.size();
        scheduler.advance(50ms);  // the second tick, with the Braille pause still running
        EXPECT_EQ(status_text(), c.status);
        EXPECT_EQ(said.size(), spoken);  // the reason is not spoken
        EXPECT_FALSE(frame->guard().running());
        EXPECT_FALSE(speaker->braille_pending());
        // One second outlasts the Braille pause, so "Pending" would have reached a script by now
        // had it not been dropped.
        scheduler.advance(1s);
        EXPECT_TRUE(scripts.empty());
        // An ASSERT because the next case reassigns `frame`; carrying on with a living window
        // would leave two on the same folder.
        ASSERT_TRUE(wait_until([&] { return !frame; }));
        EXPECT_NE(read_bytes(dir / "quilmo_cuts_settings.json").find(R"("last_view": "web")"),
                  std::string::npos);
    }
}

// The boundary is checked from both sides: still open at 6,999 ms, closing at 7,000 ms.
TEST_F(CutsWindow, WithCloseAfterLaunchTheWindowClosesSevenSecondsAfterAnOpening) {
    open(ONE_WEB_CUT, R"({"last_view": "web", "close_after_launch": true})");
    frame->select_list_index(0);
    frame->on_open();
    EXPECT_EQ(processes->opened, (std::vector<std::string>{"https://news.example"}));
    EXPECT_EQ(last_said(said), "Opening");
    scheduler.advance(6999ms);
    // Gives a window that had closed too early the chance to be deleted. Without it the weak
    // reference could still be set and the next check would pass wrongly.
    pump(30ms);
    ASSERT_TRUE(frame);
    scheduler.advance(1ms);
    EXPECT_TRUE(wait_until([&] { return !frame; }));
}

// Compares the complete list of pending delays, so a close timer or any other leftover work would
// show up as an extra entry.
TEST_F(CutsWindow, WithoutCloseAfterLaunchAnOpeningLeavesOnlyTheGuardPending) {
    open(ONE_WEB_CUT, R"({"last_view": "web"})");
    scheduler.advance(1s);  // the Braille pause of the start-up count
    frame->select_list_index(0);
    frame->on_open();
    EXPECT_EQ(last_said(said), "Opening");
    scheduler.advance(200ms);
    // The guard's first tick is due 30,000 ms after the start, and 1,000 + 200 ms have passed,
    // which leaves 28,800.
    EXPECT_EQ(scheduler.pending_delays(), (std::vector<shell::Milliseconds>{28800ms}));
}

TEST_F(CutsWindow, ThePaletteListsTheTwentyOneCommandsInOrder) {
    open(ONE_WEB_CUT);
    std::vector<std::string> shown;
    // Commands without a shortcut, such as Edit and Close, appear by name alone. Comparing whole
    // vectors pins the order and the count along with the texts.
    for (const shell::CommandDefinition& c : frame->command_definitions())
        shown.push_back(c.shortcut.empty() ? c.name : c.name + ", " + c.shortcut);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "New Item, Control+N",
                         "New Category, Control+Shift+N",
                         "Options, Control+Comma",
                         "Where Am I, Control+Shift+I",
                         "Open, Enter",
                         "Open Location, Control+O",
                         "Find, Control+F",
                         "Search Everywhere, Control+Shift+F",
                         "Copy Target, Control+C",
                         "Rename, F2",
                         "Edit",
                         "Delete, Delete",
                         "Move to Category, Control+M",
                         "Manage Categories, Control+Shift+M",
                         "Files and Folders View, Alt+1",
                         "Web Pages View, Alt+2",
                         "Presets, Alt+P",
                         "Sort Current List, Control+Shift+S",
                         "Move Up, Alt+U",
                         "Move Down, Alt+D",
                         "Close",
                     }));
}

TEST_F(CutsWindow, AChosenSearchResultWhoseCutHasGoneIsNotFound) {
    open(ONE_WEB_CUT, R"({"last_view": "files"})");
    // This id differs from the stored cut's only in its last digit, as when a cut is deleted while
    // its search result is still on screen.
    frame->open_search_result("0000000000000000000000000000000b");
    EXPECT_EQ(last_said(said), "Item not found");
    EXPECT_TRUE(processes->opened.empty());
    EXPECT_EQ(frame->selected_view_mode(), VIEW_FILES);  // nothing was shown
}

namespace {

// Presses the button labelled `label` of the modal dialog in front once it is up.
class PressWhenShown {
  public:
    // Create this before the call that opens the dialog: a modal dialog blocks its caller, so the
    // press has to come from the poller while the dialog's own event loop runs. It gives up after
    // 5 seconds.
    explicit PressWhenShown(std::string label)
        : poller_(
              [label] {
                  // FindFocus is null while no window of this program has the focus; the poll then
                  // fails and is tried again.
                  wxWindow* focus = wxWindow::FindFocus();
                  auto* dialog =
                      focus ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(focus)) : nullptr;
                  // A dialog that is visible but not yet in its modal loop is passed over, because
                  // ending it needs that loop to be running.
                  if (!dialog || !dialog->IsModal()) return false;
                  // Looks exactly two levels down, so a button placed directly on the dialog or
                  // nested deeper is not found.
                  for (wxWindow* child : dialog->GetChildren())
                      for (wxWindow* control : child->GetChildren())
                          if (auto* button = dynamic_cast<wxButton*>(control);
                              button && button->GetLabel().utf8_string() == label) {
                              // GetLabel keeps the mnemonic mark, so callers pass "&Edit" and not
                              // "Edit". The event is handled before ProcessWindowEvent returns.
                              wxCommandEvent press(wxEVT_BUTTON, button->GetId());
                              press.SetEventObject(button);
                              button->ProcessWindowEvent(press);
                              return true;
                          }
                  return false;
              },
              [] {}, 5s) {}
    // Separates a real press from a poller that ended because its time ran out.
    bool pressed() const { return poller_.done() && !poller_.timed_out(); }

  private:
    shell::testing::Poller poller_;
};

}  // namespace

TEST_F(CutsWindow, EditOrDeleteOfAHandedOverTargetWhoseCutHasGoneSaysItemNotFound) {
    for (const char* button : {"&Edit", "&Delete"}) {
        SCOPED_TRACE(button);
        open(ONE_WEB_CUT, R"({"last_view": "files"})");
        // Read after the start, so anything the window writes while opening does not count as a
        // change.
        const std::string data = read_bytes(dir / "quilmo_cuts_data.json");
        PressWhenShown press(button);
        // Blocks until `press` has dealt with the dialog. The target gone.txt matches no stored
        // cut, so both buttons act on something that is not there.
        frame->process_single_instance_handoff(
            {{"target", (dir / "gone.txt").string()}, {"kind", "file"}, {"created", now_text()}},
            std::time(nullptr));
        EXPECT_TRUE(press.pressed());
        EXPECT_EQ(last_said(said), "Item not found");
        EXPECT_TRUE(processes->opened.empty());
        EXPECT_EQ(read_bytes(dir / "quilmo_cuts_data.json"), data);
        // TearDown sees only the last window, so each pass removes its own before the next open().
        frame->Destroy();
        pump(30ms);
    }
}

TEST_F(CutsWindow, AnUnreadableDataFileIsToldOnceWhenTheDueImportFindsNothing) {
    // The array is never closed, so the text cannot be parsed as JSON.
    open(R"({"items": [)");
    size_t told = 0;
    // Searches everything said since the start and matches only up to the dash, because the rest
    // of the backup's name varies.
    for (const std::string& text : said)
        if (text.find("quilmo_cuts_data.json.unreadable-") != std::string::npos) ++told;
    EXPECT_EQ(told, 1u);
    EXPECT_TRUE(last_said(said).ends_with(". 0 QuilmoCuts")) << last_said(said);
}

namespace {

// A desktop whose window manager may refuse to bring a window forward.
class RefusingWindows : public platform::FakeWindows {
  public:
    bool refuse = false;
    // When refusing, the call returns without touching the fake's state, so `foreground` does not
    // change and the caller can notice that.
    void raise_and_activate(platform::WindowHandle h) override {
        if (!refuse) FakeWindows::raise_and_activate(h);
    }
};

}  // namespace

TEST(CutsSecondStart, TellsInAnInformationBoxWhenTheRunningCopyCannotBeBroughtForward) {
    struct Case {
        const char* what;
        bool window;  // another process shows a window titled QuilmoCuts
        bool refuse;  // the desktop keeps it behind
        bool box;
    };
    const Case cases[] = {
        {"no window", false, false, true},
        {"a window the desktop keeps behind", true, true, true},
        {"a window brought forward", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cuts::testing::CutsTempDir dir;
        shell::testing::RecordingPrompts prompts;
        auto windows = std::make_shared<RefusingWindows>();
        windows->refuse = c.refuse;
        // Handle 7 is the value expected in `foreground` below. The process id is ours plus one,
        // so it can never be this test's own.
        if (c.window) windows->windows[7] = {"QuilmoCuts", "", ::getpid() + 1};
        platform::set_windows_for_testing(windows);
        StartupOptions options;
        options.target = "https://example.org";
        // The result is 1 whether or not a box is shown, and the target reaches the hand-off file
        // in all three cases.
        EXPECT_EQ(hand_over_to_running_copy(options, dir.path, 0ms), 1);
        // Reset before the checks, since a failed ASSERT would return and leave the fake installed
        // for later tests.
        platform::set_windows_for_testing(nullptr);
        EXPECT_NE(read_bytes(dir / HANDOFF_FILE).find("https://example.org"), std::string::npos);
        if (c.box) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Information);
            EXPECT_EQ(prompts.shown[0],
                      std::make_pair(std::string("QuilmoCuts is already running."),
                                     std::string("QuilmoCuts")));
        } else {
            EXPECT_TRUE(prompts.shown.empty());
            EXPECT_EQ(windows->foreground, 7u);
        }
    }
}

namespace {

// Types `text` into the one-line prompt in front once it is up and presses OK.
class AnswerPrompt {
  public:
    // Like PressWhenShown, this must exist before the blocking call. It waits for the focus to be
    // in a text field, and it does not report a timeout.
    explicit AnswerPrompt(std::string text)
        : poller_(
              [text] {
                  wxWindow* focus = wxWindow::FindFocus();
                  auto* field = dynamic_cast<wxTextCtrl*>(focus);
                  auto* dialog =
                      focus ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(focus)) : nullptr;
                  if (!field || !dialog || !dialog->IsModal()) return false;
                  // The text goes in before EndModal, because the code that opened the prompt may
                  // read the field as soon as the modal loop ends.
                  field->SetValue(wxString::FromUTF8(text));
                  dialog->EndModal(wxID_OK);
                  return true;
              },
              [] {}, 5s) {}

  private:
    shell::testing::Poller poller_;
};

// Beta is stored before Alpha on purpose: sorting has something to change, and row 0 can move down
// by one.
const char* const TWO_WEB_CUTS = R"({"version": 1, "categories": [], "items": [
  {"id": "0000000000000000000000000000000a", "name": "Beta", "target": "https://b.example",
   "kind": "web", "category": "", "created": "", "updated": ""},
  {"id": "0000000000000000000000000000000b", "name": "Alpha", "target": "https://a.example",
   "kind": "web", "category": "", "created": "", "updated": ""}]})";

}  // namespace

// Each change is made while the data file cannot be written. One error box must appear, the
// success text must not be spoken, and the cuts in memory must keep the change.
TEST_F(CutsWindow, AFailedSaveIsShownNeverFollowedBySuccessSpeechAndKeepsTheChange) {
    struct Case {
        const char* success;  // what a saved change says
        std::function<void(QuilmoCutsFrame&)> change;
    };
    const std::vector<Case> cases = {
        {"Renamed Beta to Gamma",
         [](QuilmoCutsFrame& f) {
             AnswerPrompt answer("Gamma");
             f.on_rename();
         }},
        {"Deleted Beta", [](QuilmoCutsFrame& f) { f.on_delete(); }},
        {"Sorted current list alphabetically", [](QuilmoCutsFrame& f) { f.on_sort(); }},
        {"Moving Beta below Alpha", [](QuilmoCutsFrame& f) { f.move_selected(1); }},
        {"Category added: Work",
         [](QuilmoCutsFrame& f) {
             AnswerPrompt answer("Work");
             f.on_new_category();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.success);
        shell::testing::RecordingPrompts prompts;
        prompts.answer_all(true);
        open(TWO_WEB_CUTS, R"({"last_view": "web"})");
        const std::vector<CutItem> before = frame->items();
        // A folder in the data file's place: no write can replace it, root or not.
        fs::remove(dir / "quilmo_cuts_data.json");
        fs::create_directory(dir / "quilmo_cuts_data.json");
        frame->select_list_index(0);
        // Drops the start-up speech so that only what the change says is examined.
        said.clear();
        c.change(*frame);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].first.rfind("QuilmoCuts could not be saved.", 0), 0u);
        EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
        EXPECT_EQ(std::count(said.begin(), said.end(), c.success), 0);
        EXPECT_TRUE(frame);
        EXPECT_TRUE(fs::is_directory(dir / "quilmo_cuts_data.json"));
        // A deletion shows in the size, a rename in the first name, and a sort or move in the
        // first id, as Alpha takes Beta's place. The size is compared first, so the rows are read
        // only when both lists are equally long.
        const bool changed = frame->items().size() != before.size() ||
                             frame->items()[0].name != before[0].name ||
                             frame->items()[0].id != before[0].id;
        // A new category touches no cut, so the comparison above cannot see it.
        if (c.success != std::string("Category added: Work")) {
            EXPECT_TRUE(changed);
        }
        frame->Destroy();
        pump(30ms);
        // The folder has to go before the next open() can write a file of that name. It is still
        // empty, which fs::remove requires.
        fs::remove(dir / "quilmo_cuts_data.json");
    }
}

TEST_F(CutsWindow, RestoreToLocationDefaultKeepsEverySettingsFileItReplaces) {
    cuts::testing::CutsTempDir default_folder;  // beside the folder in force, not in it
    const fs::path home = default_folder.path;
    // Makes `home` the default folder, and must be set before the window opens. The pointer file
    // written there then names `dir` as the folder in force.
    cuts::testing::ScopedEnv env({{"QUILMOCUTS_DATA_DIR", home.string()}});
    shell::testing::RecordingPrompts prompts;
    // The extra "kept" key marks which folder a settings file came from, so its copy can be
    // recognised later by its bytes.
    const std::string original = R"({"last_view": "files", "kept": "the default folder's"})";
    write_bytes(home / "quilmo_cuts_settings.json", original);
    // The path is pasted in without JSON escaping, so it must not contain quotes or backslashes.
    write_bytes(home / "data_location.json", "{\"data_folder\": \"" + dir.path.string() + "\"}");
    open(ONE_WEB_CUT, R"({"last_view": "web", "kept": "the moved folder's"})");
    bool chosen = false;
    shell::testing::Poller restore(
        [&] {
            wxWindow* focus = wxWindow::FindFocus();
            auto* options =
                focus ? dynamic_cast<OptionsDialog*>(wxGetTopLevelParent(focus)) : nullptr;
            if (!options || !options->IsModal()) return false;
            // Set before EndModal, so the choice is in place when on_options() resumes after the
            // dialog.
            options->restore_default_location = true;
            options->EndModal(wxID_OK);
            // Records that the dialog was found and also ends the polling; after a timeout
            // `chosen` stays false and the ASSERT below stops the test.
            return chosen = true;
        },
        [] {}, 5s);
    frame->on_options();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(last_said(said), "Options saved");
    EXPECT_FALSE(fs::exists(home / "data_location.json"));
    std::vector<std::string> kept;
    // The trailing dot in the prefix leaves out the live settings file and keeps only the copies
    // named after it.
    for (const auto& entry : fs::directory_iterator(home))
        if (entry.path().filename().string().rfind("quilmo_cuts_settings.json.", 0) == 0)
            kept.push_back(read_bytes(entry.path()));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), original), kept.end());
}
