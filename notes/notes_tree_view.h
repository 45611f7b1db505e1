// The notes tree control: a data view over a model of its own with one text column,
// so the screen reader reads each row's text (the stock tree control draws its rows
// itself, and they reach the accessibility tree without their text).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dataview.h>

namespace quilmo::notes {

class NotesTreeModel;

class NotesTreeView : public wxDataViewCtrl {
  public:
    NotesTreeView(wxWindow* parent, wxSize size);
    ~NotesTreeView() override;

    /// A row after `previous` under `parent` (appended when `previous` is not set).
    wxDataViewItem add_row(const wxDataViewItem& parent, const std::string& label,
                           const std::string& id, bool container,
                           const wxDataViewItem& previous = wxDataViewItem());
    void clear_rows();
    std::string row_text(const wxDataViewItem& item) const;
    std::string row_id(const wxDataViewItem& item) const;
    bool is_container(const wxDataViewItem& item) const;
    int child_count(const wxDataViewItem& parent) const;
    wxDataViewItem nth_child(const wxDataViewItem& parent, int index) const;

  private:
    NotesTreeModel* model_;
};

}  // namespace quilmo::notes
