/*
 * Builds the two dialogs of Search All: one takes the query, the other lists results handed to it.
 * Neither does any searching; the caller reads value() or selected_item_id() once ShowModal has
 * returned wxID_OK and while the dialog still exists. Row n of the results list stands for
 * results_[n], so the list must stay in that order and unsorted.
 */
#include "cuts/search_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "cuts/dialog_support.h"
#include "cuts/variant.h"
#include "shell/form_builder.h"
#include "shell/where_am_i.h"

namespace quilmo::cuts {

namespace {

constexpr const char* SEARCH_ALL_TITLE = "Search All QuilmoCuts";

}  // namespace

SearchAllDialog::SearchAllDialog(wxWindow* parent, const std::string& initial,
                                 shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, SEARCH_ALL_TITLE) {
    shell::Form form(this);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the handler bound
    // below would never run.
    field_ = form.text("Search text", initial, wxTE_PROCESS_ENTER);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return std::string(
                "Type words to search for across all QuilmoCuts, not just the current view or "
                "category.\nPress Enter to search, or Escape to cancel.");
        },
        quilmo_cuts_variant().context_help);
    field_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    shell::bind_where_am_i(
        this,
        [this] {
            return std::string(SEARCH_ALL_TITLE) + ", Search text, " +
                   shell::text_or(value(), "blank");
        },
        shell::make_announcer(speaker, {true, false}, this));
    fit_and_centre(this, 420);
    field_->SetFocus();
    // With the old query selected, the first key typed replaces it.
    field_->SelectAll();
}

// A query of blanks alone comes back empty, which on_search_all takes as nothing to search for.
std::string SearchAllDialog::value() const { return base::trim(field_->GetValue().utf8_string()); }

SearchResultsDialog::SearchResultsDialog(wxWindow* parent, std::vector<SearchResult> results,
                                         shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "Search Results", wxDefaultPosition, wxSize(560, 360)),
      results_(std::move(results)) {
    std::vector<std::string> labels;
    // Reads results_, not the parameter, which has been moved from.
    for (const SearchResult& r : results_) labels.push_back(r.label);
    shell::Form form(this);
    list_ = form.list("Results", labels, -1, 1);
    platform::set_accessible_name(list_, "Search results");
    form.buttons({{wxID_OK, "&Open", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] { return std::string("Press Enter or Numpad Enter to open the selected result."); },
        quilmo_cuts_variant().context_help);
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // The hook sees keys before the focused control does. Enter is taken only while the list has
    // the focus, so that on the Cancel button it still cancels.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        if (list_->HasFocus() && !event.HasAnyModifiers() &&
            (code == WXK_RETURN || code == WXK_NUMPAD_ENTER))
            return EndModal(wxID_OK);
        // Lets the remaining keys, Escape and the arrows among them, go their usual way.
        event.Skip();
    });
    shell::bind_where_am_i(
        this,
        [this] {
            return "Search Results, Search results, " +
                   shell::list_position_text(shell::list_state_of(list_));
        },
        shell::make_announcer(speaker, {true, false}, this));
    // Starts on the first result, so Enter opens it at once; an empty list has no row 0 to select.
    if (!labels.empty()) list_->SetSelection(0);
    list_->SetFocus();
}

std::optional<std::string> SearchResultsDialog::selected_item_id() const {
    const int row = list_->GetSelection();
    // The range test keeps the index within results_ whatever row the list reports.
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= results_.size()) return std::nullopt;
    return results_[static_cast<size_t>(row)].id;
}

}  // namespace quilmo::cuts
