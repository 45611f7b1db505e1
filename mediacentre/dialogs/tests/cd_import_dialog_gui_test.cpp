// The CD import confirmation: what it shows, how it ends, what it returns, and
// what the screen reader and the help key find in it.
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "mediacentre/dialogs/cd_import_dialog.h"
#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::media;
using namespace quilmo::media::testing;
using quilmo::platform::testing::pump;

namespace {

// Runs during static initialisation, so the environment is registered before RUN_ALL_TESTS starts
// the first test. GoogleTest takes ownership of the pointer; the variable exists to give the call
// a place at namespace scope.
const auto* const cd_import_dialog_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Looks exactly two levels down, dialog to panel to child, and returns the first static text in
// creation order. A label nested deeper is not found, and a dialog with none gives an empty
// string.
std::string first_line(wxDialog& dialog) {
    for (wxWindow* panel : dialog.GetChildren())
        for (wxWindow* child : panel->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                return text->GetLabel().utf8_string();
    return "";
}

// Shows the dialog modally, brings it forward with the focus where it starts,
// presses `keys` and returns how the modal loop ended (-1: it did not).
int press_in_modal(CDImportConfirmDialog& dialog, const std::string& keys,
                   wxWindow* focus = nullptr) {
    // The poll runs repeatedly inside the modal loop, so this flag keeps the keys from being sent
    // twice while the dialog is still closing.
    bool sent = false;
    // Counts polls made while the dialog is inactive. The foreground request goes out on counts 0,
    // 20, 40 and so on, which leaves the window manager time to act between requests.
    int tries = 0;
    Poller poller(
        [&] {
            if (!dialog.IsModal()) return false;
            if (sent) return false;
            // With no `focus` given, the Artist field must hold the focus before anything is sent.
            // SetFocus below is called just for a control the caller named.
            wxWindow* target = focus ? focus : dialog.artist_text();
            if (!dialog.IsActive() && tries++ % 20 == 0)
                quilmo::shell::force_foreground_window(&dialog, target,
                                                       quilmo::shell::ForegroundVariant{});
            if (dialog.IsActive() && focus && !focus->HasFocus()) focus->SetFocus();
            // Keys sent before the window is active and the target focused could land in another
            // control, so the poll waits for both.
            if (!dialog.IsActive() || !target->HasFocus()) return false;
            send_keys(keys);
            sent = true;
            return false;
        },
        [&] { dialog.EndModal(-1); }, 15s);
    return dialog.ShowModal();
}

TEST(CdImportConfirmDialogGui, ShowsTheCountAndTheValuesPassedIn) {
    TestMainFrame frame;
    // One is the singular case; 12 and 0 both take the plural wording.
    for (const auto& [count, line] : {std::pair{1, "1 selected track will be imported."},
                                      std::pair{12, "12 selected tracks will be imported."},
                                      std::pair{0, "0 selected tracks will be imported."}}) {
        CDImportConfirmDialog dialog(&frame, "The Band", "First Album", count);
        EXPECT_EQ(first_line(dialog), line);
        EXPECT_EQ(dialog.artist_text()->GetValue(), "The Band");
        EXPECT_EQ(dialog.album_text()->GetValue(), "First Album");
    }
    CDImportConfirmDialog dialog(&frame, "A", "B", 2);
    EXPECT_EQ(dialog.GetTitle(), "Confirm CD Import");
    EXPECT_EQ(dialog.GetSize(), wxSize(560, 300));
    // The cast gives null if the window is missing or is no button, and the assertion then ends
    // the test before the pointer is used.
    auto* import = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->GetLabel(), "&Import");
    EXPECT_EQ(dialog.GetDefaultItem(), import);
    EXPECT_EQ(dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL))->GetLabel(), "&Cancel");
}

TEST(CdImportConfirmDialogGui, EnterInEitherFieldImportsAndEscapeCancels) {
    TestMainFrame frame;
    {
        CDImportConfirmDialog dialog(&frame, "Band", "Album", 3);
        // Surrounding spaces and the tab are trimmed by values(), not in the field. A field
        // holding one space comes back as an empty string, and Enter still ends with wxID_OK.
        dialog.artist_text()->SetValue("  Corrected Band \t");
        dialog.album_text()->SetValue(" ");
        EXPECT_EQ(press_in_modal(dialog, "Return"), wxID_OK);  // focus starts in Artist
        EXPECT_EQ(dialog.values(), std::make_pair(std::string("Corrected Band"), std::string()));
    }
    {
        // The padding comes in through the constructor here, so trimming covers passed-in values
        // as well as edited ones.
        CDImportConfirmDialog dialog(&frame, "Band", " Album ", 3);
        EXPECT_EQ(press_in_modal(dialog, "Return", dialog.album_text()), wxID_OK);
        EXPECT_EQ(dialog.values(), std::make_pair(std::string("Band"), std::string("Album")));
    }
    {
        CDImportConfirmDialog dialog(&frame, "Band", "Album", 3);
        EXPECT_EQ(press_in_modal(dialog, "Escape"), wxID_CANCEL);
    }
}

TEST(CdImportConfirmDialogGui, EveryControlIsNamedAndHasHelp) {
    TestMainFrame frame;
    // Created on the heap because Destroy() deletes a window later, during idle processing. The
    // pump at the end gives that deletion time to happen while the parent frame still exists.
    auto* dialog = new CDImportConfirmDialog(&frame, "Band", "Album", 3);
    show_modal(*dialog, [&] {
        EXPECT_TRUE(wait_until([&] { return dialog->IsShownOnScreen(); }, 10s));
        pump(100ms);
        EXPECT_EQ(atspi_names_check("Confirm CD Import"), 0);
        const std::pair<wxWindow*, std::string> controls[] = {
            {dialog->artist_text(), "Artist"},
            {dialog->album_text(), "Album"},
            {dialog->FindWindow(wxID_OK), "Import"},
            {dialog->FindWindow(wxID_CANCEL), "Cancel"},
        };
        for (const auto& [control, name] : controls) {
            // The rfind calls with position 0 are prefix tests: a result of 0 means the help
            // begins with that sentence. The control's own name may stand anywhere in the text.
            const std::string help = help_shown_for(dialog, control);
            EXPECT_EQ(
                help.rfind("This is the Confirm CD Import dialog. Check the artist and album", 0),
                0u)
                << help;
            EXPECT_NE(help.find(name), std::string::npos) << help;
            EXPECT_NE(help.find("\n\nPress Escape to close this window."), std::string::npos)
                << help;
        }
    });
    dialog->Destroy();
    pump(20ms);
}

}  // namespace
