#include "shell/list_rows.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/dataview.h>
#include <wx/event.h>
#include <wx/listbox.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "shell/form_builder.h"

namespace quilmo::shell {

void open_row_on_activation(wxListBox* list, std::function<void()> open) {
    list->Bind(wxEVT_LISTBOX_DCLICK, [list, open = std::move(open)](wxCommandEvent&) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(list));
        wxWeakRef<wxWindow> button(top ? top->GetDefaultItem() : nullptr);
        const bool held = button && button->IsEnabled();
        if (held) button->Disable();
        open();
        // Queued only now, after whatever `open` ran (a modal dialog has its own loop):
        // the toolkit presses the default button once this handler returns.
        if (held && button)
            button->CallAfter([button] {
                if (button) button->Enable();
            });
    });
}

std::optional<size_t> selected_row(wxWindow* list) {
    int row = wxNOT_FOUND;
    if (auto* view = dynamic_cast<wxDataViewListCtrl*>(list)) {
        row = view->GetSelectedRow();
    } else if (auto* box = dynamic_cast<wxListBox*>(list)) {
        row = box->GetSelection();
    }
    if (row == wxNOT_FOUND || row < 0) return std::nullopt;
    return static_cast<size_t>(row);
}

namespace {

// The row selected and made the cursor, told as the row taking the focus: what a
// refill needs for its focused row to be read afresh.
void select_list_row(wxWindow* list, std::optional<size_t> row) {
    if (auto* view = dynamic_cast<wxDataViewListCtrl*>(list)) {
        view->UnselectAll();
        if (!row || *row >= static_cast<size_t>(view->GetItemCount())) return;
        const wxDataViewItem item = view->RowToItem(static_cast<int>(*row));
        view->Select(item);
        platform::set_list_cursor(view, static_cast<int>(*row));
        view->EnsureVisible(item);
    } else if (auto* box = dynamic_cast<wxListBox*>(list)) {
        if (!row || *row >= box->GetCount()) {
            box->SetSelection(wxNOT_FOUND);
            return;
        }
        const int index = static_cast<int>(*row);
        box->SetSelection(index);
        platform::set_list_cursor(box, index);
        box->EnsureVisible(index);
    }
}

}  // namespace

void focus_list_row(wxWindow* list, std::optional<size_t> row) {
    if (row && platform::list_on_row(list, static_cast<int>(*row))) return;
    select_list_row(list, row);
}

std::optional<std::string> typeahead_character_of(const wxKeyEvent& event, TypeAheadKeys keys) {
    if (event.ControlDown() || event.AltDown() || (event.GetModifiers() & wxMOD_META))
        return std::nullopt;
    const wxChar unicode = event.GetUnicodeKey();
    return typeahead_character(unicode == WXK_NONE ? 0 : static_cast<char32_t>(unicode),
                               event.GetKeyCode(), keys);
}

TypeAheadStep list_typeahead(TypeAhead& typeahead, const wxKeyEvent& event, wxWindow* list,
                             const std::vector<std::string>& folded_names, double now) {
    TypeAheadStep step;
    const auto character = typeahead_character_of(event, typeahead.rules().keys);
    if (!character) return step;
    step.taken = true;
    step.row = typeahead.type(*character, now, folded_names, selected_row(list));
    if (step.row) focus_list_row(list, step.row);
    return step;
}

namespace {

// After a refill: the focused row as asked, and one reading of it when the row
// stayed where it was but its text changed (a moved cursor is read anyway).
// A list given what it shows already, on the row it is on, is left as it is: its
// row selected and its cursor moved again would tell the screen reader of the row
// taking the focus once more (each second in a window that refreshes its list).
void refocus(wxWindow* list, std::optional<size_t> before, std::optional<size_t> focus,
             bool focus_row_changed, bool rows_changed) {
    if (!rows_changed && focus && before == focus) return;
    select_list_row(list, focus);
    if (focus && before == focus && focus_row_changed && platform::holds_focus(list))
        platform::announce_focused_row(list);
}

}  // namespace

void replace_items(wxListBox* list, const std::vector<std::string>& items,
                   std::optional<size_t> focus) {
    const std::optional<size_t> before = selected_row(list);
    bool focus_row_changed = false;
    bool rows_changed = list->GetCount() != items.size();
    list->Freeze();
    const size_t kept = std::min<size_t>(list->GetCount(), items.size());
    for (size_t i = 0; i < kept; ++i) {
        const wxString text = wx(items[i]);
        if (list->GetString(static_cast<unsigned>(i)) == text) continue;
        list->SetString(static_cast<unsigned>(i), text);
        rows_changed = true;
        if (focus && *focus == i) focus_row_changed = true;
    }
    while (list->GetCount() > items.size()) list->Delete(list->GetCount() - 1);
    for (size_t i = kept; i < items.size(); ++i) list->Append(wx(items[i]));
    list->Thaw();
    refocus(list, before, focus, focus_row_changed, rows_changed);
}

void replace_rows(wxDataViewListCtrl* list, const std::vector<std::vector<std::string>>& rows,
                  std::optional<size_t> focus) {
    const std::optional<size_t> before = selected_row(list);
    bool focus_row_changed = false;
    bool rows_changed = static_cast<size_t>(list->GetItemCount()) != rows.size();
    const unsigned columns = list->GetColumnCount();
    list->Freeze();
    const size_t kept = std::min<size_t>(list->GetItemCount(), rows.size());
    for (size_t i = 0; i < kept; ++i) {
        const unsigned row = static_cast<unsigned>(i);
        bool changed = false;
        for (unsigned column = 0; column < columns; ++column) {
            const wxString text = column < rows[i].size() ? wx(rows[i][column]) : wxString();
            if (list->GetTextValue(row, column) == text) continue;
            list->SetTextValue(text, row, column);
            changed = true;
        }
        // A changed value only repaints its cell; the row's accessible text follows
        // the row's own change.
        if (changed) list->GetStore()->ItemChanged(list->RowToItem(static_cast<int>(row)));
        rows_changed = rows_changed || changed;
        if (changed && focus && *focus == i) focus_row_changed = true;
    }
    while (static_cast<size_t>(list->GetItemCount()) > rows.size())
        list->DeleteItem(static_cast<unsigned>(list->GetItemCount() - 1));
    for (size_t i = kept; i < rows.size(); ++i) {
        wxVector<wxVariant> values;
        for (unsigned column = 0; column < columns; ++column)
            values.push_back(column < rows[i].size() ? wx(rows[i][column]) : wxString());
        list->AppendItem(values);
    }
    list->Thaw();
    refocus(list, before, focus, focus_row_changed, rows_changed);
}

}  // namespace quilmo::shell
