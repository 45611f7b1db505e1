// Opening the help window with the real key on a control, for the media centre's
// window tests: what it showed, read from the window before it is closed again.
#pragma once

#include <string>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include "mediacentre/engine/media_variant.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/tests/gui_support.h"

namespace quilmo::media::testing {

inline shell::ContextHelpDialog* shown_help_window() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<shell::ContextHelpDialog*>(window)) return dialog;
    return nullptr;
}

/// Brings `frame` forward with the focus on `control`; false when it did not get there.
inline bool focus_on(wxFrame* frame, wxWindow* control) {
    using namespace std::chrono_literals;
    shell::force_foreground_window(frame, control, media_centre_variant().foreground);
    control->SetFocus();
    return shell::testing::wait_until(
        [&] { return frame->IsActive() && wxWindow::FindFocus() == control; }, 10s);
}

/// Ctrl+Alt+Z on `control`: the help window's text, closed again with Escape.
inline std::string help_shown_on(wxFrame* frame, wxWindow* control) {
    using namespace std::chrono_literals;
    if (!focus_on(frame, control)) return "(no focus)";
    std::string text;
    shell::testing::Poller poller(
        [&] {
            shell::ContextHelpDialog* dialog = shown_help_window();
            if (!dialog || !dialog->IsActive()) return false;
            text = dialog->help_text_control()->GetValue().utf8_string();
            dialog->EndModal(wxID_CLOSE);
            return true;
        },
        [] {
            if (auto* dialog = shown_help_window()) dialog->EndModal(wxID_CLOSE);
        });
    shell::testing::send_keys("ctrl+alt+z");
    shell::testing::wait_until([&] { return poller.done() && !shown_help_window(); }, 15s);
    return text;
}

}  // namespace quilmo::media::testing
