/*
 * Gives dialogs a spoken name for the focused control, a character count and a common size; the
 * name falls back step by step, so a report never gets an empty string.
 */
#include "cuts/dialog_support.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "shell/dialog_help.h"

namespace quilmo::cuts {

std::string focused_control_name(wxWindow* root) {
    wxWindow* focus = shell::focused_control_of(root);
    if (!focus) return "unknown field";
    std::string name = shell::control_name(focus);
    if (name.empty()) name = shell::control_label(focus);
    if (name.empty()) name = wxString(focus->GetClassInfo()->GetClassName()).utf8_string();
    return name.empty() ? "field" : name;
}

std::string textctrl_character_count(wxWindow* control) {
    auto* field = dynamic_cast<wxTextCtrl*>(control);
    // A window that is not a wxTextCtrl, null included, gives "0 characters".
    const size_t n = field ? field->GetValue().length() : 0;
    return std::to_string(n) + (n == 1 ? " character" : " characters");
}

void fit_and_centre(wxDialog* dialog, int min_width) {
    dialog->Fit();
    if (dialog->GetSize().GetWidth() < min_width)
        dialog->SetSize(wxSize(min_width, dialog->GetSize().GetHeight()));
    // Centred last, since widening would shift the middle.
    dialog->CentreOnParent();
}

}  // namespace quilmo::cuts
