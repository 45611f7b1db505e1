/*
 * Builds a two-field dialog whose ways of confirming all meet in accept(). The OK button and Enter
 * in either field call it; it reads the trimmed pair from values(), and only a non-empty address
 * ends the dialog with wxID_OK. Otherwise the user is told through the parent's speaker or an
 * error box and stays in the dialog. The caller reads values() once the dialog has ended.
 */
#include "notes/link_dialog.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "notes/variant.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"
#include "shell/prompts.h"
#include "shell/speaker_host.h"

namespace quilmo::notes {

LinkDialog::LinkDialog(wxWindow* parent, const std::string& title, const std::string& link_title,
                       const std::string& address)
    : wxDialog(parent, wxID_ANY, shell::wx(title)) {
    shell::Form form(this);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the handlers bound
    // below would not run.
    title_ = form.text("Link title", link_title, wxTE_PROCESS_ENTER);
    address_ = form.text("Web address", address, wxTE_PROCESS_ENTER);
    const auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.help(title_, shell::help_lines({"This is the Link title field.",
                                         "Type the friendly name you want QuilmoNotes to show in "
                                         "the Links list.",
                                         "Tab to Web address when you are ready."}));
    form.help(address_, shell::help_lines({"This is the Web address field.",
                                           "Type or paste the web page address.",
                                           "Press Enter to save the link."}));
    form.finish([this] { return context_help_text(); }, quilmo_notes_variant().context_help);
    SetMinSize(wxSize(520, -1));
    Fit();
    // Fit sizes the dialog to its contents, so a narrower result is widened here with its height
    // kept. Centring comes last because it depends on the final size.
    if (GetSize().GetWidth() < 520) SetSize(520, GetSize().GetHeight());
    CentreOnParent();

    // The handler does not call Skip, so wxDialog's own OK handling, which would close the dialog
    // with an empty address, is not reached.
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { accept(); });
    title_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { accept(); });
    address_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { accept(); });
    title_->SetFocus();
    title_->SelectAll();
}

std::pair<std::string, std::string> LinkDialog::values() const {
    return {base::python_strip(title_->GetValue().utf8_string()),
            base::python_strip(address_->GetValue().utf8_string())};
}

void LinkDialog::accept() {
    // Only the address is required; an empty title passes.
    if (values().second.empty()) {
        if (shell::parent_speaker(GetParent())) {
            shell::set_parent_status_text(GetParent(), "Web address is empty");
            shell::say_through_parent(GetParent(), "Web address is empty");
        } else {
            shell::show_error_box(this, "Web address is empty", "Link");
        }
        address_->SetFocus();
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

std::string LinkDialog::context_help_text() const {
    return shell::help_lines({"This is the web link dialog.",
                              "Enter a title and web address, then press Enter or Tab to OK and "
                              "press Enter or Space."});
}

}  // namespace quilmo::notes
