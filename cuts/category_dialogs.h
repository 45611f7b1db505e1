// The one-line prompt and the category manager.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "cuts/presets_ordering.h"

// Declarations are enough for the pointers below, so users of this header need not include the
// control headers.
class wxComboBox;
class wxDataViewListCtrl;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cuts {

class TextEntryDialog : public wxDialog {
  public:
    TextEntryDialog(wxWindow* parent, const std::string& title, const std::string& label,
                    const std::string& value, shell::Speaker* speaker);
    /// The field's text, trimmed.
    std::string value() const;
    wxTextCtrl* entry() const { return entry_; }

  private:
    // Kept for the help and where-am-I callbacks, which run after construction.
    std::string title_;
    wxTextCtrl* entry_ = nullptr;
};

/// Asks with a TextEntryDialog; nothing on Cancel.
std::optional<std::string> ask_text(wxWindow* parent, const std::string& title,
                                    const std::string& label, const std::string& value,
                                    shell::Speaker* speaker);

// The box takes typed text too, so category() may return a name that was not among the choices.
class MoveToCategoryDialog : public wxDialog {
  public:
    MoveToCategoryDialog(wxWindow* parent, const std::vector<std::string>& categories,
                         const std::string& current, shell::Speaker* speaker);
    /// The trimmed text; "Top level" and "Uncategorised" (any case) mean none.
    std::string category() const;

  private:
    wxComboBox* box_ = nullptr;
};

// Works on its own copy of the names; the caller's vector stays untouched.
class ManageCategoriesDialog : public wxDialog {
  public:
    ManageCategoriesDialog(wxWindow* parent, std::vector<std::string> categories,
                           shell::Speaker* speaker);
    // A reference into the dialog: copy it if it must outlive the dialog.
    const std::vector<std::string>& categories() const { return categories_; }
    // Renames and deletions in the order made, a deletion having an empty new name. Additions are
    // not included.
    const std::vector<CategoryChange>& changes() const { return changes_; }

    void on_add();
    void on_rename();
    void on_delete();

  private:
    // Refills the list and selects row, moved into range if needed.
    void rebuild(int row);
    int selected_row() const;
    std::string where_am_i_text() const;

    // Passed on to the prompts that adding and renaming open; not deleted here.
    shell::Speaker* speaker_;
    // Row n of list_ shows element n.
    std::vector<std::string> categories_;
    std::vector<CategoryChange> changes_;
    wxDataViewListCtrl* list_ = nullptr;
};

}  // namespace quilmo::cuts
