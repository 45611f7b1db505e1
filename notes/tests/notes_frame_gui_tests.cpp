// The advanced window on the virtual desktop with the manual scheduler: notes that
// another process wrote come in within a second and survive the next save and an
// undo, a damaged file is copied before anything is written, the tree's type-ahead,
// the list count spoken after a pause, the Command Centre's matches, the dialogs.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/testing.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "notes/audio_note_dialog.h"
#include "notes/field_dialogs.h"
#include "notes/notes_command_ids.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/read_only_note_dialog.h"
#include "notes/tests/notes_test_support.h"
#include "notes/variant.h"
#include "platform/fake/fake_audio.h"
#include "platform/fake/fake_processes.h"
#include "shell/command_table.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/spell_check_dialog.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo;
using namespace quilmo::notes;
using namespace std::chrono_literals;
using notes::testing::read_bytes;
using notes::testing::write_bytes;
using shell::testing::last_said;
using shell::testing::pump;
using shell::testing::wait_until;

namespace {

// gtest calls this environment's set-up before any test and deletes the object itself. The
// variable is never read; it only gives the registration a place to run during static
// initialisation.
const auto* const notes_frame_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Takes the node by value and overwrites its id, so a test can look the row up or compare the
// stored id without reading it back first.
Json with_id(Json node, const std::string& id) {
    node["id"] = id;
    return node;
}

}  // namespace

// The window runs on a real display but with a manual scheduler, a settable clock and a recording
// speaker. The usual order is write_data(), open(), act, settle(), then compare what was said,
// what was shown and what the file holds. The file is read afresh by file(), so it shows what was
// really written and not the window's state.
class NotesWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        // The window's check for a screen reader looks at this list every 30 seconds of manual
        // time; without the entry a long advance() would close the window.
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
        shell::SpeechVariant v = quilmo_notes_variant().speech;
        v.braille = false;
        // Everything the window speaks lands in `said`. The output keeps a pointer to that vector,
        // so the speaker must not outlive it.
        speaker = std::make_unique<shell::Speaker>(
            v, nullptr, nullptr, std::make_unique<shell::testing::RecordingOutput>(&said));
    }
    void TearDown() override {
        // Null when the test has already closed the window. Otherwise it goes here, with a pump
        // for the deferred deletion, while the scheduler and speaker it points to still exist.
        if (frame) frame->Destroy();
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
    }
    // Goes through the store itself, so the file has the form the window expects. It must come
    // before open(), which reads the file.
    void write_data(const Json& data) { ASSERT_TRUE(NotesStore(dir.path()).save(data)); }
    void open() {
        FrameServices services;
        services.data_dir = dir.path();
        services.speaker = speaker.get();
        services.scheduler = &scheduler;
        // The clock for type-ahead pauses. It is separate from the scheduler: advance() does not
        // move it, and changing `seconds` fires no timer.
        services.seconds = [this] { return seconds; };
        // The place where older data is looked for. In most tests the folder does not exist, so
        // nothing is brought across.
        services.program_folder = dir.path() / "program";
        // Records the request instead of opening another window, so a test can tell from
        // `reopened` whether and where the program would have started again.
        services.open_mode = [this](const std::string& mode, wxWindow*, const fs::path& folder) {
            reopened = {mode, folder};
        };
        frame = new QuilmoNotesFrame(std::move(services));
        frame->Show();
        // Puts the focus on the tree, so keys sent after open() reach the tree unless a test moves
        // the focus.
        shell::force_foreground_window(frame, frame->tree(), quilmo_notes_variant().foreground);
        settle();
    }
    // Runs what the window posted and its short delays (the delayed selection).
    void settle() {
        // Three rounds, because work done in one round may post more for the next. Together they
        // move the manual clock by 450 ms, which counts towards the window's longer timers too.
        for (int i = 0; i < 3; ++i) {
            pump(20ms);
            scheduler.run_posted();
            scheduler.advance(150ms);
        }
        pump(20ms);
    }
    std::string selected_label() { return frame->tree()->row_text(frame->current_tree_item()); }
    // Parses what is on disk at this moment and throws when that is not valid JSON.
    Json file() { return Json::parse(read_bytes(dir.path() / DATA_FILE_NAME)); }

    // Declared first, so the folder is removed last, after the members that may still refer to it.
    notes::testing::TempFolder dir;
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    shell::ManualScheduler scheduler;
    shell::testing::RecordingPrompts prompts;
    std::vector<std::string> said;
    // Declared after `said`, so it is destroyed before the vector its output writes to.
    std::unique_ptr<shell::Speaker> speaker;
    double seconds = 100.0;
    std::pair<std::string, fs::path> reopened;
    // Turns null when the window is really destroyed. The tests that close it wait for that and
    // must not use the frame afterwards.
    wxWeakRef<QuilmoNotesFrame> frame;
};

TEST_F(NotesWindow, AnOutsideQuickNoteComesInSelectedAndSurvivesSaveAndUndo) {
    Json data = default_notes_data();
    data["items"] = Json::array(
        {with_id(make_note("Alpha", "a"), "n1"), with_id(make_category("QuickNotes"), "q")});
    // The category starts collapsed, so finding it expanded later shows that the window opened it
    // to reveal the new note.
    data["expanded_categories"] = Json::array();
    write_data(data);
    open();
    EXPECT_EQ(selected_label(), "Alpha");
    // Taken before Beta is added to the state, so the snapshot holds neither Beta nor the quick
    // note that comes later.
    frame->push_undo("created note Beta");  // an action before the quick note arrives
    frame->state().items.push_back(with_id(make_note("Beta"), "n2"));
    ASSERT_TRUE(frame->save_data());

    // The quick-note process writes through the same store, under the lock; its write
    // is given a modification time of its own, as a clock tick later would.
    const auto quick = NotesStore(dir.path()).save_quick_note("from outside");
    ASSERT_TRUE(quick.result);
    const fs::path written = dir.path() / DATA_FILE_NAME;
    // A write within the same clock tick could leave the modification time unchanged, and the
    // window would not see that the file is new.
    fs::last_write_time(written, fs::last_write_time(written) + 1s);
    // One second is enough for the window to look at the file again and take the outside note in.
    scheduler.advance(1000ms);
    settle();
    EXPECT_EQ(selected_label(), quick.title);
    EXPECT_EQ(frame->editor()->GetValue(), "from outside");
    EXPECT_TRUE(frame->tree()->is_expanded(frame->find_tree_item_by_id("q")));

    ASSERT_TRUE(frame->save_data());
    EXPECT_EQ(file()["items"][1]["children"][0]["text"], "from outside");
    // The snapshot is older than the quick note. Putting it back as it stands would lose that
    // note, so the undo has to carry over what came from outside.
    frame->on_undo();
    settle();
    EXPECT_EQ(last_said(said), "Undid created note Beta");
    const Json after = file();
    ASSERT_EQ(after["items"].size(), 2u);                                 // Beta went
    EXPECT_EQ(after["items"][1]["children"][0]["text"], "from outside");  // the quick note stayed
}

TEST_F(NotesWindow, ADamagedFileIsShownCopiedAndReplacedOnlyAfterTheCopy) {
    // Cut off in the middle of an array, so parsing fails and the whole content must be kept under
    // the other name.
    write_bytes(dir.path() / DATA_FILE_NAME, "{\"items\": [broken");
    open();
    ASSERT_EQ(prompts.shown.size(), 1u);
    // rfind with position 0 returns 0 only when the text starts with the given words. What follows
    // is the reason for the failure and is left open.
    EXPECT_EQ(
        prompts.shown[0].first.rfind(
            "The notes file could not be read. It was kept as quilmo_notes_data.invalid.json. "
            "A new empty file will be used.\n\n",
            0),
        0u);
    EXPECT_EQ(prompts.shown[0].second, "Quilmo Notes");
    EXPECT_EQ(read_bytes(dir.path() / INVALID_COPY_NAME), "{\"items\": [broken");
    EXPECT_EQ(read_bytes(dir.path() / DATA_FILE_NAME), "{\"items\": [broken");  // not yet written
    // The first write after the damaged read; only now may the unreadable file be replaced.
    ASSERT_TRUE(frame->save_data());
    EXPECT_EQ(file()["notes_mode"], "advanced");
}

TEST_F(NotesWindow, OlderDataIsCopiedInOnceWithItsAttachments) {
    // The same path open() passes as the program folder.
    const fs::path program = dir.path() / "program";
    Json legacy = default_notes_data();
    legacy["items"] = Json::array({with_id(make_note("Legacy", "old text"), "n1")});
    // The first of the four places wins: Data's older name before the program folder's.
    write_bytes(program / "Data" / "quilmo_notes.json", legacy.dump());
    // Holds no notes, so choosing this one by mistake would leave "Legacy" out of the tree.
    write_bytes(program / "quilmo_notes_data.json", default_notes_data().dump());
    write_bytes(program / "Attachments" / "n1" / "a.txt", "older");  // Data has none of its own
    // The same path exists on both sides. The older attachment replaces it, while n2, which the
    // older data does not have, is left alone.
    write_bytes(dir.path() / "Attachments" / "n1" / "a.txt", "ours");
    write_bytes(dir.path() / "Attachments" / "n2" / "keep.txt", "kept");
    open();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(selected_label(), "Legacy");
    EXPECT_EQ(file()["items"][0]["text"], "old text");
    EXPECT_EQ(read_bytes(dir.path() / "Attachments" / "n1" / "a.txt"), "older");
    EXPECT_EQ(read_bytes(dir.path() / "Attachments" / "n2" / "keep.txt"), "kept");
}

TEST_F(NotesWindow, OlderAttachmentsThatCannotBeCopiedAreSaidAndTheDataStays) {
    const fs::path program = dir.path() / "program";
    Json legacy = default_notes_data();
    legacy["items"] = Json::array({with_id(make_note("Legacy"), "n1")});
    write_bytes(program / "Data" / "quilmo_notes_data.json", legacy.dump());
    // An empty collection in a later place; the note comes across only if the file in Data is
    // preferred.
    write_bytes(program / "quilmo_notes.json", default_notes_data().dump());
    write_bytes(program / "Data" / "Attachments" / "n1" / "a.txt", "older");
    // A plain file stands where the folder n1 has to be made, so copying the attachment fails
    // while copying the data file still works.
    write_bytes(dir.path() / "Attachments" / "n1", "a file where the folder goes");
    open();
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The message names the full path of the destination, so the expected text is put together
    // from the temporary folder.
    EXPECT_EQ(prompts.shown[0].first.rfind("Older QuilmoNotes data was found but could not be "
                                           "copied to " +
                                               (dir.path() / DATA_FILE_NAME).string() + ".\n\n",
                                           0),
              0u);
    EXPECT_EQ(selected_label(), "Legacy");  // the data file itself came across
}

