// The manager's window over a real data file: new snippets stored after the
// selected one, the properties dialog's refusals, the category dialogs, moving
// and sorting among hidden snippets, the screen-reader watch on the manual clock,
// the clipboard page's capture, marks and commands, the global hotkeys, the
// options, and the lists and editors the transient commands open.
#include <sys/stat.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "shell/command_table.h"
#include "shell/foreground.h"
#include "shell/list_rows.h"
#include "shell/screen_reader_watch.h"
#include "shell/tests/conformance.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "texts/data_store.h"
#include "texts/list_dialogs.h"
#include "texts/main_frame.h"
#include "texts/options_dialog.h"
#include "texts/services.h"
#include "texts/snippet_dialogs.h"
#include "texts/tests/texts_test_support.h"
#include "texts/variant.h"

namespace {

using namespace quilmo;
using namespace quilmo::texts;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using shell::testing::press;
using texts::testing::snippet;
using texts::testing::write_bytes;

// Bound during static initialisation, so private_home() has run before a fixture or window is
// made. Tests below create folders under HOME and put a plain file in place of the Startup folder,
// so they depend on this having happened first.
const auto& main_frame_gui_home = texts::testing::private_home();

// The last box's or question's text, "(none)" when there was none: a missing message
// fails the comparison instead of reading past the end.
std::string last_prompt_text(const std::vector<std::pair<std::string, std::string>>& prompts) {
    // The first string of a pair is the message and the second its title, as the tray question's
    // check of asked[0].second shows.
    return prompts.empty() ? std::string("(none)") : prompts.back().first;
}

// The snippet is taken by value, so the change is made to a copy and the call can wrap snippet()
// directly in a list of texts.
QuilmoText in_category(QuilmoText t, const std::string& category) {
    t.category = category;
    return t;
}

// A process list of names only, for the screen-reader watch.
class NamedProcesses : public platform::ProcessesBackend {
  public:
    // The list is built from `names` at the moment of the call, so a test changes what the next
    // check finds by assigning `names`. Numbers start again at 100 each time: a process that moves
    // up in the list gets another pid.
    std::vector<platform::ProcessInfo> list_processes() override {
        std::vector<platform::ProcessInfo> list;
        int pid = 100;
        for (const std::string& name : names) {
            platform::ProcessInfo info;
            info.pid = pid++;
            // Both name fields get the same value, so a match on either of them finds the process.
            info.exe_name = info.argv0_name = name;
            list.push_back(info);
        }
        return list;
    }
    // No image path is known here, and the next method refuses to open anything, so a test with
    // this backend starts no program through it.
    std::string process_image_path(int) override { return {}; }
    bool open_with_shell(const std::string&) override { return false; }
    std::vector<std::string> names;
};

// Fixture that runs a real MainFrame over a data file in a temporary folder. Dialogs, typed
// answers and speech are replaced by callbacks and lists in the fixture. A test sets `history`,
// `folder`, `scheduler`, `global_hotkeys` and `start_engine` before open(), which reads them once;
// `answer`, `answers` and `prompts` may change while the window runs. What was stored is checked
// through a second DataStore on the same file.
class TextsManager : public ::testing::Test {
  protected:
    // The order matters: the file is written first because the DataStore takes its contents from
    // it, and the window needs both the store and the speaker. A test may call this again for a
    // second window, but the first one must have been deleted by then, since the store and the
    // speaker it uses are replaced here.
    void open(const std::vector<QuilmoText>& texts, AppSettings settings = {}) {
        // Set whatever settings the test passes in, so the import counts as already tried in each
        // window opened here.
        settings.legacy_quilmotexts_import_attempted = true;
        fs::create_directories(file().parent_path());
        write_bytes(file(), data_file_text(texts, history, settings));
        store = std::make_unique<DataStore>(file());
        // What the speaker says is appended to `said`, which the tests compare as whole sentences.
        // The recorder keeps the address of the vector, so tests empty it with clear().
        speaker = std::make_unique<StatusSpeaker>(
            std::make_unique<shell::testing::RecordingOutput>(&said));
        // Scripts that the speaker would run end in this empty function.
        speaker->speaker().set_script_runner([](std::string_view) {});
        MainFrameOptions options;
        options.start_engine = start_engine;
        options.sync_startup_entry = false;
        options.instance_server = false;
        options.global_hotkeys = global_hotkeys;
        options.scheduler = scheduler;
        // No modal loop runs here: `answer` works on the dialog's fields and then a code is
        // returned. Cancel is set first, so an answer that returns 0 without closing the dialog
        // counts as cancelled. If it pressed a valid OK and returns 0, the dialog's own wxID_OK is
        // passed on; a code other than 0 from `answer` wins over the dialog's.
        options.run_dialog = [this](wxDialog& dialog) {
            dialog.SetReturnCode(wxID_CANCEL);
            const int code = answer(dialog);
            return code ? code : dialog.GetReturnCode();
        };
        // Titles are collected in `asked`, and the replies are taken from the front of `answers`.
        // With none left the question counts as cancelled, so a test must queue one reply for each
        // question it wants answered.
        options.ask_text = [this](wxWindow*, const std::string& title, const std::string&,
                                  const std::string&) -> std::optional<std::string> {
            asked.push_back(title);
            if (answers.empty()) return std::nullopt;
            std::string next = answers.front();
            answers.erase(answers.begin());
            return next;
        };
        // The window gets references to the store and the speaker, and the callbacks above hold
        // `this`. It must therefore be gone before the fixture's members are destroyed, which
        // TearDown() sees to.
        frame = new MainFrame("QuilmoTexts", *store, *speaker, options);
        frame->Show();
        wxYield();
    }

    // Destroy() on a top-level window just puts it on wxWidgets' list for later deletion, so
    // settle() has to follow. A window that has already ended is not destroyed a second time, and
    // a test that has finished with its window sets `frame` to null.
    void TearDown() override {
        if (frame && !frame->ended()) frame->Destroy();
        settle();
    }
    // Windows that were destroyed are deleted now, while what they use still exists.
    static void settle() {
        // The yield handles events still waiting for the window; the idle step then deletes what
        // is on the pending list. In the other order an event could still meet a window that is
        // already deleted.
        wxYield();
        wxTheApp->ProcessIdle();
    }

    // Worked out anew at each call, so `folder` has to be set before open(). After a test moves
    // the data this still names the old place; store->data_file() names the new one.
    fs::path file() const { return (folder.empty() ? dir.path() : folder) / DATA_FILE_NAME; }
    // Until the capture has taken in the clipboard's last write, as the server told it.
    bool capture_caught_up() {
        // The server's number is read again at each poll, so another write during the wait moves
        // the goal along. Without a number the goal is 0. The result is false after five seconds,
        // and callers assert it.
        return platform::testing::wait_until(
            [&] {
                return frame->clipboard_write_seen() ==
                       platform::clipboard_sequence_number().value_or(0);
            },
            5s);
    }
    // Compares the whole sentence with everything said since the last said.clear(), so a test that
    // expects the same sentence twice has to clear the list in between.
    bool heard(const std::string& text) const {
        return std::find(said.begin(), said.end(), text) != said.end();
    }
    // A new DataStore reads the file again, so the ids come from the disk, in stored order, and
    // not from the window's memory.
    std::vector<std::string> stored_ids() {
        DataStore again(file());
        std::vector<std::string> ids;
        for (const QuilmoText& t : again.texts()) ids.push_back(t.id);
        return ids;
    }
    // "(missing)" keeps a snippet that is not in the file apart from one without a category, which
    // gives an empty string.
    std::string stored_category(const std::string& id) {
        DataStore again(file());
        const QuilmoText* t = again.find_by_id(id);
        return t ? t->category : "(missing)";
    }
    // The row is set in the control and then given to the window as well, so the window's current
    // item agrees with the row shown whether or not the control sent an event.
    void select(size_t row) {
        shell::focus_list_row(frame->list, row);
        frame->select_list_index(row);
    }

    // Members are destroyed from the last to the first. The temporary folder therefore outlasts
    // the store whose file lies in it, and `said` outlasts the speaker that writes to it; keep
    // this order when adding members.
    texts::testing::TempDir dir;
    fs::path folder;  // the data folder; empty: dir
    std::vector<ClipboardHistoryEntry> history;
    shell::testing::RecordingPrompts prompts;
    std::vector<std::string> said;
    std::unique_ptr<DataStore> store;
    std::unique_ptr<StatusSpeaker> speaker;
    shell::Scheduler* scheduler = nullptr;
    bool global_hotkeys = false;
    bool start_engine = false;
    // A clock for tests that set `scheduler` to it; it outlives the window.
    shell::ManualScheduler clock;
    // A plain pointer, because wxWidgets deletes the window itself once Destroy() was called.
    MainFrame* frame = nullptr;
    // Answers the dialog the window runs; 0 keeps the code the dialog ended with.
    std::function<int(wxDialog&)> answer = [](wxDialog&) { return wxID_CANCEL; };
    // `answers` is used up from the front by ask_text, while `asked` grows by one title at each
    // question.
    std::vector<std::string> answers, asked;
};

// OK is pressed twice in the same dialog, first with a space in the abbreviation and then with
// that one field corrected. Python then reads the file on its own, so the order and the fields are
// checked without the program's own reader. The refusals that follow use the snippet stored here.
TEST_F(TextsManager, ANewSnippetIsStoredAfterTheSelectedOneAndARefusalKeepsTheDialog) {
    open({snippet("a", "Alpha", "al"), snippet("c", "Charlie", "ch")});
    select(0);
    bool refused_kept = false;
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<QuilmoTextPropertiesDialog&>(d);
        EXPECT_EQ(dialog.GetTitle(), "New QuilmoText");
        dialog.name_field()->SetValue("Signature");
        dialog.abbreviation_field()->SetValue("s g");
        dialog.text_field()->SetValue("Kind regards");
        press(dialog.FindWindow(wxID_OK));
        // Taken down while the dialog still exists and checked after on_new() returns. The return
        // code was set to Cancel before the answer ran, so anything but wxID_OK means that the
        // first press did not accept the dialog.
        refused_kept = dialog.GetReturnCode() != wxID_OK &&
                       dialog.name_field()->GetValue() == "Signature" &&
                       dialog.abbreviation_field()->GetValue() == "s g" &&
                       dialog.text_field()->GetValue() == "Kind regards";
        dialog.abbreviation_field()->SetValue("sig");
        press(dialog.FindWindow(wxID_OK));
        return 0;
    };
    frame->on_new();
    // The second press was accepted without a box, so one box in all is expected; the assertion
    // also guards the indexing that follows.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "The abbreviation cannot contain spaces.");
    EXPECT_TRUE(refused_kept) << "the refusal closed the dialog or lost what was typed";
    EXPECT_TRUE(heard("Item added: Signature"));

