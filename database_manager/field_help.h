// Small behaviours the entry form and the field editor give their controls.
#pragma once

#include <string>

class wxWindow;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::database {

/// How long after a field takes the focus its help is spoken.
inline constexpr int FIELD_HELP_DELAY_MS = 600;

/// Each time the control takes the focus, its trimmed help is spoken after
/// FIELD_HELP_DELAY_MS (one timer per arrival; none cancels another). Nothing
/// is bound for a blank help text.
void bind_field_help(wxWindow* control, shell::Speaker& speaker, const std::string& field_name,
                     const std::string& help, shell::Scheduler& scheduler);

/// Each time the control takes the focus, its whole text is selected once the
/// pending events have run.
void bind_select_all_on_focus(wxTextCtrl* control);

}  // namespace quilmo::database
