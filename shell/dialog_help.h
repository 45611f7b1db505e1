// Generic context help for any dialog: the dialog's title and purpose, then the
// keys of the kind of control that has the focus.
#pragma once

#include <string>

class wxWindow;

namespace quilmo::shell {

struct ContextHelpVariant;

/// The help text for the control focused in `dialog`, introduced by the dialog's
/// title and `purpose` (which may hold several lines).
std::string generic_dialog_context_help(wxWindow* dialog, const std::string& purpose = "");

/// Binds Ctrl+Alt+Z on `dialog` to its generic help with this purpose, shown in the
/// variant's help window.
void bind_dialog_help(wxWindow* dialog, const std::string& purpose, const ContextHelpVariant& v);

/// The control of `dialog` that has the keyboard focus, nullptr when none. Also finds
/// the controls for which the toolkit's focus query says none (a choice on GTK).
wxWindow* focused_control_of(wxWindow* dialog);

}  // namespace quilmo::shell
