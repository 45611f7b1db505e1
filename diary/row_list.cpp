/*
 * Shows rows of text in a data view control that behaves like a list box. The strings live in a
 * virtual model, which the control asks for text by row number. Selection and activation are
 * turned into list box events carrying the row index, so handlers need not know the control
 * underneath.
 */
#include "diary/row_list.h"

namespace quilmo::diary {

void take_no_typing(wxDataViewCtrl* list) {
    // A letter would open the toolkit's search field, which takes the arrow keys
    // that follow.
    list->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& event) {
        const wxChar c = event.GetUnicodeKey();
        // Space, control characters and Delete pass on, as do keys held with Ctrl or Alt, so
        // navigation and shortcuts keep working. Shift is not counted by HasModifiers(), so
        // capitals are swallowed like small letters.
        const bool printable = c != WXK_NONE && c > ' ' && c != WXK_DELETE;
        if (!printable || event.HasModifiers()) event.Skip();
    });
}

class RowList::Model : public wxDataViewVirtualListModel {
  public:
    Model() : wxDataViewVirtualListModel(0) {}
    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int) const override {
        // A row past the end gives empty text instead of reading beyond the vector.
        value = row < rows.size() ? wxString::FromUTF8(rows[row]) : wxString();
    }
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

    std::vector<std::string> rows;
};

RowList::RowList(wxWindow* parent)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxDV_SINGLE | wxDV_NO_HEADER | wxBORDER_SUNKEN) {
    model_ = new Model;
    AssociateModel(model_);
    // Drops the creator's reference once AssociateModel() has taken its own; in the opposite order
    // the model would be deleted before the list held it.
    model_->DecRef();
    // A fixed width: a width fitted to the rows would measure every one of them.
    AppendTextColumn("", 0, wxDATAVIEW_CELL_INERT, 640);
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
        wxCommandEvent event(wxEVT_LISTBOX, GetId());
        event.SetEventObject(this);
        event.SetInt(selected());
        ProcessWindowEvent(event);
    });
    take_no_typing(this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        wxCommandEvent event(wxEVT_LISTBOX_DCLICK, GetId());
        event.SetEventObject(this);
        event.SetInt(selected());
        ProcessWindowEvent(event);
    });
}

const std::vector<std::string>& RowList::rows() const { return model_->rows; }

void RowList::set_rows(std::vector<std::string> rows) {
    // The rows go in before Reset(), because the new count lets the control ask for any of them.
    model_->rows = std::move(rows);
    model_->Reset(unsigned(model_->rows.size()));
}

int RowList::selected() const {
    const wxDataViewItem item = GetSelection();
    if (!item.IsOk()) return wxNOT_FOUND;
    const unsigned row = model_->GetRow(item);
    return row < model_->rows.size() ? int(row) : wxNOT_FOUND;
}

void RowList::select(int row) {
    if (row < 0 || size_t(row) >= model_->rows.size()) {
        UnselectAll();
        return;
    }
    const wxDataViewItem item = model_->GetItem(unsigned(row));
    // The focused row is separate from the selected one; without this the arrow keys would go on
    // from the old row.
    SetCurrentItem(item);
    Select(item);
    EnsureVisible(item);
}

}  // namespace quilmo::diary
