// The main window's list: rows of text over a virtual model, so a month of
// 60,000 rows is shown by telling the list their number, and each row is made
// as it is drawn or read. It sends the list box's events: wxEVT_LISTBOX when the
// user moves the selection, wxEVT_LISTBOX_DCLICK when a row is activated.
#pragma once

#include <string>
#include <vector>

#include <wx/dataview.h>

namespace quilmo::diary {

/// Letters typed in `list` do nothing, as in a list box: the arrows stay with the rows.
void take_no_typing(wxDataViewCtrl* list);

class RowList : public wxDataViewCtrl {
  public:
    explicit RowList(wxWindow* parent);
    /// Gives the list these rows; the selection goes.
    void set_rows(std::vector<std::string> rows);
    const std::vector<std::string>& rows() const;
    size_t row_count() const { return rows().size(); }
    const std::string& row_text(size_t row) const { return rows().at(row); }
    /// The selected row, or wxNOT_FOUND.
    int selected() const;
    /// Selects `row` and makes it the focused row, in view; wxNOT_FOUND clears.
    void select(int row);

  private:
    class Model;
    Model* model_ = nullptr;  // the list holds it, and with it the rows, to its end
};

}  // namespace quilmo::diary
