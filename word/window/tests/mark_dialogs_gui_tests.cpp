// The prompt and mark dialogs as the user meets them: keys through xdotool, what the
// stand-in screen reader heard, and the AT-SPI names checker on each.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"
#include "word/engine/word_start.h"
#include "word/window/mark_dialogs.h"
#include "word/window/prompt_dialogs.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using Step = std::function<bool()>;

// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
const auto* const home = ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Drives a real modal dialog from inside its own event loop. A test builds the dialog over the
// owner frame and hands run() a list of steps; keys() acts, while heard() and when() hold the list
// back until the effect of earlier keys shows.
class MarkDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        owner_ = std::make_unique<shell::testing::TestFrame>("Quilmo Word");
        speaker_ = make_word_speaker();
    }
    void TearDown() override { owner_.reset(); }

    wxWindow* owner() { return owner_->frame; }
    shell::Announce announce() {
        // The speaker is looked up when a text is announced, not when the callback is made.
        // Dialogs are locals of the test body, so they are gone before the fixture's members.
        return [this](const std::string& text) { speaker_->say(text); };
    }

    /// Shows the dialog modally and runs the steps from its loop, each until it gives
    /// true; the keys of the last one end the dialog. One still up after 30 s ends
    /// with Cancel.
    int run(wxDialog& dialog, std::vector<Step> steps) {
        std::size_t at = 0;
        const std::string title = dialog.GetTitle().utf8_string();
        // Keys go to whatever has the focus, so the first step waits until the dialog has it. This
        // shifts the numbering: "stopped at step 0" means the dialog never took focus, and the
        // caller's first step is 1.
        steps.insert(steps.begin(), [&dialog] {
            wxWindow* focus = wxWindow::FindFocus();
            return dialog.IsActive() && focus && wxGetTopLevelParent(focus) == &dialog;
        });
        shell::testing::Poller poller(
            [&] {
                // One poll runs as many steps as will pass. A step that gives false is called
                // again on the next poll, so it must bear repeating; the finished ones are not run
                // again.
                while (at < steps.size()) {
                    if (!steps[at]()) return false;
                    ++at;
                }
                return true;
            },
            [&] {
                if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
            },
            std::chrono::seconds(30));
        const int result = dialog.ShowModal();
        EXPECT_EQ(at, steps.size()) << title << " stopped at step " << at;
        return result;
    }

    Step names_check(const std::string& title) {
        // Gives true even when the check fails: the failure is recorded and the remaining steps
        // still run, so the dialog is closed by its keys and not by the timeout.
        return [title] {
            EXPECT_EQ(shell::testing::atspi_names_check(title), 0) << title;
            return true;
        };
    }
    /// One xdotool run, so that its keys arrive in order.
    static Step keys(const std::string& keys) {
        return [keys] {
            shell::testing::send_keys(keys);
            return true;
        };
    }
    // Looks for an exact match anywhere in the log so far, not just since the last step. A text
    // spoken earlier in the same test would therefore pass at once.
    Step heard(const std::string& text) {
        return [this, text] {
            const auto texts = heard_.texts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
    }
    static Step when(std::function<bool()> condition) { return condition; }

    shell::testing::HeardLog heard_;

  private:
    std::unique_ptr<shell::testing::TestFrame> owner_;
    std::unique_ptr<shell::Speaker> speaker_;
};

// Null when the focus is on something other than a text field; the steps test for that and so try
// again.
wxTextCtrl* focused_field() { return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()); }

TEST_F(MarkDialogs, TextEntryGivesTheTextAsTypedAndCountsItForWhereAmI) {
    TextEntryDialog dialog(owner(), "Set Bookmark", "Bookmark name", "Intro", announce());
    const int result = run(dialog, {names_check("Set Bookmark"), keys("ctrl+shift+i"),
                                    heard("Set Bookmark, Bookmark name, 5 characters"),
                                    // The initial text is selected: typing replaces it.
                                    keys("space i n space"), when([] {
                                        wxTextCtrl* field = focused_field();
                                        return field && field->GetValue() == " in ";
                                    }),
                                    keys("Return")});
    EXPECT_EQ(result, wxID_OK);
    // Both spaces survive: this dialog hands back the text untrimmed, unlike the point dialog in
    // the next test.
    EXPECT_EQ(dialog.value(), " in ");
}