TEST_F(NotesWindow, EveryNoteCommandOfTheMenusAndKeysReachesItsHandler) {
    Json data = default_notes_data();
    // The only row is a category, so no note, attachment or link can be selected and each command
    // has to answer with its refusal.
    data["items"].push_back(with_id(make_category("Work"), "w"));
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "Work category");
    // A category is selected: each note command answers in its own words.
    const struct Case {
        int id;
        const char* said;
    } cases[] = {
        {ID_ATTACH_FILE, "Select a note first"},
        {ID_ATTACH_FOLDER, "Select a note first"},
        {ID_OPEN_ATTACHMENT_FOLDER, "Select a note first"},
        {ID_RECORD_AUDIO, "Select a note first"},
        {ID_ADD_LINK, "Select a note first"},
        {ID_DELETE_LINK, "Select a note first"},
        {ID_ADVANCED_NOTE, "Select a note first"},
        {ID_RELATED_NOTES, "Select a note first"},
        {ID_OPEN_ATTACHMENT, "Select an attachment first"},
        {ID_OPEN_LINK, "Select a link first"},
        {ID_RENAME_LINK, "Select a link first"},
        {ID_COPY_LINK, "Select a link first"},
        {ID_BACK, "No previous note"},
    };
    for (const Case& c : cases) {
        // Cleared for each command, so a sentence left by the one before cannot pass for this
        // answer.
        said.clear();
        // The event goes straight to the frame, so the test covers the id's binding to its handler
        // without opening a menu.
        wxCommandEvent event(wxEVT_MENU, c.id);
        frame->ProcessWindowEvent(event);
        settle();
        // Looks through everything said, because other speech may come along with the answer. A
        // failure prints the id and the last words.
        EXPECT_NE(std::find(said.begin(), said.end(), c.said), said.end())
            << c.id << ": " << (said.empty() ? "nothing" : last_said(said));
    }
    // The ones that ask for a file or a folder first.
    for (int id : {ID_EXPORT_SELECTED, ID_EXPORT_ALL, ID_IMPORT_FOLDER}) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
        settle();
    }
    // The two exports ask for a file to save and the import asks for a folder. The prompts have no
    // answer set, so the commands stop there.
    EXPECT_EQ(prompts.save_requests.size(), 2u);
    EXPECT_EQ(prompts.folder_requests.size(), 1u);
}

TEST_F(NotesWindow, TypedLettersWithinAPauseSearchTogether) {
    Json data = default_notes_data();
    // The order matters for the steps below: the search goes down from the selected row.
    for (const char* title : {"Alpha", "Sugar", "Shopping", "Salt", "Shelf"})
        data["items"].push_back(make_note(title));
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "Alpha");
    EXPECT_TRUE(frame->move_tree_to_typeahead("s"));
    EXPECT_EQ(selected_label(), "Sugar");
    // 1.2 seconds is still within the pause, so "h" is added to "s" and "sh" finds Shopping,
    // passing over Salt, which comes later and would match "s" alone.
    seconds += 1.2;
    EXPECT_TRUE(frame->move_tree_to_typeahead("h"));
    EXPECT_EQ(selected_label(), "Shopping");
    EXPECT_EQ(last_said(said), "Shopping");
    seconds += 2.0;  // a longer pause: "h" alone, and no row starts with it
    EXPECT_FALSE(frame->move_tree_to_typeahead("h"));
    EXPECT_EQ(selected_label(), "Shopping");
    // The clock has not moved since the failed "h", yet "s" still finds a row: a letter that
    // matched nothing does not spoil the next one. From Shopping the next row with "s" is Salt.
    EXPECT_TRUE(frame->move_tree_to_typeahead("s"));
    EXPECT_EQ(selected_label(), "Salt");
}

TEST_F(NotesWindow, AListSaysItsCountOnlyWhenTheFocusStays) {
    Json data = default_notes_data();
    data["items"].push_back(make_note("Alpha"));
    write_data(data);
    open();
    // Drops what opening the window said, so the silence checked below belongs to the list alone.
    said.clear();
    frame->attachments()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return frame->attachments()->HasFocus(); }));
    // 649 ms and then 1 ms fix the delay at exactly 650 ms.
    scheduler.advance(649ms);
    EXPECT_TRUE(said.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(said, std::vector<std::string>{"empty"});

    said.clear();
    frame->links()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return frame->links()->HasFocus(); }));
    // Leaves the list before its 650 ms are over. The 700 ms that follow would be enough for the
    // count if leaving did not cancel it.
    frame->tree()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return !frame->links()->HasFocus(); }));
    scheduler.advance(700ms);
    EXPECT_TRUE(said.empty());
}

TEST_F(NotesWindow, TheCommandCentreFindsCommandsByEveryWord) {
    write_data(default_notes_data());
    open();
    const auto commands = frame->command_definitions();
    // The exact number is pinned: adding or removing a command needs a change here, and the index
    // 4 used below depends on the order as well.
    ASSERT_EQ(commands.size(), 50u);
    // Gives the names in the order the matcher returns them, so the comparisons also fix the
    // order.
    auto names = [&](const std::string& typed) {
        std::vector<std::string> out;
        for (size_t i : shell::matching_commands(commands, typed, shell::MatchRule::AllWords, true))
            out.push_back(commands[i].name);
        return out;
    };
    // Neither name contains "text", so the search reads more than the names, and every typed word
    // has to be found.
    EXPECT_EQ(names("copy text"), (std::vector<std::string>{"Copy Note", "Copy Note and Fields"}));
    // A shortcut typed out in words finds its command too.
    EXPECT_EQ(names("control+shift+d"), std::vector<std::string>{"Advanced Note Fields"});
    EXPECT_EQ(names("food"), std::vector<std::string>{"New Note from Template"});
    EXPECT_TRUE(names("xyzzy").empty());
    EXPECT_EQ(shell::command_line_text(commands[4]), "Import Text Files from Folder");
}

TEST_F(NotesWindow, ANoteLoadsAtItsStoredCaretAndSavesItBackInStoredUnits) {
    Json data = default_notes_data();
    Json note = with_id(make_note("Plan", "ab\ncd\nef"), "p");
    note["fields"] =
        Json::array({{{"name", ""}, {"text", "x"}}, {{"name", "Body"}, {"text", "y"}}});
    data["items"].push_back(note);
    data["cursor_positions"] = {{"p", 6}};  // after "cd": its break counted twice
    write_data(data);
    open();
    // The stored 6 counts each break as two: a, b, two for the break, c, d. The editor counts a
    // break once, so the same place is 5.
    EXPECT_EQ(frame->editor()->GetInsertionPoint(), 5);
    ASSERT_EQ(frame->field_buttons().size(), 2u);
    EXPECT_EQ(frame->field_buttons()[0]->GetLabel(), "Copy field");
    EXPECT_EQ(frame->field_buttons()[1]->GetLabel(), "Copy Body");
    frame->editor()->SetInsertionPoint(8);  // the end
    frame->save_current_text();
    // The editor's end is 8, and the two breaks before it add one each, which gives 10.
    EXPECT_EQ(file()["cursor_positions"]["p"], 10);
}

TEST_F(NotesWindow, TheTreeContextMenuPassesTheAtSpiCheck) {
    Json data = default_notes_data();
    Json work = make_category("Work");
    work["children"].push_back(make_note("Alpha", "text"));
    data["items"].push_back(std::move(work));
    write_data(data);
    open();
    // This note kept the id it was made with, so the test reads it from the file to find the row.
    frame->select_tree_item(
        frame->find_tree_item_by_id(file()["items"][0]["children"][0]["id"].get<std::string>()));
    // Starts at a value the checker is not expected to give, so the comparison at the end also
    // fails when the check never ran.
    int result = -1;
    // The menu's own loop runs the check.
    shell::testing::Poller poller(
        [&] {
            const std::string checker =
                (quilmo::testing::source_dir() / "notes/tests/menu_names_check.py").string();
            // The checker gets this process's id to find the right application. Its error output
            // is joined to the rest, so a failure shows all of it.
            const auto run =
                platform::testing::run("/usr/bin/python3 " + platform::testing::quoted(checker) +
                                       " " + std::to_string(::getpid()) + " 2>&1");
            if (run.exit_code != 0) ADD_FAILURE() << run.output;
            result = run.exit_code;
            // Closes the menu; without it the blocking call below would not return.
            shell::testing::send_keys("Escape");
            return true;
        },
        [] { shell::testing::send_keys("Escape"); });
    frame->show_tree_context_menu();
    EXPECT_EQ(result, 0);
}

TEST_F(NotesWindow, TheWindowAndItsDialogsPassTheAtSpiCheck) {
    Json data = default_notes_data();
    data["items"].push_back(make_note("Alpha", "text"));
    write_data(data);
    open();
    EXPECT_EQ(shell::testing::atspi_names_check("Alpha - Quilmo Notes"), 0);
    // Takes over the dialog: shows it, finds it by its title on the accessibility bus, and
    // destroys it. The last pump lets the deletion happen before the next dialog is built.
    auto check = [&](wxDialog* dialog) {
        shell::testing::show_modal(*dialog, [&] {
            pump(200ms);
            EXPECT_EQ(shell::testing::atspi_names_check(dialog->GetTitle().utf8_string()), 0)
                << dialog->GetTitle();
        });
        dialog->Destroy();
        pump(50ms);
    };
    check(new TextEntryDialog(frame, "New Note", "Note title"));
    check(new OptionsDialog(frame, "advanced", true, "MP3 320K", "", false, dir.path(),
                            NotesStore(dir.path()).backup_files()));
    check(new FindReplaceDialog(frame, true, "x"));
    check(new SearchAllDialog(frame, "x"));
    check(new SearchResultsDialog(frame, {{"id", 0, "Alpha. Note text. text"}}));
    check(new UndoHistoryDialog(frame, {}));
    check(new MoveToCategoryDialog(frame, {{"Top level", std::nullopt}}));
    check(new NoteChoiceDialog(frame, {{"Alpha", "x"}}, "Recent Notes"));
}

namespace {

// The first dialog of the asked type that is on the screen and in its modal loop, or nullptr.
// Steps poll on that nullptr, so a dialog built but not yet shown is not touched too early.
template <typename T>
T* frame_modal_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown() && d->IsModal()) return d;
    return nullptr;
}

// Cancels every modal dialog, nested ones included, so that blocking calls in the window return
// and a stuck test can end.
void end_frame_modal_dialogs() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
}

/// Steps run one after another, also inside modal loops; each returns true when done.
std::unique_ptr<shell::testing::Poller> steps(std::vector<std::function<bool()>> list) {
    // Shared, so that copies of the lambda made by std::function go on from one common position.
    auto index = std::make_shared<size_t>(0);
    return std::make_unique<shell::testing::Poller>(
        [list, index] {
            while (*index < list.size() && list[*index]()) ++*index;
            return *index == list.size();
        },
        end_frame_modal_dialogs, 20s);
}

