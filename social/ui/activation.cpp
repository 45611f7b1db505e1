/*
 * Brings windows to the front, puts keyboard focus on a chosen control as a dialog opens, and asks
 * Yes/No questions. The foreground functions hand the variant's settings to the shell. The pointer
 * form of focus_when_shown wraps its control in a lookup and calls the callback form, which binds
 * the dialog's initialise and show events, sets the focus at once and then again through the UI
 * scheduler.
 */
#include "social/ui/activation.h"

#include <wx/dialog.h>
#include <wx/weakref.h>

#include "shell/foreground.h"
#include "shell/wx_scheduler.h"
#include "social/core/services.h"
#include "social/variant.h"

namespace quilmo::social {

namespace {

void focus_safely(const wxWeakRef<wxWindow>& control) {
    if (control) control->SetFocus();
}

}  // namespace

void force_foreground_window(wxWindow* window, wxWindow* focus_control) {
    if (!window) return;
    shell::force_foreground_window(window, focus_control, quilmo_social_variant().foreground);
}

void schedule_foreground_activation(wxWindow* window, wxWindow* focus_control) {
    if (!window) return;
    shell::schedule_foreground_activation(window, focus_control,
                                          quilmo_social_variant().foreground);
}

void focus_when_shown(wxDialog* dialog, wxWindow* control) {
    if (!dialog || !control) return;
    // The bound handlers can outlive the control. A weak reference turns null when the control is
    // destroyed, where a plain pointer would dangle.
    wxWeakRef<wxWindow> weak_control(control);
    focus_when_shown(dialog, [weak_control]() -> wxWindow* { return weak_control.get(); });
}

void focus_when_shown(wxDialog* dialog, std::function<wxWindow*()> control) {
    if (!dialog || !control) return;
    wxWeakRef<wxWindow> weak_dialog(dialog);
    // The dialog is tested before `control` runs, so a callback that reads the dialog's members is
    // not called once the dialog is gone.
    auto target = [weak_dialog, control]() {
        return wxWeakRef<wxWindow>(weak_dialog ? control() : nullptr);
    };
    // A later call leaves the focus where the user's keys have moved it since the
    // dialog showed.
    auto later = [target](int delay_ms) {
        // target() runs here, as the call is scheduled, so the control is chosen now and not after
        // the delay.
        shell::ui_scheduler().call_later(shell::Milliseconds(delay_ms),
                                         shell::focus_unless_moved(target().get()));
    };
    dialog->Bind(wxEVT_INIT_DIALOG, [target, later](wxInitDialogEvent& event) {
        focus_safely(target());
        later(0);
        event.Skip();
    });
    dialog->Bind(wxEVT_SHOW, [weak_dialog, target, later](wxShowEvent& event) {
        if (event.IsShown()) {
            focus_safely(target());
            later(0);
            later(50);
            later(100);
            if (weak_dialog) schedule_foreground_activation(weak_dialog.get(), target().get());
        }
        event.Skip();
    });
}

bool confirmation_dialog(wxWindow* parent, const std::string& message, const std::string& title,
                         bool no_is_default) {
    for (wxWindow* window = parent; window; window = window->GetParent()) {
        // A window that says confirmations are on does not end the walk; one higher up can still
        // switch the question off.
        if (auto* services = dynamic_cast<PostCommandServices*>(window)) {
            try {
                if (!services->should_provide_confirmations()) return true;
            } catch (...) {
                break;  // a failing answer asks the question
            }
        }
    }
    shell::Question question;
    question.message = message;
    question.title = title.empty() ? quilmo_social_variant().confirmation.default_title : title;
    question.default_answer = no_is_default ? shell::Answer::No : shell::Answer::Yes;
    return shell::prompts().ask(parent, question) == shell::Answer::Yes;
}

}  // namespace quilmo::social
