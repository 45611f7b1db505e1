// The rows of a list as the user meets them: the focused row that the arrow keys
// move from and the screen reader reads, type-ahead that moves it, and refilling
// a list in place so that the screen reader hears the focused row once instead of
// every row that went and came back. For wxListBox, wxCheckListBox and
// wxDataViewListCtrl.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/typeahead.h"

class wxDataViewListCtrl;
class wxKeyEvent;
class wxListBox;
class wxWindow;

namespace quilmo::shell {

/// The selected row of a list; nothing without a selection.
std::optional<size_t> selected_row(wxWindow* list);

/// Selects `row` alone, makes it the focused row and scrolls it into view; with
/// nothing (or a row the list does not have) the list is left without selection.
/// Sends no selection event.
void focus_list_row(wxWindow* list, std::optional<size_t> row);

/// Binds `open` to Enter and a double click on a row of `list`. The toolkit follows
/// Enter in a list with its window's default button as well; the row has answered
/// the key, so that button sits it out (or a preview the row opens would open again
/// once it closes).
void open_row_on_activation(wxListBox* list, std::function<void()> open);

/// The character a key gives for type-ahead; nothing while Ctrl, Alt or the
/// Windows key is held.
std::optional<std::string> typeahead_character_of(const wxKeyEvent& event,
                                                  TypeAheadKeys keys = TypeAheadKeys::Printable);

/// What a key offered to a list's type-ahead did.
struct TypeAheadStep {
    bool taken = false;         // the key was a type-ahead key: it goes no further
    std::optional<size_t> row;  // the row it moved to; nothing when nothing matched
};

/// Offers a key typed in `list` to `typeahead` over the rows' case-folded names
/// (`folded_names`, one per row) at `now` (monotonic seconds). A match becomes the
/// selected and focused row, which the screen reader reads once.
TypeAheadStep list_typeahead(TypeAhead& typeahead, const wxKeyEvent& event, wxWindow* list,
                             const std::vector<std::string>& folded_names, double now);

/// Gives a list box exactly these items, changing the rows in place: rows whose
/// text is unchanged are left alone, others take their new text, and only the
/// difference in number is added or removed at the end. Then `focus` becomes the
/// focused row and the screen reader hears that row once, even where its text
/// changed under it. Nothing is read while the list does not have the focus.
void replace_items(wxListBox* list, const std::vector<std::string>& items,
                   std::optional<size_t> focus);

/// The same for a report list: `rows` holds each row's cells, one per column.
void replace_rows(wxDataViewListCtrl* list, const std::vector<std::vector<std::string>>& rows,
                  std::optional<size_t> focus);

}  // namespace quilmo::shell