/// Answers the next text entry with `text`.
std::function<bool()> enter_text(const std::string& text) {
    // Holds its own copy of the text, because the step runs long after enter_text() has returned.
    return [text] {
        auto* dialog = frame_modal_dialog<TextEntryDialog>();
        if (!dialog) return false;
        dialog->text_box()->ChangeValue(shell::wx(text));
        dialog->EndModal(wxID_OK);
        return true;
    };
}

Json note_with(const std::string& id, const std::string& title, const std::string& text = "") {
    return with_id(make_note(title, text), id);
}

}  // namespace

TEST_F(NotesWindow, EditsMovedFromAreWrittenWithWhatAnotherProcessWroteMeanwhile) {
    Json data = default_notes_data();
    // The QuickNotes category is at index 2; the helper below relies on that place.
    data["items"] = Json::array({note_with("a", "A", "first"), note_with("b", "B", "second"),
                                 with_id(make_category("QuickNotes"), "q")});
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "A");
    const fs::path written = dir.path() / DATA_FILE_NAME;
    // The quick-note process writes under the lock, a clock tick after the window's read.
    auto note_from_outside = [&](const std::string& text) {
        ASSERT_TRUE(NotesStore(dir.path()).save_quick_note(text).result);
        // Moves the time forward by a second so that the window can tell this write from the one
        // it knows.
        fs::last_write_time(written, fs::last_write_time(written) + 1s);
    };
    auto quick_notes = [&] {
        const Json stored = file();
        std::vector<std::string> texts;
        // Read from disk in stored order, so the comparison also shows that outside notes are
        // neither lost nor doubled.
        for (const Json& n : stored["items"][2]["children"]) texts.push_back(n["text"]);
        return texts;
    };
    // Types into the note and then moves in the tree, because it is leaving an edited note that
    // writes it. Each stage is waited for: a move sent too early could overtake the typing and
    // save half the text.
    auto type_and_move = [&](const std::string& keys, const std::string& typed,
                             const std::string& move, const std::string& to_id) {
        frame->editor()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->editor()));
        shell::testing::send_keys(keys);
        ASSERT_TRUE(wait_until([&] { return frame->editor()->GetValue() == typed; }))
            << frame->editor()->GetValue();
        frame->tree()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
        shell::testing::send_keys(move);
        ASSERT_TRUE(wait_until([&] { return frame->current_id() == to_id; })) << selected_label();
    };

    // Before the window has looked again: the move's write takes the outside note in.
    type_and_move("ctrl+End space o n e", "first one", "Down", "b");
    // Waited for, since the write may end after the selection has already moved.
    ASSERT_TRUE(wait_until([&] { return file()["items"][0]["text"] == "first one"; }));
    // The scheduler is not advanced after this, so the window cannot have taken the note in by its
    // own look. If the next save wrote only what the window holds, "outside one" would be gone.
    note_from_outside("outside one");
    type_and_move("ctrl+End space t w o", "second two", "Up", "a");
    ASSERT_TRUE(wait_until([&] { return file()["items"][1]["text"] == "second two"; }));
    EXPECT_EQ(file()["items"][0]["text"], "first one");
    EXPECT_EQ(quick_notes(), std::vector<std::string>{"outside one"});
    // Kept because the later move up from the second outside note must land on this one.
    const std::string first_outside = file()["items"][2]["children"][0]["id"];

    // One the window took in by itself comes shown; its edit is written with all the rest.
    note_from_outside("outside two");
    // Looked for each second, once the window's own write has ended.
    ASSERT_TRUE(wait_until([&] {
        scheduler.advance(1000ms);
        return frame->editor()->GetValue() == "outside two";
    })) << frame->editor()->GetValue();
    settle();
    type_and_move("ctrl+End space t h r e e", "outside two three", "Up", first_outside);
    // Waits for the edited text and not only for two notes, since the unedited second note is
    // already in the file.
    ASSERT_TRUE(
        wait_until([&] { return quick_notes().size() == 2 && quick_notes()[1] != "outside two"; }));
    EXPECT_EQ(quick_notes(), (std::vector<std::string>{"outside one", "outside two three"}));
    EXPECT_EQ(file()["items"][0]["text"], "first one");
    EXPECT_EQ(file()["items"][1]["text"], "second two");
    EXPECT_EQ(file()["last_selected_id"], first_outside);
}

TEST_F(NotesWindow, F7CorrectsTheShownNoteAndEachNoteKeepsItsOwnIgnoreAll) {
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A", "teh cat"), note_with("b", "B", "teh dog")});
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "A");
    // The dialog once it shows the misspelling.
    auto spell = []() -> shell::SpellCheckDialog* {
        auto* dialog = frame_modal_dialog<shell::SpellCheckDialog>();
        return dialog && dialog->word_field()->GetValue() == "teh" ? dialog : nullptr;
    };
    // The comma expression calls ignore_all() and then yields true, so the step counts as done
    // after one call.
    auto ignored = steps({[&] { return spell() && (spell()->ignore_all(), true); }});
    frame->on_spell_check();
    EXPECT_FALSE(ignored->timed_out());
    EXPECT_EQ(last_said(said), "Spell check complete");
    // A watcher that should never act: it fails the test if the dialog comes up again for A. It is
    // stopped before B is checked, where the dialog is expected.
    auto unexpected = steps({[&] {
        if (spell()) ADD_FAILURE() << "A reported the word it ignores";
        return spell() != nullptr;
    }});
    frame->on_spell_check();  // "teh" is ignored in A now
    unexpected.reset();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "No spelling errors were found.");

    ASSERT_TRUE(frame->select_tree_id("b"));
    settle();
    // Cleared so that the closing words checked below come from B's session and not from A's.
    said.clear();
    auto changed = steps({[&] {
        if (!spell()) return false;
        spell()->replacement_field()->ChangeValue("the");
        spell()->change();
        return true;
    }});
    frame->on_spell_check();
    EXPECT_FALSE(changed->timed_out());  // B reports the word A ignores
    EXPECT_EQ(last_said(said), "Spell check complete");
    EXPECT_EQ(frame->editor()->GetValue(), "the dog");
    // No save is called here; the correction reaches the file through the spell check itself.
    EXPECT_EQ(file()["items"][1]["text"], "the dog");
    EXPECT_EQ(file()["items"][0]["text"], "teh cat");
}

TEST_F(NotesWindow, NewNoteKeysPlaceItByTheCategoryAndUndoBringsADeletionBack) {
    // Every question is answered with yes, which the deletion further down needs.
    prompts.answer_all(true);
    Json data = default_notes_data();
    data["items"] =
        Json::array({with_id(make_category("Work", Json::array({note_with("m", "Milk")})), "w"),
                     note_with("o", "Other")});
    write_data(data);
    open();
    ASSERT_TRUE(frame->select_tree_id("w"));  // collapsed, with a child
    // Set up before the key is sent, because the title dialog opens in a modal loop that only
    // these steps can end.
    auto first = steps({enter_text("Shopping")});
    shell::testing::send_keys("ctrl+n");
    ASSERT_TRUE(wait_until([&] { return first->done(); }));
    settle();
    EXPECT_EQ(last_said(said), "Note added: Shopping");
    // The category was collapsed, so the note goes after it and not into it: Work, Shopping,
    // Other.
    ASSERT_EQ(frame->state().items.size(), 3u);
    EXPECT_EQ(frame->state().items[1]["title"], "Shopping");
    const std::string shopping = frame->state().items[1]["id"];

    // The same key on the same row now puts the note inside, because the category is open.
    frame->tree()->expand(frame->find_tree_item_by_id("w"));
    settle();
    ASSERT_TRUE(frame->select_tree_id("w"));
    auto second = steps({enter_text("Shopping 2")});
    shell::testing::send_keys("ctrl+n");
    ASSERT_TRUE(wait_until([&] { return second->done(); }));
    settle();
    EXPECT_EQ(last_said(said), "Adding note to category Work. Note added: Shopping 2");
    // Index 1, after Milk: the note is added at the end of the category.
    EXPECT_EQ(frame->state().items[0]["children"][1]["title"], "Shopping 2");

    // Shopping is also assigned inside Work; deleting it takes the assignment along.
    frame->state().items[0]["children"].push_back(make_note_ref(shopping));
    ASSERT_TRUE(frame->save_data());
    // The state was changed behind the tree's back, so the rows are built again, with Shopping as
    // the row that Delete then acts on.
    frame->rebuild_tree(shopping);
    settle();
    // Counted before the deletion, so a greater number afterwards proves that the deletion itself
    // made a backup.
    const size_t backups = frame->store().backup_files().size();
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    shell::testing::send_keys("Delete");
    ASSERT_TRUE(wait_until([&] { return !said.empty() && last_said(said) == "Deleted Shopping"; }));
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().first, "Delete Shopping?");
    EXPECT_GT(frame->store().backup_files().size(), backups);
    EXPECT_NE(read_bytes(frame->store().backup_files().front()).find("\"Shopping\""),
              std::string::npos);  // the backup holds the state before the deletion
    // The id must be gone everywhere: a leftover assignment in Work would still name a note that
    // no longer exists.
    EXPECT_EQ(file()["items"].dump().find(shopping), std::string::npos);

    settle();
    frame->tree()->SetFocus();
    shell::testing::send_keys("ctrl+z");
    ASSERT_TRUE(
        wait_until([&] { return !said.empty() && last_said(said) == "Undid deleted Shopping"; }));
    const std::string restored = file()["items"].dump();
    // Counts how often the id appears in the restored items. The note's own id is one and the
    // reference inside Work is another, so fewer than two means that the undo lost one of them.
    size_t mentions = 0;
    for (size_t at = restored.find(shopping); at != std::string::npos;
         at = restored.find(shopping, at + 1))
        ++mentions;
    EXPECT_GE(mentions, 2u);  // the note and its assignment
}

TEST_F(NotesWindow, CopyNoteAndFieldsReachesTheClipboardAndWordsAreCounted) {
    Json data = default_notes_data();
    Json plan = note_with("p", "Plan", "Buy milk");
    plan["fields"] = Json::array({{{"name", "Shop"}, {"text", "Market"}}});
    data["items"] = Json::array({plan, note_with("i", "It", "it's")});
    write_data(data);
    open();
    frame->run_command(807);
    ASSERT_EQ(last_said(said), "Copied note and fields Plan");
    const auto pasted = platform::run_and_capture({"xclip", "-selection", "clipboard", "-o"}, 10s);
    // Line breaks on the clipboard are CR LF, the title comes first, and each field gives its name
    // with a colon and then its text.
    EXPECT_EQ(pasted.stdout_text, "Plan\r\n\r\nBuy milk\r\n\r\n\r\nShop:\r\nMarket\r\n");
    ASSERT_TRUE(frame->select_tree_id("i"));
    frame->on_word_count();
    // The apostrophe does not split "it's" into two words, but it counts as a character.
    EXPECT_EQ(last_said(said), "Note has 1 word, 4 characters");
}

