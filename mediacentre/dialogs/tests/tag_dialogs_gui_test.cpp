/*
 * Tests the single-file tag dialog with tags handed to it, and the batch editor with real MP3
 * files in a temporary folder. Batch tests compare up to three views of one action: the rows and
 * fields, what was spoken, asked or logged, and the tags ffprobe reads back from disk. Questions
 * and pickers are answered from fixture members, so a test sets leave_answer, yes_answer,
 * folder_choice or files_choice before the action that asks. Loading runs on its own thread and
 * posts its results, so rows may be read only after loading() has turned false.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "mediacentre/dialogs/tag_dialogs.h"
#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "mediacentre/dialogs/tests/tag_dialogs_test_files.h"
#include "mediacentre/engine/media_variant.h"
#include "shell/diagnostics.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"
#include "shell/variant.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
using quilmo::platform::testing::pump;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;
// How the test answers the Save, Discard, Cancel question.
enum class LeaveAnswer { Save, Discard, Cancel };
namespace fs = std::filesystem;

namespace {

// Registered before any test runs; GoogleTest owns and deletes the environment.
const auto* const tag_dialogs_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

std::string text_of(wxTextCtrl* field) { return field->GetValue().utf8_string(); }

// ---- Edit Audio Tags -------------------------------------------------------------

TEST(EditAudioTagsDialogGui, ShowsTheFileAndReturnsTrimmedTags) {
    TestMainFrame frame;
    // The tags come from the map and no file is written for this path. The label is expected to
    // show only its last part, "Song One.mp3".
    auto* dialog =
        new EditAudioTagsDialog(&frame, "/music/albums/Song One.mp3",
                                {{"title", "Song"}, {"artist", " Band "}, {"genre", ""}});
    bool file_label_found = false;
    // Looks only at the direct children of the dialog's first child, so moving the label into a
    // deeper panel would make this search miss it.
    for (wxWindow* child : dialog->GetChildren().front()->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            file_label_found |= label->GetLabelText() == "File: Song One.mp3";
    EXPECT_TRUE(file_label_found);
    EXPECT_EQ(text_of(dialog->field("title")), "Song");
    EXPECT_EQ(text_of(dialog->field("album")), "");
    EXPECT_TRUE(dialog->field("comment")->IsMultiLine());

    dialog->field("album")->SetValue("  Album  ");
    dialog->field("comment")->SetValue("line one\nline two\n");
    // get_tags returns all eight keys, including those never passed in, such as "date". Values
    // lose white space at both ends only: the comment drops its last newline but keeps the one
    // between its lines.
    const AudioTags tags = dialog->get_tags();
    EXPECT_EQ(tags.size(), 8u);
    EXPECT_EQ(tags.at("artist"), "Band");
    EXPECT_EQ(tags.at("album"), "Album");
    EXPECT_EQ(tags.at("comment"), "line one\nline two");
    EXPECT_EQ(tags.at("date"), "");

    EXPECT_EQ(show_modal(
                  *dialog,
                  [&] {
                      // Escape is sent as a real key press, which goes to whichever window is
                      // active, so the dialog has to be in front with the focus in it first.
                      ASSERT_TRUE(bring_to_front(dialog, dialog->field("title")));
                      send_keys("Escape");
                      EXPECT_TRUE(wait_until([&] { return !dialog->IsModal(); }, 5s));
                  },
                  0),
              wxID_CANCEL);
    // The same dialog is shown a second time: ending a modal loop hides a wxWidgets dialog but
    // does not delete it, so it lives until Destroy.
    EXPECT_EQ(show_modal(
                  *dialog, [&] { click(button_labelled(dialog, "&Save")); }, 0),
              wxID_OK);
    dialog->Destroy();
}

TEST(EditAudioTagsDialogGui, EveryControlIsNamedAndHasHelp) {
    TestMainFrame frame;
    // An empty tag map must still produce every field.
    auto* dialog = new EditAudioTagsDialog(&frame, "/music/a.mp3", {});
    expect_names_and_help(dialog,
                          "Use this dialog to edit tags for the selected MP3, M4A, FLAC, "
                          "OGG, or Opus file.\n\nTab moves through the fields.",
                          10);
    dialog->Destroy();
}

// ---- Batch Tag Editor ------------------------------------------------------------

class BatchTagEditorGui : public ::testing::Test {
  protected:
    void SetUp() override {
        // Logging is pointed into this test's own folder before the dialog is made, so log_text()
        // reads only what this test caused.
        shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics,
                                     dir / "data");
        dialog = new BatchTagEditorDialog(&frame, frame.speaker.get());
        // A question with a Cancel button is the one about unsaved edits, where Yes means save and
        // No means discard; any other question is a plain yes or no. The answers are read through
        // this when a question is asked, so a test can change them between two actions.
        prompts.answer = [this](const shell::Question& q) {
            if (q.with_cancel) {
                leave_questions.push_back(q.message);
                return leave_answer == LeaveAnswer::Save      ? shell::Answer::Yes
                       : leave_answer == LeaveAnswer::Discard ? shell::Answer::No
                                                              : shell::Answer::Cancel;
            }
            yes_no_questions.push_back(q.message);
            return yes_answer ? shell::Answer::Yes : shell::Answer::No;
        };
        // Keeps the folder each picker was asked to start in. An empty folder_choice stands for a
        // cancelled picker.
        prompts.folder = [this](const std::string&, const std::string& start) {
            folder_starts.push_back(start);
            return folder_choice;
        };
        prompts.open_files = [this](const shell::FileRequest&) { return files_choice; };
    }
    /// Runs `body` with the dialog shown modally, as the program shows it.
    void shown(const std::function<void()>& body) { show_modal(*dialog, body); }
    // A test that destroys the dialog itself must set the pointer to null, or it would be
    // destroyed twice. wxWidgets may put off deleting a top-level window until events are handled,
    // so the pump lets that happen while the frame still exists.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        pump(20ms);
    }

    /// Makes `count` silent MP3s named t00.mp3, t01.mp3, ... in `folder`.
    void make_files(const fs::path& folder, int count) {
        // Numbers are padded to two digits so that path order matches number order and t04.mp3
        // lands on row 4. This holds for up to 100 files; t100.mp3 would sort before t11.mp3.
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            copy_mp3(folder / ("t" + std::string(n.size() < 2 ? "0" : "") + n + ".mp3"));
        }
    }
    // A timeout ends only this helper with a failure; the calling test carries on.
    void wait_loaded() {
        ASSERT_TRUE(wait_until([&] { return !dialog->loading(); }, 30s));
    }
    // If the current file has unsaved edits, loading asks about them first, so leave_answer must
    // be set before this call.
    void load(const fs::path& folder) {
        dialog->load_folder(folder.string());
        wait_loaded();
    }
    /// What a click (or Ctrl+click) on the row does: the toolkit changes the selection
    /// and then reports it (it reports no change made by the program itself).
    void user_selects(int row, bool add = false) {
        auto* list = dialog->file_list;
        if (!add) list->UnselectAll();
        list->SelectRow(row);
        // The clicked row becomes the current one, whose tags the fields show, while earlier rows
        // stay selected when add is true. Clicking 3 and then adding 10 and 20 selects all three,
        // with 20 as the current index.
        list->SetCurrentItem(list->RowToItem(row));
        wxDataViewEvent changed(wxEVT_DATAVIEW_SELECTION_CHANGED, list, list->RowToItem(row));
        list->ProcessWindowEvent(changed);
        pump(30ms);
    }
    // Column 0 holds the display name, column 1 the artist and column 5 the state: "Yes" or "No"
    // for modified, or "Unreadable".
    std::string cell(int row, int column) {
        return dialog->file_list->GetTextValue(row, column).utf8_string();
    }
    // Searches everything spoken so far, for messages that a later one has already followed, such
    // as "Loading tags." once loading is complete.
    bool said(const std::string& text) {
        return std::find(frame.said.begin(), frame.said.end(), text) != frame.said.end();
    }
    std::string log_text() {
        return read_bytes(dir / "data" /
                          quilmo::media::media_centre_variant().diagnostics.log_file);
    }

    // Members are destroyed in reverse order, so the folder goes last, after the prompts and the
    // frame. The dialog is a plain pointer and is dealt with in TearDown.
    TempDir dir;
    TestMainFrame frame;
    RecordingPrompts prompts;
    BatchTagEditorDialog* dialog = nullptr;
    std::vector<std::string> leave_questions, yes_no_questions, folder_starts;
    // Cancel is the default so that a question a test did not expect stops the action and keeps
    // the edits, rather than writing or dropping them.
    LeaveAnswer leave_answer = LeaveAnswer::Cancel;
    bool yes_answer = true;
    std::optional<std::string> folder_choice;
    std::optional<std::vector<std::string>> files_choice;
};

TEST_F(BatchTagEditorGui, AppliesAnArtistToExactlyTheThreeSelectedFiles) {
    shown([&] {
        const fs::path music = dir / "music";
        make_files(music, 30);
        // Must be set before the click, because the picker is answered while the click is being
        // handled.
        folder_choice = music.string();
        click(button_labelled(dialog, "Load &folder"));
        wait_loaded();
        EXPECT_EQ(text_of(dialog->folder_text), music.string());
        EXPECT_TRUE(said("Loading tags."));
        EXPECT_EQ(last_said(frame.said), "Complete, 30 files.");
        EXPECT_EQ(dialog->status_text(), "Complete, 30 files.");
        ASSERT_EQ(dialog->file_list->GetItemCount(), 30u);
        // After a load the first row is both current and selected, without any click.
        EXPECT_EQ(dialog->current_index(), 0);
        EXPECT_EQ(dialog->selected_indices(), std::vector<int>{0});
        EXPECT_EQ(cell(4, 0), "t04.mp3");
        EXPECT_EQ(cell(4, 5), "No");

        user_selects(3);
        user_selects(10, true);
        user_selects(20, true);
        EXPECT_EQ(dialog->selected_indices(), (std::vector<int>{3, 10, 20}));
        EXPECT_EQ(dialog->current_index(), 20);
        dialog->field("artist")->SetValue("  New Artist ");
        // Typing marks only the current row as modified; the other selected rows are not touched
        // until the value is applied.
        EXPECT_EQ(cell(20, 5), "Yes");
        // The typed artist is itself an unsaved edit, so applying it first raises the question
        // about the current file. Discard resets the fields, so the value must be taken from the
        // field before that happens; it is then written without its spaces.
        leave_answer = LeaveAnswer::Discard;
        click(button_labelled(dialog, "Apply artist to selected files"));

        EXPECT_EQ(yes_no_questions, std::vector<std::string>{"Apply Artist to 3 selected files?"});
        EXPECT_EQ(last_said(frame.said), "3 files updated.");
        // With an artist but no title, the display name becomes the artist and the file name, such
        // as "New Artist, t03.mp3".
        for (int row : {3, 10, 20}) {
            EXPECT_EQ(cell(row, 1), "New Artist");
            EXPECT_EQ(cell(row, 0),
                      "New Artist, " + fs::path(dialog->entries()[row].path).filename().string());
            EXPECT_EQ(cell(row, 5), "No");
        }
        // All 30 files are read back, so a write to any of the 27 unselected ones would be noticed
        // as well.
        for (int i = 0; i < 30; ++i) {
            const std::string name = fs::path(dialog->entries()[i].path).filename().string();
            const bool chosen = i == 3 || i == 10 || i == 20;
            EXPECT_EQ(ffprobe_tag(music / name, "artist"), chosen ? "New Artist" : "") << name;
        }
    });
}

TEST_F(BatchTagEditorGui, ApplyFirstOffersToSaveTheCurrentFilesEdits) {
    shown([&] {
        // Cancel stops everything before the second question and keeps both edits. Save writes the
        // whole current file first, so its title reaches the disk. Discard drops the title, yet
        // the album value is still applied.
        struct Case {
            LeaveAnswer answer;
            bool applied;
            std::string title_in_file, title_in_field;
        } cases[] = {
            {LeaveAnswer::Cancel, false, "", "Edited"},
            {LeaveAnswer::Save, true, "Edited", "Edited"},
            {LeaveAnswer::Discard, true, "", ""},
        };
        for (const auto& c : cases) {
            // The folder is deleted at the end of each case while the dialog still lists its
            // files, and the Cancel case leaves an edit behind. Answering Discard before the next
            // load keeps that edit from being saved into a folder that is gone.
            TempDir folder;
            make_files(folder.path(), 3);
            leave_answer = LeaveAnswer::Discard;  // whatever the last case left unsaved
            load(folder.path());
            user_selects(0);
            user_selects(1, true);
            ASSERT_EQ(dialog->current_index(), 1);
            dialog->field("title")->SetValue("Edited");
            dialog->field("album")->SetValue("Shared");
            // Loading may itself have asked about the previous case's edits, so the lists are
            // emptied just before the action under test.
            leave_questions.clear();
            yes_no_questions.clear();
            leave_answer = c.answer;
            dialog->apply_field_to_selected("album");

            EXPECT_EQ(leave_questions, std::vector<std::string>{"Save changes to this file?"});
            EXPECT_EQ(yes_no_questions.size(), c.applied ? 1u : 0u);
            const fs::path current = dialog->entries()[1].path;
            EXPECT_EQ(ffprobe_tag(current, "title"), c.title_in_file);
            EXPECT_EQ(ffprobe_tag(current, "album"), c.applied ? "Shared" : "");
            // Row 0 is selected but not current, so it receives the album alone and never the
            // title.
            EXPECT_EQ(ffprobe_tag(dialog->entries()[0].path, "album"), c.applied ? "Shared" : "");
            EXPECT_EQ(text_of(dialog->field("title")), c.title_in_field);
            EXPECT_EQ(dialog->has_unsaved_changes(), !c.applied);
            EXPECT_EQ(cell(1, 5), c.applied ? "No" : "Yes");
        }
    });
}

TEST_F(BatchTagEditorGui, ApplyAsksOnlyForSeveralRowsAndCountsOnlyWrittenFiles) {
    shown([&] {
        make_files(dir / "music", 2);
        // This content cannot be read as tags. The name sorts before t00.mp3, so the broken file
        // is row 0; it is listed and counted like the others.
        write_bytes(dir / "music" / "broken.flac", "not audio");
        load(dir / "music");
        ASSERT_EQ(dialog->entries().size(), 3u);
        EXPECT_EQ(cell(0, 5), "Unreadable");
        EXPECT_EQ(dialog->status_text(), "Complete, 3 files.");

        dialog->file_list->UnselectAll();
        dialog->apply_field_to_selected("genre");
        EXPECT_EQ(last_said(frame.said), "No files selected.");

        // For a single row the "Apply ... to N selected files?" question is skipped, but the one
        // about unsaved edits is still asked, hence the Discard.
        user_selects(1);
        dialog->field("genre")->SetValue("Jazz");
        leave_answer = LeaveAnswer::Discard;
        dialog->apply_field_to_selected("genre");
        EXPECT_TRUE(yes_no_questions.empty());
        EXPECT_EQ(last_said(frame.said), "1 files updated.");
        EXPECT_EQ(ffprobe_tag(dialog->entries()[1].path, "genre"), "Jazz");

        // Several rows, one of which cannot be written: marked, logged, not counted.
        user_selects(0);
        EXPECT_EQ(dialog->status_text(), "Unreadable file. " + dialog->entries()[0].error);
        user_selects(1, true);
        user_selects(2, true);
        dialog->field("album_artist")->SetValue("Various");
        leave_answer = LeaveAnswer::Discard;
        // Refusing the second question writes nothing, as the check on row 2 shows.
        yes_answer = false;
        dialog->apply_field_to_selected("album_artist");
        EXPECT_EQ(yes_no_questions.back(), "Apply Album artist to 3 selected files?");
        EXPECT_EQ(ffprobe_tag(dialog->entries()[2].path, "album_artist"), "");
        yes_answer = true;
        // The value has to be typed again: the Discard answer had already reset the field before
        // the second question was refused.
        dialog->field("album_artist")->SetValue("Various");
        dialog->apply_field_to_selected("album_artist");
        // The broken file comes first among the selected rows, so this also shows that one failure
        // does not stop the rest: rows 1 and 2 are written, and the reason given is the one stored
        // with row 0.
        EXPECT_EQ(last_said(frame.said),
                  "2 files updated. 1 file could not be written: " + dialog->entries()[0].error);
        EXPECT_EQ(cell(0, 5), "Unreadable");
        EXPECT_EQ(ffprobe_tag(dialog->entries()[2].path, "album_artist"), "Various");
        EXPECT_NE(log_text().find("Batch field save failed: file=" + dialog->entries()[0].path +
                                  "; field=album_artist; error=TagError: "),
                  std::string::npos);
    });
}

TEST_F(BatchTagEditorGui, LeavingAnEditedFileAsksAndFollowsTheAnswer) {
    shown([&] {
        // The answer decides which row ends up current. Cancel undoes the move, so row 0 is
        // selected again with the typed title still in its field; Save and Discard both go on to
        // row 1 and differ only in what reaches t00.mp3.
        struct Case {
            LeaveAnswer answer;
            int current_after;
            std::string first_title_in_file, first_modified, title_field;
        } cases[] = {
            {LeaveAnswer::Cancel, 0, "", "Yes", "Changed"},
            {LeaveAnswer::Discard, 1, "", "No", "Second"},
            {LeaveAnswer::Save, 1, "Changed", "No", "Second"},
        };
        for (const auto& c : cases) {
            TempDir folder;
            make_files(folder.path(), 2);
            // A title in the second file makes it clear from the field alone which file is being
            // shown.
            write_audio_tags(folder / "t01.mp3", {{"title", "Second"}});
            leave_answer = LeaveAnswer::Discard;  // whatever the last case left unsaved
            load(folder.path());
            ASSERT_EQ(dialog->current_index(), 0);
            leave_questions.clear();
            dialog->field("title")->SetValue("Changed");
            leave_answer = c.answer;
            user_selects(1);
            // Extra time for anything the dialog does after the selection event, such as putting
            // the old selection back.
            pump(50ms);

            EXPECT_EQ(leave_questions, std::vector<std::string>{"Save changes to this file?"});
            EXPECT_EQ(dialog->current_index(), c.current_after);
            EXPECT_EQ(dialog->selected_indices(), std::vector<int>{c.current_after});
            EXPECT_EQ(text_of(dialog->field("title")), c.title_field);
            EXPECT_EQ(cell(0, 5), c.first_modified);
            EXPECT_EQ(ffprobe_tag(folder / "t00.mp3", "title"), c.first_title_in_file);
        }
    });
}

TEST_F(BatchTagEditorGui, ModifiedFollowsTheFieldsAndSavingClearsIt) {
    shown([&] {
        make_files(dir / "music", 2);
        write_audio_tags(dir / "music" / "t00.mp3", {{"title", "Song"}, {"artist", "Band"}});
        load(dir / "music");
        EXPECT_EQ(cell(0, 0), "Band - Song, t00.mp3");
        // Arrow keys in the list change the current file.
        ASSERT_TRUE(bring_to_front(dialog, dialog->file_list));
        // Real keys go to the focused control, so the list has to hold the focus before these are
        // sent.
        send_keys("Down");
        EXPECT_TRUE(wait_until([&] { return dialog->current_index() == 1; }, 5s));
        send_keys("Up");
        EXPECT_TRUE(wait_until([&] { return dialog->current_index() == 0; }, 5s));
        dialog->field("title")->SetValue("Song 2");
        EXPECT_EQ(cell(0, 5), "Yes");
        EXPECT_TRUE(dialog->has_unsaved_changes());
        // Modified is worked out by comparing trimmed fields with the stored tags, not by noting
        // that typing took place: "Song " equals the stored "Song", so the row goes back to "No".
        dialog->field("title")->SetValue("Song ");
        EXPECT_EQ(cell(0, 5), "No");
        EXPECT_FALSE(dialog->has_unsaved_changes());

        dialog->field("comment")->SetValue("a note");
        ASSERT_TRUE(bring_to_front(dialog, dialog->field("comment")));
        send_keys("ctrl+s");
        // The key press is handled some time after it is sent. The focus arriving in the list
        // shows that the save has run, so the checks below must come after this wait.
        ASSERT_TRUE(wait_until([&] { return dialog->file_list->HasFocus(); }, 5s));
        EXPECT_EQ(last_said(frame.said), "Tags saved.");
        EXPECT_EQ(ffprobe_tag(dir / "music" / "t00.mp3", "comment"), "a note");
        EXPECT_EQ(dialog->selected_indices(), std::vector<int>{0});
        EXPECT_EQ(cell(0, 5), "No");

        // Save and next moves on and keeps the selection; on the last row it only saves.
        dialog->field("genre")->SetValue("Rock");
        click(dialog->save_next_button);
        EXPECT_EQ(dialog->current_index(), 1);
        EXPECT_EQ(dialog->selected_indices(), (std::vector<int>{0, 1}));
        dialog->field("genre")->SetValue("Pop");
        click(dialog->save_next_button);
        EXPECT_EQ(dialog->current_index(), 1);
        EXPECT_EQ(ffprobe_tag(dir / "music" / "t00.mp3", "genre"), "Rock");
        EXPECT_EQ(ffprobe_tag(dir / "music" / "t01.mp3", "genre"), "Pop");
        // No question was asked during the whole test: the arrow keys moved while nothing was
        // modified, and Save and next writes the file before it moves.
        EXPECT_TRUE(leave_questions.empty());
    });
}

TEST_F(BatchTagEditorGui, AFailedSaveIsShownSpokenLoggedAndChangesNothing) {
    shown([&] {
        // Collects the message boxes of this test separately from the fixture's prompts.
        RecordingPrompts boxes;
        // With nothing loaded, saving is refused with a spoken message and no box, as the later
        // count of one confirms.
        click(dialog->save_button);
        EXPECT_EQ(last_said(frame.said), "No file selected.");

        make_files(dir / "music", 1);
        load(dir / "music");
        // Removing the file after it was loaded makes the save fail at opening it, while its row
        // and fields are still there.
        fs::remove(dir / "music" / "t00.mp3");
        dialog->field("title")->SetValue("Lost");
        click(dialog->save_button);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].second, "Tag Editor");
        // rfind with position 0 tests only the start of the message, as the rest depends on the
        // path and the cause.
        EXPECT_EQ(boxes.shown[0].first.rfind("Could not save tags. Could not open the tags of", 0),
                  0u)
            << boxes.shown[0].first;
        EXPECT_EQ(last_said(frame.said), "Could not save tags.");
        // A failed save leaves the stored tags as they were loaded, so the row still counts as
        // modified and the typed title can be saved again.
        EXPECT_EQ(cell(0, 5), "Yes");
        EXPECT_EQ(dialog->entries()[0].tags.at("title"), "");
        EXPECT_TRUE(dialog->has_unsaved_changes());
        EXPECT_NE(log_text().find("Batch tag save failed: file=" +
                                  (dir / "music" / "t00.mp3").string() + "; error=TagError: "),
                  std::string::npos);
    });
}

TEST_F(BatchTagEditorGui, LoadingEdgeCases) {
    shown([&] {
        // No editable files.
        write_bytes(dir / "empty" / "notes.txt", "x");
        load(dir / "empty");
        EXPECT_EQ(last_said(frame.said), "Complete, 0 files.");
        EXPECT_EQ(dialog->file_list->GetItemCount(), 0u);
        // This checks that there is no current index at all; an index of 0 would be a value and
        // would fail here.
        EXPECT_FALSE(dialog->current_index());

        // Subfolders, ordered as path text.
        copy_mp3(dir / "A" / "b.mp3");
        // The order comes from comparing whole paths as text: "b.mp3" precedes "b/c.mp3" because
        // '.' sorts before '/'. Comparing folder by folder would put "b" first and swap the two
        // rows.
        copy_mp3(dir / "A" / "b" / "c.mp3");
        dialog->subfolders_check->SetValue(true);
        load(dir / "A");
        ASSERT_EQ(dialog->entries().size(), 2u);
        EXPECT_EQ(cell(0, 0), "b.mp3");
        EXPECT_EQ(cell(1, 0), "c.mp3");
        dialog->subfolders_check->SetValue(false);

        // Reload needs an existing folder in the Folder field.
        dialog->folder_text->SetValue("  ");
        // Emptied so that the check below proves Reload said nothing, not even "Loading tags."
        frame.said.clear();
        click(dialog->reload_button);
        EXPECT_FALSE(dialog->loading());
        EXPECT_TRUE(frame.said.empty());

        // Chosen files: other types dropped, and Reload then loads the first one's folder.
        make_files(dir / "chosen", 3);
        write_bytes(dir / "chosen" / "take.wav", "RIFF");
        // Chosen files keep the order they were picked in, so t02.mp3 is row 0, and take.wav is
        // dropped. The folder field takes the folder of the first file.
        files_choice = std::vector<std::string>{(dir / "chosen" / "t02.mp3").string(),
                                                (dir / "chosen" / "take.wav").string(),
                                                (dir / "chosen" / "t00.mp3").string()};
        click(button_labelled(dialog, "Load &files"));
        wait_loaded();
        EXPECT_EQ(text_of(dialog->folder_text), (dir / "chosen").string());
        ASSERT_EQ(dialog->entries().size(), 2u);
        EXPECT_EQ(cell(0, 0), "t02.mp3");
        click(dialog->reload_button);
        // A second request while loading is ignored.
        dialog->load_folder((dir / "A").string());
        wait_loaded();
        // Three entries show that the reload of "chosen" won: that folder holds three MP3 files,
        // while "A" has only one outside its subfolder.
        EXPECT_EQ(dialog->entries().size(), 3u);
        EXPECT_EQ(cell(0, 0), "t00.mp3");

        // Load folder starts in the typed folder, else home; Cancel does nothing.
        folder_choice.reset();
        click(button_labelled(dialog, "Load &folder"));
        dialog->folder_text->SetValue((dir / "missing").string());
        click(button_labelled(dialog, "Load &folder"));
        // The first click starts in the folder left by the reload, and the second falls back to
        // home because the typed folder does not exist.
        EXPECT_EQ(folder_starts, (std::vector<std::string>{(dir / "chosen").string(),
                                                           wxGetHomeDir().utf8_string()}));
        EXPECT_EQ(dialog->entries().size(), 3u);
    });
}

TEST_F(BatchTagEditorGui, ClosingAsksAboutUnsavedEditsAndEscapeDoesNothing) {
    shown([&] {
        make_files(dir / "music", 1);
        load(dir / "music");
        dialog->field("title")->SetValue("Unsaved");
        ASSERT_TRUE(bring_to_front(dialog, dialog->field("title")));
        send_keys("Escape");
        // Escape must have no effect, so there is nothing to wait for; a fixed pause gives the key
        // time to arrive before the dialog is checked.
        pump(300ms);
        EXPECT_TRUE(dialog->IsShown());

        leave_answer = LeaveAnswer::Cancel;
        // Answering Cancel has to stop the close, leaving the dialog open with its edit.
        dialog->Close();
        EXPECT_TRUE(dialog->IsShown());
        EXPECT_EQ(leave_questions.size(), 1u);
        // Cleared so that the wxID_OK below can only come from the Close button.
        dialog->SetReturnCode(0);
        leave_answer = LeaveAnswer::Discard;
        click(dialog->close_button);
        EXPECT_FALSE(dialog->IsShown());
        EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
        EXPECT_EQ(ffprobe_tag(dir / "music" / "t00.mp3", "title"), "");
    });
}

TEST_F(BatchTagEditorGui, ResultsOfALoadAfterTheDialogClosedAreDropped) {
    const fs::path many = dir / "many";
    make_files(many, 10);
    // Copying one finished file is a cheap way to reach 410 files, enough work for the load to be
    // still going when the dialog closes. Starting at 1000 keeps all the names the same length.
    for (int i = 0; i < 400; ++i)
        fs::copy_file(many / "t00.mp3", many / ("copy" + std::to_string(1000 + i) + ".mp3"));
    // Counted before the load starts, so a return to this number means the loader thread has
    // ended.
    const size_t threads_before = platform::testing::thread_count();
    shown([&] {
        dialog->load_folder(many.string());
        // Closing follows the request at once, without waiting for the load, so its results arrive
        // after the dialog has closed.
        dialog->on_close();
    });
    dialog->Destroy();
    // Tells TearDown that the dialog is already destroyed.
    dialog = nullptr;
    // Once the loader thread has ended, all it posted is in the queue: run that.
    EXPECT_TRUE(
        wait_until([&] { return platform::testing::thread_count() <= threads_before; }, 30s));
    pump(20ms);
    // Late results must neither reach the destroyed dialog nor be spoken: "Complete, 410 files."
    // would show up here as a second entry.
    EXPECT_EQ(frame.said, std::vector<std::string>{"Loading tags."});
}

TEST_F(BatchTagEditorGui, EveryControlIsNamedAndHasHelp) {
    // Files are loaded first so that the list has rows and the fields have a current file when the
    // controls are checked.
    make_files(dir / "music", 2);
    load(dir / "music");
    expect_names_and_help(dialog,
                          "Use this dialog to edit tags for several audio files.\n\n"
                          "Load folder chooses a folder of audio files.",
                          22);
}

}  // namespace
