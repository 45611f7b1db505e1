// The choice of a settings backup to restore.
#pragma once

#include <optional>
#include <vector>

#include <wx/dialog.h>

#include "social/core/settings_backups.h"

class wxListBox;

namespace quilmo::social {

class SettingsBackupRestoreDialog : public wxDialog {
  public:
    SettingsBackupRestoreDialog(wxWindow* parent, std::vector<SettingsBackupEntry> backups);
    /// The entry at the list's selection; nothing when none is selected.
    std::optional<SettingsBackupEntry> selected_backup() const;
    wxListBox* backups_list() const { return list_; }

  private:
    std::vector<SettingsBackupEntry> backups_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::social