TEST_F(NotesWindow, ReplaceCountsEveryCaseAndSearchAllOpensTheMatch) {
    Json data = default_notes_data();
    // Work holds a reference to Letters, so that note stands in two places in the tree while its
    // text exists once.
    data["items"] = Json::array(
        {with_id(make_category("Work", Json::array({make_note_ref("l")})), "w"),
         note_with("l", "Letters", "aAa"), note_with("z", "Zebra", "nothing\nto find here")});
    write_data(data);
    open();
    ASSERT_TRUE(frame->select_tree_id("l"));
    auto replace = steps({[&] {
        auto* dialog = frame_modal_dialog<FindReplaceDialog>();
        if (!dialog) return false;
        dialog->find_box()->ChangeValue("a");
        dialog->replace_box()->ChangeValue("b");
        // Only closes the dialog. The replacing is done by on_replace() after the dialog has
        // returned, so the test checks its effect below and not here.
        dialog->EndModal(wxID_OK);
        return true;
    }});
    frame->on_replace();
    // "aAa" holds the letter three times when case is ignored; with case kept it would be two.
    EXPECT_EQ(last_said(said), "Replaced 3 occurrences");
    EXPECT_EQ(frame->editor()->GetValue(), "bbb");

    wxListBox* results = nullptr;
    auto search = steps({
        [&] {
            auto* dialog = frame_modal_dialog<SearchAllDialog>();
            if (!dialog) return false;
            // Typed in capitals to show that the search ignores case: the note has "find".
            dialog->search_box()->ChangeValue("FIND");
            dialog->EndModal(wxID_OK);
            return true;
        },
        [&] {
            auto* dialog = frame_modal_dialog<SearchResultsDialog>();
            // Return goes to whatever has the focus, so the key may be sent only when the dialog
            // is active and its list focused.
            if (!dialog || !dialog->IsActive() || !dialog->list()->HasFocus()) return false;
            results = dialog->list();
            EXPECT_EQ(results->GetCount(), 1u);
            EXPECT_EQ(shell::testing::atspi_names_check("Search Results"), 0);
            shell::testing::send_keys("Return");
            return true;
        },
    });
    frame->on_search_all();
    // The handler may return before the last step is marked as done, so that is waited for before
    // the window settles.
    ASSERT_TRUE(wait_until([&] { return search->done(); }));
    settle();
    long from = 0, to = 0;
    frame->editor()->GetSelection(&from, &to);
    EXPECT_EQ(frame->current_id(), std::optional<std::string>("z"));
    // "nothing" takes 0 to 6, the break is 7, and "to " is 8 to 10, so "find" is the selection
    // from 11 to 15.
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(11L, 15L));
    EXPECT_EQ(last_said(said), "Found on line 2: to find here");
}

TEST_F(NotesWindow, TheReadOnlyViewGoesForwardAndBackThroughTheHistory) {
    Json data = default_notes_data();
    Json a = note_with("a", "A", "first"), b = note_with("b", "B"), c = note_with("c", "C");
    // The links lead one way, A to B to C, so the walk below can go forward along them and only
    // the history leads back.
    a["note_links"] = Json::array({"b"});
    b["note_links"] = Json::array({"c"});
    a["links"] = Json::array({{{"title", "Site"}, {"url", " example.org "}}});
    a["fields"] = Json::array({{{"name", "Shop"}, {"text", "Corner"}}});
    data["items"] = Json::array({a, b, c});
    write_data(data);
    open();
    ASSERT_TRUE(frame->select_tree_id("a"));
    std::vector<std::string> viewed;
    // Waits for the view of this very note and records it. The title is compared because the view
    // of the note before may still be up when the step is first tried.
    auto choose = [&](const std::string& title) {
        auto* view = frame_modal_dialog<ReadOnlyNoteDialog>();
        if (!view || view->GetTitle() != shell::wx("Read Only: " + title)) return false;
        viewed.push_back(title);
        return true;
    };
    // Follows a related note by its title. It uses the view without a check, so it may only run
    // right after choose() has found one.
    auto related = [](const std::string& title) {
        auto* view = frame_modal_dialog<ReadOnlyNoteDialog>();
        for (unsigned i = 0; i < view->related()->GetCount(); ++i)
            if (view->related()->GetString(i) == shell::wx(title)) view->related()->SetSelection(i);
        view->view_related_note();
        return true;
    };
    auto back = [] {
        frame_modal_dialog<ReadOnlyNoteDialog>()->go_back();
        return true;
    };
    auto walk = steps({
        [&] { return choose("A"); },
        [&] {
            auto* view = frame_modal_dialog<ReadOnlyNoteDialog>();
            EXPECT_EQ(view->text()->GetValue(), "first\n\nFields\n\nShop\nCorner");
            EXPECT_EQ(shell::testing::atspi_names_check("Read Only: A"), 0);
            view->links()->SetSelection(0);
            view->open_link();
            EXPECT_EQ(last_said(said), "Opened link: Site");
            // An opener that fails is said, and the view goes on.
            processes->open_succeeds = false;
            view->open_link();
            processes->open_succeeds = true;
            EXPECT_EQ(last_said(said), "Could not open link: Site");
            return related("B");
        },
        [&] { return choose("B"); },
        [&] { return related("C"); },
        [&] { return choose("C"); },
        back,
        [&] { return choose("B"); },
        back,
        [&] { return choose("A"); },
        [&] {
            // A is where the walk began, so the history is empty: going back says so and leaves
            // the view open, and the step has to close it itself.
            frame_modal_dialog<ReadOnlyNoteDialog>()->go_back();
            EXPECT_EQ(last_said(said), "No previous note");
            frame_modal_dialog<ReadOnlyNoteDialog>()->EndModal(wxID_CLOSE);
            return true;
        },
    });
    // Blocks for the whole walk, because each view runs its own modal loop.
    frame->on_read_only_view();
    EXPECT_FALSE(walk->timed_out());
    EXPECT_EQ(viewed, (std::vector<std::string>{"A", "B", "C", "B", "A"}));
    // The opener was asked twice; the failed try is recorded like the one that worked.
    EXPECT_EQ(processes->opened,
              (std::vector<std::string>{"https://example.org", "https://example.org"}));
}

TEST_F(NotesWindow, ControlAltZOnACategoryRowShowsTheTreeHelp) {
    Json data = default_notes_data();
    data["items"] = Json::array({with_id(make_category("Work"), "w")});
    write_data(data);
    open();
    ASSERT_TRUE(frame->select_tree_id("w"));
    // A category has no text of its own, so the editor shows its name and its number of items.
    EXPECT_EQ(frame->editor()->GetValue(), "Work category. 0 items.");
    std::string shown;
    // Reads the help text and closes the window in one step, since the text control goes away with
    // the dialog.
    auto help = steps({[&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(w); d && d->IsModal()) {
                shown = d->help_text_control()->GetValue().utf8_string();
                d->EndModal(wxID_CLOSE);
                return true;
            }
        return false;
    }});
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    shell::testing::send_keys("ctrl+alt+z");
    ASSERT_TRUE(wait_until([&] { return help->done(); }));
    // Only the beginning is fixed, with the selected row named in it. The sort key and the closing
    // line are checked separately, so the help between them may change.
    EXPECT_EQ(shown.rfind("This is the Notes tree view. The selected item is category Work.\n"
                          "Use Up Arrow and Down Arrow",
                          0),
              0u);
    EXPECT_NE(shown.find("Press Control+Shift+S to sort notes in this category alphabetically."),
              std::string::npos);
    const std::string footer = "\n\nPress Escape to close this window.";
    EXPECT_EQ(shown.substr(shown.size() - footer.size()), footer);
}

TEST_F(NotesWindow, EnterAndDeleteInTheNoteTextEditTheTextOnly) {
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A", "xy")});
    write_data(data);
    open();
    frame->editor()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->editor()));
    frame->editor()->SetInsertionPoint(1);
    // From "x|y", Return gives "x", a break and "y", and Delete then takes the "y". The keys must
    // not reach the tree's commands, which would open or delete the note.
    shell::testing::send_keys("Return Delete");
    ASSERT_TRUE(wait_until([&] { return frame->editor()->GetValue() == "x\n"; }));
    // Leaves time for a view or a question that should not come, so that its absence means
    // something.
    pump(200ms);
    EXPECT_EQ(frame_modal_dialog<ReadOnlyNoteDialog>(), nullptr);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(frame->state().items.size(), 1u);
}

namespace {

/// Runs a child while the event loop goes on (it may ask this process for the clipboard).
std::string run_pumping(const std::vector<std::string>& argv) {
    platform::SpawnOptions options;
    // The output must go through a pipe, as it is read piece by piece between turns of the event
    // loop.
    options.stdout_mode = platform::StdioMode::Pipe;
    platform::ChildProcess child(argv, options);
    std::string out;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        // Waiting for the child without pumping could block both sides: the child waits for the
        // clipboard's owner, and the owner may be this process.
        pump(20ms);
        auto chunk = child.read_some(platform::ChildStream::Stdout, 20ms);
        // No value means that the output has ended. An empty piece is a different thing and only
        // means nothing came within the 20 ms.
        if (!chunk) break;
        out += *chunk;
    }
    child.wait(2s);
    return out;
}

}  // namespace

TEST_F(NotesWindow, AttachingTheSameNameNumbersItAndCopiesAFileList) {
    Json data = default_notes_data();
    // A real id is needed here, because the id names the folder the attachments are kept in.
    const std::string id = new_id();
    data["items"] = Json::array({note_with(id, "Report"), note_with("../x", "Odd")});
    write_data(data);
    open();
    write_bytes(dir.path() / "in" / "report.txt", "the report");
    // Gives the same file for each request, so the three rounds below attach one name three times.
    prompts.open_files = [&](const shell::FileRequest&) {
        return std::optional<std::vector<std::string>>(
            {(dir.path() / "in" / "report.txt").string()});
    };
    ASSERT_TRUE(frame->select_tree_id(id));
    for (int i = 0; i < 3; ++i) {
        frame->tree()->SetFocus();
        frame->on_attach_file();
    }
    std::vector<std::string> names;
    for (unsigned i = 0; i < frame->attachments()->GetCount(); ++i)
        names.push_back(frame->attachments()->GetString(i).utf8_string());
    // The number goes before the extension and starts at 2, so no earlier copy is overwritten.
    EXPECT_EQ(names, (std::vector<std::string>{"report.txt", "report 2.txt", "report 3.txt"}));
    EXPECT_EQ(last_said(said), "Attached report 3.txt");
    const fs::path third = dir.path() / "Attachments" / id / "report 3.txt";
    EXPECT_EQ(read_bytes(third), "the report");

    frame->attachments()->SetSelection(2);
    frame->attachments()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->attachments()));
    shell::testing::send_keys("ctrl+c");
    ASSERT_TRUE(wait_until(
        [&] { return !said.empty() && last_said(said) == "Copied attachment report 3.txt"; }));
    // Read with the event loop running, because this process may have to answer the request for
    // the file list.
    const std::string uris =
        run_pumping({"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"});
    // The list holds a file URI, in which the space of "report 3.txt" is written as %20.
    EXPECT_NE(uris.find("file://" + base::replace_all(third.string(), " ", "%20")),
              std::string::npos)
        << uris;

    // An id from the file that is no UUID never names a folder.
    ASSERT_TRUE(frame->select_tree_id("../x"));
    frame->tree()->SetFocus();
    frame->on_attach_file();
    EXPECT_EQ(last_said(said),
              "This note's id cannot name an attachments folder, so nothing was attached");
    // "../x" below Attachments would lead to this path, outside the attachments folder. Nothing
    // may be created there.
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_TRUE(frame->attachments()->IsEmpty());
}

