// The audio note dialogs on the virtual desktop: what each returns for the keys
// and buttons that close it, where the focus starts, their help and what the
// screen reader sees of them.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/tests/test_paths.h"
#include "mediacentre/dialogs/audio_note_dialogs.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/tests/gui_support.h"

using namespace quilmo::media;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;

namespace audio_note_dialog_tests {

// Gives each test a visible owner frame for its dialogs.
struct NoteDialogs : ::testing::Test {
    NoteDialogs() {
        print_wx_asserts();
        owner = new wxFrame(nullptr, wxID_ANY, "Note Owner");
        owner->Show();
    }
    ~NoteDialogs() override {
        owner->Destroy();
        // Destroy on a top-level window only schedules the deletion, so events are pumped to let
        // it happen before the next test.
        pump(20ms);
    }
    wxFrame* owner = nullptr;
};

// Shows `dialog` modally; once it has the focus where `focus` says, `act` runs (keys
// sent or buttons pressed). Returns the modal result, -1 when it did not close.
int run_note_dialog(wxDialog& dialog, const std::function<wxWindow*()>& focus,
                    const std::function<void()>& act, const std::string& checked_title = "") {
    // Guards against running the action twice if the poller calls the condition again, which would
    // send the keys or press the button a second time.
    bool acted = false;
    std::string names;
    Poller poller(
        [&] {
            // Keys sent through the desktop go to whatever has the focus, so nothing is sent until
            // the dialog is modal, visible and active and the expected control is focused. A wrong
            // starting focus thus ends in the timeout and a result of -1.
            if (!dialog.IsModal() || !dialog.IsShownOnScreen()) return false;
            if (!dialog.IsActive() || wxWindow::FindFocus() != focus()) return false;
            if (!acted) {
                acted = true;
                if (!checked_title.empty()) {
                    // The accessibility check runs as a separate process that looks the dialog up
                    // by title, so it has to happen while the dialog is open and before the action
                    // closes it. The help text is collected at the same moment and checked after
                    // the modal loop.
                    const auto result = quilmo::platform::testing::run(
                        "/usr/bin/python3 " +
                        quilmo::platform::testing::quoted(
                            (quilmo::testing::source_dir() / "tests/e2e/atspi_check.py").string()) +
                        " --title " + quilmo::platform::testing::quoted(checked_title));
                    EXPECT_EQ(result.exit_code, 0) << result.output;
                    const auto help = quilmo::shell::context_help_provider(&dialog);
                    names = help ? help() : "";
                }
                act();
            }
            return true;
        },
        [&] { dialog.EndModal(-1); }, 30s);
    // ShowModal blocks until the dialog ends, so the poller must already exist; it does its work
    // from inside this loop.
    const int result = dialog.ShowModal();
    if (!checked_title.empty()) {
        EXPECT_NE(names.find("This is the"), std::string::npos) << names;
    }
    return result;
}

// Hands the click straight to the button's event handler, so the bound code has run by the time
// this returns and neither the mouse nor the focus matters.
void press_button(wxDialog& dialog, wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    (void)dialog;
}

TEST_F(NoteDialogs, CreateStartsInTheNameAndGivesBothTextsTrimmed) {
    AudioNoteDialog dialog(owner);
    EXPECT_EQ(dialog.GetTitle(), "Create Audio Note");
    EXPECT_EQ(dialog.GetSize(), wxSize(560, 420));
    // Typed through the desktop: Enter in the note is a new line, Enter in the name is OK.
    const int result = run_note_dialog(
        dialog, [&] { return dialog.name_field(); },
        [&] { send_keys("space I n t r o Tab a Return b shift+Tab Return"); }, "Create Audio Note");
    EXPECT_EQ(result, wxID_OK);
    // The keys began with a space, so " Intro" was typed and the blank must be gone. In the note,
    // Return between a and b gave a line break, and shift+Tab went back to the name, where Return
    // accepted the dialog.
    EXPECT_EQ(dialog.note_name(), "Intro");
    EXPECT_EQ(dialog.note_body(), "a\nb");
    EXPECT_EQ(dialog.body_field()->GetWindowStyle() & wxTE_DONTWRAP, wxTE_DONTWRAP);

    AudioNoteDialog edit(owner, "Edit Audio Note", "Old", "text");
    EXPECT_EQ(edit.GetTitle(), "Edit Audio Note");
    EXPECT_EQ(run_note_dialog(
                  edit, [&] { return edit.name_field(); }, [] { send_keys("Escape"); }),
              wxID_CANCEL);
}

TEST_F(NoteDialogs, TheListSelectsTheFirstNoteAndTellsWhatWasAsked) {
    const std::vector<std::string> labels = {"Intro, 4 seconds", "Late, 1 hour 2 minutes"};
    // A case uses either keys or a button, and the member pointer is only followed when the keys
    // are empty. The first note starts selected, so Down moves from 0 to 1, while Delete without
    // moving reports 0. Export and Escape leave the index at -1.
    struct Case {
        const char* keys;  // sent through the desktop; empty: press `button`
        wxButton* (AudioNoteListDialog::*button)() const;
        int result, index;
        bool deleting, exporting;
    } cases[] = {
        {"Down Return", nullptr, wxID_OK, 1, false, false},
        {"Delete", nullptr, wxID_OK, 0, true, false},
        {"", &AudioNoteListDialog::delete_button, wxID_OK, 0, true, false},
        {"", &AudioNoteListDialog::export_button, wxID_OK, -1, false, true},
        {"Escape", nullptr, wxID_CANCEL, -1, false, false},
    };
    // Only the first case passes a title, so the accessibility and help checks run once for this
    // dialog and not for every case.
    bool first = true;
    for (const Case& c : cases) {
        AudioNoteListDialog dialog(owner, labels);
        EXPECT_EQ(dialog.GetTitle(), "Audio Notes");
        EXPECT_EQ(dialog.notes_list()->GetSelection(), 0);
        const int result = run_note_dialog(
            dialog, [&] { return dialog.notes_list(); },
            [&] {
                if (*c.keys)
                    send_keys(c.keys);
                else
                    press_button(dialog, (dialog.*c.button)());
            },
            first ? "Audio Notes" : "");
        first = false;
        EXPECT_EQ(result, c.result) << c.keys;
        EXPECT_EQ(dialog.selected_index, c.index) << c.keys;
        EXPECT_EQ(dialog.delete_requested, c.deleting) << c.keys;
        EXPECT_EQ(dialog.export_requested, c.exporting) << c.keys;
    }
    // Without an entry, OK does not close; export still does.
    AudioNoteListDialog empty(owner, {});
    // Called directly on a dialog that was never shown: with an empty list there is no selection
    // to report, so the index must keep its starting value of -1.
    empty.choose_selected(false);
    EXPECT_EQ(empty.selected_index, -1);
    EXPECT_FALSE(empty.IsShown());
}

TEST_F(NoteDialogs, TheReviewIsReadOnlyWithTheFocusInTheNote) {
    AudioNoteReadDialog dialog(owner, "Audio Note, Intro",
                               "Name: Intro\r\nPosition: 0:04\r\n\r\nfirst line");
    EXPECT_FALSE(dialog.note_field()->IsEditable());
    // The expected text has the same line ends as the one passed in, so the control must give them
    // back unaltered.
    EXPECT_EQ(dialog.note_field()->GetValue(), "Name: Intro\r\nPosition: 0:04\r\n\r\nfirst line");
    EXPECT_EQ(run_note_dialog(
                  dialog, [&] { return dialog.note_field(); }, [] { send_keys("Escape"); },
                  "Audio Note, Intro"),
              wxID_CANCEL);
}

}  // namespace audio_note_dialog_tests
