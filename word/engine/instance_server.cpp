/*
 * Takes hand-offs from later starts of the program and brings the main window to the user. A
 * message goes from the listener's callback through parse_instance_request to a call posted on the
 * UI thread, which ends in one method of the target. The window helpers run their steps at several
 * moments after the call rather than at once. Both halves hold windows through weak references,
 * because the work runs later than the code that asked for it and the window may have gone by
 * then.
 */
#include "word/engine/instance_server.h"

#include <quilmo/platform/single_instance.h>
#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "shell/diagnostics.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/wx_scheduler.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace {

// Milliseconds, each counted from the scheduling call and not from the step before: the last step
// comes at 350, not at 450.
constexpr int ACTIVATION_DELAYS_MS[] = {0, 100, 350};

shell::Scheduler& scheduler_or_ui(shell::Scheduler* scheduler) {
    return scheduler ? *scheduler : shell::ui_scheduler();
}

// Runs `step` after the current event and after each delay, while the window lives.
void at_activation_moments(wxTopLevelWindow* window, shell::Scheduler* scheduler,
                           const std::function<void(wxTopLevelWindow*)>& step) {
    // The last step can run 350 ms from now, so the closure keeps a weak reference and hands out
    // the raw pointer only after the test below.
    wxWeakRef<wxTopLevelWindow> weak(window);
    auto guarded = [weak, step] {
        wxTopLevelWindow* w = weak.get();
        // wxWidgets destroys top-level windows with a delay, so a closing window can still be
        // reachable through the weak reference.
        if (!w || w->IsBeingDeleted()) return;
        try {
            // An exception ends this moment's step only; the other moments are separate calls and
            // still run.
            step(w);
        } catch (...) {
        }
    };
    shell::Scheduler& s = scheduler_or_ui(scheduler);
    for (int delay : ACTIVATION_DELAYS_MS) {
        if (delay == 0)
            s.post(guarded);
        else
            s.call_later(shell::Milliseconds(delay), guarded);
    }
}

}  // namespace

InstanceServer::InstanceServer(wxWindow* window, InstanceRequestTarget& target, std::uint16_t port)
    : window_(window), target_(target), port_(port) {}

InstanceServer::~InstanceServer() { stop(); }

void InstanceServer::start() {
    // A repeated start destroys the old listener before the new one is made, so the two don't
    // compete for the same port.
    stop();
    const std::string token = instance_ipc_token();
    wxWeakRef<wxWindow> weak(window_);
    // The closures take the target's address rather than this server. The target is reached only
    // after the window proves alive, so it must live at least as long as its window.
    InstanceRequestTarget* target = &target_;
    try {
        listener_ = std::make_unique<platform::LoopbackListener>(
            port_, [token, weak, target](const std::string& message) {
                const std::optional<InstanceRequest> request =
                    parse_instance_request(message, token);
                // A message that does not parse with this token is dropped here, before anything
                // reaches the UI thread.
                if (!request || !wxTheApp) return;
                // The request is copied into the posted call, since it is a local of a callback
                // that has returned by the time the call runs. The window is tested inside the
                // call because it may close in between.
                wxTheApp->CallAfter([weak, target, request = *request] {
                    wxWindow* window = weak.get();
                    if (!window || window->IsBeingDeleted()) return;
                    switch (request.kind) {
                        case InstanceRequest::Kind::OpenSocialDraft:
                            target->open_social_draft_from_existing_instance(request.text);
                            break;
                        case InstanceRequest::Kind::OpenFile:
                            target->open_file_from_existing_instance(request.text);
                            break;
                        case InstanceRequest::Kind::Activate:
                            target->activate_from_existing_instance();
                            break;
                    }
                });
            });
    } catch (const std::exception& error) {
        shell::write_diagnostic("QuilmoWord instance server could not listen: " +
                                shell::describe_error(error));
        // Keeps running() false and port() at 0 after a failed start; start() can be called again
        // later.
        listener_.reset();
    }
}

void InstanceServer::stop() { listener_.reset(); }

std::uint16_t InstanceServer::port() const { return listener_ ? listener_->port() : 0; }

void schedule_editor_accessibility_focus(wxTopLevelWindow* window, wxWindow* editor,
                                         shell::Scheduler* scheduler) {
    wxWeakRef<wxWindow> weak_editor(editor);
    // Each moment's focus call leaves the focus where the user's keys moved it since.
    auto focus = shell::focus_unless_moved(editor);
    at_activation_moments(window, scheduler, [weak_editor, focus](wxTopLevelWindow* w) {
        w->Layout();
        // The editor has a weak reference of its own because it can be destroyed while its window
        // stays.
        wxWindow* e = weak_editor.get();
        if (!e) return;
        e->Layout();
        // Only a wxTextCtrl is scrolled to its insertion point; an editor of another class is just
        // laid out and focused.
        if (auto* text = dynamic_cast<wxTextCtrl*>(e))
            text->ShowPosition(text->GetInsertionPoint());
        focus();
    });
}

void maximize_main_window_for_accessibility(wxTopLevelWindow* window, wxWindow* editor,
                                            shell::Scheduler* scheduler) {
    if (!window) return;
    try {
        // A failed maximise is ignored so that the focus is still scheduled below.
        if (!window->IsMaximized()) window->Maximize(true);
    } catch (...) {
    }
    schedule_editor_accessibility_focus(window, editor, scheduler);
}

void schedule_main_window_activation(wxTopLevelWindow* window, wxWindow* editor,
                                     shell::Scheduler* scheduler) {
    if (!window) return;
    // Made once, before the first step, and shared by the three moments, so all of them judge the
    // focus from the same starting point.
    auto focus = shell::focus_unless_moved(editor);
    at_activation_moments(window, scheduler, [focus](wxTopLevelWindow* w) {
        if (!w->IsMaximized()) w->Maximize(true);
        w->Layout();
        focus();
    });
    shell::schedule_foreground_activation(window, editor, quilmo_word_variant().foreground,
                                          scheduler);
}

}  // namespace quilmo::word
