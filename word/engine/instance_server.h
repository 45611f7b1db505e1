// The running QuilmoWord's side of the hand-off: a loopback listener on 48117
// that takes only its own user's connections (2 s and 64 KiB each) and posts each
// request with the right token to the UI thread; and bringing the main window to
// the front, maximised, with the focus in the editor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "word/engine/startup.h"

class wxTopLevelWindow;
class wxWindow;

namespace quilmo::platform {
class LoopbackListener;
}

namespace quilmo::shell {
class Scheduler;
}

namespace quilmo::word {

/// What the main window does with a hand-off, on the UI thread.
class InstanceRequestTarget {
  public:
    virtual ~InstanceRequestTarget() = default;
    virtual void open_social_draft_from_existing_instance(const std::string& path_text) = 0;
    virtual void open_file_from_existing_instance(const std::string& path_text) = 0;
    virtual void activate_from_existing_instance() = 0;
};

class InstanceServer {
  public:
    /// `window` is the target's window: requests that arrive after it is gone are dropped.
    InstanceServer(wxWindow* window, InstanceRequestTarget& target,
                   std::uint16_t port = INSTANCE_IPC_PORT);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    /// Listens with a token read afresh; without the port the instance runs on
    /// silently (a second start then says it is already running).
    void start();
    void stop();
    bool running() const { return listener_ != nullptr; }
    /// The port listened on (a test's port 0 becomes a free one); 0 when stopped.
    std::uint16_t port() const;

  private:
    wxWindow* window_;
    InstanceRequestTarget& target_;
    std::uint16_t port_;
    std::unique_ptr<platform::LoopbackListener> listener_;
};

/// Maximises the window when it is not, then schedule_editor_accessibility_focus.
void maximize_main_window_for_accessibility(wxTopLevelWindow* window, wxWindow* editor,
                                            shell::Scheduler* scheduler = nullptr);
/// Lays out the window and the editor, shows the insertion point and focuses the
/// editor: after the current event, after 100 ms and after 350 ms.
void schedule_editor_accessibility_focus(wxTopLevelWindow* window, wxWindow* editor,
                                         shell::Scheduler* scheduler = nullptr);
/// maximize_main_window_for_accessibility at those three moments, and the
/// foreground activation with the editor as its focus.
void schedule_main_window_activation(wxTopLevelWindow* window, wxWindow* editor,
                                     shell::Scheduler* scheduler = nullptr);

}  // namespace quilmo::word
