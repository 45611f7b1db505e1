// Dialog test support: a stand-in for the main window (speaker and status bar),
// the help window's text for a control, and the AT-SPI name check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/media_variant.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/speaker_host.h"
#include "shell/speech.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/variant.h"

namespace quilmo::media::testing {

using namespace std::chrono_literals;
using shell::testing::DialogScript;
using shell::testing::Poller;
using shell::testing::RecordingOutput;
using shell::testing::RecordingPrompts;
using shell::testing::send_keys;
using shell::testing::show_modal;
using shell::testing::wait_focus;
using shell::testing::wait_until;

/// What the dialogs find on their parent until the main window exists.
class TestMainFrame : public wxFrame, public shell::SpeakerHost {
  public:
    TestMainFrame()
        : wxFrame(nullptr, wxID_ANY, "Media Dialogs Test", wxDefaultPosition, wxSize(300, 200)) {
        shell::testing::print_wx_asserts();
        CreateStatusBar();
        auto variant = quilmo::media::media_centre_variant().speech;
        variant.braille = false;
        speaker = std::make_unique<shell::Speaker>(variant, nullptr, nullptr,
                                                   std::make_unique<RecordingOutput>(&said));
        Show();
        // A dialog is opened from a main window that is in front; one mapped while
        // this window is still being mapped is left behind it by the window manager.
        wait_until([&] { return IsActive(); }, 10s);
    }
    shell::Speaker* host_speaker() override { return speaker.get(); }
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
};

inline void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

/// The button with this label among the children of the dialog's panels.
inline wxButton* button_labelled(wxDialog* dialog, const wxString& label) {
    for (wxWindow* panel : dialog->GetChildren())
        for (wxWindow* child : panel->GetChildren())
            if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabel() == label) return b;
    return nullptr;
}

/// Waits until the dialog is in front with `control` focused, as the user would have it.
/// A dialog just shown may not be mapped yet: ask again until the desktop agrees.
inline bool bring_to_front(wxDialog* dialog, wxWindow* control) {
    int tries = 0;
    return wait_until(
        [&] {
            if (!dialog->IsActive() && tries++ % 20 == 0)
                shell::force_foreground_window(dialog, control, shell::ForegroundVariant{});
            if (dialog->IsActive() && !control->HasFocus()) control->SetFocus();
            return dialog->IsActive() && control->HasFocus();
        },
        10s);
}

inline shell::ContextHelpDialog* open_help_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(w); d && d->IsShown()) return d;
    return nullptr;
}

/// Puts the focus on `control` of the dialog (shown modally), presses Ctrl+Alt+Z
/// and returns what the help window shows; Escape closes it.
inline std::string help_shown_for(wxDialog* dialog, wxWindow* control) {
    EXPECT_TRUE(bring_to_front(dialog, control));
    std::string seen;
    shell::testing::DialogScript script({[&](wxDialog& top) {
        auto* help = dynamic_cast<shell::ContextHelpDialog*>(&top);
        if (!help || !help->IsActive()) return false;
        seen = help->help_text_control()->GetValue().utf8_string();
        send_keys("Escape");
        return true;
    }});
    send_keys("ctrl+alt+z");
    EXPECT_TRUE(wait_until([&] { return script.finished() && !open_help_dialog(); }, 15s))
        << "the help window did not close on Escape";
    if (auto* help = open_help_dialog(); help && help->IsModal()) help->EndModal(wxID_CLOSE);
    return seen;
}

using shell::testing::atspi_names_check;

/// The AT-SPI names check on the shown dialog, and Ctrl+Alt+Z help on each of its
/// focusable controls: the dialog's opening line, `purpose_start`, a line for the
/// focused control and the closing hint.
inline void expect_names_and_help(wxDialog* dialog, const std::string& purpose_start,
                                  int at_least = 3) {
    shell::testing::show_modal(*dialog, [&] {
        EXPECT_EQ(atspi_names_check(dialog->GetTitle().utf8_string()), 0);
        int helped = 0;
        for (wxWindow* panel : dialog->GetChildren())
            for (wxWindow* control : panel->GetChildren()) {
                if (!control->AcceptsFocus()) continue;
                const std::string help = help_shown_for(dialog, control);
                EXPECT_EQ(help.rfind("This is the " + dialog->GetTitle().utf8_string() +
                                         " dialog. " + purpose_start,
                                     0),
                          0u)
                    << help;
                EXPECT_NE(help.find("Focus is"), std::string::npos) << help;
                EXPECT_NE(help.find("\n\nPress Escape to close this window."), std::string::npos);
                ++helped;
            }
        EXPECT_GE(helped, at_least);
    });
}

}  // namespace quilmo::media::testing
