// Search All: the query prompt and the list of what it found.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "cuts/cuts_list.h"

class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cuts {

class SearchAllDialog : public wxDialog {
  public:
    /// `initial` is the last query, shown all selected.
    SearchAllDialog(wxWindow* parent, const std::string& initial, shell::Speaker* speaker);
    /// The field's text, trimmed.
    std::string value() const;
    wxTextCtrl* field() const { return field_; }

  private:
    wxTextCtrl* field_ = nullptr;
};

class SearchResultsDialog : public wxDialog {
  public:
    SearchResultsDialog(wxWindow* parent, std::vector<SearchResult> results,
                        shell::Speaker* speaker);
    /// The id of the selected result; nothing without a selection.
    std::optional<std::string> selected_item_id() const;
    wxListBox* list() const { return list_; }

  private:
    std::vector<SearchResult> results_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::cuts
