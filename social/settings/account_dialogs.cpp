/*
 * Builds two forms and hands back what was typed in them. AddAccountDialog creates the fields of
 * both networks at once and shows one set at a time, so text typed under one type is still there
 * after switching away and back. CodeDialog keeps the page's address for its button to open again.
 * The getters read the live controls, so call them while the dialog object exists; handle,
 * password and code come back stripped, the instance as typed.
 */
#include "social/settings/account_dialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "social/ui/activation.h"
#include "social/variant.h"

namespace quilmo::social {

using shell::wx;

namespace {

std::string entry_text(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

wxTextCtrl* named_tip(wxTextCtrl* field, const std::string& name) {
    field->SetToolTip(wx(name));
    return field;
}

void sign_in_buttons(shell::Form& form) {
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    // The default button is what Enter presses in a single-line field, which the help of
    // CodeDialog counts on.
    buttons[0]->SetDefault();
}

}  // namespace

AddAccountDialog::AddAccountDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Add Account") {
    shell::Form form(this);
    panel_ = form.panel();
    form.note("Choose Mastodon or Bluesky, then enter the account details.");
    type_ = form.choice("Account type", {"Mastodon", "Bluesky"}, 0);
    instance_ =
        named_tip(form.text("Mastodon instance", DEFAULT_MASTODON_INSTANCE), "Mastodon instance");
    // The label is fetched right after its field is added, before the next field brings another
    // one; it has to be shown and hidden together with the field.
    instance_label_ = form.last_label();
    handle_ = named_tip(form.text("Bluesky handle"), "Bluesky handle");
    handle_label_ = form.last_label();
    password_ =
        named_tip(form.text("Bluesky app password", "", wxTE_PASSWORD), "Bluesky app password");
    password_label_ = form.last_label();
    sign_in_buttons(form);
    // No help of its own: the kit's help names the focused control.
    form.finish(
        "Add Account collects what QuilmoSocial needs to sign in to a Mastodon server "
        "or a Bluesky account.",
        quilmo_social_variant().context_help);
    type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_account_type(); });
    // No choice event has come yet, so this first call hides the Bluesky fields. It precedes
    // CentreOnParent because it also sets the size that is centred.
    apply_account_type();
    CentreOnParent();
    focus_when_shown(this, type_);
}

std::string AddAccountDialog::get_account_type() const {
    // The test is on the visible entry, so it must match the text given to form.choice. No
    // selection counts as Mastodon.
    return type_->GetStringSelection() == "Bluesky" ? "bluesky" : "mastodon";
}

std::string AddAccountDialog::get_instance() const { return entry_text(instance_); }
std::string AddAccountDialog::get_bluesky_handle() const {
    return base::python_strip(entry_text(handle_));
}
std::string AddAccountDialog::get_bluesky_password() const {
    return base::python_strip(entry_text(password_));
}

void AddAccountDialog::apply_account_type() {
    const bool bluesky = get_account_type() == "bluesky";
    instance_label_->Show(!bluesky);
    instance_->Show(!bluesky);
    for (wxWindow* window :
         {static_cast<wxWindow*>(handle_label_), static_cast<wxWindow*>(handle_),
          static_cast<wxWindow*>(password_label_), static_cast<wxWindow*>(password_)})
        window->Show(bluesky);
    // The size follows what is shown, smaller as well as larger.
    panel_->SetMinSize(wxDefaultSize);
    panel_->InvalidateBestSize();
    InvalidateBestSize();
    // Mastodon shows one field and Bluesky two. A minimum size left over from the taller form
    // would keep Fit from shrinking the dialog, so it is cleared first.
    SetMinSize(wxDefaultSize);
    Fit();
    Layout();
}

CodeDialog::CodeDialog(wxWindow* parent, const std::string& auth_url)
    : wxDialog(parent, wxID_ANY, "Mastodon Authorization Code"), auth_url_(auth_url) {
    shell::Form form(this);
    form.note(
        "Your browser has opened. Sign in, approve QuilmoSocial, then paste the "
        "authorization code here.");
    code_ = named_tip(form.text("Authorization code"), "Authorization code");
    wxButton* again = form.button("Open authorization &page again");
    // The handler does not end the dialog, so the page can be opened repeatedly before a code is
    // pasted.
    again->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { open_authorization_page(); });
    sign_in_buttons(form);
    form.finish(
        "Paste the authorization code that the Mastodon server showed in the browser, "
        "then press Enter.",
        quilmo_social_variant().context_help);
    Fit();
    CentreOnParent();
    focus_when_shown(this, code_);
}

std::string CodeDialog::get_code() const { return base::python_strip(entry_text(code_)); }

void CodeDialog::open_authorization_page() {
    // Nothing to report when no browser starts: the code can still be pasted.
    (void)platform::shell_open(auth_url_);
}

}  // namespace quilmo::social
