/*
 * Checks the spoken-style help text a dialog gives for whichever control has the focus. A fixture
 * builds a real dialog with one control of each kind, shows it modally and moves the focus,
 * because the text is derived from live focus rather than from an argument. Two tests call the
 * text generator directly and compare whole strings; the last goes the full way, from binding help
 * to a dialog, through the help key, to the text in the window that opens. The expected strings
 * are exact, so any change of wording or line break in the generator has to be matched here.
 */
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "shell/dialog_help.h"
#include "shell/help_text.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo;
using namespace quilmo::media::testing;

namespace {

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it; the pointer exists to give the call a place at
// namespace scope.
const auto* const dialog_help_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Has no newline at either end, so each expected text adds its own separators around it.
const std::string TAB = "Tab moves to the next control.\nShift+Tab moves to the previous control.";

// One of each kind of control the generic help knows.
struct KindsDialog {
    // `frame` has a default initialiser, which runs before this body, so the parent window already
    // exists when the dialog is created.
    explicit KindsDialog(const std::string& title) {
        dialog = new wxDialog(frame, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition,
                              wxSize(400, 400));
        text = new wxTextCtrl(dialog, wxID_ANY, "", wxPoint(5, 5), wxSize(150, 30));
        platform::set_accessible_name(text, "Notes");
        list = new wxListBox(dialog, wxID_ANY, wxPoint(5, 40), wxSize(150, 60));
        list->Append("one");
        choice = new wxChoice(dialog, wxID_ANY, wxPoint(5, 110));
        choice->Append("a");
        choice->SetSelection(0);
        platform::set_accessible_name(choice, "Order");
        check = new wxCheckBox(dialog, wxID_ANY, "Speak messages", wxPoint(5, 150));
        slider = new wxSlider(dialog, wxID_ANY, 5, 0, 10, wxPoint(5, 180), wxSize(150, 30));
        platform::set_accessible_name(slider, "Volume");
        button = new wxButton(dialog, wxID_ANY, "&Save", wxPoint(5, 220));
    }
    /// Runs `body` with the dialog shown modally, as dialogs are shown.
    void shown(const std::function<void()>& body) { show_modal(*dialog, body); }
    // Top-level windows go through Destroy() instead of delete, since wxWidgets may still hold
    // events for them. The controls belong to the dialog and go with it.
    ~KindsDialog() {
        dialog->Destroy();
        frame->Destroy();
    }
    // Needs the dialog to be showing, so call it inside `shown`. Focus changes arrive
    // asynchronously, hence the wait before asking for the text. A timeout records a failure but
    // still returns a text, because a function with a return value cannot use ASSERT.
    std::string help_on(wxWindow* control, const std::string& purpose) {
        control->SetFocus();
        EXPECT_TRUE(wait_until([&] { return shell::focused_control_of(dialog) == control; }));
        return shell::generic_dialog_context_help(dialog, purpose);
    }
    TestMainFrame* frame = new TestMainFrame;
    wxDialog* dialog;
    wxTextCtrl* text;
    wxListBox* list;
    wxChoice* choice;
    wxCheckBox* check;
    wxSlider* slider;
    wxButton* button;
};

// Each text is built from the intro, a focus sentence, the key lines for that kind of control and
// the Tab lines. Edit fields differ by adding an Escape line after the Tab lines.
TEST(DialogHelpGui, LinesFollowTheKindOfTheFocusedControl) {
    KindsDialog d("Options");
    d.shown([&] {
        const std::string intro = "This is the Options dialog. Set things.";
        struct Case {
            wxWindow* control;
            std::string expected;
        } cases[] = {
            {d.text,
             intro + " Focus is in the Notes edit field.\n\nType or review the text as needed.\n" +
                 TAB + "\nEscape closes the dialog if Cancel or Close is available."},
            {d.list, intro +
                         " Focus is in the list list.\n\nUp Arrow moves to the previous item.\n"
                         "Down Arrow moves to the next item.\nEnter opens or chooses the selected "
                         "item when this dialog supports it.\n" +
                         TAB},
            {d.choice,
             intro +
                 " Focus is in the Order combo box.\n\nUp Arrow moves to the previous value.\n"
                 "Down Arrow moves to the next value.\n" +
                 TAB},
            // Unnamed check box: its label names it.
            {d.check,
             intro +
                 " Focus is on the Speak messages check box.\n\nSpace checks or unchecks it.\n" +
                 TAB},
            {d.slider, intro +
                           " Focus is on the Volume slider.\n\nUp Arrow increases the value.\n"
                           "Down Arrow decreases the value.\n" +
                           TAB},
            // Unnamed button: its label less the mnemonic.
            {d.button,
             intro + " Focus is on the Save button.\n\nPress Enter or Space to activate it.\n" +
                 TAB},
        };
        for (const auto& c : cases)
            EXPECT_EQ(d.help_on(c.control, "Set things."), c.expected) << c.expected;
    });
}

// An empty title is replaced by "this dialog", which gives "the this dialog dialog". An empty
// purpose must leave no extra space before the focus sentence.
TEST(DialogHelpGui, UntitledDialogAndNoPurpose) {
    KindsDialog d("");
    d.shown([&] {
        EXPECT_EQ(d.help_on(d.button, ""),
                  "This is the this dialog dialog. Focus is on the Save button.\n\n"
                  "Press Enter or Space to activate it.\n" +
                      TAB);
        // No focused control in the dialog: the general hints.
        EXPECT_EQ(shell::generic_dialog_context_help(nullptr, "Purpose."),
                  "This is the this dialog dialog. Purpose.\n\n" + TAB +
                      "\nUse the Arrow keys in lists and combo boxes.\n"
                      "Escape closes the dialog if Cancel or Close is available.");
    });
}

TEST(DialogHelpGui, HelpKeyOnABoundDialogShowsTheMediaHelpWindow) {
    KindsDialog d("Options");
    // The purpose is bound as "Click Save" but expected in the window as "activate Save", so this
    // also checks that the wording is adapted on its way to the user. The closing Escape hint is
    // likewise absent from the directly generated texts above.
    shell::bind_dialog_help(d.dialog, "Click Save to keep them.", media::media_help());
    d.shown([&] {
        const std::string shown = help_shown_for(d.dialog, d.check);
        EXPECT_EQ(shown,
                  "This is the Options dialog. activate Save to keep them. Focus is on the Speak "
                  "messages "
                  "check box.\n\nSpace checks or unchecks it.\n" +
                      TAB + "\n\nPress Escape to close this window.");
    });
}

}  // namespace