    // python3 reads the file as written: the new snippet right after Alpha.
    ASSERT_EQ(texts::testing::run_python(dir, R"(
import json
data = json.load(open("quilmo_texts.json", encoding="utf-8"))
names = [t["name"] for t in data["texts"]]
assert names == ["Alpha", "Signature", "Charlie"], names
new = data["texts"][1]
assert new["abbreviation"] == "sig" and new["text"] == "Kind regards", new
)"),
              0)
        << texts::testing::read_bytes(dir / "python.out");

    // Each of the other refusals, with nothing stored.
    const struct {
        // Each row has a single fault, so the message can come from one rule alone. A name of two
        // spaces counts as empty, and "SIG" meets the stored "sig", because abbreviations are
        // compared without regard to case.
        std::string name, abbreviation, text, message;
    } refusals[] = {
        {"  ", "x", "body", "Enter a name."},
        {"Other", "x", "", "Enter the text to reproduce."},
        {"Other", "SIG", "body", "That abbreviation is already in use."},
    };
    for (const auto& r : refusals) {
        // Cleared in each round, so the count of one below belongs to this row and not to the row
        // before.
        prompts.shown.clear();
        answer = [&](wxDialog& d) {
            auto& dialog = dynamic_cast<QuilmoTextPropertiesDialog&>(d);
            dialog.name_field()->SetValue(r.name);
            dialog.abbreviation_field()->SetValue(r.abbreviation);
            dialog.text_field()->SetValue(r.text);
            press(dialog.FindWindow(wxID_OK));
            EXPECT_NE(dialog.GetReturnCode(), wxID_OK) << r.message;
            return wxID_CANCEL;
        };
        frame->on_new();
        ASSERT_EQ(prompts.shown.size(), 1u) << r.message;
        EXPECT_EQ(prompts.shown[0].first, r.message);
    }
    // Alpha, Signature and Charlie: the three refused snippets added nothing to the file.
    EXPECT_EQ(stored_ids().size(), 3u);
}

// Opens the dialog for a new snippet and cancels it. The case box is there while the snippet is
// enabled; the field for what to say and the sound field are hidden because their own boxes start
// unchecked.
TEST_F(TextsManager, ANewSnippetShowsTheDefaultsAndTheConditionalControls) {
    open({snippet("a", "Alpha")});
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<QuilmoTextPropertiesDialog&>(d);
        EXPECT_TRUE(dialog.enabled_box()->GetValue());
        EXPECT_FALSE(dialog.speak_box()->GetValue());
        EXPECT_FALSE(dialog.play_sound_box()->GetValue());
        EXPECT_TRUE(dialog.case_box()->IsShown());
        EXPECT_FALSE(dialog.what_to_say()->IsShown());
        EXPECT_FALSE(dialog.sound_field()->IsShown());
        dialog.enabled_box()->SetValue(false);
        // SetValue() on a check box sends no event in wxWidgets, so the dialog's handler did not
        // run and the visibility has to be brought up to date by hand.
        dialog.update_visibility();
        EXPECT_FALSE(dialog.case_box()->IsShown());
        return wxID_CANCEL;
    };
    frame->on_new();
}

// Four runs over the same window: two crossing renames under one OK, a deletion followed by
// Cancel, a refused rename, and a move. Each run starts from the categories that the one before
// left in the file, so the row numbers depend on this order.
TEST_F(TextsManager, ManageCategoriesRenamesInOnePassAndADeletionStaysAfterEscape) {
    // A and B are known just from the snippets that carry them and Work just from the settings.
    // The dialog has to bring both sources together, which gives A, B, Work.
    open({in_category(snippet("a1", "In A"), "A"), in_category(snippet("b1", "In B"), "B"),
          snippet("n1", "Note")},
         [] {
             AppSettings s;
             s.categories = {"Work"};
             return s;
         }());
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<ManageCategoriesDialog&>(d);
        EXPECT_EQ(dialog.categories(), (std::vector<std::string>{"A", "B", "Work"}));
        // The replies serve the two renames in turn: B becomes X, then A becomes B. Carried out in
        // list order on the snippets, A to B and then B to X would leave both in X. The expected
        // result is a1 in B and b1 in X, so each snippet is renamed once, from its old category.
        answers = {"X", "B"};
        shell::focus_list_row(dialog.list(), 1);  // B
        dialog.on_rename();
        shell::focus_list_row(dialog.list(), 0);  // A
        dialog.on_rename();
        return wxID_OK;
    };
    frame->on_manage_categories();
    EXPECT_EQ(stored_category("a1"), "B");
    EXPECT_EQ(stored_category("b1"), "X");
    EXPECT_TRUE(heard("Categories updated"));

    // A deletion reaches the file at once and stays when the run is cancelled.
    prompts.answer = [](const shell::Question&) { return shell::Answer::Yes; };
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<ManageCategoriesDialog&>(d);
        // The renames left B, Work and X in the list, so X stands at row 2.
        shell::focus_list_row(dialog.list(), 2);  // X
        dialog.on_delete();
        EXPECT_EQ(last_prompt_text(prompts.asked),
                  "Delete category X? Texts in it will become uncategorised.");
        // The addition is made after the deletion and before Cancel. The file then holds B and
        // Work without Extra: an added category waits for OK, while the deletion does not.
        answers = {"Extra"};
        dialog.on_add();
        return wxID_CANCEL;
    };
    frame->on_manage_categories();
    // Empty and not "(missing)": the snippet itself survived the deletion of its category.
    EXPECT_EQ(stored_category("b1"), "");
    EXPECT_EQ(DataStore(file()).categories(), (std::vector<std::string>{"B", "Work"}));

    // Renaming to a name that differs only in letter case is refused.
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<ManageCategoriesDialog&>(d);
        answers = {"work"};
        shell::focus_list_row(dialog.list(), 1);
        dialog.on_rename();
        return wxID_CANCEL;
    };
    frame->on_manage_categories();
    EXPECT_EQ(last_prompt_text(prompts.shown), "A category with this name already exists.");

    // Moving an uncategorised snippet.
    const auto& rows = frame->visible_items();
    // Looked up by id, so the test does not depend on where the window puts an uncategorised
    // snippet among the others.
    const size_t note = size_t(
        std::find_if(rows.begin(), rows.end(), [](const QuilmoText& t) { return t.id == "n1"; }) -
        rows.begin());
    select(note);
    answer = [&](wxDialog& d) {
        dynamic_cast<MoveToCategoryDialog&>(d).field()->SetValue("Work");
        return wxID_OK;
    };
    frame->on_move_to_category();
    EXPECT_TRUE(heard("Moved Note from uncategorised to Work"));
    EXPECT_EQ(stored_category("n1"), "Work");
}

// The stored order is c, b, a, with c and a in K and b in L. Showing K hides b in the middle, so
// both moving and sorting have to work on a list whose rows are not the stored positions.
TEST_F(TextsManager, MoveUpOnTheFirstRowWritesNothingAndSortReordersOnlyTheShownOnes) {
    open({in_category(snippet("c", "c"), "K"), in_category(snippet("b", "b"), "L"),
          in_category(snippet("a", "a"), "K")});
    const auto k = frame->category_choice->FindString("K");
    ASSERT_NE(k, wxNOT_FOUND);
    frame->category_choice->SetSelection(k);
    // Setting the selection from code sends no event, so the handler that a user's choice would
    // reach is called directly.
    frame->on_category_changed();
    ASSERT_EQ(frame->visible_items().size(), 2u);
    const std::string before = texts::testing::read_bytes(file());
    struct stat written {};
    ::stat(file().c_str(), &written);
    select(0);
    frame->move_selected(-1);
    EXPECT_TRUE(heard("Cannot move any further"));
    struct stat after {};
    ::stat(file().c_str(), &after);
    EXPECT_EQ(texts::testing::read_bytes(file()), before);
    // Equal bytes alone would also fit a file that was written again with the same contents; an
    // unchanged modification time rules that out.
    EXPECT_EQ(after.st_mtim.tv_nsec, written.st_mtim.tv_nsec) << "the file was written";

    frame->on_sort();
    EXPECT_TRUE(heard("Sorted current list alphabetically"));
    // The shown snippets c and a hold the stored places 0 and 2. Sorted, they fill the same two
    // places as a and c, while the hidden b keeps place 1, which gives a, b, c.
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "c"}));
    said.clear();
    // ChangeValue() sends no event, unlike SetValue() on a text field, so the list is refreshed by
    // hand. The stored order is sorted by now, so whatever part of it the search shows is sorted
    // too.
    frame->search->ChangeValue("a");
    frame->refresh_list(true);
    frame->on_sort();
    EXPECT_TRUE(heard("Current list does not need sorting"));
}

// Pressed through the desktop: from the texts list Alt+D and Alt+U move the selected
// text; from a button they go round the buttons whose labels carry them ("&Delete"
// and "Move &Down", "S&uspend abbreviations" and "Move &Up"), pressing none.
TEST_F(TextsManager, AltDAndAltUMoveFromTheListAndReachTheirButtonsElsewhere) {
    open({snippet("a", "Alpha"), snippet("b", "Beta"), snippet("c", "Gamma")});
    // The keys are sent to the desktop and not to a window, so this window has to be in front and
    // the list focused before the first one goes out.
    shell::force_foreground_window(frame, frame->list, quilmo_texts_variant().foreground, nullptr);
    select(0);
    frame->list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->list));
    // Within this test the name stands for sending keys and hides the helper that presses a
    // button.
    auto press = [&](const std::string& keys) {
        shell::testing::send_keys(keys);
        shell::testing::wait_keys_sent();
    };
    struct Move {
        const char* keys;
        std::vector<std::string> stored;
    };
    // From row 0, Alt+D puts Alpha below Beta, and Alt+U brings it back. The second step works
    // only if the selection went along with Alpha: Beta, now in the first row, could not move up.
    for (const Move& m : {Move{"alt+d", {"b", "a", "c"}}, Move{"alt+u", {"a", "b", "c"}}}) {
        press(m.keys);
        // The keys arrive some time after they were sent, so the file is read again and again
        // until the new order is there.
        EXPECT_TRUE(platform::testing::wait_until([&] { return stored_ids() == m.stored; }, 5s))
            << m.keys << " from the list did not move the text";
        EXPECT_EQ(wxWindow::FindFocus(), frame->list);
    }
    struct Round {
        const char* keys;
        std::set<wxWindow*> buttons;
    };
    // Sets, because the order in which the two buttons are reached is left open. Two presses from
    // the Edit button have to reach both; the same button twice would leave the set one short.
    for (const Round& r : {Round{"alt+d", {frame->delete_button, frame->move_down_button}},
                           Round{"alt+u", {frame->suspend_button, frame->move_up_button}}}) {
        frame->edit_button->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->edit_button));
        std::set<wxWindow*> reached;
        for (size_t n = 0; n < r.buttons.size(); ++n) {
            wxWindow* before = wxWindow::FindFocus();
            press(r.keys);
            // The result is not tested here: after a timeout whatever has the focus goes into the
            // set, and the comparison below reports it together with the keys.
            platform::testing::wait_until(
                [&] {
                    return wxWindow::FindFocus() != before &&
                           r.buttons.count(wxWindow::FindFocus());
                },
                5s);
            reached.insert(wxWindow::FindFocus());
        }
        EXPECT_EQ(reached, r.buttons) << r.keys << " from a button did not go round its buttons";
    }
    // Reaching a button must not press it. A pressed Delete would show in the stored ids, a
    // pressed Suspend in the engine's state.
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "c"})) << "nothing was deleted";
    EXPECT_TRUE(frame->engine().enabled()) << "abbreviations were not suspended";
}

