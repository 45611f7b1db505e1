// Insert QuilmoNote from the main window, on a QuilmoNotes data file in the data
// root: the dialog's list and sentences, the note replacing the selection, and the
// words for a missing file and for a file without notes.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <quilmo/platform/paths.h>

#include "base/tests/test_support.h"
#include "shell/foreground.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/window/command_ids.h"
#include "word/window/quilmo_note_dialog.h"
#include "word/window/quilmo_word_frame.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::pump;
namespace fs = std::filesystem;

// Builds one shown frame on a fresh data root for each test. The frame is a raw pointer because
// wxWidgets frees windows itself after Destroy().
struct NoteWindow {
    NoteWindow() {
        shell::testing::print_wx_asserts();
        // The root is renewed and QUILMONOTES_DATA_DIR cleared before the frame exists. A folder
        // named by that variable is tried first, so a notes file there could win over the one from
        // write_notes().
        word::testing::fresh_data_root();
        ::unsetenv("QUILMONOTES_DATA_DIR");
        // The context belongs to the process, so only the first fixture in a run sets it.
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        // The frame is handed a plain pointer to this speaker, so the speaker has to outlive it.
        speaker = make_word_speaker();
        frame = new QuilmoWordFrame(WordFrameServices{speaker.get()});
        frame->Show();
        pump(50ms);
    }
    ~NoteWindow() {
        // Destroy() on a top-level window only queues the deletion. The pump lets it happen here,
        // while the speaker still exists, since members go after this body.
        frame->Destroy();
        pump(30ms);
    }
    static void write_notes(const std::string& json) {
        const fs::path folder = platform::data_root() / "Notes";
        fs::create_directories(folder);
        base::testing::write_all(folder / "quilmo_notes_data.json", json);
    }
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
};

// The command blocks inside the dialog's modal loop, so make the poller before running the command
// and keep it in a variable until the command returns.
template <typename T>
std::unique_ptr<shell::testing::Poller> on_notes_dialog(std::function<void(T&)> act) {
    auto shown = []() -> T* {
        // Only a dialog already in its modal loop counts, because EndModal() needs one to end.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<T*>(w); d && d->IsShown() && d->IsModal()) return d;
        return nullptr;
    };
    return std::make_unique<shell::testing::Poller>(
        [act, shown] {
            T* dialog = shown();
            // False means the dialog is not up yet and the poller tries again; true ends the
            // polling, so `act` runs once.
            if (!dialog) return false;
            act(*dialog);
            return true;
        },
        [shown] {
            if (T* dialog = shown()) dialog->EndModal(wxID_CANCEL);
        },
        20s);
}