TEST_F(NotesWindow, AFolderIsCopiedWholeAndAFailedCopyLeavesTheNoteAlone) {
    Json data = default_notes_data();
    const std::string trip = new_id();
    const std::string blocked = new_id();
    data["items"] = Json::array({note_with(trip, "Trip"), note_with(blocked, "Blocked")});
    write_data(data);
    open();
    const fs::path photos = dir.path() / "in" / "Trip Photos";
    write_bytes(photos / "a.txt", "a");
    write_bytes(photos / "sub" / "b.txt", "b");
    prompts.folder = [&](const std::string&, const std::string&) {
        // The trailing slash is on purpose: a path that ends in one has an empty file name, and
        // the attachment must still be called "Trip Photos".
        return std::optional<std::string>(photos.string() + "/");
    };
    ASSERT_TRUE(frame->select_tree_id(trip));
    frame->on_attach_folder();
    EXPECT_EQ(last_said(said), "Folder attached Trip Photos");
    // A file one level down shows that the copy goes into subfolders.
    EXPECT_EQ(read_bytes(dir.path() / "Attachments" / trip / "Trip Photos" / "sub" / "b.txt"), "b");
    const Json attached = file()["items"][0]["attachments"];
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0]["name"], "Trip Photos");
    EXPECT_EQ(attached[0]["kind"], "folder");

    // A file where the note's folder should be: the copy fails and the note is as it was.
    write_bytes(dir.path() / "Attachments" / blocked, "in the way");
    write_bytes(dir.path() / "in" / "report.txt", "the report");
    prompts.open_files = [&](const shell::FileRequest&) {
        return std::optional<std::vector<std::string>>(
            {(dir.path() / "in" / "report.txt").string()});
    };
    ASSERT_TRUE(frame->select_tree_id(blocked));
    frame->on_attach_file();
    // Only the fixed beginning is compared; the system's reason follows it. The three checks below
    // show that the list, the stored note and the file in the way are unchanged.
    EXPECT_TRUE(last_said(said).starts_with("File could not be attached. ")) << last_said(said);
    EXPECT_TRUE(frame->attachments()->IsEmpty());
    EXPECT_TRUE(file()["items"][1]["attachments"].empty());
    EXPECT_EQ(read_bytes(dir.path() / "Attachments" / blocked), "in the way");
}

TEST_F(NotesWindow, TheExportIsCrLfTextAndAFailedOneIsShownAndNeverSaidDone) {
    Json data = default_notes_data();
    Json work = with_id(make_category("Work"), "w");
    work["children"].push_back(note_with("p", "Plan", "one\ntwo"));
    data["items"] = Json::array({work});
    write_data(data);
    open();
    const fs::path out = dir.path() / "out.txt";
    prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>(out.string());
    };
    frame->on_export_all();
    EXPECT_EQ(last_said(said), "Exported to out.txt");
    // The number of # signs follows the depth: one for the category, two for the note inside it.
    // The break within the note's text becomes CR LF as well.
    EXPECT_EQ(read_bytes(out), "# Work\r\n\r\n## Plan\r\n\r\none\r\ntwo\r\n");

    // The folder named is a file: the box tells why, and nothing says it was exported.
    write_bytes(dir.path() / "blocker", "");
    prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>((dir.path() / "blocker" / "out.txt").string());
    };
    // Emptied because the export that worked has just said "Exported", which the loop at the end
    // forbids.
    said.clear();
    ASSERT_TRUE(frame->select_tree_id("p"));
    frame->on_export_selected();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_TRUE(prompts.shown.back().first.starts_with("The export could not be written."))
        << prompts.shown.back().first;
    // Every line is checked, not only the last, since a false success could be spoken before the
    // box is shown.
    for (const std::string& line : said) EXPECT_FALSE(line.starts_with("Exported")) << line;
}

TEST_F(NotesWindow, CopyAllGivesTheFieldBlocksAndRelationsReadFromBothSides) {
    Json data = default_notes_data();
    Json a = note_with("a", "A");
    a["fields"] = Json::array(
        {{{"name", "Subject"}, {"text", "Hello"}}, {{"name", "Body"}, {"text", "World"}}});
    data["items"] = Json::array({a, note_with("b", "B")});
    write_data(data);
    open();
    ASSERT_TRUE(frame->select_tree_id("a"));
    auto copy = steps({[&] {
        auto* dialog = frame_modal_dialog<AdvancedNoteDialog>();
        if (!dialog) return false;
        EXPECT_EQ(shell::testing::atspi_names_check("Advanced Note"), 0);
        // The dialog is asked to copy before it is closed, as the copied text is built from what
        // it holds.
        dialog->copy_all();
        dialog->close_dialog();
        return true;
    }});
    frame->on_advanced_note();
    EXPECT_EQ(last_said(said), "Copied advanced note");
    // The blocks are parted by one blank line, and nothing follows the last text, not even a
    // break.
    EXPECT_EQ(run_pumping({"xclip", "-selection", "clipboard", "-o"}),
              "Subject:\r\nHello\r\n\r\nBody:\r\nWorld");

    auto relate = steps({
        [&] {
            auto* dialog = frame_modal_dialog<RelatedNotesDialog>();
            if (!dialog) return false;
            EXPECT_EQ(shell::testing::atspi_names_check("Related Notes"), 0);
            dialog->add_related();
            return true;
        },
    });
    // A poller of its own: add_related() opens this dialog from within the step of `relate`, and
    // that step cannot return until somebody answers here.
    auto choose = steps({[&] {
        auto* dialog = frame_modal_dialog<NoteChoiceDialog>();
        if (!dialog) return false;
        dialog->EndModal(wxID_OK);  // B, the only other note, is selected
        return true;
    }});
    // Waits for the spoken confirmation, so the outer dialog is not closed before the chosen note
    // has been added.
    auto close_related = steps({[&] {
        auto* dialog = frame_modal_dialog<RelatedNotesDialog>();
        if (!dialog || said.empty() || last_said(said) != "Related note added") return false;
        EXPECT_EQ(dialog->list()->GetCount(), 1u);
        dialog->EndModal(wxID_CANCEL);
        return true;
    }});
    frame->on_related_notes();
    // One choice made from A is written into both notes.
    EXPECT_EQ(file()["items"][0]["note_links"], Json::array({"b"}));
    EXPECT_EQ(file()["items"][1]["note_links"], Json::array({"a"}));

    ASSERT_TRUE(frame->select_tree_id("b"));
    ASSERT_EQ(frame->related()->GetCount(), 1u);
    EXPECT_EQ(frame->related()->GetString(0), "A");
    // Removed from B's side although it was added from A's; both lists in the file must end up
    // empty.
    auto remove = steps({[&] {
        auto* dialog = frame_modal_dialog<RelatedNotesDialog>();
        if (!dialog) return false;
        dialog->remove_related();
        dialog->EndModal(wxID_CANCEL);
        return true;
    }});
    frame->on_related_notes();
    EXPECT_EQ(last_said(said), "Removed related note A");
    EXPECT_TRUE(file()["items"][0]["note_links"].empty());
    EXPECT_TRUE(file()["items"][1]["note_links"].empty());
}

TEST_F(NotesWindow, OptionsMoveTheDataAndABrokenBackupChangesNothing) {
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A", "kept")});
    write_data(data);
    open();
    // A backup that holds no JSON: the restore reports the parser and leaves the file.
    write_bytes(dir.path() / "Backups" / "quilmo_notes_data.backup-20990101-000000.json", "{oops");
    ASSERT_TRUE(frame->save_current_text());  // what Options stores first
    // Taken after that save, so any later difference could only come from the failed restore.
    const std::string before = read_bytes(dir.path() / DATA_FILE_NAME);
    prompts.answer_all(true);
    // Ctrl+Comma, Tab to the backups, the first one, Alt+R: as the user restores.
    wxListBox* list = nullptr;
    // The control that was last left with Tab. Another Tab is sent only when the focus has
    // changed, so repeated polls cannot run past the list.
    wxWindow* tabbed_from = nullptr;
    auto restore = steps({
        [&] {
            auto* dialog = frame_modal_dialog<OptionsDialog>();
            if (!dialog || !dialog->IsActive()) return false;
            EXPECT_EQ(shell::testing::atspi_names_check("QuilmoNotes Options"), 0);
            list = dialog->backups_list();
            return true;
        },
        [&] {
            wxWindow* focus = wxWindow::FindFocus();
            if (focus == list) return true;
            if (focus != tabbed_from) {
                tabbed_from = focus;
                shell::testing::send_keys("Tab");
            }
            return false;
        },
        [&] {
            shell::testing::send_keys("Home");
            return true;
        },
        [&] {
            // The shortcut restores the selected backup, so it must wait until Home has taken
            // effect.
            if (list->GetSelection() != 0) return false;
            shell::testing::send_keys("alt+r");
            return true;
        },
    });
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    shell::testing::send_keys("ctrl+comma");
    ASSERT_TRUE(wait_until([&] { return restore->done() && !prompts.shown.empty(); }, 20s));
    EXPECT_FALSE(restore->timed_out());
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first.rfind("The backup could not be restored.\n\n", 0), 0u);
    // Longer than the fixed words, so a reason is given after them.
    EXPECT_GT(prompts.shown.back().first.size(),
              std::string("The backup could not be restored.\n\n").size());
    EXPECT_EQ(last_said(said), "Backup could not be restored");
    EXPECT_EQ(read_bytes(dir.path() / DATA_FILE_NAME), before);
    // A restore that failed must not start the window again.
    EXPECT_TRUE(reopened.first.empty());

    // A second temporary folder, so the new place is not inside the old one.
    notes::testing::TempFolder elsewhere;
    const fs::path chosen = elsewhere.path();
    // The location typed in its field, then Enter for OK.
    auto move = steps({
        [&] {
            auto* dialog = frame_modal_dialog<OptionsDialog>();
            if (!dialog || !dialog->IsActive()) return false;
            dialog->location_box()->SetFocus();
            // Return is sent as a key to the focused control, so the step tries again until the
            // field really has the focus.
            if (wxWindow::FindFocus() != dialog->location_box()) return false;
            dialog->location_box()->ChangeValue(shell::wx(chosen.string()));
            shell::testing::send_keys("Return");
            return true;
        },
    });
    ASSERT_TRUE(wait_until([&] { return !frame_modal_dialog<OptionsDialog>(); }, 10s));
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    shell::testing::send_keys("ctrl+comma");
    ASSERT_TRUE(wait_until([&] { return move->done() && !reopened.first.empty(); }, 20s));
    EXPECT_FALSE(move->timed_out());
    EXPECT_EQ(last_said(said), "Notes data location changed");
    // The chosen folder is not used directly; the notes go into two folders below it.
    const fs::path target = chosen / "QuilmoData" / "Notes";
    EXPECT_EQ(reopened, std::make_pair(std::string("advanced"), target));
    // The move takes the existing notes along and does not start an empty file.
    EXPECT_EQ(Json::parse(read_bytes(target / DATA_FILE_NAME))["items"][0]["text"], "kept");
}