// Moves a manual clock through the checks of the screen-reader watch, which come 30 seconds apart,
// and changes the process list between them. No real time passes.
TEST_F(TextsManager, TheWatchKeepsAFourMinuteAbsenceEndsAtThreeHundredSecondsAndAtNvda) {
    auto processes = std::make_shared<NamedProcesses>();
    // Put in place before the window opens, so the watch finds this list from its first look on.
    platform::set_processes_for_testing(processes);
    // This local clock hides the fixture's member of the same name. The window keeps a pointer to
    // it, so both windows of this test have to be gone before the function returns.
    shell::ManualScheduler clock;
    scheduler = &clock;
    processes->names = {"jfw.exe"};
    open({snippet("a", "Alpha")});
    processes->names = {};
    // With checks every 30 seconds the first miss comes at 30 s, and JAWS is found again at the
    // check at 270 s. That is 240 seconds after the first miss, below the limit of 300.
    clock.advance(240s);
    processes->names = {"jfw.exe"};
    clock.advance(30s);
    EXPECT_FALSE(frame->ended()) << "JAWS back after four minutes";

    processes->names = {};
    clock.advance(30s);  // the first check that misses it
    // Counted from the first miss this reaches 270 seconds, one check short of the limit; the next
    // 30 seconds make it 300. The earlier absence must not be added, or the window would have
    // ended sooner.
    clock.advance(270s);
    EXPECT_FALSE(frame->ended());
    clock.advance(30s);
    EXPECT_TRUE(frame->ended()) << "300 s after the first miss";
    // The program ends without a word or a box, since at that point there may be no screen reader
    // to read either.
    EXPECT_TRUE(said.empty());
    EXPECT_TRUE(prompts.shown.empty());
    // The ended window is let go and deleted here, because the next open() replaces the store and
    // the speaker it used.
    frame = nullptr;
    settle();

    processes->names = {"jfw.exe"};
    open({snippet("a", "Alpha")});
    // JAWS is still in the list, so the end comes from NVDA's presence and not from an absence,
    // and without the wait of 300 seconds.
    processes->names = {"jfw.exe", "nvda.exe"};
    clock.advance(30s);
    EXPECT_TRUE(frame->ended()) << "NVDA ends it at the next check";
    frame = nullptr;
    settle();
    platform::set_processes_for_testing(nullptr);
}

// Opens the properties of three clipboard entries: a link, a folder and a program. The first goes
// to recording functions; the other two use the dialog's default openers, with a script standing
// in for qfm and the tests' recorder for the desktop's application.
TEST_F(TextsManager, ClipboardEntriesOpenTheirLinkThroughTheHandlerAndTheirFolderThroughQfm) {
    history = {{"h1", "https://example.org\r\n", "2026-01-02T10:00:00"}};
    open({snippet("a", "Alpha")});
    std::vector<std::string> opened;
    EntryOpeners recorder;
    recorder.open_link = [&](const std::string& url) {
        opened.push_back("link " + url);
        return true;
    };
    recorder.open_path_default = [&](const std::string& path) {
        opened.push_back("path " + path);
        return true;
    };
    // Both ways of opening a path write the same kind of line, so the one "link" line expected
    // below shows that neither of them was used.
    recorder.open_in_file_manager = recorder.open_path_default;
    {
        // Made directly on the stack and not run through the window, so the test can press its
        // buttons without a modal loop or the `answer` callback.
        ClipboardEntryPropertiesDialog dialog(frame, *store, store->clipboard_history()[0], false,
                                              recorder);
        EXPECT_EQ(dialog.open_button()->GetLabel(), "Open &Link");
        EXPECT_TRUE(dialog.open_button()->IsShown());
        press(dialog.open_button());
        // The stored entry ends with a carriage return and line feed; the address handed over has
        // neither.
        EXPECT_EQ(opened, (std::vector<std::string>{"link https://example.org"}));
        // Saving only spaces is refused and keeps the edit.
        dialog.enter_edit_mode();
        dialog.text_field()->SetValue("   ");
        dialog.on_save();
        EXPECT_EQ(last_prompt_text(prompts.shown), "Enter text for this clipboard entry.");
        EXPECT_FALSE(dialog.saved_entry());
    }

    // A quoted folder with an environment variable goes to qfm, absolute, as its one argument.
    const fs::path reports = fs::path(std::getenv("HOME")) / "Reports";
    fs::create_directories(reports);
    const fs::path bin = dir / "bin", got = dir / "qfm.args";
    fs::create_directories(bin);
    write_bytes(bin / "qfm", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + got.string() + ".tmp'\nmv '" +
                                 got.string() + ".tmp' '" + got.string() + "'\n");
    fs::permissions(bin / "qfm", fs::perms::owner_all);
    const std::string path_before = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path_before).c_str(), 1);
    store->settings().path_launch_mode = PATH_LAUNCH_FILE_MANAGER;
    {
        ClipboardEntryPropertiesDialog dialog(frame, *store,
                                              {"h2", "\"%HOME%/Reports\"", "2026-01-02T10:00:00"});
        EXPECT_EQ(dialog.open_button()->GetLabel(), "Open &Path");
        press(dialog.open_button());
        EXPECT_TRUE(platform::testing::wait_until([&] { return fs::exists(got); }, 5s));
        // The comparison covers the expanded variable, the removed quotes and the single argument
        // at once.
        EXPECT_EQ(texts::testing::read_bytes(got), reports.string() + "|");
    }

    // A program named by the clipboard is handed to the desktop as a document, never run.
    const fs::path program = dir / "run-me.sh", ran = dir / "ran";
    // When run, the script creates the file `ran`. That makes an accidental start visible.
    write_bytes(program, "#!/bin/sh\ntouch '" + ran.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    store->settings().path_launch_mode = PATH_LAUNCH_FILE_EXPLORER;
    {
        ClipboardEntryPropertiesDialog dialog(frame, *store,
                                              {"h3", program.string(), "2026-01-02T10:00:00"});
        EXPECT_EQ(dialog.path(), program.string());
        press(dialog.open_button());
        // The desktop's default application is the tests' recorder, which opens nothing.
        const std::string handed = "xdg-open\t" + program.string();
        // Waiting for the recorded call comes first; looking for `ran` at once would prove little,
        // because the request might not have been carried out yet.
        EXPECT_TRUE(platform::testing::wait_until([&] {
            const auto calls = platform::testing::handler_calls();
            return std::find(calls.begin(), calls.end(), handed) != calls.end();
        })) << "not handed to the desktop's handler as a document";
        EXPECT_FALSE(fs::exists(ran)) << "the program was started";
    }
    ::setenv("PATH", path_before.c_str(), 1);
}

// Goes through apply_options() directly, without the dialog, in four steps: nothing changed, a
// tray option that cannot be applied, a new location together with other changes, and hidden
// timestamps. The same `values` are carried from step to step.
TEST_F(TextsManager, OptionsApplyWhatChangedAndALocationChangeTakesTheRestAlong) {
    // The data file lies in QuilmoData/Texts below a base folder. The options name the base, here
    // `dir`, so the first call asks for the location already in use.
    folder = dir / "QuilmoData" / "Texts";
    open({snippet("b", "Bravo"), snippet("a", "Alpha")});
    const std::string before = texts::testing::read_bytes(file());
    OptionsValues values{dir.path().string(), store->settings(), false};
    frame->apply_options(values);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(texts::testing::read_bytes(file()), before) << "nothing changed, nothing written";

    // A Startup entry that cannot be written leaves the tray option as it was.
    const fs::path autostart = platform::known_folder(platform::KnownFolder::Startup);
    // With a plain file standing where the folder belongs, no entry can be created below it, even
    // by a user whom permissions would not stop.
    fs::remove_all(autostart);
    fs::create_directories(autostart.parent_path());
    write_bytes(autostart, "not a folder");
    values.settings.minimize_to_tray = true;
    frame->apply_options(values);
    // Removed before the checks, so a failing assertion cannot leave the blocked path behind for
    // later tests.
    fs::remove(autostart);
    EXPECT_FALSE(store->settings().minimize_to_tray);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first,
              "QuilmoTexts could not update its desktop autostart entry.");
    EXPECT_FALSE(heard("Minimize to system tray enabled"));

    // A new location in the same OK: the other changes go into the file loaded there.
    prompts.answer = [](const shell::Question&) { return shell::Answer::Yes; };
    said.clear();
    values.data_location = (dir / "Elsewhere").string();
    // The failed attempt left this true in `values`. Without resetting it the next call would ask
    // for the tray option again.
    values.settings.minimize_to_tray = false;
    values.settings.auto_sort_alphabetically = true;
    values.settings.punctuation_triggers = ".,;";
    frame->apply_options(values);
    // The location given is a base folder, and the two inner folders are added to it: Elsewhere
    // becomes Elsewhere/QuilmoData/Texts.
    const fs::path moved = dir / "Elsewhere" / "QuilmoData" / "Texts" / DATA_FILE_NAME;
    EXPECT_EQ(store->data_file(), moved);
    EXPECT_TRUE(heard("Data location changed"));
    EXPECT_TRUE(heard("Automatic alphabetical sorting enabled"));
    EXPECT_TRUE(heard("Punctuation expansion updated"));
    ASSERT_EQ(texts::testing::run_python(dir, R"(
import json
data = json.load(open("Elsewhere/QuilmoData/Texts/quilmo_texts.json", encoding="utf-8"))
s = data["settings"]
assert s["auto_sort_alphabetically"] is True and s["punctuation_triggers"] == ".,;", s
assert [t["name"] for t in data["texts"]] == ["Bravo", "Alpha"], data["texts"]
)"),
              0)
        << texts::testing::read_bytes(dir / "python.out");
    // Without timestamps the clipboard list loses its Copied column.
    EXPECT_EQ(frame->clipboard_list->GetColumnCount(), 3u);
    values.settings.show_clipboard_timestamps = false;
    frame->apply_options(values);
    EXPECT_TRUE(heard("Clipboard timestamps hidden"));
    EXPECT_EQ(frame->clipboard_list->GetColumnCount(), 2u);
    // Sorted by name in the list, stored as they were.
    ASSERT_EQ(frame->visible_items().size(), 2u);
    EXPECT_EQ(frame->visible_items()[0].name, "Alpha");
    EXPECT_FALSE(frame->move_up_button->IsEnabled());
}

