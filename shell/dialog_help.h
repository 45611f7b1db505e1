// Generic context help for any dialog: the dialog's title and purpose, then the
// keys of the kind of control that has the focus.
#pragma once

#include <string>

class wxWindow;

namespace quilmo::shell {

/// The help text for the control focused in `dialog`, introduced by the dialog's
/// title and `purpose` (which may hold several lines).
std::string generic_dialog_context_help(wxWindow* dialog, const std::string& purpose = "");

/// The control of `dialog` that has the keyboard focus, nullptr when none. Also finds
/// the controls for which the toolkit's focus query says none (a choice on GTK).
wxWindow* focused_control_of(wxWindow* dialog);

}  // namespace quilmo::shell
