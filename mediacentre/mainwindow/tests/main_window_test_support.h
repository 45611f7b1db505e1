// What the main window's task tests share: speech without the Braille bridge, and
// acting on a modal dialog once it is up.
#pragma once

#include <functional>
#include <memory>

#include <wx/dialog.h>

#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "shell/tests/gui_support.h"

namespace quilmo::media::testing {

inline shell::SpeechVariant quiet_speech() {
    shell::SpeechVariant v = media_centre_variant().speech;
    v.braille = false;
    return v;
}

/// Shows the window and waits until it is the active one.
inline bool show_active(MainFrame& frame) {
    frame.Show();
    return shell::testing::wait_until([&] { return frame.IsActive(); });
}

/// Closes the window for good (no tray) and lets it go.
inline void close_for_good(MainFrame* frame) {
    if (!frame) return;
    frame->force_close = true;
    frame->Close(true);
    shell::testing::pump(std::chrono::milliseconds(50));
}

/// Runs `act` on the modal dialog of type T once it is up, then ends the dialog
/// with Cancel when `act` left it open.
template <typename T>
std::unique_ptr<shell::testing::Poller> when_shown(std::function<void(T&)> act) {
    return std::make_unique<shell::testing::Poller>(
        [act] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<T*>(window);
                if (!dialog || !dialog->IsModal()) continue;
                act(*dialog);
                if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
                return true;
            }
            return false;
        },
        [] {});
}

}  // namespace quilmo::media::testing
