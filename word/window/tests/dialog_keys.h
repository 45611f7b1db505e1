// Keys for a dialog of the main window, sent through the desktop once it is up.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "shell/tests/gui_support.h"

namespace quilmo::word::testing {

/// Sends `keys` to the dialog titled `title` once it is active with the focus; a
/// dialog still open after 20 s is ended with Cancel.
inline std::unique_ptr<shell::testing::Poller> in_dialog(const std::string& title,
                                                         const std::string& keys) {
    return std::make_unique<shell::testing::Poller>(
        [title, keys] {
            wxWindow* focus = wxWindow::FindFocus();
            auto* dialog = focus ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(focus)) : nullptr;
            if (!dialog || !dialog->IsActive() || dialog->GetTitle().utf8_string() != title)
                return false;
            shell::testing::send_keys(keys);
            return true;
        },
        [] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, std::chrono::seconds(20));
}

}  // namespace quilmo::word::testing
