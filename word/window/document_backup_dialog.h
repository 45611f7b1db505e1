// The list of a document's backups by date and time, for restoring one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

class wxListBox;

namespace quilmo::word {

class DocumentBackupDialog : public wxDialog {
  public:
    /// `backups`: (label, backup file), newest first; `say` speaks where-am-I.
    DocumentBackupDialog(wxWindow* parent,
                         std::vector<std::pair<std::string, std::filesystem::path>> backups,
                         std::function<void(const std::string&)> say);
    /// The selected row's backup; nothing without a selection.
    std::optional<std::filesystem::path> selected_backup_path() const;
    std::string where_am_i_text() const;
    wxListBox* list() const { return list_; }

  private:
    std::vector<std::pair<std::string, std::filesystem::path>> backups_;
    std::function<void(const std::string&)> say_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::word