// The dialog starts with a separator it does not know. Six wrong entries are tried one after
// another, then good values in loose spelling are saved, and the file must hold their normalised
// form. A second run switches punctuation expansion off.
TEST_F(TextsManager, OptionsRefuseBadSignsAndShortcutsInTheirFieldsAndSaveThemNormalised) {
    AppSettings settings;
    settings.clipboard_separator = "Semicolon";  // not one of the six
    open({snippet("a", "Alpha")}, settings);
    bool separator_shown_as_line_break = false;
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<OptionsDialog&>(d);
        EXPECT_EQ(dialog.GetTitle(), "QuilmoTexts options");
        separator_shown_as_line_break = dialog.separator->GetStringSelection() == "Line break";
        // Paths open in this desktop's file manager, under the stored name of the old one.
        EXPECT_EQ(dialog.path_mode->GetStringSelection().utf8_string(),
                  "The desktop's file manager");
        // Shown modally, as the program shows it.
        shell::testing::show_modal(dialog, [&] {
            // One wrong entry: it must give exactly one box with this message, keep the dialog
            // open and put the focus in the field at fault. The old text is put back at the end,
            // so the next case again has a single fault.
            auto refused = [&](wxTextCtrl* field, const std::string& typed,
                               const std::string& message) {
                const std::string before = field->GetValue().utf8_string();
                field->SetValue(typed);
                prompts.shown.clear();
                EXPECT_FALSE(dialog.save()) << message;
                ASSERT_EQ(prompts.shown.size(), 1u) << message;
                EXPECT_EQ(prompts.shown[0].first, message);
                EXPECT_EQ(wxWindow::FindFocus(), field) << message;
                EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
                field->SetValue(before);
            };
            // Letters, digits and spaces are not punctuation, so nothing usable is left of this
            // text.
            refused(dialog.punctuation, "abc 12",
                    "Enter at least one punctuation sign, or turn off punctuation expansion.");
            refused(dialog.history_hotkey, "win+x",
                    "Enter a valid clipboard history shortcut, such as Alt+Shift+F9.");
            refused(dialog.status_hotkey, "Ctrl+Alt+Nonsense",
                    "Enter a valid app status shortcut, such as Alt+Shift+F11.");
            // Index 9 is the tenth entry, which the messages call entry 0 after its key.
            refused(dialog.recent_hotkeys[9], "alt+",
                    "Enter a valid shortcut for clipboard entry 0.");
            // The small letters make no difference: shortcuts are compared in normalised form, and
            // this one equals the history shortcut Alt+Shift+F9.
            refused(dialog.paste_list_hotkey, "alt+shift+f9",
                    "Clipboard paste list shortcut must be different from Clipboard history "
                    "shortcut.");
            refused(
                dialog.recent_hotkeys[9], "Alt+Shift+F9",
                "Clipboard entry 0 shortcut must be different from Clipboard history shortcut.");
            // Empty fields are no shortcuts and no duplicates; the rest is normalised.
            dialog.paste_list_hotkey->SetValue("");
            dialog.recent_hotkeys[0]->SetValue(" ");
            dialog.status_hotkey->SetValue("ctrl-alt-t");
            // The letters and the space are dropped and the signs keep their order, so ".,;" is
            // what the file holds below.
            dialog.punctuation->SetValue("a.b, c;");
            EXPECT_TRUE(dialog.save());
            EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        });
        // Zero passes on the code that save() left in the dialog, here wxID_OK, so the window
        // applies the values.
        return 0;
    };
    frame->on_options();
    EXPECT_TRUE(separator_shown_as_line_break);
    const DataStore again(file());
    const AppSettings& s = again.settings();
    EXPECT_EQ(s.punctuation_triggers, ".,;");
    EXPECT_EQ(s.app_status_hotkey, "Ctrl+Alt+T");
    EXPECT_EQ(s.clipboard_paste_list_hotkey, "");
    EXPECT_EQ(s.recent_clipboard_hotkeys[0], "");
    // The field for the second entry was not touched, so its default is still there beside the
    // emptied first one.
    EXPECT_EQ(s.recent_clipboard_hotkeys[1], "Alt+Shift+2");
    // The unknown "Semicolon" was shown as "Line break", and saving stores what was shown.
    EXPECT_EQ(s.clipboard_separator, "Line break");
    EXPECT_EQ(s.path_launch_mode, PATH_LAUNCH_FILE_EXPLORER);
    EXPECT_TRUE(heard("Punctuation expansion updated"));
    EXPECT_TRUE(heard("Clipboard shortcuts updated"));

    // With expansion off an empty field saves no signs.
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<OptionsDialog&>(d);
        EXPECT_TRUE(dialog.punctuation->IsEnabled());
        dialog.expand_punctuation->SetValue(false);
        // Setting the box from code sends no event, so one is made by hand. Without it the handler
        // that disables the punctuation field would not run.
        wxCommandEvent toggled(wxEVT_CHECKBOX, dialog.expand_punctuation->GetId());
        toggled.SetEventObject(dialog.expand_punctuation);
        dialog.expand_punctuation->ProcessWindowEvent(toggled);
        EXPECT_FALSE(dialog.punctuation->IsEnabled());
        dialog.punctuation->SetValue("");
        EXPECT_TRUE(dialog.save());
        return 0;
    };
    frame->on_options();
    EXPECT_EQ(DataStore(file()).settings().punctuation_triggers, "");
    EXPECT_FALSE(DataStore(file()).settings().expand_before_punctuation);
}

// Covers two things in one dialog run: the tray question, which comes once however often the box
// was changed before it, and the import button, which checks the shortcuts first.
TEST_F(TextsManager, OptionsAskOnceBeforeTheTrayAndTheImportButtonWaitsForValidShortcuts) {
    open({snippet("a", "Alpha")});
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<OptionsDialog&>(d);
        // Sets the box and sends the event a click would have sent, without running the event
        // loop. Several calls can thus take place before the question appears.
        auto toggle = [&](bool on) {
            dialog.minimize->SetValue(on);
            wxCommandEvent changed(wxEVT_CHECKBOX, dialog.minimize->GetId());
            changed.SetEventObject(dialog.minimize);
            dialog.minimize->ProcessWindowEvent(changed);
        };
        toggle(true);
        toggle(false);
        toggle(true);
        // The question is shown when the loop runs, and not inside the box's handler. On, off and
        // on again therefore lead to a single question about the final state.
        wxYield();
        EXPECT_EQ(prompts.asked.size(), 1u) << "checked twice before the question: asked once";
        // A plain if and not ASSERT, because that macro returns without a value and this lambda
        // returns an int.
        if (!prompts.asked.empty()) {
            EXPECT_EQ(prompts.asked[0].second, "Minimize to System Tray");
            EXPECT_EQ(prompts.questions[0].default_answer, shell::Answer::No);
        }
        // The test gives no Yes, so the box must be unchecked again and the refusal spoken.
        EXPECT_FALSE(dialog.minimize->GetValue());
        EXPECT_TRUE(heard("Minimize to system tray not enabled"));
        toggle(false);
        wxYield();
        EXPECT_EQ(prompts.asked.size(), 1u) << "unchecking asks nothing";

        dialog.history_hotkey->SetValue("Super+Q");
        // The invalid shortcut stops the import button as it would stop OK: the dialog stays open
        // and shows the message.
        press(dialog.import_button);
        EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(last_prompt_text(prompts.shown),
                  "Enter a valid clipboard history shortcut, such as Alt+Shift+F9.");
        dialog.history_hotkey->SetValue("Alt+Shift+F9");
        press(dialog.FindWindow(wxID_OK));
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        EXPECT_TRUE(dialog.values().import_previous) << "the request stays for the next OK";
        EXPECT_FALSE(dialog.values().settings.minimize_to_tray);
        return 0;
    };
    said.clear();
    frame->on_options();
    EXPECT_FALSE(store->settings().minimize_to_tray);
}

