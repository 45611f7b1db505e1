/*
 * Lets the user type, browse for or reset the data folder, and words the spoken answers for
 * whichever control has the focus. The constructor wires it all up; after that the result lies in
 * two places, the text in the field and the restore flag, which the field's text event keeps in
 * step. Nothing is written to disk here: the caller reads both once the dialog has ended.
 */
#include "connect/options_dialog.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "connect/connect_kit.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"

namespace quilmo::connect {

OptionsDialog::OptionsDialog(wxWindow* parent, const DataLocationConfig& current_config)
    : wxDialog(parent, wxID_ANY, "Options") {
    shell::FormSpacing spacing;
    spacing.margin = 12;
    spacing.edge = 12;
    spacing.between = 8;
    shell::Form f(this, spacing);
    f.label("Data &location");
    shell::FormLine row = f.line();
    field_ = row.text("Data location", current_config.requested_path);
    field_->SetMinSize(wxSize(320, -1));
    browse_ = row.button("&Browse...", wxID_ANY, "Browse");
    restore_ = row.button("Restore to Location &Default", wxID_ANY, "Restore to Location Default");
    const std::vector<wxButton*> buttons =
        f.buttons({{wxID_OK, "OK", "OK"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    // The indexes follow the order of the list just above, so a button added before Cancel shifts
    // them.
    ok_ = buttons[0];
    cancel_ = buttons[1];
    f.finish();
    SetEscapeId(wxID_CANCEL);

    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const auto chosen = shell::choose_existing_folder(this, "Choose a data location folder",
                                                          field_->GetValue().utf8_string());
        // SetValue raises the text event, so a browsed folder cancels an earlier Restore; a
        // chooser left without a choice changes neither the text nor the flag.
        if (chosen) field_->SetValue(wxString::FromUTF8(*chosen));
    });
    restore_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // ChangeValue raises no text event. SetValue would run the handler below, which clears the
        // flag that marks a restore.
        field_->ChangeValue(DEFAULT_DATA_DIR_TEXT);
        restore_requested_ = true;
    });
    // Another folder typed after Restore is a plain move, not a restore that would
    // overwrite the data found there.
    field_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        restore_requested_ = false;
        event.Skip();
    });

    install_dialog_support(
        this, [this] { return describe_where_am_i(); }, [this] { return get_context_help_text(); });
    bind_main_window_custom_field_shortcuts(this);
    Fit();
    // Fit has to come first: the fitted size becomes the smallest the user can drag to.
    SetMinSize(GetSize());
    CentreOnParent();
    field_->SetFocus();
}

// Resolves the text as it stands at each call and ignores the restore flag, so the caller has to
// ask for that separately.
DataLocationConfig OptionsDialog::get_target_config() const {
    return resolve_final_data_dir_from_path(field_->GetValue().utf8_string());
}

std::string OptionsDialog::describe_where_am_i() const {
    wxWindow* self = const_cast<OptionsDialog*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    if (shell::focus_within(focus, field_)) {
        // Stripped for speech only, the field keeps its text; a field of spaces is read as
        // "blank".
        const std::string text = base::python_strip(field_->GetValue().utf8_string());
        return "Options, Data location, " + (text.empty() ? std::string("blank") : text) + ".";
    }
    if (shell::control_kind<wxAnyButton>(focus, self))
        return "Options, " + button_name(focus) + ".";
    return "Options.";
}

std::string OptionsDialog::get_context_help_text() const {
    wxWindow* self = const_cast<OptionsDialog*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    if (shell::focus_within(focus, field_))
        return "This is the Data location field. Type the folder where QuilmoConnect keeps its "
               "contacts. A quoted path copied from the file manager is accepted. Press Tab to "
               "move "
               "to Browse.";
    if (shell::focus_within(focus, browse_))
        return "Press Enter or Space to choose a base folder with the desktop's folder chooser.";
    if (shell::focus_within(focus, restore_))
        return "Press Enter or Space to return QuilmoConnect to its normal data location, " +
               get_default_data_dir().string() + ".";
    if (shell::focus_within(focus, ok_)) return "Press Enter or Space to save the current options.";
    // OK, Browse and Restore have returned by now, so this answers for Cancel; a new button needs
    // its own test above.
    if (shell::control_kind<wxAnyButton>(focus, self))
        return "Press Enter or Space to leave Options without saving changes.";
    return "This is the Options dialog. Choose where QuilmoConnect keeps its contacts, then "
           "press OK.";
}

}  // namespace quilmo::connect
