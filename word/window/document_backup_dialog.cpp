/*
 * Shows a document's backups in a list and reports which one is selected; it restores nothing
 * itself. The caller passes in label and path pairs, and after the dialog closes can ask for the
 * selected path. The list's rows and the stored pairs share one index, which both the path lookup
 * and the spoken position rely on.
 */
#include "word/window/document_backup_dialog.h"

#include <wx/listbox.h>

#include "shell/form_builder.h"
#include "word/engine/variant.h"
#include "word/window/choice_list.h"

namespace quilmo::word {

namespace {

constexpr const char* BACKUPS_HELP =
    "This is the Document Backups dialog.\n"
    "The focus is on the Backups list.\n"
    "Use Up Arrow and Down Arrow to choose a backup by date and time.\n"
    "\n"
    "Enter restores the selected backup.\n"
    "Tab moves to Restore.\n"
    "Enter or Space on Restore restores the selected backup.\n"
    "QuilmoWord backs up the current document text before applying the restore.";

}  // namespace

DocumentBackupDialog::DocumentBackupDialog(
    wxWindow* parent, std::vector<std::pair<std::string, std::filesystem::path>> backups,
    std::function<void(const std::string&)> say)
    : wxDialog(parent, wxID_ANY, "Document Backups", wxDefaultPosition, wxSize(520, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      backups_(std::move(backups)),
      say_(std::move(say)) {
    shell::Form form(this);
    std::vector<std::string> labels;
    // Labels are added in the order of backups_, so a list row is also an index into it. Sorting
    // only one of them would hand back the wrong file.
    for (const auto& [label, path] : backups_) labels.push_back(label);
    list_ = form.list("Backups", labels, -1, 1);
    form.help(list_, BACKUPS_HELP);
    form.buttons({{wxID_OK, "&Restore", "Restore"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish(BACKUPS_HELP, quilmo_word_variant().context_help);
    SetSize(wxSize(520, 360));
    bind_choice_list(this, list_, false, say_);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.ControlDown() && event.ShiftDown() && !event.AltDown() &&
            event.GetKeyCode() == 'I') {
            say_(where_am_i_text());
            return;
        }
        event.Skip();
    });
    CentreOnParent();
}

std::optional<std::filesystem::path> DocumentBackupDialog::selected_backup_path() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || row < 0 || static_cast<size_t>(row) >= backups_.size())
        return std::nullopt;
    return backups_[static_cast<size_t>(row)].second;
}

std::string DocumentBackupDialog::where_am_i_text() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= backups_.size())
        return "Document Backups, no backup selected, " + std::to_string(backups_.size()) +
               " backups";
    // Rows count from 0 but are spoken from 1: row 0 of 3 is "1 of 3".
    return "Document Backups, " + backups_[static_cast<size_t>(row)].first + ", " +
           std::to_string(row + 1) + " of " + std::to_string(backups_.size());
}

}  // namespace quilmo::word