// The same move as in the test above, but made through the dialog's fields, Browse included. A
// second OK without changes must then leave the new file untouched.
TEST_F(TextsManager, OptionsMoveTheDataAndPutTheOtherChangesInTheNewFile) {
    folder = dir / "QuilmoData" / "Texts";
    open({snippet("b", "Bravo"), snippet("a", "Alpha")});
    prompts.answer = [](const shell::Question&) { return shell::Answer::Yes; };
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<OptionsDialog&>(d);
        EXPECT_EQ(dialog.location->GetValue().utf8_string(), folder.string());
        // Browse starts in the typed folder, cleaned, and takes the chosen one.
        prompts.folder = [&](const std::string&, const std::string&) {
            return std::optional<std::string>((dir / "Elsewhere").string());
        };
        // Quotes and a tilde test the cleaning: the chooser has to start in Somewhere below HOME,
        // with the quotes gone.
        dialog.location->SetValue("\"~/Somewhere\"");
        dialog.browse_location();
        EXPECT_EQ(prompts.folder_requests.size(), 1u);
        if (!prompts.folder_requests.empty()) {
            EXPECT_EQ(prompts.folder_requests.back(),
                      std::make_pair(std::string("Choose a base folder for QuilmoTexts data"),
                                     (fs::path(std::getenv("HOME")) / "Somewhere").string()));
        }
        EXPECT_EQ(dialog.location->GetValue().utf8_string(), (dir / "Elsewhere").string());
        dialog.auto_sort->SetValue(true);
        dialog.timestamps->SetValue(false);
        dialog.separator->SetStringSelection("Vertical bar");
        dialog.recent_hotkeys[9]->SetValue("ctrl+alt+0");
        EXPECT_TRUE(dialog.save());
        return 0;
    };
    frame->on_options();
    EXPECT_TRUE(heard("Data location changed"));
    EXPECT_TRUE(heard("Clipboard separator changed to Vertical bar"));
    ASSERT_EQ(texts::testing::run_python(dir, R"(
import json
data = json.load(open("Elsewhere/QuilmoData/Texts/quilmo_texts.json", encoding="utf-8"))
s = data["settings"]
assert s["auto_sort_alphabetically"] is True, s
assert s["show_clipboard_timestamps"] is False, s
assert s["clipboard_separator"] == "Vertical bar", s
assert s["recent_clipboard_hotkeys"][9] == "Ctrl+Alt+0", s
assert [t["name"] for t in data["texts"]] == ["Bravo", "Alpha"], data["texts"]
)"),
              0)
        << texts::testing::read_bytes(dir / "python.out");

    // Closed with OK and nothing changed: nothing written, nothing said.
    said.clear();
    // Read through store->data_file(), because the data has moved and file() still names the old
    // folder.
    const std::string before = texts::testing::read_bytes(store->data_file());
    answer = [&](wxDialog& d) {
        EXPECT_TRUE(dynamic_cast<OptionsDialog&>(d).save());
        return 0;
    };
    frame->on_options();
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_EQ(texts::testing::read_bytes(store->data_file()), before);
}

// Needs a real modal loop and real keys, so the dialog is shown here in earnest. A poller goes
// through the steps beside the loop and sends the next key once the effect of the last one can be
// seen.
TEST_F(TextsManager, OptionsPagesAnswerCtrlShiftNumbersAndTheScreenReaderNamesBoth) {
    open({snippet("a", "Alpha")});
    // The two results start at -1 and are compared with 0 at the end, so a check that was not
    // reached fails the test as well.
    int step = 0, tries = 0, general = -1, shortcuts = -1;
    int code = 0;
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<OptionsDialog&>(d);
        // Created before ShowModal(), which does not return until the dialog is closed. If the
        // steps are not done within 40 seconds the second function closes the dialog, so a stuck
        // step fails the test and does not hang it.
        shell::testing::Poller poller(
            [&] {
                if (!dialog.IsShown()) return false;
                if (!dialog.IsActive()) {
                    // The foreground is requested on the first try and then on every 25th one, so
                    // the window manager has time to answer in between.
                    if (tries++ % 25 == 0)
                        shell::force_foreground_window(&dialog, dialog.auto_sort,
                                                       quilmo_texts_variant().foreground, nullptr);
                    return false;
                }
                wxWindow* focus = wxWindow::FindFocus();
                // Each step first waits for the page and the focus that the previous key should
                // bring, and sends its own key once, since `step` goes up in the same pass. A pass
                // that finds another state returns false and changes nothing.
                switch (step) {
                    case 0:
                        if (focus != dialog.auto_sort) return false;
                        general = shell::testing::atspi_names_check("QuilmoTexts options");
                        shell::testing::send_keys("ctrl+shift+2");
                        ++step;
                        return false;
                    case 1:
                        if (dialog.notebook->GetSelection() != 1 || focus != dialog.history_hotkey)
                            return false;
                        shortcuts = shell::testing::atspi_names_check("QuilmoTexts options");
                        shell::testing::send_keys("ctrl+shift+1");
                        ++step;
                        return false;
                    case 2:
                        if (dialog.notebook->GetSelection() != 0 || focus != dialog.auto_sort)
                            return false;
                        shell::testing::send_keys("Escape");
                        ++step;
                        return false;
                    default:
                        return true;
                }
            },
            [&] { dialog.EndModal(wxID_CANCEL); }, 40s);
        // The code comes from the dialog's own loop. wxID_CANCEL is not 0, so run_dialog passes it
        // on as it is.
        code = dialog.ShowModal();
        EXPECT_FALSE(poller.timed_out()) << "stopped at step " << step;
        return code;
    };
    frame->on_options();
    EXPECT_EQ(general, 0);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(code, wxID_CANCEL) << "Escape cancels";
}

// Runs one paste list from deletion to the end of the program on the manual clock, then opens a
// second window to see what deleting the last snippet does. The stored order is Charlie, Alpha,
// Bravo, Delta, and the list shows them by name, so rows and stored places differ.
TEST_F(TextsManager, ThePasteListDeletesKeepingTheIndexTakesANewTargetAndEndsAfterThePaste) {
    scheduler = &clock;
    open({snippet("c", "Charlie"), snippet("a", "Alpha"), snippet("b", "Bravo"),
          snippet("d", "Delta")});
    int opened = 0;
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<PasteListDialog&>(d);
        ++opened;
        EXPECT_EQ(dialog.GetTitle(), "QuilmoTexts");
        EXPECT_EQ(dialog.list()->GetItemCount(), 4u);
        EXPECT_EQ(dialog.list()->GetTextValue(0, 0), "Alpha") << "sorted by name";
        EXPECT_EQ(shell::selected_row(dialog.list()), std::optional<size_t>(0));
        // A second request brings this list back with the new target.
        frame->open_paste_list(7, true);
        EXPECT_EQ(dialog.target_hwnd(), 7u);
        EXPECT_EQ(frame->active_paste_list_dialog(), &dialog);

        prompts.answer = [](const shell::Question&) { return shell::Answer::No; };
        dialog.delete_selected();
        EXPECT_EQ(last_prompt_text(prompts.asked), "Delete Alpha?");
        EXPECT_EQ(dialog.items().size(), 4u) << "No changes nothing";
        prompts.answer = [](const shell::Question&) { return shell::Answer::Yes; };
        // Alpha, Bravo, Charlie, Delta: with row 1 deleted, Charlie moves up into it and the
        // selection keeps its index.
        shell::focus_list_row(dialog.list(), 1);  // Bravo
        dialog.delete_selected();
        EXPECT_EQ(shell::selected_row(dialog.list()), std::optional<size_t>(1)) << "Charlie";
        // Of Alpha, Charlie and Delta the last is deleted. Index 2 no longer exists, so the
        // selection falls back to 1, the new last row.
        shell::focus_list_row(dialog.list(), 2);  // Delta, the last
        dialog.delete_selected();
        EXPECT_EQ(shell::selected_row(dialog.list()), std::optional<size_t>(1)) << "new last";
        EXPECT_TRUE(heard("QuilmoText deleted"));
        EXPECT_EQ(frame->visible_items().size(), 2u) << "the main list follows";
        shell::focus_list_row(dialog.list(), 0);
        dialog.choose();
        return 0;
    };
    frame->open_paste_list(5, true);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(frame->active_paste_list_dialog(), nullptr);
    // The two that are left keep their stored order, although the list showed Alpha first.
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"c", "a"}));
    // The paste's two steps; what has the target's focus is asked on a worker.
    clock.advance(260ms);
    ASSERT_TRUE(platform::testing::wait_until(
        [&] {
            // The worker's answer is carried out here without moving the time forward. The
            // reckoning of the program's end below depends on that.
            clock.run_posted();
            return heard("Text could not be inserted");
        },
        10s));
    // 260 + 639 makes 899 ms, at which the program must still be running; one more millisecond
    // makes 900 and ends it.
    clock.advance(639ms);
    EXPECT_FALSE(frame->ended());
    clock.advance(1ms);
    EXPECT_TRUE(frame->ended()) << "the program ends 900 ms after the paste";
    frame = nullptr;
    settle();

    // Deleting the only snippet closes the list as Cancel: nothing pasted, and
    // the window goes to the tray as the option says.
    AppSettings tray;
    tray.minimize_to_tray = true;
    // The first window was let go and settled above, because this call replaces its store and
    // speaker.
    open({snippet("o", "Only")}, tray);
    said.clear();
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<PasteListDialog&>(d);
        dialog.delete_selected();
        EXPECT_FALSE(dialog.selected_item());
        return 0;
    };
    frame->open_paste_list(0, false);
    EXPECT_TRUE(heard("QuilmoText deleted"));
    EXPECT_FALSE(frame->IsShown()) << "hidden to the tray, though it was showing";
    // Well beyond the 900 ms after which the first window ended, so a paste or an end still
    // pending would have shown itself by now.
    clock.advance(2s);
    EXPECT_FALSE(heard("No target window")) << "something was pasted";
    EXPECT_FALSE(frame->ended());
    said.clear();
    // With no snippet left there is no list to open: one sentence is spoken, and the program keeps
    // running.
    frame->open_paste_list(0, false);
    EXPECT_EQ(said, (std::vector<std::string>{"No QuilmoTexts"}));
    EXPECT_FALSE(frame->ended());
}

// Types several searches into the clipboard paste list, chooses the one match and lets the paste
// fail for want of a target. The hotkey's action is then tried with the history switched off.
TEST_F(TextsManager, TheClipboardPasteListSearchesTextAndCopyDayAndPastesTheChoice) {
    scheduler = &clock;
    // The search below is for 25/12. The first entry fits by the day it was copied, 25 December,
    // and the third by its text; the second, copied on 3 November, fits by neither.
    history = {{"h1", "Meeting notes", "2026-12-25T10:00:00"},
               {"h2", "Other things", "2026-11-03T09:00:00"},
               {"h3", "Ref 25/12 text", "2026-01-01T08:00:00"}};
    AppSettings sorted;
    sorted.clipboard_sort_alphabetically = true;
    open({snippet("a", "Alpha")}, sorted);
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<ClipboardPasteListDialog&>(d);
        EXPECT_EQ(dialog.GetTitle(), "Clipboard History");
        EXPECT_EQ(dialog.list()->GetString(0), "Meeting notes") << "stored order, not sorted";
        // SetValue() on a text field sends the change event, so the list is filtered as if the
        // text had been typed. The spaces around it do not count.
        dialog.search()->SetValue(" 25/12 ");
        std::vector<std::string> ids;
        for (const auto& e : dialog.shown()) ids.push_back(e.id);
        EXPECT_EQ(ids, (std::vector<std::string>{"h1", "h3"}));
        dialog.search()->SetValue("nothing like it");
        EXPECT_EQ(dialog.list()->GetCount(), 0u);
        dialog.choose();
        EXPECT_NE(dialog.GetReturnCode(), wxID_OK) << "an empty list chooses nothing";
        // Another letter case still finds "Other things", and the first match is selected at once,
        // so choose() has something to take.
        dialog.search()->SetValue("OTHER");
        EXPECT_EQ(dialog.list()->GetSelection(), 0);
        dialog.choose();
        return 0;
    };
    // Handle 0 stands for no target, which is why the choice ends in "No target window".
    frame->open_clipboard_paste_list(0);
    clock.advance(1s);
    EXPECT_TRUE(heard("No target window"));

    // The hotkey with history off says so; with no entries the list says that.
    store->settings().clipboard_history_enabled = false;
    said.clear();
    // True although nothing opened: the action is a known one, and being switched off is part of
    // its answer.
    EXPECT_TRUE(frame->handle_global_hotkey_action("clipboard_paste_list"));
    EXPECT_EQ(said, (std::vector<std::string>{"Clipboard History is disabled"}));
}