TEST_F(MarkDialogs, APointsLineIsTrimmedAndWhereAmINamesThePoint) {
    QuilmoPointDialog dialog(owner(), 3, "Chapter one", announce());
    EXPECT_EQ(dialog.GetTitle(), "Set Quilmo Point 3");
    const int result = run(dialog, {names_check("Set Quilmo Point 3"), keys("ctrl+shift+i"),
                                    heard("Set Quilmo Point 3, Current line, 11 characters"),
                                    keys("space space"), when([] {
                                        // The field itself still holds both spaces, so the
                                        // trimming to an empty value happens when the value is
                                        // taken. Waiting here also keeps Return from overtaking
                                        // the typed keys.
                                        wxTextCtrl* field = focused_field();
                                        return field && field->GetValue() == "  ";
                                    }),
                                    keys("Return")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.value(), "");
}

// Three characters are "a", the line break and "b". Return belongs to the field here, so Tab has
// to leave it before Return can end the dialog.
TEST_F(MarkDialogs, EnterInTheMultiLineFieldStartsALine) {
    MultiLineTextEntryDialog dialog(owner(), "List", "Items, one per line", "", announce());
    const int result = run(dialog, {names_check("List"), keys("a Return b"), when([&] {
                                        wxTextCtrl* field = focused_field();
                                        return field && field->GetValue().length() == 3;
                                    }),
                                    keys("Tab Return")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.value(), "a\nb");
}

TEST_F(MarkDialogs, TheReadOnlyTextClosesWithEscape) {
    ReadOnlyTextDialog dialog(owner(), "Quilmo Document Note: Intro", "Note", "Read me.",
                              announce());
    const int result =
        run(dialog, {names_check("Quilmo Document Note: Intro"), keys("ctrl+shift+i"),
                     heard("Quilmo Document Note: Intro, Note, 8 characters"), keys("Escape")});
    // Escape counts as a normal close for a dialog with nothing to cancel.
    EXPECT_EQ(result, wxID_OK);
}

// A letter looks onward from the current row, ignoring case and leading spaces. From "apple" in
// row 1, "a" finds "  avocado" in row 3, and a second "a" wraps round to row 1; "b" then stops at
// "Banana" in row 2. Delete closes with OK and sets delete_requested, so a caller must look at
// that flag before treating OK as a jump.
TEST_F(MarkDialogs, TheBookmarkListJumpsByInitialLetterAndDeletesWithDelete) {
    const MarkJson bookmarks = MarkJson::parse(
        R"([{"name": "apple"}, {"name": "Banana"}, {"name": "  avocado"}, {"position": 3}])");
    BookmarkDialog dialog(owner(), "Bookmarks", bookmarks, announce());
    const int result = run(dialog, {names_check("Bookmarks"), keys("a"), heard("  avocado, 3 of 4"),
                                    keys("a"), heard("apple, 1 of 4"), keys("b ctrl+shift+i"),
                                    heard("Bookmarks, Banana, 2 of 4"), keys("Delete")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(dialog.delete_requested);
    EXPECT_EQ(dialog.selected_index(), 1u);
    EXPECT_EQ(bookmark_row_text(bookmarks[3]), "Bookmark");
}

// Delete is reported even with no rows, so a caller must check selected_index() before it removes
// anything.
TEST_F(MarkDialogs, AnEmptyBookmarkListEndsWithNoRow) {
    BookmarkDialog dialog(owner(), "Bookmarks", MarkJson::array(), announce());
    const int result =
        run(dialog, {keys("ctrl+shift+i"), heard("Bookmarks, no bookmark selected, 0 bookmarks"),
                     keys("Delete")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(dialog.delete_requested);
    EXPECT_EQ(dialog.selected_index(), std::nullopt);
}

TEST_F(MarkDialogs, PointsAndNotesGoToTheChosenRow) {
    QuilmoPointsDialog points(owner(), {"1. First line", "3. Third line"}, announce());
    int result = run(points, {names_check("Quilmo Points"), keys("Down ctrl+shift+i"),
                              heard("Quilmo Points, 3. Third line, 2 of 2"), keys("Return")});
    EXPECT_EQ(result, wxID_OK);
    // The index is the row's, counted from 0, and not the point's number: point 3 is in the second
    // row and gives 1.
    EXPECT_EQ(points.selected_index(), 1u);

    // Neither note has a name, so the row shows its line with runs of spaces made one: "  a   line
    // " becomes "a line". With the line empty as well, the row falls back to "Document note".
    const MarkJson notes = MarkJson::parse(
        R"([{"name": "", "full_line": "  a   line  "}, {"name": "", "full_line": ""}])");
    DocumentNotesDialog list(owner(), notes, announce());
    result = run(list, {names_check("Quilmo Document Notes"), keys("ctrl+shift+i"),
                        heard("Quilmo Document Notes, a line, 1 of 2"), keys("Down Delete")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(list.delete_requested);
    EXPECT_EQ(list.selected_index(), 1u);
    EXPECT_EQ(document_note_row_text(notes[1]), "Document note");
}

// Return breaks the line in the note field, so shift+Tab goes back to the name, a single-line
// field, where Return ends the dialog. The leading space of " x" is kept.
TEST_F(MarkDialogs, ANewNoteGivesItsNameAndTextAsTyped) {
    DocumentNoteDialog dialog(owner(), "", announce());
    const int result =
        run(dialog,
            {names_check("Quilmo Document Note"), keys("space x ctrl+shift+i"),
             heard("Quilmo Document Note, Name, 2 characters"), keys("Tab a Return b"), when([] {
                 wxTextCtrl* field = focused_field();
                 return field && field->GetValue().length() == 3;
             }),
             keys("ctrl+shift+i"), heard("Quilmo Document Note, Note, 3 characters"),
             keys("shift+Tab Return")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.name_value(), " x");
    EXPECT_EQ(dialog.value(), "a\nb");
}

}  // namespace
