// The find, find and replace, Sort Lines and Font dialogs on the desktop: what
// each gives back, Enter in each place, where-am-I, the Sort order labels and the
// Font dialog's list, sizes, styles and typed search on a hand-driven clock.
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "word/window/editing_dialogs.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using shell::testing::send_keys;
using Step = std::function<bool()>;

// Shows the dialog modally and runs the steps in turn, each until it returns true;
// a step still waiting after ten seconds fails the test and cancels the dialog.
int run_modal(wxDialog& dialog, std::vector<Step> steps) {
    // Index of the step now waiting. Both lambdas take it by reference, so the time-out message
    // names the step that stuck.
    std::size_t next = 0;
    // One poll runs as many steps as succeed in a row. A step that returns false is run again at
    // the next poll, so a step that sends keys or presses a button must return true the first
    // time, or it would act twice.
    shell::testing::Poller poller(
        [&] {
            while (next < steps.size() && steps[next]()) ++next;
            return next == steps.size();
        },
        [&] {
            ADD_FAILURE() << "step " << next << " of " << dialog.GetTitle() << " timed out";
            // Ending the dialog lets ShowModal return. A test that expects wxID_CANCEL would still
            // see its expected result, which is why the failure is recorded separately above.
            dialog.EndModal(wxID_CANCEL);
        });
    // ShowModal blocks here in its own event loop while the poller drives the steps, so the poller
    // has to exist before this call and stay alive until it returns.
    return dialog.ShowModal();
}

// Waits for the window to be active as well as for the focus, because the keys go to whatever
// window the desktop has in front.
Step focus_on(wxWindow* control) {
    return [control] {
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(control));
        return top && top->IsActive() && wxWindow::FindFocus() == control;
    };
}

// Returns true as soon as the keys are sent, without waiting for their effect. Where the next step
// depends on that effect, a waiting step has to stand between them.
Step keys(const std::string& k) {
    return [k] {
        send_keys(k);
        return true;
    };
}

TEST(WordFindDialog, TypedTextOrTheHistoryRowTheListKeepsEnter) {
    std::vector<std::string> said;
    const auto announce = [&](const std::string& m) { said.push_back(m); };
    {
        // The typed text has a space at each end, so the checks below can tell whether it is
        // trimmed. Enter is pressed in the history list here, and the chosen row must win over
        // this text.
        FindDialog dialog(nullptr, "Find", " cat ", {"Apple", "pear"}, announce);
        EXPECT_EQ(dialog.GetSize(), wxSize(520, 360));
        EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));
        // Filled by a step while the dialog is up, before any key can change the selection. The -1
        // values cannot be mistaken for a real answer.
        long from = -1, to = -1;
        EXPECT_EQ(
            run_modal(dialog,
                      {focus_on(dialog.find_field()),
                       [&] {
                           dialog.find_field()->GetSelection(&from, &to);
                           return true;
                       },
                       keys("ctrl+shift+i"), [&] { return !said.empty(); }, keys("shift+Tab"),
                       focus_on(dialog.history_list()), keys("ctrl+shift+i"),
                       [&] { return said.size() == 2; }, keys("Down"),
                       [&] { return dialog.history_list()->GetSelection() == 1; }, keys("Return")}),
            wxID_OK);
        // 0 to 5 covers all of " cat ", so the old text starts out selected and typing would
        // replace it.
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, 5);
        // The count of 5 includes both spaces. Rows are spoken from 1 but indexed from 0: "Apple"
        // is index 0 and is read as "1 of 2", and Down then moves to index 1, "pear".
        EXPECT_EQ(said, (std::vector<std::string>{"Find, Find text, 5 characters",
                                                  "Find, Find history, Apple, 1 of 2"}));
        EXPECT_EQ(dialog.value(), "pear");
    }
    {
        // A row selected, then OK by the button: the typed text, spaces and all.
        FindDialog dialog(nullptr, "Find Backward", " cat ", {"Apple"}, announce);
        EXPECT_EQ(run_modal(dialog, {focus_on(dialog.find_field()),
                                     [&] {
                                         shell::testing::press(dialog.FindWindow(wxID_OK));
                                         return true;
                                     }}),
                  wxID_OK);
        EXPECT_EQ(dialog.value(), " cat ");
    }
    {
        // The list is shared with the first block, and the steps below wait for exact counts, so
        // it must start empty.
        said.clear();
        FindDialog dialog(nullptr, "Find", "", {}, announce);
        // With no history, Enter in the list must leave the dialog open and only say why. The wait
        // for the second message proves that Enter was handled before Escape closes the dialog,
        // hence wxID_CANCEL.
        EXPECT_EQ(run_modal(dialog, {focus_on(dialog.find_field()), keys("shift+Tab"),
                                     focus_on(dialog.history_list()), keys("ctrl+shift+i"),
                                     [&] { return said.size() == 1; }, keys("Return"),
                                     [&] { return said.size() == 2; }, keys("Escape")}),
                  wxID_CANCEL);
        EXPECT_EQ(said, (std::vector<std::string>{"Find, Find history, 0 searches",
                                                  "No search selected"}));
    }
}

