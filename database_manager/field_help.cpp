/*
 * Hooks a control's focus event to speak its help or select its text, passing the event on with
 * Skip so that normal focus handling still runs.
 */
#include "database_manager/field_help.h"

#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::database {

// The speaker and scheduler are captured by reference, so both must outlive the binding and its
// pending timers.
void bind_field_help(wxWindow* control, shell::Speaker& speaker, const std::string&,
                     const std::string& help, shell::Scheduler& scheduler) {
    const std::string text = base::python_strip(help);
    if (text.empty() || !control) return;
    control->Bind(wxEVT_SET_FOCUS, [text, &speaker, &scheduler](wxFocusEvent& event) {
        scheduler.call_later(shell::Milliseconds(FIELD_HELP_DELAY_MS),
                             [text, &speaker] { speaker.say(text); });
        event.Skip();
    });
}

void bind_select_all_on_focus(wxTextCtrl* control) {
    control->Bind(wxEVT_SET_FOCUS, [control](wxFocusEvent& event) {
        // Becomes null if the control is destroyed before the queued call.
        wxWeakRef<wxTextCtrl> alive(control);
        control->CallAfter([alive] {
            if (alive) alive->SelectAll();
        });
        event.Skip();
    });
}

}  // namespace quilmo::database