// Follows one snippet's caret through the review, a cancelled edit, a saved edit and a stored
// position that is too large. After each step a new DataStore or the next dialog shows what was
// kept.
TEST_F(TextsManager, TheBodyEditorStartsWhereTheReviewLeftTheCaret) {
    open({snippet("w", "Wonder", "", "Hello wonderful world"), snippet("s", "Short", "", "abc")});
    answer = [&](wxDialog& d) {
        // Opening the review runs two dialogs one after the other through this same answer. The
        // pointer cast gives null for the second, which then goes on to the part below.
        if (auto* list = dynamic_cast<ReviewListDialog*>(&d)) {
            EXPECT_EQ(list->GetTitle(), "Review QuilmoText");
            EXPECT_EQ(list->list()->GetString(0), "Short");
            // The list is sorted by name, so Wonder is in row 1 although it is stored first.
            list->list()->SetSelection(1);
            list->choose();
            return 0;
        }
        auto& review = dynamic_cast<QuilmoTextReviewDialog&>(d);
        EXPECT_EQ(review.GetTitle(), "Wonder");
        EXPECT_EQ(review.body()->GetInsertionPoint(), 0);
        EXPECT_FALSE(review.body()->IsEditable());
        // Position 6 lies just before "wonderful"; closing the review keeps it for the editor.
        review.body()->SetInsertionPoint(6);
        review.close();
        return 0;
    };
    frame->open_review_list();
    EXPECT_EQ(DataStore(file()).settings().last_reviewed_text_id, "w");

    answer = [&](wxDialog& d) {
        auto& editor = dynamic_cast<QuilmoTextBodyEditDialog&>(d);
        EXPECT_EQ(editor.GetTitle(), "Edit Wonder");
        EXPECT_EQ(editor.body()->GetInsertionPoint(), 6) << "where the review left it";
        // The body and the caret are both changed before Cancel. The body is dropped and the
        // position 1 is kept, so the two are stored independently of each other.
        editor.body()->SetValue("Hi");
        editor.body()->SetInsertionPoint(1);
        editor.cancel();
        return 0;
    };
    frame->open_last_reviewed_text_editor();
    {
        DataStore again(file());
        EXPECT_EQ(again.find_by_id("w")->text, "Hello wonderful world") << "Cancel keeps the body";
        EXPECT_EQ(again.text_caret_position(*again.find_by_id("w")), 1) << "and stores the caret";
    }

    // Saved: the body as the field holds it, the caret within it, the snippet current.
    answer = [&](wxDialog& d) {
        auto& editor = dynamic_cast<QuilmoTextBodyEditDialog&>(d);
        editor.body()->SetValue("Hi there");
        editor.body()->SetInsertionPoint(3);
        editor.save();
        EXPECT_TRUE(editor.saved_item());
        return 0;
    };
    frame->open_last_reviewed_text_editor();
    EXPECT_TRUE(heard("Wonder saved"));
    EXPECT_EQ(frame->current_item_id(), "w");
    {
        DataStore again(file());
        EXPECT_EQ(again.find_by_id("w")->text, "Hi there");
        EXPECT_EQ(again.text_caret_position(*again.find_by_id("w")), 3);
    }

    // A stored position past a shortened body stands at its end.
    ASSERT_TRUE(store->remember_text_caret_position("w", 500).ok());
    answer = [&](wxDialog& d) {
        auto& editor = dynamic_cast<QuilmoTextBodyEditDialog&>(d);
        // "Hi there" has eight characters, so the stored 500 is brought down to 8, the position
        // behind the last one.
        EXPECT_EQ(editor.body()->GetInsertionPoint(), 8);
        return wxID_CANCEL;
    };
    frame->open_last_reviewed_text_editor();

    // The id of the last reviewed text stays in the settings but now names no snippet, so one
    // sentence is spoken and no editor opens.
    ASSERT_TRUE(store->remove("w").ok());
    said.clear();
    frame->open_last_reviewed_text_editor();
    EXPECT_EQ(said, (std::vector<std::string>{"No QuilmoText selected for editing"}));
}

// Sends the window the words another start of the program would pass on. `opened` records which
// dialog each one brought up, and each dialog is cancelled.
TEST_F(TextsManager, TheRunningCopysWordsOpenTheirListsAndGoBackToTheTray) {
    AppSettings tray;
    tray.minimize_to_tray = true;
    open({snippet("a", "Alpha")}, tray);
    std::vector<std::string> opened;
    answer = [&](wxDialog& d) {
        if (dynamic_cast<PasteListDialog*>(&d)) opened.push_back("paste list");
        if (dynamic_cast<ReviewListDialog*>(&d)) opened.push_back("review list");
        if (dynamic_cast<QuilmoTextBodyEditDialog*>(&d)) opened.push_back("body editor");
        return wxID_CANCEL;
    };
    for (const std::string word : {"list", "view", "edit_text"}) {
        // Shown again in each round, so the hidden state checked afterwards was brought about by
        // this word.
        frame->Show();
        frame->on_instance_word(word);
        EXPECT_FALSE(frame->IsShown()) << word << ": back in the tray, though it was showing";
    }
    // Two entries for three words: no text was reviewed yet, so "edit_text" speaks a sentence and
    // opens nothing, but still goes back to the tray.
    EXPECT_EQ(opened, (std::vector<std::string>{"paste list", "review list"}));
    EXPECT_TRUE(heard("No QuilmoText selected for editing"));
    // "hidden" and a word the window does not know leave it as it is.
    for (const std::string word : {"hidden", "something"}) {
        frame->Show();
        frame->on_instance_word(word);
        EXPECT_TRUE(frame->IsShown()) << word;
    }
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(frame->ended());
}

TEST_F(TextsManager, TheCommandCentreFindsACommandByEveryTypedWordAndRunsIt) {
    open({snippet("a", "Alpha"), snippet("b", "Bravo")});
    const auto table = frame->command_definitions();
    // The number of commands is fixed here on purpose of the comparison below it: a command added
    // to or taken from the table has to change this line as well.
    ASSERT_EQ(table.size(), 21u);
    auto matching = [&](const std::string& typed) {
        std::vector<std::string> names;
        for (const auto& c : table)
            if (shell::command_matches(c, typed, shell::MatchRule::AllWords, false))
                names.push_back(c.name);
        return names;
    };
    // The typed words may stand in another order than in the name.
    EXPECT_EQ(matching("clipboard edit"), (std::vector<std::string>{"Edit Clipboard Entry"}));
    // A typed word may be the beginning of a longer one: "clip" fits both "Clipboard" and "Clip",
    // so two commands are found.
    EXPECT_EQ(matching("convert clip"),
              (std::vector<std::string>{"Convert Clipboard Entry to QuilmoText",
                                        "Convert Clipboard Entry to Quilmo Clip"}));
    // "reorder" is not in the name that is found, so the match looks at more of a command than its
    // name; the next line finds one by its shortcut.
    EXPECT_EQ(matching("reorder up"), (std::vector<std::string>{"Move Up"}));
    EXPECT_EQ(matching("control+shift+s"), (std::vector<std::string>{"Sort Current List"}));
    EXPECT_TRUE(matching("nothing like it").empty());
    // The command works on the selected row. From row 0 it puts Alpha below Bravo.
    select(0);
    for (const auto& c : table)
        if (c.name == "Move Down") c.handler();
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"b", "a"}));
}

// Goes through ask_text and not through the properties dialog: the name is typed and the body
// comes from the clipboard.
TEST_F(TextsManager, ANewSnippetFromTheClipboardIsStoredLastAndWaitsForAnAbbreviation) {
    open({snippet("a", "Alpha")});
    ASSERT_TRUE(platform::set_clipboard_text_persistent("Copied\r\nbody"));
    // The spaces around the name are removed before it is stored and spoken.
    answers = {"  From clipboard "};
    frame->create_text_from_clipboard_command(false);
    EXPECT_EQ(asked, (std::vector<std::string>{"New QuilmoText from Clipboard"}));
    EXPECT_TRUE(heard("Item added: From clipboard"));
    DataStore again(file());
    ASSERT_EQ(again.texts().size(), 2u);
    const QuilmoText& made = again.texts().back();
    EXPECT_EQ(made.name, "From clipboard");
    // The line end is kept exactly as it was on the clipboard.
    EXPECT_EQ(made.text, "Copied\r\nbody");
    EXPECT_FALSE(made.enabled);
    EXPECT_TRUE(made.speak_expansion);
    EXPECT_EQ(made.speech_mode, SPEECH_MODE_NAME);

    // A name of spaces is refused with a box, and the count below shows that nothing was stored.
    answers = {"   "};
    frame->create_text_from_clipboard_command(false);
    EXPECT_EQ(last_prompt_text(prompts.shown), "Enter a name.");
    EXPECT_EQ(DataStore(file()).texts().size(), 2u);
}

// The hotkey area as another program's grabs leave it: the combinations in
// `held` are refused, every other one recorded with its callback.
class RecordingHotkeys : public platform::HotkeysBackend {
  public:
    // The combination arrives as a view and is copied into the map, because the text behind it
    // need not outlast the call. A held combination returns before anything is recorded.
    bool register_hotkey(int id, std::string_view combination,
                         platform::HotkeyCallback callback) override {
        if (held.count(std::string(combination))) return false;
        registered[id] = {std::string(combination), std::move(callback)};
        return true;
    }
    // True only for an id that was recorded, as erase() returns the number of entries it removed.
    bool unregister_hotkey(int id) override { return registered.erase(id) > 0; }
    void fire(int id) {
        // The callback is copied before it runs: it may unregister hotkeys, and erasing its own
        // entry would otherwise destroy the function while it is running. An id without a
        // registration throws from at().
        const auto callback = registered.at(id).second;
        callback(id);
    }
    // Leaves the callbacks out, since functions cannot be compared; what remains can be checked
    // against a plain map.
    std::map<int, std::string> combinations() const {
        std::map<int, std::string> out;
        for (const auto& [id, grab] : registered) out[id] = grab.first;
        return out;
    }
    std::map<int, std::pair<std::string, platform::HotkeyCallback>> registered;
    std::set<std::string> held;
};

