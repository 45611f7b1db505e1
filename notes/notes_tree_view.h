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
    /// Between these the rows are replaced whole: the rows added are told to the control
    /// once, at the end (told one by one, each costs the control a walk of its siblings,
    /// which a large category cannot afford).
    void begin_refill();
    void end_refill();
    std::string row_text(const wxDataViewItem& item) const;
    std::string row_id(const wxDataViewItem& item) const;
    bool is_container(const wxDataViewItem& item) const;
    int child_count(const wxDataViewItem& parent) const;
    wxDataViewItem nth_child(const wxDataViewItem& parent, int index) const;
    /// The row holding `item` (not set at the top level).
    wxDataViewItem parent_row(const wxDataViewItem& item) const;

    /// Opening and closing a category (during a refill, opened when it ends).
    void expand(const wxDataViewItem& item);
    void collapse(const wxDataViewItem& item) { Collapse(item); }
    bool is_expanded(const wxDataViewItem& item) const { return IsExpanded(item); }

    /// The selection and the focused row.
    void select_row(const wxDataViewItem& item) { Select(item); }
    void unselect_all() { UnselectAll(); }
    void show_row(const wxDataViewItem& item) { EnsureVisible(item); }
    void set_current_row(const wxDataViewItem& item) { SetCurrentItem(item); }
    wxDataViewItem current_row() const { return GetCurrentItem(); }
    std::vector<wxDataViewItem> selected_rows() const;
    /// The row an event of the control names.
    wxDataViewItem row_of_event(const wxDataViewEvent& event) const { return event.GetItem(); }

  private:
    NotesTreeModel* model_;
    bool refilling_ = false;
    std::vector<wxDataViewItem> expand_after_refill_;
};

}  // namespace quilmo::notes