TEST_F(NotesWindow, TheTemplateAndAudioDialogsPassTheAtSpiCheck) {
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A")});
    data["field_templates"] =
        Json::array({{{"id", new_id()},
                      {"name", "Letter"},
                      {"fields", Json::array({{{"name", "To"}, {"text", ""}}})}}});
    write_data(data);
    open();
    // Built directly and not through the window's commands, since only the names of the controls
    // matter here.
    auto* choice = new FieldTemplateChoiceDialog(frame, frame->state().field_templates);
    shell::testing::show_modal(*choice, [&] {
        pump(200ms);
        EXPECT_EQ(shell::testing::atspi_names_check("Choose Template"), 0);
    });
    choice->Destroy();
    // What the dialog would say is dropped, but it still needs a scheduler, and the fixture's is
    // used.
    auto* audio = new AudioNoteDialog(
        frame, "WAV", [](const std::string&) {}, &scheduler);
    shell::testing::show_modal(*audio, [&] {
        pump(200ms);
        EXPECT_EQ(shell::testing::atspi_names_check("Record Audio Note"), 0);
    });
    audio->Destroy();
    pump(50ms);
}

namespace {

/// A sine source on the desktop's sound server for the test's life.
class SineSource {
  public:
    SineSource() {
        const auto loaded =
            platform::run_and_capture({"pactl", "load-module", "module-sine-source",
                                       "source_name=quilmo_sine", "rate=44100", "frequency=440"},
                                      10s);
        // pactl prints the index of the loaded module, which is needed to unload it. No output
        // means the module was not loaded, and then loaded() is false.
        module_ = quilmo::base::trim(loaded.stdout_text);
    }
    ~SineSource() {
        if (!module_.empty()) platform::run_and_capture({"pactl", "unload-module", module_}, 10s);
    }
    bool loaded() const { return !module_.empty(); }

  private:
    std::string module_;
};

// The row of the test tone, or -1 when the list has none. Both the source's name and a description
// with "Sine" in it are accepted.
int sine_row(wxChoice* sources) {
    for (unsigned i = 0; i < sources->GetCount(); ++i)
        if (sources->GetString(i).Contains("quilmo_sine") || sources->GetString(i).Contains("Sine"))
            return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST_F(NotesWindow, AnAudioNoteFromASineSourceIsAttachedAsSixteenBitWav) {
    SineSource sine;
    ASSERT_TRUE(sine.loaded());
    Json data = default_notes_data();
    data["items"] = Json::array({note_with(new_id(), "Voice")});
    write_data(data);
    open();
    frame->tree()->SetFocus();
    auto take = steps({
        [&] {
            auto* dialog = frame_modal_dialog<AudioNoteDialog>();
            if (!dialog) return false;
            const int row = sine_row(dialog->sources());
            EXPECT_GE(row, 0);
            dialog->sources()->SetSelection(row);
            dialog->on_record();
            return true;
        },
        [&] {
            // The dialog hears of progress through posted calls, and the manual scheduler runs
            // those only when told to. Without this the status would never change.
            scheduler.run_posted();
            const std::string status = frame_modal_dialog<AudioNoteDialog>()->status();
            const std::string prefix = "Recording WAV. ";
            // Goes on only when the seconds shown are no longer "0 ", so that the take holds at
            // least a second of sound to measure.
            return status.rfind(prefix, 0) == 0 && status.size() > prefix.size() &&
                   status.compare(prefix.size(), 2, "0 ") != 0;
        },
        [&] {
            frame_modal_dialog<AudioNoteDialog>()->on_stop();
            return true;
        },
        [&] {
            // The end of the recording is posted as well. Save becomes available only after that
            // call has run.
            scheduler.run_posted();
            auto* dialog = frame_modal_dialog<AudioNoteDialog>();
            return dialog->save_button()->IsEnabled();
        },
        [&] {
            auto* dialog = frame_modal_dialog<AudioNoteDialog>();
            EXPECT_EQ(dialog->status(), "Recording stopped. Play or save.");
            // With a take waiting to be saved, Record is off.
            EXPECT_FALSE(dialog->record_button()->IsEnabled());
            dialog->on_save();
            return true;
        },
    });
    frame->on_record_audio_note();
    EXPECT_FALSE(take->timed_out());
    ASSERT_EQ(frame->attachments()->GetCount(), 1u);
    const std::string name = frame->attachments()->GetString(0).utf8_string();
    EXPECT_EQ(name.rfind("Audio note ", 0), 0u);
    EXPECT_EQ(last_said(said), "Audio note attached " + name);
    // The stored path leads to the file that the tools below read, so they check what was attached
    // and not a temporary copy.
    const std::string path = frame->state().items[0]["attachments"][0]["path"];
    EXPECT_EQ(
        quilmo::base::trim(platform::run_and_capture({"sox", "--i", "-r", path}, 10s).stdout_text),
        "44100");
    EXPECT_EQ(
        quilmo::base::trim(platform::run_and_capture({"sox", "--i", "-b", path}, 10s).stdout_text),
        "16");
    // The filter measures the loudness and the null format throws the sound away. The result is
    // printed on the error stream.
    const auto volume = platform::run_and_capture(
        {"ffmpeg", "-hide_banner", "-i", path, "-af", "volumedetect", "-f", "null", "-"}, 20s);
    const size_t at = volume.stderr_text.find("mean_volume: ");
    ASSERT_NE(at, std::string::npos) << volume.stderr_text;
    // The label is 13 characters long, and stod stops at the unit behind the number. A mean above
    // -40 dB shows that the tone was recorded and not silence.
    EXPECT_GT(std::stod(volume.stderr_text.substr(at + 13)), -40.0);

    // The playback devices' monitors can be recorded too.
    bool speakers = false;
    // Sources with flow 0 whose name carries the playback mark; one of them is enough.
    for (const AudioSource& s : list_sources(true))
        speakers = speakers ||
                   (s.flow == 0 && s.display_name().find("(playback device") != std::string::npos);
    EXPECT_TRUE(speakers);
}

TEST_F(NotesWindow, AnEmptyTakeAndAStoppedEncoderAreSaidAndLeaveNoFile) {
    SineSource sine;
    ASSERT_TRUE(sine.loaded());
    Json data = default_notes_data();
    data["items"] = Json::array({note_with(new_id(), "Voice")});
    write_data(data);
    open();
    auto* dialog = new AudioNoteDialog(
        frame, "WAV", [this](const std::string& m) { said.push_back(m); }, &scheduler);
    shell::testing::show_modal(*dialog, [&] {
        // The dialog is driven by its methods from inside the modal loop, so no script is needed
        // here.
        dialog->sources()->SetSelection(sine_row(dialog->sources()));
        dialog->on_record();
        dialog->on_pause();  // paused at once: nothing is taken
        pump(300ms);
        dialog->on_stop();
        // recording() changes only when the posted end of the take has been run, hence the call on
        // each try.
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return !dialog->recording();
        }));
        EXPECT_EQ(dialog->status(), "Error: No audio was captured.");
        EXPECT_EQ(last_said(said), "Error: No audio was captured.");
        // After the error the dialog is ready for another try: Record is on and the pause button
        // has its first label again.
        EXPECT_TRUE(dialog->record_button()->IsEnabled());
        EXPECT_EQ(dialog->pause_button()->GetLabel(), "&Pause");
        EXPECT_EQ(dialog->get_path(), "");
    });
    dialog->Destroy();

    // MP3 through ffmpeg: killing it mid-take ends the take and keeps no file.
    auto* mp3 = new AudioNoteDialog(
        frame, "MP3 128K", [this](const std::string& m) { said.push_back(m); }, &scheduler);
    shell::testing::show_modal(*mp3, [&] {
        mp3->sources()->SetSelection(sine_row(mp3->sources()));
        mp3->on_record();
        // Read while the take is running, so that the same path can be looked for after the dialog
        // has dropped it.
        const std::string take = mp3->get_path();
        int ffmpeg = 0;
        // The real process table (the fixture's process list is a stand-in).
        ASSERT_TRUE(wait_until([&] {
            for (const auto& entry : fs::directory_iterator("/proc")) {
                // Most entries of /proc are processes; for those without a stat file the stream
                // fails and the entry is passed over.
                std::ifstream stat(entry.path() / "stat");
                std::string pid, comm, state, ppid;
                // The first four fields are the process id, the name in brackets, the state and
                // the parent's id. The parent is compared so that another ffmpeg on the machine is
                // not killed.
                if (stat >> pid >> comm >> state >> ppid && comm == "(ffmpeg)" &&
                    ppid == std::to_string(::getpid()))
                    ffmpeg = std::stoi(pid);
            }
            return ffmpeg != 0;
        }));
        ::kill(ffmpeg, SIGKILL);
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return !mp3->recording();
        }));
        EXPECT_EQ(mp3->status(), "Error: FFmpeg stopped before the recording finished.");
        // A broken take must not be left behind in the folder.
        EXPECT_FALSE(fs::exists(take));
    });
    mp3->Destroy();
}

