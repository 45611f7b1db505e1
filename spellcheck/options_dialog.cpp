/*
 * Lets the user choose a dictionary and a data location, and applies neither of them itself. The
 * constructor builds the controls, their help texts and the button bindings. Browse and Restore
 * only rewrite the location field; OK tests what stands there and closes the dialog only when it
 * can be turned into a folder. The choices are then read through selected_folder() and
 * selected_language(), which work from the controls as they stand, so the dialog must still exist
 * at that time.
 */
#include "spellcheck/options_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "shell/context_help.h"
#include "shell/data_location.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "spellcheck/variant.h"

namespace quilmo::spellcheck {

namespace {

const shell::DataLocationVariant& location_variant() { return spellcheck_variant().data_location; }

wxString to_wx(const std::filesystem::path& path) { return wxString::FromUTF8(path.string()); }

}  // namespace

OptionsDialog::OptionsDialog(wxWindow* parent, const std::filesystem::path& data_folder,
                             const std::string& language)
    : wxDialog(parent, wxID_ANY, "Options"), data_folder_(data_folder) {
    shell::Form form(this);
    // Read-only, so the user can pick one of the two codes but not type another.
    // selected_language() returns the value without a check of its own.
    dictionary_ = form.combo("Dictionary", {"en_GB", "en_US"}, language, wxCB_READONLY);
    const shell::PathRow location =
        form.path_row("Data location", data_folder.string(), "&Browse", "", wxTE_PROCESS_ENTER);
    location_ = location.text;
    browse_ = location.browse;
    restore_ =
        form.buttons({{wxID_ANY, "&Restore to Location Default", ""}}, shell::ButtonRow::Left)[0];
    const auto buttons = form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
    ok_ = buttons[0];
    cancel_ = buttons[1];

    form.help(
        dictionary_,
        "This is the Dictionary combo box. Use Up Arrow and Down Arrow to choose UK English or "
        "US English. The selected dictionary is remembered for future spell checks.");
    form.help(
        location_,
        "This is the Data location edit field. Type the base folder where writable data should "
        "be stored. Paths copied from the file manager with quotation marks are accepted. The app "
        "creates or uses a QuilmoData\\QuilmoSpellCheck folder under the chosen location.");
    form.help(browse_,
              "This is the Browse button. Press Enter or Space to choose a base folder with the "
              "desktop's folder chooser. The folder chooser has its own keyboard behaviour.");
    form.help(
        restore_,
        "This is the Restore to Location Default button. Press Enter or Space to set the data "
        "location back to the normal Quilmo default. When you press OK, current data is copied "
        "back if needed.");
    form.help(ok_,
              "This is the OK button. Press Enter or Space to save these options. If the data "
              "location has changed, you will be asked to confirm before the change is applied.");
    form.help(cancel_,
              "This is the Cancel button. Press Enter or Space to close Options without saving "
              "changes.");
    form.finish(
        [] {
            return "This is the Options dialog. Use Tab and Shift+Tab to move through the "
                   "dictionary, "
                   "data location, Browse, Restore to Location Default, OK, and Cancel controls. "
                   "Press "
                   "Escape to close Options.";
        },
        spellcheck_variant().context_help);

    // Fits the dialog to its controls first; the next line measures the size that comes out of
    // this.
    GetSizer()->SetSizeHints(this);
    // Widens a narrow dialog but never cuts a wide one: a fitted width of 480 becomes 560, while
    // 700 stays 700. The height stays as fitted.
    SetMinSize(wxSize(std::max(560, GetSize().GetWidth()), GetSize().GetHeight()));
    SetSize(GetMinSize());
    ok_->SetDefault();
    SetEscapeId(wxID_CANCEL);

    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    restore_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_restore_default(); });

    wxAcceleratorEntry entries[] = {shell::context_help_accelerator_entry()};
    SetAcceleratorTable(wxAcceleratorTable(1, entries));
    // The handler does not skip the event, so wxDialog's own handling of OK, which would close the
    // dialog, does not run and on_ok() decides.
    ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); });
}

void OptionsDialog::on_ok() {
    try {
        // Called only for its exception; the folder is worked out again when it is read.
        selected_folder();
    } catch (const shell::DataLocationError& refused) {
        // The dialog stays, with what the user chose, until the location is a folder.
        shell::show_error_box(this, refused.what(), "Options");
        location_->SetFocus();
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

void OptionsDialog::on_browse() {
    const auto chosen = shell::choose_existing_folder(this, "Choose data location base folder",
                                                      location_->GetValue().utf8_string());
    // No choice was made, so the typed location stays as it is.
    if (!chosen) return;
    location_->SetValue(wxString::FromUTF8(*chosen));
    location_->SetFocus();
}

// Changes the text only. No data moves while the dialog is open, and Cancel still drops the
// change.
void OptionsDialog::on_restore_default() {
    location_->SetValue(to_wx(shell::default_data_folder(location_variant())));
    location_->SetFocus();
}

std::filesystem::path OptionsDialog::selected_folder() const {
    const auto& v = location_variant();
    std::filesystem::path cleaned = shell::clean_typed_path(v, location_->GetValue().utf8_string());
    // Any spelling of the default folder gives back the default's own path. It is final already,
    // so it does not go through resolve_final_data_folder().
    if (shell::same_path(cleaned, shell::default_data_folder(v)))
        return shell::default_data_folder(v);
    return shell::resolve_final_data_folder(v, cleaned);
}

std::string OptionsDialog::selected_language() const {
    return dictionary_->GetValue().utf8_string();
}

std::string OptionsDialog::context_help_text() const {
    // The lookup takes a non-const window, hence the cast in this const method.
    const shell::HelpProvider provider =
        shell::context_help_provider(const_cast<OptionsDialog*>(this));
    // Gives an empty text when the dialog has no provider.
    return provider ? provider() : std::string();
}

}  // namespace quilmo::spellcheck