TEST(WordFindReplaceDialog, EnterInEitherFieldReplacesAll) {
    std::vector<std::string> said;
    // Only the find text is given at the start; the replacement is typed by the steps.
    FindReplaceDialog dialog(nullptr, "^p^p", [&](const std::string& m) { said.push_back(m); });
    EXPECT_GE(dialog.GetSize().GetWidth(), 460);
    EXPECT_EQ(
        run_modal(dialog, {focus_on(dialog.find_field()), keys("Tab"),
                           focus_on(dialog.replace_field()), keys("asciicircum p"),
                           [&] { return dialog.replace_field()->GetValue() == "^p"; },
                           keys("ctrl+shift+i"), [&] { return !said.empty(); }, keys("Return")}),
        wxID_OK);
    // The codes come back exactly as typed. "^p" also counts as 2 characters in the announcement,
    // not as one paragraph break.
    EXPECT_EQ(dialog.values(), (std::pair<std::string, std::string>{"^p^p", "^p"}));
    EXPECT_EQ(said, std::vector<std::string>{"Find and Replace, Replace with, 2 characters"});
}

TEST(WordSortLinesDialog, OrderLabelsFollowTheModeAndTheChoiceStays) {
    SortLinesDialog dialog(nullptr);
    EXPECT_EQ(dialog.sort_mode(), "alphabetical");
    EXPECT_FALSE(dialog.descending());
    // SetSelection changes the row without sending an event, so the choice event is built and sent
    // by hand. Without it the dialog would not learn of the new mode and the order labels would
    // stay as they were.
    const auto choose = [&](int row) {
        dialog.sort_by()->SetSelection(row);
        wxCommandEvent event(wxEVT_CHOICE, dialog.sort_by()->GetId());
        event.SetEventObject(dialog.sort_by());
        event.SetInt(row);
        dialog.sort_by()->ProcessWindowEvent(event);
    };
    // The second row is picked before the mode changes, so the checks that follow show that
    // renaming the labels does not move the selection back to the first row.
    dialog.order_box()->SetSelection(1);
    choose(2);
    EXPECT_EQ(dialog.sort_mode(), "date");
    EXPECT_EQ(dialog.order_box()->GetString(0), "Ascending");
    EXPECT_EQ(dialog.order_box()->GetString(1), "Descending");
    EXPECT_TRUE(dialog.descending());
    // Back to row 0, alphabetical: the second label becomes "Z to A" while the row itself stays
    // selected, so descending() is still true.
    choose(0);
    EXPECT_EQ(dialog.order_box()->GetString(1), "Z to A");
    EXPECT_TRUE(dialog.descending());
    choose(1);
    EXPECT_EQ(dialog.sort_mode(), "whole_number");
}

TEST(WordFontDialog, ListSizesAndStyles) {
    const std::vector<std::string> faces = {
        "Liberation Serif", "@Vertical", "", "DejaVu Sans", "arial", "DejaVu Serif", "Consolas"};
    // The empty name and the one starting with "@" are dropped. Sorting is by character code, so
    // "arial" comes after "Liberation Serif": lower-case letters follow all the capitals.
    EXPECT_EQ(font_dialog_faces(faces),
              (std::vector<std::string>{"Consolas", "DejaVu Sans", "DejaVu Serif",
                                        "Liberation Serif", "arial"}));
    // When filtering leaves nothing, a fixed list of four takes over, in its own order and not
    // sorted.
    EXPECT_EQ(font_dialog_faces({"", "@x"}),
              (std::vector<std::string>{"Consolas", "Courier New", "Arial", "Calibri"}));
    {
        // Each value here is out of the ordinary: the face is put at the top of the list and
        // selected, 200 comes down to the upper limit of 96, and the style "Oblique" falls back to
        // "Regular".
        FormattingDialog dialog(nullptr, "Fancy Script", 200, "Oblique", true);
        EXPECT_EQ(dialog.font_list()->GetString(0), "Fancy Script");
        EXPECT_EQ(dialog.font_list()->GetSelection(), 0);
        EXPECT_EQ(dialog.size_field()->GetValue(), 96);
        EXPECT_EQ(dialog.style_list()->GetStringSelection(), "Regular");
        EXPECT_TRUE(dialog.underline_box()->GetValue());
        EXPECT_GE(dialog.GetSize().GetWidth(), 620);
        EXPECT_GE(dialog.GetSize().GetHeight(), 420);
        const FontValues values = dialog.values();
        EXPECT_EQ(values.face_name, "Fancy Script");
        EXPECT_EQ(values.point_size, 96);
        EXPECT_EQ(values.font_style, "Regular");
    }
    // The other end of the range: size 3 is raised to 6. An empty face name selects the first row
    // of the list made from the given faces.
    FormattingDialog small(nullptr, "", 3, "Bold Italic", false, nullptr, nullptr, faces);
    EXPECT_EQ(small.size_field()->GetValue(), 6);
    EXPECT_EQ(small.font_list()->GetStringSelection(), "Consolas");
    EXPECT_EQ(small.values().font_style, "Bold Italic");
}

