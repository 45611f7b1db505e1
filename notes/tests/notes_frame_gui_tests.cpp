// The advanced window on the virtual desktop with the manual scheduler: notes that
// another process wrote come in within a second and survive the next save and an
// undo, a damaged file is copied before anything is written, the tree's type-ahead,
// the list count spoken after a pause, the Command Centre's matches, the dialogs.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/tests/notes_test_support.h"
#include "notes/variant.h"
#include "platform/fake/fake_processes.h"
#include "shell/command_table.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo;
using namespace quilmo::notes;
using namespace std::chrono_literals;
using notes::testing::read_bytes;
using notes::testing::write_bytes;
using shell::testing::pump;
using shell::testing::wait_until;

namespace {

const auto* const notes_frame_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

Json with_id(Json node, const std::string& id) {
    node["id"] = id;
    return node;
}

}  // namespace

class NotesWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
        shell::SpeechVariant v = quilmo_notes_variant().speech;
        v.braille = false;
        speaker = std::make_unique<shell::Speaker>(
            v, nullptr, nullptr, std::make_unique<shell::testing::RecordingOutput>(&said));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
    }
    void write_data(const Json& data) { ASSERT_TRUE(NotesStore(dir.path()).save(data)); }
    void open() {
        FrameServices services;
        services.data_dir = dir.path();
        services.speaker = speaker.get();
        services.scheduler = &scheduler;
        services.seconds = [this] { return seconds; };
        services.program_folder = dir.path() / "program";
        frame = new QuilmoNotesFrame(std::move(services));
        frame->Show();
        shell::force_foreground_window(frame, frame->tree(), quilmo_notes_variant().foreground);
        settle();
    }
    // Runs what the window posted and its short delays (the delayed selection).
    void settle() {
        for (int i = 0; i < 3; ++i) {
            pump(20ms);
            scheduler.run_posted();
            scheduler.advance(150ms);
        }
        pump(20ms);
    }
    std::string selected_label() { return frame->tree()->row_text(frame->current_tree_item()); }
    Json file() { return Json::parse(read_bytes(dir.path() / DATA_FILE_NAME)); }

    notes::testing::TempFolder dir;
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    shell::ManualScheduler scheduler;
    shell::testing::RecordingPrompts prompts;
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
    double seconds = 100.0;
    wxWeakRef<QuilmoNotesFrame> frame;
};

TEST_F(NotesWindow, AnOutsideQuickNoteComesInSelectedAndSurvivesSaveAndUndo) {
    Json data = default_notes_data();
    data["items"] = Json::array(
        {with_id(make_note("Alpha", "a"), "n1"), with_id(make_category("QuickNotes"), "q")});
    data["expanded_categories"] = Json::array();
    write_data(data);
    open();
    EXPECT_EQ(selected_label(), "Alpha");
    frame->push_undo("created note Beta");  // an action before the quick note arrives
    frame->state().items.push_back(with_id(make_note("Beta"), "n2"));
    ASSERT_TRUE(frame->save_data());

    // The quick-note process writes through the same store, under the lock.
    std::this_thread::sleep_for(10ms);  // a modification time of its own
    const auto quick = NotesStore(dir.path()).save_quick_note("from outside");
    ASSERT_TRUE(quick.result);
    scheduler.advance(1000ms);
    settle();
    EXPECT_EQ(selected_label(), quick.title);
    EXPECT_EQ(frame->editor()->GetValue(), "from outside");
    EXPECT_TRUE(frame->tree()->IsExpanded(frame->find_tree_item_by_id("q")));

    ASSERT_TRUE(frame->save_data());
    EXPECT_EQ(file()["items"][1]["children"][0]["text"], "from outside");
    frame->on_undo();
    settle();
    EXPECT_EQ(said.back(), "Undid created note Beta");
    const Json after = file();
    ASSERT_EQ(after["items"].size(), 2u);                                 // Beta went
    EXPECT_EQ(after["items"][1]["children"][0]["text"], "from outside");  // the quick note stayed
}