// Returns the entries' texts in the store's order and not their ids, because the ids of captured
// entries are not known to a test.
std::vector<std::string> history_ids(const DataStore& store) {
    std::vector<std::string> ids;
    for (const auto& e : store.clipboard_history()) ids.push_back(e.text);
    return ids;
}

// Uses a recording backend in place of the desktop's hotkeys, with one combination held elsewhere.
// Callbacks are fired by id, so no key has to be pressed except the Escape sent further down.
TEST_F(TextsManager, ThirteenHotkeysAreTakenSaveOneHeldElsewhereAndTheHistoryKeyShowsAndHides) {
    auto hotkeys = std::make_shared<RecordingHotkeys>();
    hotkeys->held = {"alt+shift+2"};
    // In place before open(), because the window takes its hotkeys while it is being made.
    platform::set_hotkeys_for_testing(hotkeys);
    global_hotkeys = true;
    history = {{"h1", "newest", "2026-01-02T10:00:00"}};
    open({snippet("a", "Alpha")});
    std::map<int, std::string> expected = {
        {7103, "alt+shift+F11"}, {7101, "alt+shift+F9"}, {7102, "alt+shift+F10"}};
    // The recent entries use the ids 7200 to 7209. Entry 10 gets 7209 and the digit 10 % 10 = 0;
    // entry 2 would be 7201 and is left out because its combination is held.
    for (int n = 1; n <= 10; ++n)
        if (n != 2) expected[7199 + n] = "alt+shift+" + std::to_string(n % 10);
    EXPECT_EQ(hotkeys->combinations(), expected) << "the held one alone is left out";
    EXPECT_EQ(frame->hotkey_actions().at(7209), "clipboard_recent_10");
    EXPECT_EQ(frame->hotkey_actions().count(7201), 0u);
    // The part behind the prefix is no number, so the action is unknown and the result is false.
    EXPECT_FALSE(frame->handle_global_hotkey_action("clipboard_recent_x"));
    EXPECT_TRUE(said.empty()) << "a refusal is silent: " << said.front();

    // The history hotkey shows the clipboard page, then hides the window; Escape
    // hides it too while it was opened that way.
    frame->Hide();
    // The same key shows the window and then hides it, so the three calls end with it showing
    // again, ready for Escape.
    hotkeys->fire(7101);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->clipboard_page_showing());
    hotkeys->fire(7101);
    EXPECT_FALSE(frame->IsShown());
    hotkeys->fire(7101);
    ASSERT_TRUE(frame->IsShown());
    shell::testing::keys_to(frame, frame->clipboard_list, "Escape");
    EXPECT_TRUE(platform::testing::wait_until([&] { return !frame->IsShown(); }, 10s))
        << "Escape did not hide the window the hotkey opened";

    // The setting read as off while the keys are still taken: they say so, nothing more.
    store->settings().clipboard_history_enabled = false;
    // The setting was changed in memory without apply_options(), so the keys are still registered.
    // The exact list of two sentences also shows that the showing and hiding above said nothing.
    hotkeys->fire(7200);
    hotkeys->fire(7101);
    EXPECT_EQ(said, (std::vector<std::string>{"Clipboard History is disabled",
                                              "Clipboard History is disabled"}));
    EXPECT_FALSE(frame->IsShown());

    // History off in the options: only the running confirmation stays.
    store->settings().clipboard_history_enabled = true;
    OptionsValues values{dir.path().string(), store->settings(), false};
    values.settings.clipboard_history_enabled = false;
    frame->apply_options(values);
    EXPECT_EQ(hotkeys->combinations(), (std::map<int, std::string>{{7103, "alt+shift+F11"}}));
    // Destroyed here and not in TearDown(), because the check that follows needs the window gone
    // while the recording backend is still in place.
    frame->Destroy();
    frame = nullptr;
    settle();
    EXPECT_TRUE(hotkeys->registered.empty()) << "the end gives every key back";
    platform::set_hotkeys_for_testing(nullptr);
}