TEST(WordFontDialog, TypedSearchForgetsAfterItsPause) {
    // Declared before the dialog, which holds a pointer to it, so the clock is destroyed after the
    // dialog. It moves only when told to, so slow key delivery cannot use up the pause.
    shell::ManualScheduler clock;
    std::vector<std::string> said;
    FormattingDialog dialog(
        nullptr, "", 12, "Regular", false, [&](const std::string& m) { said.push_back(m); },
        &clock);
    wxListBox* list = dialog.font_list();
    ASSERT_GT(list->GetCount(), 0u);
    // Typed through the desktop: d, e, j each well within the pause.
    EXPECT_EQ(run_modal(dialog, {focus_on(list), keys("d e j"),
                                 [&] { return dialog.typed_text() == "dej"; }, keys("ctrl+shift+i"),
                                 [&] { return !said.empty(); }, keys("Escape")}),
              wxID_CANCEL);
    EXPECT_TRUE(list->GetStringSelection().StartsWith("DejaVu")) << list->GetStringSelection();
    // Which DejaVu face comes first depends on the installed fonts, so the name is kept here and
    // reused instead of being written out.
    const wxString first_dejavu = list->GetStringSelection();
    EXPECT_EQ(said, std::vector<std::string>{"Font, Font, " + first_dejavu.utf8_string()});
    EXPECT_EQ(dialog.typed_text(), "");  // Escape forgets the letters

    // The handler is called directly from here on, so the times between letters are exact. True
    // means the list took the key; false lets it go on.
    EXPECT_TRUE(dialog.font_list_key(U'd', 'D', false, false));
    clock.advance(std::chrono::milliseconds(899));
    EXPECT_TRUE(dialog.font_list_key(U'E', 'E', false, false));
    // Each letter restarts the pause: 899 + 899 = 1798 ms after the "d" both letters are still
    // held, because only 899 ms have passed since the "E".
    clock.advance(std::chrono::milliseconds(899));
    EXPECT_EQ(dialog.typed_text(), "de");
    EXPECT_TRUE(dialog.font_list_key(U'Q', 'Q', false, false));  // no font: stays
    EXPECT_EQ(list->GetStringSelection(), first_dejavu);
    // A full 900 ms after the last letter the search is forgotten, one step past the 899 that kept
    // it.
    clock.advance(std::chrono::milliseconds(900));
    EXPECT_EQ(dialog.typed_text(), "");
    EXPECT_TRUE(dialog.font_list_key(U'x', 'X', false, false));
    // Backspace clears the typed letters but returns false, so the key still goes on.
    EXPECT_FALSE(dialog.font_list_key(0, WXK_BACK, false, false));
    EXPECT_EQ(dialog.typed_text(), "");
    EXPECT_FALSE(dialog.font_list_key(U'c', 'C', true, false));  // Ctrl keys go on
    EXPECT_FALSE(dialog.font_list_key(U'c', 'C', false, true));
}

TEST(WordFontDialog, SetAsDefaultGivesTheValuesWithApply) {
    FormattingDialog dialog(nullptr, "DejaVu Sans", 14, "Italic", false);
    EXPECT_EQ(run_modal(dialog, {focus_on(dialog.font_list()),
                                 [&] {
                                     shell::testing::press(dialog.default_button());
                                     return true;
                                 }}),
              wxID_APPLY);
    // The wxID_APPLY result and this flag both mark the request, and the values can still be read
    // after the dialog has closed.
    EXPECT_TRUE(dialog.default_requested());
    const FontValues values = dialog.values();
    EXPECT_EQ(values.face_name, "DejaVu Sans");
    EXPECT_EQ(values.point_size, 14);
    EXPECT_EQ(values.font_style, "Italic");
}

}  // namespace