TEST(WordQuilmoNote, TheChosenNoteReplacesTheSelection) {
    NoteWindow w;
    HeardLog heard;
    w.write_notes(R"({"items": [
        {"type": "category", "title": "QuickNotes", "children": [
            {"type": "note", "id": "a", "title": "Milk", "text": "Buy caf\u00e9 milk"}]},
        {"type": "note", "id": "b", "text": "no title"}]})");
    w.frame->editor()->SetValue("Dear Sam, XX thanks");
    // "Dear Sam, " fills positions 0 to 9, so 10 to 12 selects exactly "XX"; the end is exclusive.
    w.frame->editor()->SetSelection(10, 12);
    // Cleared by hand, so the dirty() check further down can only be met by the insertion.
    w.frame->set_dirty(false);

    std::vector<std::string> rows;
    std::string where, nothing;
    auto poller = on_notes_dialog<QuilmoNoteInsertDialog>([&](QuilmoNoteInsertDialog& dialog) {
        for (unsigned i = 0; i < dialog.list()->GetCount(); ++i)
            rows.push_back(dialog.list()->GetString(i).utf8_string());
        where = dialog.where_am_i_text();
        // With no row selected the sentence gives the total in place of a position, and
        // selected_note() is empty.
        dialog.list()->SetSelection(wxNOT_FOUND);
        nothing = dialog.where_am_i_text();
        EXPECT_FALSE(dialog.selected_note());
        dialog.list()->SetSelection(0);
        dialog.EndModal(wxID_OK);
    });
    w.frame->run_command_id(INSERT_QUILMO_NOTE_ID);
    EXPECT_EQ(rows, (std::vector<std::string>{"QuickNotes\\Milk", "Untitled Note"}));
    EXPECT_EQ(where, "Insert QuilmoNote, QuickNotes\\Milk, 1 of 2");
    EXPECT_EQ(nothing, "Insert QuilmoNote, no note selected, 2 notes");
    // The row shows the category path, but the spoken sentence names the note by its title alone.
    EXPECT_TRUE(heard.wait_heard("Inserted QuilmoNote Milk"));
    EXPECT_EQ(w.frame->editor()->GetValue().utf8_string(), "Dear Sam, Buy caf\xC3\xA9 milk thanks");
    EXPECT_TRUE(w.frame->dirty());

    // Cancel changes nothing; an untitled note is inserted at the caret by its text.
    auto cancel = on_notes_dialog<QuilmoNoteInsertDialog>(
        [](QuilmoNoteInsertDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
    w.frame->run_command_id(INSERT_QUILMO_NOTE_ID);
    EXPECT_EQ(w.frame->editor()->GetValue().utf8_string(), "Dear Sam, Buy caf\xC3\xA9 milk thanks");
    // Moving the caret also drops any selection, so the next note is added and replaces nothing.
    w.frame->editor()->SetInsertionPoint(0);
    auto second = on_notes_dialog<QuilmoNoteInsertDialog>([](QuilmoNoteInsertDialog& dialog) {
        dialog.list()->SetSelection(1);
        dialog.EndModal(wxID_OK);
    });
    w.frame->run_command_id(INSERT_QUILMO_NOTE_ID);
    EXPECT_TRUE(heard.wait_heard("Inserted QuilmoNote Untitled Note"));
    // rfind(text, 0) == 0 tests for a prefix: the note's text stands directly before "Dear Sam",
    // with no separator added.
    EXPECT_EQ(w.frame->editor()->GetValue().utf8_string().rfind("no titleDear Sam", 0), 0u);
}

// Both commands run on the same frame, so the second has to look for the file again. No poller is
// set, since neither case should open a dialog.
TEST(WordQuilmoNote, AMissingFileAndAFileWithoutNotesAreSaid) {
    NoteWindow w;
    HeardLog heard;
    w.frame->editor()->SetValue("kept");
    w.frame->run_command_id(INSERT_QUILMO_NOTE_ID);
    EXPECT_TRUE(heard.wait_heard("QuilmoNotes data file not found"));
    w.write_notes(R"({"items": [{"type": "category", "title": "QuickNotes", "children": []}]})");
    w.frame->run_command_id(INSERT_QUILMO_NOTE_ID);
    EXPECT_TRUE(heard.wait_heard("No QuilmoNotes found"));
    EXPECT_EQ(w.frame->editor()->GetValue(), "kept");
}

TEST(WordQuilmoNote, AnEndlesslyNestedFileIsToldAndTheTextKept) {
    NoteWindow w;
    HeardLog heard;
    std::string json = R"({"items": [)";
    // Each level opens an object and a list, and each "]}" closes one such pair. The text is
    // therefore well-formed JSON, and only its depth can be the reason for refusing it.
    for (int i = 0; i < 30000; ++i) json += R"({"type": "category", "title": "c", "children": [)";
    for (int i = 0; i < 30000; ++i) json += "]}";
    w.write_notes(json + "]}");
    w.frame->editor()->SetValue("unsaved words");
    w.frame->set_dirty(true);
    int tries = 0;
    ASSERT_TRUE(shell::testing::wait_until(
        [&] {
            // The count moves only while the frame is inactive: the foreground is requested at the
            // first such check and then at every fiftieth.
            if (!w.frame->IsActive() && tries++ % 50 == 0)
                shell::force_foreground_window(w.frame, w.frame->editor(),
                                               shell::ForegroundVariant{});
            // The keys go to whatever holds the focus, so both the frame and its editor must have
            // it before they are sent.
            return w.frame->IsActive() &&
                   shell::focus_within(shell::focused_control_of(w.frame), w.frame->editor());
        },
        10s));
    // Real keys take the command through the window's event handling. The reader reports this
    // depth by throwing, and the spoken sentence shows that the exception ended as words.
    shell::testing::send_keys("ctrl+shift+l");
    EXPECT_TRUE(heard.wait_heard(
        "The QuilmoNotes data file has categories nested too deeply to read.", 20s));
    EXPECT_EQ(w.frame->editor()->GetValue(), "unsaved words");
    EXPECT_TRUE(w.frame->dirty());
}

}  // namespace
