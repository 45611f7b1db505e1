// Generic context help for any dialog: the dialog's title and purpose, then the
// keys of the kind of control that has the focus.
#pragma once

#include <string>

#include <wx/window.h>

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

/// The control's accessible name, trimmed; empty when it has none.
std::string control_name(wxWindow* control);

/// The control's label text without mnemonics, trimmed; empty for a control
/// without a label.
std::string control_label(wxWindow* control);

/// The first of the control and its parents below `root` that is a T.
template <typename T>
T* control_kind(wxWindow* control, wxWindow* root) {
    for (wxWindow* w = control; w && w != root; w = w->GetParent())
        if (auto* hit = dynamic_cast<T*>(w)) return hit;
    return nullptr;
}

}  // namespace quilmo::shell