// Uses the recorder without window or fixture, on a thread of its own. The test ends the take
// through the stop flag and then asks ffprobe for the bit rate.
TEST(NotesMp3Take, AnMp3TakeHasTheChosenBitRate) {
    SineSource sine;
    ASSERT_TRUE(sine.loaded());
    // Atomic because the worker reads the flag and reports the seconds while this thread sets the
    // one and polls the other.
    std::atomic<bool> stop{false};
    std::atomic<int> seconds{0};
    CaptureSignals signals;
    signals.stop = &stop;
    signals.progress = [&](int s) { seconds = s; };
    notes::testing::TempFolder dir;
    const fs::path out = dir.path() / "take.mp3";
    std::string failure;
    std::thread worker([&] {
        // An exception that left the thread's function would end the whole program, so its text is
        // kept and compared after the join.
        try {
            AudioSource source{"Sine", "quilmo_sine", 1, false};
            record_to_mp3(source, out, 128, signals);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    // The result is not looked at: after 10 seconds without progress the take is stopped all the
    // same, and the checks below show why.
    wait_until([&] { return seconds.load() >= 2; }, 10s);
    stop = true;
    // Must come before `failure` is read, because the worker may still be writing it.
    worker.join();
    ASSERT_EQ(failure, "");
    const auto probe =
        platform::run_and_capture({"ffprobe", "-v", "error", "-show_entries", "stream=bit_rate",
                                   "-of", "csv=p=0", out.string()},
                                  10s);
    // 128 kilobits as ffprobe prints them, in bits per second.
    EXPECT_EQ(quilmo::base::trim(probe.stdout_text), "128000");
}

TEST_F(NotesWindow, TheWindowClosesAfterTwoMissedScreenReaderChecksSavingTheText) {
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A", "old")});
    write_data(data);
    open();
    // Left unsaved on purpose, so that the last check shows the closing itself wrote it.
    frame->editor()->ChangeValue("typed before the end");
    processes->processes.clear();
    scheduler.advance(30000ms);
    EXPECT_TRUE(frame);
    EXPECT_TRUE(prompts.shown.empty());
    processes->add("jfw.exe");  // back in time: the count starts again
    // Finds the entry again and sets the count back to nothing. The two checks that follow are
    // then the first and second miss; without the reset the window would already close at the
    // first of them.
    scheduler.advance(30000ms);
    processes->processes.clear();
    scheduler.advance(30000ms);
    EXPECT_TRUE(frame);
    scheduler.advance(30000ms);
    // The window is destroyed with a delay, so its weak reference is waited for before the file is
    // read.
    ASSERT_TRUE(wait_until([&] { return !frame; }));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "The screen reader is no longer running. Quilmo Notes will close.");
    EXPECT_EQ(file()["items"][0]["text"], "typed before the end");
}

TEST_F(NotesWindow, ATypedCategoryThatMatchesNothingMovesNothing) {
    Json data = default_notes_data();
    // "Projects Archive" stands before the nested "Projects". A search by the beginning of the
    // name would stop at the wrong one.
    data["items"] = Json::array(
        {with_id(make_category("Work", Json::array({note_with("a", "A")})), "w"),
         with_id(make_category("Projects Archive"), "pa"),
         with_id(make_category("Home", Json::array({with_id(make_category("Projects"), "p")})),
                 "h")});
    write_data(data);
    open();
    ASSERT_TRUE(frame->select_tree_id("a"));
    auto typed = [&](const std::string& text) {
        // The typed text is copied into the step, since the parameter is gone when the step runs.
        return steps({[&, text] {
            auto* dialog = frame_modal_dialog<MoveToCategoryDialog>();
            if (!dialog) return false;
            dialog->combo()->SetValue(shell::wx(text));
            dialog->EndModal(wxID_OK);
            return true;
        }});
    };
    auto nowhere = typed("Garden");
    frame->on_move_to_category();
    EXPECT_EQ(last_said(said), "Category not found");
    // The note is still in Work, and no category was made for the unknown name.
    EXPECT_EQ(file()["items"][0]["children"].size(), 1u);

    ASSERT_TRUE(frame->select_tree_id("a"));
    auto projects = typed("projects");
    frame->on_move_to_category();
    EXPECT_EQ(last_said(said), "Moved A to Projects");
    // Home is item 2, Projects its first child, and the note the first child of that. The match
    // ignored case but took the whole name.
    EXPECT_EQ(file()["items"][2]["children"][0]["children"][0]["id"], "a");
}

TEST_F(NotesWindow, TheTemplateChoiceDeletesAndThenMakesANoteWithTheFields) {
    prompts.answer_all(true);
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A")});
    data["field_templates"] =
        Json::array({{{"id", "t1"},
                      {"name", "Food log"},
                      {"fields", Json::array({{{"name", "Meal"}, {"text", "x"}}})}},
                     {{"id", "t2"},
                      {"name", "Letter"},
                      {"fields", Json::array({{{"name", "To"}, {"text", "Sam"}}})}}});
    write_data(data);
    open();
    auto choose = steps({
        [&] {
            auto* dialog = frame_modal_dialog<FieldTemplateChoiceDialog>();
            if (!dialog) return false;
            // The first template is the selected one, and the prompt set above says yes to the
            // deletion.
            dialog->delete_selected();  // Food log, after the question
            return true;
        },
        [&] {
            auto* dialog = frame_modal_dialog<FieldTemplateChoiceDialog>();
            // Waits until one template is left, so OK cannot be given while the deleted one is
            // still in the list.
            if (!dialog || dialog->list()->GetCount() != 1) return false;
            dialog->EndModal(wxID_OK);
            return true;
        },
        enter_text("Dear Sam"),
    });
    frame->on_new_note_from_template();
    EXPECT_FALSE(choose->timed_out());
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().first, "Delete template Food log?");
    EXPECT_EQ(last_said(said), "Note added from Letter template: Dear Sam");
    const Json saved = file();
    // The deletion is in the file too, so it holds beyond the open dialog.
    EXPECT_EQ(saved["field_templates"].size(), 1u);
    // The new note gets the template's field with its text, and the text entered becomes the
    // title.
    EXPECT_EQ(saved["items"][1]["fields"], Json::parse(R"([{"name": "To", "text": "Sam"}])"));
}

TEST_F(NotesWindow, TheRestoreListsTheCopiesKeptOfDamagedFilesAfterTheBackups) {
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A", "now")});
    write_data(data);
    // A copy kept of an earlier damaged file, mended by hand since.
    Json mended = default_notes_data();
    mended["items"] = Json::array({note_with("r", "Rescued", "from the copy")});
    write_bytes(dir.path() / "quilmo_notes_data.invalid-2.json", mended.dump());
    // A second copy, still unreadable. It is listed too, and comes last.
    write_bytes(dir.path() / INVALID_COPY_NAME, "{still damaged");
    open();
    prompts.answer_all(true);
    std::vector<std::string> rows;
    wxListBox* list = nullptr;
    wxWindow* tabbed_from = nullptr;
    auto restore = steps({
        [&] {
            auto* dialog = frame_modal_dialog<OptionsDialog>();
            if (!dialog) return false;
            list = dialog->backups_list();
            // Copied while the dialog is open, because the list is gone when the checks at the end
            // run.
            for (unsigned i = 0; i < list->GetCount(); ++i)
                rows.push_back(list->GetString(i).utf8_string());
            return true;
        },
        [&] {  // Tab, one press at a time, to the list
            wxWindow* focus = wxWindow::FindFocus();
            if (focus == list) return true;
            // One Tab for each change of focus, so polling faster than the focus moves does not
            // skip the list.
            if (focus != tabbed_from) {
                tabbed_from = focus;
                shell::testing::send_keys("Tab");
            }
            return false;
        },
        [&] {
            // The backups first, newest first; then the copies, the newest first.
            shell::testing::send_keys("End Up");
            return true;
        },
        [&] {
            // Second from the end is the mended copy; the still damaged one is the last row. The
            // shortcut waits for that selection.
            if (list->GetSelection() != static_cast<int>(list->GetCount()) - 2) return false;
            shell::testing::send_keys("alt+r");
            return true;
        },
    });
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    shell::testing::send_keys("ctrl+comma");
    ASSERT_TRUE(wait_until([&] { return restore->done() && !reopened.first.empty(); }, 20s));
    EXPECT_FALSE(restore->timed_out());
    // At least one real backup besides the two copies.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_NE(rows[rows.size() - 2].find(", quilmo_notes_data.invalid-2.json"), std::string::npos)
        << rows[rows.size() - 2];
    EXPECT_NE(rows.back().find(std::string(", ") + INVALID_COPY_NAME), std::string::npos)
        << rows.back();
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().first.rfind("Restore backup from ", 0), 0u);
    EXPECT_EQ(file()["items"][0]["title"], "Rescued");
}

// The data folder turns read-only while the user types: saves fail from then on.
class UnwritableFolder : public NotesWindow {
  protected:
    void SetUp() override {
        // The base prepares the recording speaker and the processes; the speaker is then replaced,
        // so it has to run first. `said` stays empty in these tests, and speech is checked through
        // HeardLog.
        NotesWindow::SetUp();
        // What the window says goes to the desktop's stand-in screen reader.
        shell::SpeechVariant v = quilmo_notes_variant().speech;
        v.braille = false;
        speaker = shell::make_speaker(v);
        Json data = default_notes_data();
        data["items"] = Json::array({note_with("a", "A", "old"), note_with("b", "B", "other")});
        // Written while the folder can still be written to; each test makes it read-only later,
        // once the window is open.
        write_data(data);
    }
    std::string status_line() { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    // Keys to the focused control, each press waited for by what it must do.
    void type_into_editor(const std::string& keys, const std::string& expected) {
        frame->editor()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->editor()));
        shell::testing::send_keys(keys);
        ASSERT_TRUE(wait_until([&] { return frame->editor()->GetValue() == expected; }))
            << frame->editor()->GetValue();
    }
};

TEST_F(UnwritableFolder, AFailedSaveOnCloseKeepsTheWindowAndTheTextAndSaysOnceHowToKeepIt) {
    open();
    ASSERT_EQ(selected_label(), "A");
    // Typed before the folder is locked, so the window holds a change that the file does not have.
    type_into_editor("End space n e w", "old new");
    notes::testing::ReadOnlyFolder read_only(dir.path());
    // The lock needs rights that not every machine gives. Without it the saves would succeed and
    // the test would prove nothing, so it is skipped.
    if (!read_only.ready()) GTEST_SKIP() << "no read-only bind mount here (needs root)";

    // Made before the key is sent, so nothing said in answer can be missed.
    shell::testing::HeardLog heard;
    shell::testing::send_keys("alt+F4");
    ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }, 10s));
    settle();
    ASSERT_TRUE(frame) << "the window closed and took the text with it";
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->editor()->GetValue(), "old new");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind(
                  "The notes could not be saved, so QuilmoNotes stays open with your text.\n\n"
                  "To keep it, copy the text into another program, or choose another notes data "
                  "location in Options (Control+Comma), then close again.\n\n",
                  0),
              0u)
        << prompts.shown[0].first;

    // Closing again: heard, not another box.
    shell::testing::send_keys("alt+F4");
    EXPECT_TRUE(heard.wait_heard("The notes still could not be saved, so QuilmoNotes stays open"))
        << shell::testing::HeardLog::joined(heard.texts());
    ASSERT_TRUE(frame);
    // Still the one box from the first try: a repeated failure is only spoken.
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(frame->editor()->GetValue(), "old new");

    // Writable again: the close saves the text and ends the window.
    read_only.release();
    shell::testing::send_keys("alt+F4");
    ASSERT_TRUE(wait_until([&] { return !frame; }, 10s));
    EXPECT_EQ(file()["items"][0]["text"], "old new");
    // The close that worked brings no message of its own.
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(UnwritableFolder, SavesThatKeepFailingAreToldOnceThenOnTheStatusLineUntilOneWorks) {
    open();
    ASSERT_EQ(selected_label(), "A");
    notes::testing::ReadOnlyFolder read_only(dir.path());
    if (!read_only.ready()) GTEST_SKIP() << "no read-only bind mount here (needs root)";
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    // Each move saves the shown note first, when its text changed.
    const char* moves[] = {"Down", "Up", "Down", "Up"};
    for (size_t i = 0; i < std::size(moves); ++i) {
        // Changes the shown note each time, so every move has something to save and fails at it.
        frame->editor()->AppendText("x");
        shell::testing::send_keys(moves[i]);
        // Down from A leads to B and Up leads back, so even rounds end on B and odd ones on A.
        const std::string expected = i % 2 == 0 ? "B" : "A";
        ASSERT_TRUE(wait_until([&] { return selected_label() == expected; })) << i;
        settle();
    }
    // Four failed saves and a single box; the later ones only appear on the status line, with
    // their reason.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind("The notes could not be saved.\n\n", 0), 0u);
    EXPECT_EQ(status_line().rfind("The notes could not be saved. ", 0), 0u) << status_line();
    EXPECT_GT(status_line().size(), std::string("The notes could not be saved. ").size());

    read_only.release();
    shell::testing::send_keys("Down");  // saved
    ASSERT_TRUE(wait_until([&] { return selected_label() == "B"; }));
    settle();
    EXPECT_EQ(file()["last_selected_id"], "b");
    notes::testing::ReadOnlyFolder again(dir.path());
    // Asserted and not skipped, because the first lock has already shown that it works here.
    ASSERT_TRUE(again.ready());
    frame->editor()->AppendText("y");
    shell::testing::send_keys("Up");  // a new failure after a save that worked
    // The save that worked in between ends the silence, so the next failure is shown in a box
    // again.
    ASSERT_TRUE(wait_until([&] { return prompts.shown.size() == 2u; }));
}

