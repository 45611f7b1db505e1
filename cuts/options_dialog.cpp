/*
 * Shows the options as a modal form and holds the answers for the caller. The controls are filled
 * from the given settings, and after the dialog closes with wxID_OK the caller can read
 * selected_settings, selected_location and the two public flags; no data is saved, moved or
 * imported here. restore_default_location tells a press of the restore button from a folder typed
 * or browsed to, so the handlers that touch the location field must keep it in step with the text.
 */
#include "cuts/options_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "cuts/cut_item.h"
#include "cuts/dialog_support.h"
#include "cuts/launch.h"
#include "cuts/variant.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/where_am_i.h"

namespace quilmo::cuts {

OptionsDialog::OptionsDialog(wxWindow* parent, const nlohmann::ordered_json& settings,
                             const std::string& location, const std::string& default_location,
                             shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "QuilmoCuts Options"), default_location_(default_location) {
    shell::Form form(this);
    form.label("Folder launch method");
    shell::FormLine methods = form.line();
    explorer_ = methods.radio("Use the D&esktop's File Manager");
    file_manager_ = methods.radio("Use &Quilmo File Manager");
    // A value other than FOLDER_METHOD_FILE_MANAGER selects the desktop's file manager.
    const bool manager =
        base::json_string(settings, "folder_launch_method") == FOLDER_METHOD_FILE_MANAGER;
    (manager ? file_manager_ : explorer_)->SetValue(true);
    close_after_ = form.check("Close QuilmoCuts after launching an item",
                              base::json_bool(settings, "close_after_launch", false));
    auto_sort_ = form.check("Sort QuilmoCuts alphabetically automatically",
                            base::json_bool(settings, "auto_sort_alphabetically", false));
    const shell::PathRow row =
        form.path_row("Data &location", location, "&Browse", "", 0, "Data location");
    location_ = row.text;
    wxButton* restore = form.button("Restore to Location &Default");
    wxButton* import = form.button("Import from Previous Quilmo&Cuts");
    // Alt+C is the import's; Escape cancels.
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "Cancel", ""}});

    const char* method_help =
        "Choose the desktop's file manager to open folders in the file manager this desktop "
        "opens folders with. Choose Quilmo File Manager to open folders in Quilmo File Manager "
        "when available.";
    form.help(explorer_, method_help);
    form.help(file_manager_, method_help);
    form.help(close_after_,
              "When checked, QuilmoCuts waits briefly after opening an item and then closes.");
    form.help(auto_sort_,
              "When checked, each visible list is shown alphabetically, and Move Up and "
              "Move Down are unavailable.");
    form.help(location_,
              "This field shows where QuilmoCuts stores its data. Type a folder or use "
              "Browse to choose one.");
    form.help(row.browse,
              "Press Enter or Space to choose the folder where QuilmoCuts stores its data.");
    form.help(restore, "Press Enter or Space to move the data back to the default location.");
    form.help(import, "Press Enter or Space to import old QuilmoCuts where possible.");
    form.finish(
        "Choose how folders open, whether QuilmoCuts closes after a launch, automatic "
        "sorting and the data location. Press Enter to save, or Escape to cancel.",
        quilmo_cuts_variant().context_help);

    row.browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const auto folder =
            shell::choose_existing_folder(this, "Choose QuilmoCuts data folder",
                                          clean_typed_path(location_->GetValue().utf8_string()));
        // A cancelled choice leaves both the text and the flag as they were.
        if (!folder) return;
        // ChangeValue sends no wxEVT_TEXT, so the flag has to be cleared by hand here.
        restore_default_location = false;
        location_->ChangeValue(shell::wx(*folder));
        location_->SetFocus();
    });
    restore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The flag outlives the next line because ChangeValue sends no text event; with SetValue
        // the wxEVT_TEXT handler below would clear it at once.
        restore_default_location = true;
        location_->ChangeValue(shell::wx(default_location_));
        location_->SetFocus();
    });
    import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Import closes the dialog with the same result as OK, so the caller needs this flag to
        // tell the two apart.
        import_previous = true;
    EndModal(wxID_OK);
});
// Typing makes the location the user's own again, even if the text ends up equal to the default.
location_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { restore_default_location = false; });
shell::bind_where_am_i(
    this, [this] { return where_am_i_text(); },
    shell::make_announcer(speaker, {true, false}, this));
Fit();
// Fit sets the width, so the minimum is applied after it, and centring comes last because it
// depends on the final size.
if (GetSize().GetWidth() < 620) SetSize(wxSize(620, GetSize().GetHeight()));
CentreOnParent();
explorer_->SetFocus();
}  // namespace quilmo::cuts

// The keys are those the constructor reads, so both places must change together.
nlohmann::ordered_json OptionsDialog::selected_settings() const {
    return {{"folder_launch_method",
             file_manager_->GetValue() ? FOLDER_METHOD_FILE_MANAGER : FOLDER_METHOD_EXPLORER},
            {"close_after_launch", close_after_->GetValue()},
            {"auto_sort_alphabetically", auto_sort_->GetValue()}};
}

// The text as it stands in the field, neither trimmed nor checked; the clean_typed_path call in
// the browse handler serves the folder chooser alone.
std::string OptionsDialog::selected_location() const { return location_->GetValue().utf8_string(); }

std::string OptionsDialog::where_am_i_text() const {
    auto* self = const_cast<OptionsDialog*>(this);
    // The location field gets its own wording so that its content is reported, with "blank" for an
    // empty one.
    if (shell::focused_control_of(self) == location_)
        return "QuilmoCuts Options, Data location, " +
               shell::text_or(location_->GetValue().utf8_string(), "blank");
    return "QuilmoCuts Options, " + focused_control_name(self);
}

}  // namespace quilmo::cuts
