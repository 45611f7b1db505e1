/*
 * Lets the user pick one settings backup from a list and hands the chosen entry back. The
 * constructor takes over the entries, fills the list from their labels and makes Enter and
 * double-click end the dialog with the Restore button's result. selected_backup() reads the live
 * list control, so it must be called while the dialog object still exists.
 */
#include "social/ui/backup_restore_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>

#include "shell/form_builder.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"

namespace quilmo::social {

SettingsBackupRestoreDialog::SettingsBackupRestoreDialog(wxWindow* parent,
                                                         std::vector<SettingsBackupEntry> backups)
    : wxDialog(parent, wxID_ANY, "Restore Settings Backup", wxDefaultPosition, wxSize(520, 320)),
      backups_(std::move(backups)) {
    std::vector<std::string> labels;
    // Labels keep the order of backups_, so a row number is also an index into it; a sorted list
    // would break selected_backup().
    for (const auto& backup : backups_) labels.push_back(backup.label);
    shell::Form form(this);
    list_ = form.list("Settings backups", labels, -1, 1);
    list_->SetToolTip("Settings backups");
    if (!labels.empty()) list_->SetSelection(0);
    const auto closing = form.buttons({{wxID_OK, "&Restore", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish();
    closing[0]->SetDefault();
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
            // The key is not skipped here, so the list does not handle Enter a second time.
            EndModal(wxID_OK);
            return;
        }
        event.Skip();
    });
    bind_dialog_where_am_i(this);
    SetSize(520, 320);
    CentreOnParent();
    focus_when_shown(this, list_);
}

std::optional<SettingsBackupEntry> SettingsBackupRestoreDialog::selected_backup() const {
    const int selection = list_->GetSelection();
    if (selection == wxNOT_FOUND || size_t(selection) >= backups_.size()) return std::nullopt;
    return backups_[size_t(selection)];
}

}  // namespace quilmo::social