// A collection kept for years: the file lies just under its bound.
class NearlyFullNotesFile : public NotesWindow {
  protected:
    void SetUp() override {
        NotesWindow::SetUp();
        shell::SpeechVariant v = quilmo_notes_variant().speech;
        v.braille = false;
        speaker = shell::make_speaker(v);
        // Lines of 80 bytes with their break. The text stops about 2 MiB below the bound, but JSON
        // writes a break as two bytes, so each line adds one more and the file comes closer to the
        // bound than that.
        std::string line(79, 'o');
        line += '\n';
        std::string kept;
        kept.reserve(NOTES_FILE_MAX_BYTES);
        while (kept.size() < NOTES_FILE_MAX_BYTES - (2 << 20)) kept += line;
        Json data = default_notes_data();
        data["items"] = Json::array({note_with("old", "Old letters", kept),
                                     note_with("a", "A", "short"), note_with("b", "B")});
        // Makes the window open on the short note, so the huge one is not loaded into the editor.
        data["last_selected_id"] = "a";
        // Made by the program's own serialiser and kept, so the file can later be compared byte
        // for byte.
        planted = serialise_notes_data(data);
        write_bytes(dir.path() / DATA_FILE_NAME, planted);
    }
    std::string planted;
};

TEST_F(NearlyFullNotesFile, APastePastTheBoundIsAFailedSaveToldOnceAndTheTextStaysInTheWindow) {
    open();
    ASSERT_EQ(selected_label(), "A") << "the planted file was not read";
    std::string paste;
    while (paste.size() < (std::size_t(4) << 20)) paste += "A pasted line of the long report.\n";
    // The paste is at least 4 MiB, more than the room left under the bound, so the save is sure to
    // be refused.
    ASSERT_TRUE(platform::set_clipboard_text_persistent(paste));
    frame->editor()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->editor()));
    shell::testing::send_keys("ctrl+End ctrl+v");
    const wxString expected = wxString::FromUTF8("short" + paste);
    // Thirty seconds, because a paste of this size takes the text control a while.
    ASSERT_TRUE(wait_until([&] { return frame->editor()->GetValue() == expected; }, 30s))
        << frame->editor()->GetValue().size();

    shell::testing::HeardLog heard;
    shell::testing::send_keys("alt+F4");
    ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }, 30s));
    settle();
    ASSERT_TRUE(frame) << "the window closed and took the text with it";
    EXPECT_EQ(frame->editor()->GetValue(), expected);
    ASSERT_EQ(prompts.shown.size(), 1u);
    const std::string& told = prompts.shown[0].first;
    EXPECT_EQ(
        told.rfind("The notes could not be saved, so QuilmoNotes stays open with your text.", 0),
        0u)
        << told;
    EXPECT_NE(told.find("more than the 128 MB quilmo_notes_data.json may hold"), std::string::npos)
        << told;
    EXPECT_NE(told.find(NOTES_FILE_ADVICE), std::string::npos) << told;
    // Compared with == inside EXPECT_TRUE, so that a failure does not print two texts of this
    // size.
    EXPECT_TRUE(read_bytes(dir.path() / DATA_FILE_NAME) == planted) << "the old file changed";

    // Closing again is heard, not boxed; the next start still reads every note.
    shell::testing::send_keys("alt+F4");
    EXPECT_TRUE(heard.wait_heard("The notes still could not be saved, so QuilmoNotes stays open"))
        << shell::testing::HeardLog::joined(heard.texts());
    EXPECT_EQ(prompts.shown.size(), 1u);
    // A fresh store reads the file as the next start would, without anything from the open window.
    const NotesStore::Loaded next = NotesStore(dir.path()).read();
    ASSERT_EQ(next.state, NotesStore::FileState::Read) << next.error;
    EXPECT_EQ(next.data["items"].size(), 3u);
}

TEST_F(NotesWindow, AMoveAloneWritesNothingAndTheCloseKeepsWhereTheUserWas) {
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A", "one"), note_with("b", "B", "two")});
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "A");
    const std::string before = read_bytes(dir.path() / DATA_FILE_NAME);
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    shell::testing::send_keys("Down");
    ASSERT_TRUE(wait_until([&] { return selected_label() == "B"; }));
    settle();
    // Byte for byte the same: a move without an edit is not written, not even the new selection.
    EXPECT_EQ(read_bytes(dir.path() / DATA_FILE_NAME), before);
    shell::testing::send_keys("alt+F4");
    ASSERT_TRUE(wait_until([&] { return !frame; }, 10s));
    // The selection is stored only now, with the close.
    EXPECT_EQ(file()["last_selected_id"], "b");
}

TEST_F(NotesWindow, ANoteWhoseTextIsANumberShowsItAndKeepsItOnTheNextSave) {
    // Written as raw text, because the text of the first note has to be a JSON number and not a
    // string.
    write_bytes(dir.path() / DATA_FILE_NAME,
                R"({"items": [{"id": "n", "type": "note", "title": "Count", "text": 12},)"
                R"( {"id": "m", "type": "note", "title": "Other", "text": "x"}]})");
    open();
    ASSERT_EQ(selected_label(), "Count");
    EXPECT_EQ(frame->editor()->GetValue(), "12");
    frame->tree()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));
    shell::testing::send_keys("Down");  // saves the shown note first
    ASSERT_TRUE(wait_until([&] { return selected_label() == "Other"; }));
    settle();
    // The save turns the number into a string with the same digits; reading it as empty would have
    // wiped the note.
    EXPECT_EQ(file()["items"][0]["text"], "12");
    EXPECT_TRUE(file()["recent_note_ids"].empty());  // nothing was edited
}

TEST_F(NotesWindow, WithNoInputTheAudioDialogSaysWhyRecordIsOff) {
    platform::set_audio_for_testing(std::make_shared<platform::FakeAudio>());  // no devices
    Json data = default_notes_data();
    data["items"] = Json::array({note_with("a", "A")});
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "A");
    shell::testing::HeardLog heard;
    // Starts as true, so the check below passes only if the step really found the button disabled.
    bool record_enabled = true;
    auto dialog_open = steps({[&] {
        auto* dialog = frame_modal_dialog<AudioNoteDialog>();
        if (!dialog) return false;
        record_enabled = dialog->record_button()->IsEnabled();
        // The window is read as it comes to the front.
        if (!heard.wait_heard(
                [](const std::string& t) { return t.rfind("Record Audio Note", 0) == 0; }))
            return false;
        // Lets the reading finish, since the reason for the disabled button may come after the
        // title.
        heard.settle();
        dialog->EndModal(wxID_CANCEL);
        return true;
    }});
    shell::testing::send_keys("ctrl+shift+p");
    ASSERT_TRUE(wait_until([&] { return dialog_open->done(); }, 20s));
    // The audio override is global, so it is taken back before the next test.
    platform::set_audio_for_testing(nullptr);
    EXPECT_FALSE(dialog_open->timed_out());
    EXPECT_FALSE(record_enabled);
    const auto read = heard.read();
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const std::string& text) {
        return text.find("No active recording sources found.") != std::string::npos;
    })) << shell::testing::HeardLog::joined(read);
}

TEST_F(NotesWindow, AfterStopTheAudioDialogsSaveKeyAttachesTheTake) {
    auto audio = std::make_shared<platform::FakeAudio>();
    // One capture device, which is enough for Record to be enabled.
    audio->add_endpoint({"mic", "Desk mic", platform::AudioFlow::Capture, true});
    platform::set_audio_for_testing(audio);
    Json data = default_notes_data();
    data["items"] = Json::array({note_with(new_id(), "Voice")});
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "Voice");
    // A take that lasts until Stop.
    frame->audio_recorder = [](const AudioSource&, const fs::path& path, const std::string&,
                               const CaptureSignals& signals) {
        while (!signals.stop->load()) std::this_thread::sleep_for(5ms);
        write_bytes(path, "a take");
    };
    // Found by the first step and used by the others; valid only until the save closes the dialog.
    AudioNoteDialog* dialog = nullptr;
    auto take = steps({
        [&] {
            dialog = frame_modal_dialog<AudioNoteDialog>();
            if (!dialog || !dialog->record_button()->IsEnabled()) return false;
            shell::testing::send_keys("alt+r");
            return true;
        },
        [&] {
            // Stop is enabled once the take has begun, so the key waits for that; sent earlier it
            // would do nothing.
            if (!dialog->stop_button()->IsEnabled()) return false;
            shell::testing::send_keys("alt+t");
            return true;
        },
        [&] {
            // The end of the take reaches the dialog through a posted call, and Save stays off
            // until that has run.
            scheduler.run_posted();
            if (!dialog->save_button()->IsEnabled()) return false;
            EXPECT_EQ(dialog->status(), "Recording stopped. Play or save.");
            shell::testing::send_keys("alt+s");
            return true;
        },
    });
    shell::testing::send_keys("ctrl+shift+p");
    // Waits for the dialog to be gone as well, since the last step only sends the key and the
    // attaching comes after it.
    ASSERT_TRUE(
        wait_until([&] { return take->done() && !frame_modal_dialog<AudioNoteDialog>(); }, 20s));
    platform::set_audio_for_testing(nullptr);
    EXPECT_FALSE(take->timed_out());
    ASSERT_EQ(frame->attachments()->GetCount(), 1u);
    const std::string name = frame->attachments()->GetString(0).utf8_string();
    EXPECT_EQ(last_said(said), "Audio note attached " + name);
}