// Marks entries with real keys, then takes the paste sequence one text at a time. It repeats this
// after a deletion, after clearing and after a copy, since the marks and the sequence do not end
// together in each case.
TEST_F(TextsManager, MarksFollowCommaSpaceFullStopAndSlashAndPasteInMarkingOrder) {
    history = {{"h1", "one", "2026-01-03T10:00:00"},
               {"h2", "two", "2026-01-02T10:00:00"},
               {"h3", "three \r\n", "2026-01-01T10:00:00"}};
    AppSettings settings;
    settings.clipboard_separator = "Vertical bar";
    scheduler = &clock;
    open({snippet("a", "Alpha")}, settings);
    frame->focus_clipboard_tab();
    auto marked = [&] { return frame->marked_clipboard_ids(); };
    auto column = [&] {
        std::vector<std::string> shown;
        for (int r = 0; r < frame->clipboard_list->GetItemCount(); ++r)
            shown.push_back(frame->clipboard_list->GetTextValue(unsigned(r), 0).utf8_string());
        return shown;
    };
    const std::vector<std::string> h3_h2 = {"h3", "h2"};
    // From the first row: comma marks h1, two Downs and space mark h3, Up and comma mark h2, and
    // Up and full stop take the mark from h1 again. What is left is h3, h2, the order of marking
    // and not of the list.
    shell::testing::keys_to(frame, frame->clipboard_list,
                            "comma Down Down space Up comma Up period");
    EXPECT_TRUE(platform::testing::wait_until([&] { return marked() == h3_h2; }, 10s))
        << "marked " << marked().size();
    EXPECT_EQ(column(), (std::vector<std::string>{"", "Selected", "Selected"}));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string(), "2 clipboard entries marked");
    EXPECT_TRUE(said.empty()) << "marking is not spoken";

    // A marked entry deleted leaves the sequence and its totals.
    shell::testing::keys_to(frame, frame->clipboard_list, "comma");
    ASSERT_TRUE(platform::testing::wait_until([&] { return marked().size() == 3u; }, 10s));
    prompts.answer = [](const shell::Question&) { return shell::Answer::Yes; };
    // Row 1 is h2, the middle mark. With it deleted the sequence is h3, h1, which is why the
    // totals below are two.
    shell::focus_list_row(frame->clipboard_list, 1);
    // Deleting works only with the focus in the clipboard list or on its button.
    ASSERT_TRUE(shell::testing::focus_on(frame, frame->clipboard_list));
    frame->on_clipboard_delete();
    EXPECT_EQ(last_prompt_text(prompts.asked), "Delete this clipboard entry?");
    EXPECT_TRUE(heard("Clipboard entry deleted"));
    // Takes the next text and writes it with its place, as in "one 2/2"; a supply that holds no
    // item becomes "nothing".
    auto next = [&]() -> std::string {
        const PasteSupply supply = frame->next_marked_clipboard_text_for_paste();
        if (const auto* item = std::get_if<SequentialPasteItem>(&supply))
            return item->text + " " + std::to_string(item->index) + "/" +
                   std::to_string(item->total);
        return "nothing";
    };
    EXPECT_EQ(next(), "three 1/2") << "trailing white space is not pasted";
    EXPECT_EQ(next(), "one 2/2");
    EXPECT_EQ(next(), "nothing") << "the last one ends the sequence";
    EXPECT_TRUE(marked().empty());
    // The list is redrawn by posted work, so its column is compared after that work has run.
    clock.run_posted();
    EXPECT_EQ(column(), (std::vector<std::string>{"", ""}));

    // Slash clears the marks, and says when there were none.
    said.clear();
    shell::testing::keys_to(frame, frame->clipboard_list, "slash");
    EXPECT_TRUE(
        platform::testing::wait_until([&] { return heard("No clipboard entries selected"); }, 10s));
    shell::focus_list_row(frame->clipboard_list, 0);
    shell::testing::keys_to(frame, frame->clipboard_list, "comma slash");
    EXPECT_TRUE(platform::testing::wait_until(
        [&] { return heard("All marked clipboard entries cleared"); }, 10s));
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(next(), "nothing");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string(), "Clipboard selections cleared");

    // Copy joins the marked entries with the separator and clears the marks, but
    // the sequence still pastes them one by one.
    shell::focus_list_row(frame->clipboard_list, 1);  // three
    frame->mark_selected_clipboard_entry();
    shell::focus_list_row(frame->clipboard_list, 0);  // one
    frame->mark_selected_clipboard_entry();
    said.clear();
    const auto before_copy = platform::clipboard_sequence_number();
    frame->on_clipboard_copy();
    EXPECT_EQ(said, (std::vector<std::string>{"2 clipboard entries ready to paste"}));
    // The joined copy keeps the white space and line end of "three", whereas the sequence below
    // drops them for pasting.
    EXPECT_EQ(platform::get_clipboard_text(), std::optional<std::string>("three \r\n|one"));
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(column(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(next(), "three 1/2");
    EXPECT_EQ(next(), "one 2/2");
    // The number has to change first. Without this wait capture_caught_up() could be satisfied by
    // the old number, and the history would be compared before the copy was noticed.
    ASSERT_TRUE(platform::testing::wait_until(
        [&] { return platform::clipboard_sequence_number() != before_copy; }, 5s));
    ASSERT_TRUE(capture_caught_up());
    EXPECT_EQ(history_ids(DataStore(file())), (std::vector<std::string>{"one", "three \r\n"}))
        << "our own copy is no new entry";
}

// Writes to the real clipboard one text at a time and moves the manual clock where an own write
// has to expire. The history is expected newest first.
TEST_F(TextsManager, CopiesAreCapturedAsTheyHappenAndTheProgramsOwnStayOutOnceForThreeSeconds) {
    scheduler = &clock;
    // On the clipboard before the window opens, and missing from each list below: what was there
    // at the start is not captured.
    ASSERT_TRUE(platform::set_clipboard_text_persistent("there at the start"));
    open({snippet("a", "Alpha")});
    // Each write is taken in on its own.
    auto written = [&](const std::function<bool()>& write) {
        const auto before = platform::clipboard_sequence_number();
        ASSERT_TRUE(write());
        ASSERT_TRUE(platform::testing::wait_until(
            [&] { return platform::clipboard_sequence_number() != before; }, 5s));
        ASSERT_TRUE(capture_caught_up());
    };
    auto copied = [&](const std::string& text) {
        written([&] { return platform::set_clipboard_text_persistent(text); });
    };
    copied("first");
    written([&] { return frame->copy_text_to_clipboard("own"); });
    // Nothing but white space, so it makes no entry.
    copied("   \r\n");
    EXPECT_EQ(history_ids(*store), (std::vector<std::string>{"first"}));
    // The same text as the window's own write a moment ago. That exemption was used up by the
    // write itself, so this copy is captured.
    copied("own");
    // Announces an own write that does not come. After three seconds the notice has expired, and
    // the copy of "late" counts as the user's.
    frame->note_own_clipboard_write("late");
    clock.advance(3s);
    copied("late");
    EXPECT_EQ(history_ids(*store), (std::vector<std::string>{"late", "own", "first"}))
        << "our own write stays out once; an expired one is captured";
    EXPECT_EQ(history_ids(DataStore(file())), history_ids(*store)) << "each capture is saved";
    EXPECT_EQ(frame->clipboard_list->GetItemCount(), 3u);
    EXPECT_EQ(shell::selected_row(frame->clipboard_list), std::optional<size_t>(0));
}

// Types an abbreviation into another program's window with the engine running. The clipboard
// carries the snippet and then gets its old text back, and neither write may appear in the
// history.
TEST_F(TextsManager, AnExpansionLeavesNoClipboardEntryNeitherTheSnippetNorTheTextPutBack) {
    scheduler = &clock;
    start_engine = true;
    ASSERT_TRUE(platform::set_clipboard_text_persistent("before"));
    open({snippet("sig", "Signature", "sig", "Kind regards")});
    // Another program's field, which writes its text to a file at every change.
    const std::string title = "Texts paste target " + std::to_string(::getpid());
    const fs::path out = dir / "target.txt";
    platform::ChildProcess target(
        {"/usr/bin/python3",
         (quilmo::testing::source_dir() / "texts/tests/text_target.py").string(), "entry",
         out.string(), title});
    platform::WindowHandle window = 0;
    // The assignment inside the condition keeps the handle for later. The output file must exist
    // as well, which shows that the target has started its work.
    ASSERT_TRUE(platform::testing::wait_until(
        [&] { return (window = shell::testing::window_titled(title)) != 0 && fs::exists(out); },
        20s));
    platform::raise_and_activate(window);
    ASSERT_TRUE(platform::testing::wait_until(
        [&] {
            return platform::foreground_window() == window &&
                   platform::focused_control_kind(target.pid()) == platform::FocusKind::Ordinary;
        },
        10s));
    shell::testing::send_keys("s i g space");
    // The space that ends the abbreviation is part of the result, behind the inserted text.
    ASSERT_TRUE(platform::testing::wait_until(
        [&] { return texts::testing::read_bytes(out) == "Kind regards "; }, 15s))
        << texts::testing::read_bytes(out);
    // The old text is put back some time after the paste, so it is awaited before the capture is
    // asked whether it has caught up.
    ASSERT_TRUE(platform::testing::wait_until(
        [&] { return platform::get_clipboard_text() == std::optional<std::string>("before"); },
        10s));
    ASSERT_TRUE(capture_caught_up());
    EXPECT_EQ(history_ids(*store), std::vector<std::string>{})
        << "neither the snippet nor the old text put back is a copy of the user's";
    // The counter-check: a copy made now is captured, so the empty history above does not come
    // from a capture that had stopped.
    const auto before = platform::clipboard_sequence_number();
    ASSERT_TRUE(platform::set_clipboard_text_persistent("after"));
    ASSERT_TRUE(platform::testing::wait_until(
        [&] { return platform::clipboard_sequence_number() != before; }, 5s));
    ASSERT_TRUE(capture_caught_up());
    ASSERT_EQ(store->clipboard_history().size(), 1u);
    EXPECT_EQ(store->clipboard_history()[0].text, "after");
}

// Takes one entry through two conversions, into a snippet and into a Quilmo Clip, and then deletes
// the other. The first entry has to come through both conversions unchanged, line end included.
TEST_F(TextsManager, AClipboardEntryBecomesASnippetOrAQuilmoClipAndIsDeletedFromItsListOnly) {
    history = {{"h1", "Kind regards\r\n", "2026-01-02T10:00:00"},
               {"h2", "Second", "2026-01-01T10:00:00"}};
    open({snippet("a", "Alpha")});
    frame->focus_clipboard_tab();
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<QuilmoTextPropertiesDialog&>(d);
        EXPECT_EQ(dialog.GetTitle(), "New QuilmoText");
        // The dialog gets the entry's text with its line end; the clip further down is copied
        // without it.
        EXPECT_EQ(dialog.text_field()->GetValue().utf8_string(), "Kind regards\r\n");
        dialog.name_field()->SetValue("Regards");
        press(dialog.FindWindow(wxID_OK));
        return 0;
    };
    frame->on_clipboard_to_text();
    EXPECT_TRUE(heard("Item added: Regards"));
    EXPECT_FALSE(frame->clipboard_page_showing()) << "the texts page shows the new snippet";
    EXPECT_EQ(DataStore(file()).texts().size(), 2u);

    // Slot 3: the text without its line end on the clipboard, the slot's script
    // asked of the screen reader.
    frame->focus_clipboard_tab();
    shell::focus_list_row(frame->clipboard_list, 0);
    // Created before the command runs, so the request cannot slip past it.
    shell::testing::HeardLog log;
    answer = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<QuilmoClipSlotDialog&>(d);
        // The rows count from 0, so row 2 is slot 3.
        dialog.list()->SetSelection(2);
        press(dialog.FindWindow(wxID_OK));
        return 0;
    };
    said.clear();
    frame->on_clipboard_to_clip();
    EXPECT_EQ(said, (std::vector<std::string>{"Copied to Quilmo Clip 3"}));
    EXPECT_EQ(platform::get_clipboard_text(), std::optional<std::string>("Kind regards"));
    EXPECT_TRUE(platform::testing::wait_until(
        [&] { return log.heard("script", "CopyClipThreeText"); }, 10s))
        << "the stand-in got no script request";

    // Delete does nothing from outside the clipboard list and its button; No keeps it.
    ASSERT_TRUE(shell::testing::focus_on(frame, frame->clipboard_search));
    frame->on_clipboard_delete();
    EXPECT_TRUE(prompts.asked.empty());
    shell::focus_list_row(frame->clipboard_list, 1);
    ASSERT_TRUE(shell::testing::focus_on(frame, frame->clipboard_list));
    prompts.answer = [](const shell::Question&) { return shell::Answer::No; };
    frame->on_clipboard_delete();
    // Counted from the start of the test: the call from the search field added no question, and
    // this one was answered with No.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(store->clipboard_history().size(), 2u);
    prompts.answer = [](const shell::Question&) { return shell::Answer::Yes; };
    frame->on_clipboard_delete();
    EXPECT_TRUE(heard("Clipboard entry deleted"));
    EXPECT_EQ(history_ids(DataStore(file())), (std::vector<std::string>{"Kind regards\r\n"}));
    EXPECT_EQ(shell::selected_row(frame->clipboard_list), std::optional<size_t>(0))
        << "the last row deleted selects the new last";
}

// Puts the focus on each control in turn and compares the beginning of the help text, so the
// longer rest of a text can be reworded without touching this test.
TEST_F(TextsManager, ContextHelpNamesTheFocusedControlAndTheTwoDeleteButtonsApart) {
    history = {{"h1", "one", "2026-01-02T10:00:00"}};
    open({snippet("a", "Alpha")});
    const struct {
        wxWindow* control;
        bool clipboard_page;
        std::string begins;
    } cases[] = {
        {frame->list, false, "This is the QuilmoTexts list.\nUse Up Arrow"},
        {frame->delete_button, false, "This button deletes the selected QuilmoText after"},
        {frame->category_choice, false, "This is the Category combo box."},
        {frame->clipboard_list, true, "This is the Clipboard History list.\nUse Control+F"},
        {frame->clipboard_search, true, "This is the Clipboard Search field."},
        {frame->clipboard_buttons[2], true, "This button deletes the selected clipboard history"},
        {frame->clipboard_buttons[4], true,
         "This button copies the selected clipboard entry to "
         "the clipboard and asks the screen reader"},
    };
    for (const auto& c : cases) {
        // A control takes the focus only while its page is showing, so the page is changed first.
        c.clipboard_page ? frame->focus_clipboard_tab() : frame->focus_texts_tab();
        ASSERT_TRUE(shell::testing::focus_on(frame, c.control)) << c.begins;
        // rfind() with position 0 looks at the start alone, so a result of 0 means that the text
        // begins with these words.
        EXPECT_EQ(frame->context_help_text().rfind(c.begins, 0), 0u) << c.begins;
    }
    // The notebook has no text of its own, so the general one for the window is expected.
    ASSERT_TRUE(shell::testing::focus_on(frame, frame->notebook));
    EXPECT_EQ(frame->context_help_text().rfind("This is the main QuilmoTexts manager.", 0), 0u);
}

// Needs no manager or data file, just a plain frame as the dialogs' parent, and so stands outside
// the fixture.
TEST(TextsClipSlot, EnterOnTheTwelfthSlotChoosesItsScript) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Clip owner");
    {
        QuilmoClipSlotDialog dialog(frame);
        EXPECT_EQ(dialog.list()->GetCount(), 12u);
        // Row 11 is the twelfth, which gives slot 12 and the script name with "Twelve" in it.
        dialog.list()->SetSelection(11);
        press(dialog.FindWindow(wxID_OK));
        EXPECT_EQ(dialog.script_name(), "CopyClipTwelveText");
        EXPECT_EQ(dialog.slot(), 12);
    }
    {
        // The current sound is found by its path and not by its label. In the second dialog the
        // path differs in one letter's case, matches nothing, and row 0, "No sound", is selected.
        SoundChoiceDialog dialog(frame, "/s/Ding.wav",
                                 {{"No sound", ""}, {"Ding (Windows)", "/s/Ding.wav"}});
        EXPECT_EQ(dialog.list()->GetSelection(), 1);
        SoundChoiceDialog other_case(frame, "/s/ding.wav",
                                     {{"No sound", ""}, {"Ding (Windows)", "/s/Ding.wav"}});
        EXPECT_EQ(other_case.list()->GetSelection(), 0);
    }
    // The blocks above have ended, so the dialogs are destroyed before the frame that owns them.
    frame->Destroy();
}

}  // namespace
