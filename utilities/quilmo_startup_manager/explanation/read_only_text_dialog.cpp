/*
 * Lays out one read-only text control over a single OK button, and keeps the control's pointer for
 * callers that need the text itself.
 */
#include "utilities/quilmo_startup_manager/explanation/read_only_text_dialog.h"

#include <wx/textctrl.h>

#include "shell/form_builder.h"

namespace quilmo::startup_manager {

ReadOnlyTextDialog::ReadOnlyTextDialog(wxWindow* parent, const std::string& title,
                                       const std::string& text, const wxSize& size,
                                       const shell::ContextHelpVariant& help)
    : wxDialog(parent, wxID_ANY, shell::wx(title), wxDefaultPosition, size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    text_ = form.multiline(title, text, 200, wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL, 1);
    form.buttons({{wxID_OK, "OK", ""}});
    form.finish(READ_ONLY_TEXT_HELP, help);
    SetEscapeId(wxID_OK);
    // Set after the form is finished, so the caller's size is the last one applied.
    SetSize(size);
    text_->SetFocus();
    // Puts the caret on the first character, so reading starts at the top.
    text_->SetInsertionPoint(0);
}

}  // namespace quilmo::startup_manager
