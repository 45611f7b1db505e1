#include "mediacentre/dialogs/dialog_common.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/variant.h"

namespace quilmo::media {

namespace {
ErrorBox& error_box_override() {
    static ErrorBox box;
    return box;
}
}  // namespace

void bind_dialog_help(wxDialog* dialog, const std::string& purpose) {
    shell::bind_context_help(
        dialog, [dialog, purpose] { return shell::generic_dialog_context_help(dialog, purpose); },
        shell::media_centre_variant().context_help);
}

void show_error_box(wxWindow* parent, const std::string& message, const std::string& title) {
    if (error_box_override()) {
        error_box_override()(parent, message, title);
        return;
    }
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(title), wxOK | wxICON_ERROR,
                 parent);
}

void set_error_box_for_testing(ErrorBox box) { error_box_override() = std::move(box); }

void end_dialog(wxDialog* dialog, int code) {
    if (dialog->IsModal()) {
        dialog->EndModal(code);
    } else {
        dialog->SetReturnCode(code);
        dialog->Hide();
    }
}

wxButton* make_button(wxWindow* parent, int id, const std::string& label) {
    auto* button = new wxButton(parent, id, wxString::FromUTF8(label));
    platform::set_accessible_name(button, button->GetLabelText());
    return button;
}

}  // namespace quilmo::media