TEST_F(NotesWindow, ADamagedFileIsShownCopiedAndReplacedOnlyAfterTheCopy) {
    write_bytes(dir.path() / DATA_FILE_NAME, "{\"items\": [broken");
    open();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind(
                  "The notes file could not be read. A new empty file will be used.\n\n", 0),
              0u);
    EXPECT_EQ(prompts.shown[0].second, "Quilmo Notes");
    EXPECT_EQ(read_bytes(dir.path() / INVALID_COPY_NAME), "{\"items\": [broken");
    EXPECT_EQ(read_bytes(dir.path() / DATA_FILE_NAME), "{\"items\": [broken");  // not yet written
    ASSERT_TRUE(frame->save_data());
    EXPECT_EQ(file()["notes_mode"], "advanced");
}

TEST_F(NotesWindow, TypedLettersWithinAPauseSearchTogether) {
    Json data = default_notes_data();
    for (const char* title : {"Alpha", "Sugar", "Shopping", "Salt", "Shelf"})
        data["items"].push_back(make_note(title));
    write_data(data);
    open();
    ASSERT_EQ(selected_label(), "Alpha");
    EXPECT_TRUE(frame->move_tree_to_typeahead("s"));
    EXPECT_EQ(selected_label(), "Sugar");
    seconds += 1.2;
    EXPECT_TRUE(frame->move_tree_to_typeahead("h"));
    EXPECT_EQ(selected_label(), "Shopping");
    EXPECT_EQ(said.back(), "Shopping");
    seconds += 2.0;  // a longer pause: "h" alone, and no row starts with it
    EXPECT_FALSE(frame->move_tree_to_typeahead("h"));
    EXPECT_EQ(selected_label(), "Shopping");
    EXPECT_TRUE(frame->move_tree_to_typeahead("s"));
    EXPECT_EQ(selected_label(), "Salt");
}

TEST_F(NotesWindow, AListSaysItsCountOnlyWhenTheFocusStays) {
    Json data = default_notes_data();
    data["items"].push_back(make_note("Alpha"));
    write_data(data);
    open();
    said.clear();
    frame->attachments()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return frame->attachments()->HasFocus(); }));
    scheduler.advance(649ms);
    EXPECT_TRUE(said.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(said, std::vector<std::string>{"empty"});

    said.clear();
    frame->links()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return frame->links()->HasFocus(); }));
    frame->tree()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return !frame->links()->HasFocus(); }));
    scheduler.advance(700ms);
    EXPECT_TRUE(said.empty());
}

TEST_F(NotesWindow, TheCommandCentreFindsCommandsByEveryWord) {
    write_data(default_notes_data());
    open();
    const auto commands = frame->command_definitions();
    ASSERT_EQ(commands.size(), 50u);
    auto names = [&](const std::string& typed) {
        std::vector<std::string> out;
        for (size_t i : shell::matching_commands(commands, typed, shell::MatchRule::AllWords, true))
            out.push_back(commands[i].name);
        return out;
    };
    EXPECT_EQ(names("copy text"), (std::vector<std::string>{"Copy Note", "Copy Note and Fields"}));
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
    EXPECT_EQ(frame->editor()->GetInsertionPoint(), 5);
    ASSERT_EQ(frame->field_buttons().size(), 2u);
    EXPECT_EQ(frame->field_buttons()[0]->GetLabel(), "Copy field");
    EXPECT_EQ(frame->field_buttons()[1]->GetLabel(), "Copy Body");
    frame->editor()->SetInsertionPoint(8);  // the end
    frame->save_current_text();
    EXPECT_EQ(file()["cursor_positions"]["p"], 10);
}

TEST_F(NotesWindow, TheWindowAndItsDialogsPassTheAtSpiCheck) {
    Json data = default_notes_data();
    data["items"].push_back(make_note("Alpha", "text"));
    write_data(data);
    open();
    EXPECT_EQ(shell::testing::atspi_names_check("Alpha - Quilmo Notes"), 0);
    auto check = [&](wxDialog* dialog) {
        dialog->Show();
        pump(200ms);
        EXPECT_EQ(shell::testing::atspi_names_check(dialog->GetTitle().utf8_string()), 0)
            << dialog->GetTitle();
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
