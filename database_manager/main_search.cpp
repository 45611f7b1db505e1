// The Search screen's search and date range, and the Advanced Filter screen.
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "base/text.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"

namespace quilmo::database {

using base::json_string;
using shell::wx;

// Turns the controls of the Search and Advanced Filter screens into criteria held on the frame,
// then has the results list rebuilt from them. A search checks the typed dates first and goes on
// to the results if they can be read. The filter screen edits a pending list of conditions, and
// applying it copies that list over the active one, so half-built conditions do not touch the
// results. Applying a filter drops the search text and dates, while a new search leaves the active
// conditions in place. Controls are filled in the order field, operation, value, since each step
// reads the selection made by the one before.
std::set<std::string> MainFrame::selected_search_field_ids() const {
    std::set<std::string> ids;
    for (const auto& [check, id] : search_field_checks_)
        if (check->GetValue()) ids.insert(id);
    // With no box ticked the set is empty as well, so ticking none and ticking all both search
    // every field.
    if (ids.size() == search_field_checks_.size()) ids.clear();
    return ids;
}

// Returns false when an error box was shown, with the focus put on the date to correct. The stored
// range is reset before any check, so a refusal or two blank boxes leave no range in force.
bool MainFrame::apply_search_date_criteria() {
    search_date_start_.reset();
    search_date_end_.reset();
    search_date_selected_field_ids_.clear();
    if (search_date_field_ids_.empty()) return true;
    const std::string from = base::python_strip(search_date_from_ctrl_->GetValue().utf8_string());
    const std::string to = base::python_strip(search_date_to_ctrl_->GetValue().utf8_string());
    if (from.empty() && to.empty()) return true;
    std::optional<base::CivilDate> start, end;
    // The bound is parsed inside the condition, so a blank box skips the parsing and leaves that
    // side of the range open.
    if (!from.empty() && !(start = parse_date_bound(from))) {
        error_box("Date from must be a date or a year, such as 2026.", "Date from error");
        search_date_from_ctrl_->SetFocus();
        return false;
    }
    // The true asks for the upper end of what was typed, so that a bare year as Date to takes in
    // the whole of that year.
    if (!to.empty() && !(end = parse_date_bound(to, true))) {
        error_box("Date to must be a date or a year, such as 2026.", "Date to error");
        search_date_to_ctrl_->SetFocus();
        return false;
    }
    if (start && end && *start > *end) {
        error_box("Date from must not be later than Date to.", "Date range error");
        search_date_from_ctrl_->SetFocus();
        return false;
    }
    // Row 0 has no id behind it, so rows run one ahead of the ids: row 2 picks
    // search_date_field_ids_[1]. Row 0 or no selection leaves the set empty.
    const int row = search_date_field_list_->GetSelection();
    if (row > 0 && size_t(row) <= search_date_field_ids_.size())
        search_date_selected_field_ids_.insert(search_date_field_ids_[size_t(row) - 1]);
    search_date_start_ = start;
    search_date_end_ = end;
    return true;
}

// A refused date leaves the user on the search screen with the list not refreshed. The criteria
// must be stored before refresh_results runs.
void MainFrame::on_search() {
    if (!apply_search_date_criteria()) return;
    refresh_results();
    show_panel(work_panel_);
    results_list_->SetFocus();
}

// Resets the stored range along with the controls; clearing the boxes alone would leave the old
// range active. The advanced conditions are left alone, which lets on_filter_apply call this after
// storing new ones.
void MainFrame::clear_text_and_date_search() {
    search_ctrl_->Clear();
    search_date_start_.reset();
    search_date_end_.reset();
    search_date_selected_field_ids_.clear();
    search_date_from_ctrl_->Clear();
    search_date_to_ctrl_->Clear();
    if (search_date_field_list_->GetCount() > 0) search_date_field_list_->SetSelection(0);
}

// Both lists go, or the old pending conditions would come back with the next apply.
void MainFrame::clear_search_filter() {
    clear_text_and_date_search();
    advanced_filter_conditions_.clear();
    pending_filter_conditions_.clear();
}

// The text is read live from its box, but the dates count once a search has stored them, not while
// they are being typed.
bool MainFrame::is_search_filter_active() const {
    return !base::python_strip(search_ctrl_->GetValue().utf8_string()).empty() ||
           search_date_start_ || search_date_end_ || !advanced_filter_conditions_.empty();
}

// Finds the field by id on each call, so a field that has gone gives null. The pointer leads into
// the current database's JSON and must not be kept across a change to its fields.
const Json* MainFrame::current_filter_field() {
    Json* db = current_database();
    const int row = filter_field_list_->GetSelection();
    if (!db || row == wxNOT_FOUND || size_t(row) >= advanced_filter_field_ids_.size())
        return nullptr;
    for (const auto& f : (*db)["fields"])
        if (json_string(f, "id") == advanced_filter_field_ids_[size_t(row)]) return &f;
    return nullptr;
}

void MainFrame::on_filter_field_changed() {
    filter_condition_list_->Clear();
    const Json* field = current_filter_field();
    // Without a field an empty object stands in, so the list is still filled by whatever type
    // field_type gives for it.
    for (const auto& c : filter_conditions_for_field(field ? *field : Json::object()))
        filter_condition_list_->Append(wx(c));
    if (filter_condition_list_->GetCount() > 0) filter_condition_list_->SetSelection(0);
    // Must come last, as it reads the operation just selected.
    update_filter_value_controls();
}

// Shows either the text box or the choice list, or neither for the blank tests. Both are emptied
// on each call, so a value typed for an earlier operation does not carry over.
void MainFrame::update_filter_value_controls() {
    const Json* field = current_filter_field();
    const std::string type = field ? field_type(*field) : "edit";
    const int row = filter_condition_list_->GetSelection();
    const std::string operation =
        row == wxNOT_FOUND ? "" : filter_condition_list_->GetString(unsigned(row)).utf8_string();
    const bool needed = condition_needs_value(operation);
    const bool from_list = type == "combo" || type == "radio" || type == "checkbox";
    filter_value_label_->Show(needed);
    filter_value_choice_->Show(needed && from_list);
    filter_value_ctrl_->Show(needed && !from_list);
    filter_value_ctrl_->Clear();
    filter_value_choice_->Clear();
    if (from_list && field) {
        if (type == "checkbox") {
            filter_value_choice_->Append("Yes");
            filter_value_choice_->Append("No");
        } else {
            for (const auto& c : (*field)["choices"])
                filter_value_choice_->Append(wx(value_text(c)));
        }
        // The first choice is preselected, so a condition can be added without touching the list.
        if (filter_value_choice_->GetCount() > 0) filter_value_choice_->SetSelection(0);
    }
    const bool second = type == "date" && operation == "is between";
    filter_second_value_label_->Show(second);
    filter_second_value_ctrl_->Show(second);
    if (!second) filter_second_value_ctrl_->Clear();
    advanced_filter_panel_->Layout();
}

// Reads whichever control update_filter_value_controls left showing, so the visibility set there
// decides where the value comes from.
std::string MainFrame::filter_value_text() const {
    if (filter_value_choice_->IsShown()) {
        const int row = filter_value_choice_->GetSelection();
        return row == wxNOT_FOUND
                   ? ""
                   : base::python_strip(
                         filter_value_choice_->GetString(unsigned(row)).utf8_string());
    }
    return base::python_strip(filter_value_ctrl_->GetValue().utf8_string());
}

// Checks for a missing value, then a missing second value, then whether they suit the field's
// type. The first failure stops the add with the pending list unchanged.
void MainFrame::on_filter_add_condition() {
    const Json* field = current_filter_field();
    if (!field) return;
    const int row = filter_condition_list_->GetSelection();
    const std::string operation =
        row == wxNOT_FOUND ? "" : filter_condition_list_->GetString(unsigned(row)).utf8_string();
    const std::string value = condition_needs_value(operation) ? filter_value_text() : "";
    const std::string second =
        base::python_strip(filter_second_value_ctrl_->GetValue().utf8_string());
    wxWindow* value_control = filter_value_choice_->IsShown()
                                  ? static_cast<wxWindow*>(filter_value_choice_)
                                  : static_cast<wxWindow*>(filter_value_ctrl_);
    if (condition_needs_value(operation) && value.empty()) {
        error_box("Enter a value for the condition.", "Value required");
        value_control->SetFocus();
        return;
    }
    if (operation == "is between" && second.empty()) {
        error_box("Enter a second value for the date range.", "Second value required");
        filter_second_value_ctrl_->SetFocus();
        return;
    }
    if (auto problem = validate_filter_condition(*field, operation, value, second)) {
        // Dates in the wrong order leave `second` false, so the focus returns to the first date.
        error_box(problem->message, problem->spoken);
        (problem->second ? static_cast<wxWindow*>(filter_second_value_ctrl_) : value_control)
            ->SetFocus();
        return;
    }
    // The second value is kept for "is between" alone, so the other operations never carry one.
    pending_filter_conditions_.push_back(
        {json_string(*field, "id"), field->contains("name") ? field_name(*field) : "Field",
         field_type(*field), operation, value, operation == "is between" ? second : ""});
    refresh_filter_conditions_list(pending_filter_conditions_.size() - 1);
    filter_field_list_->SetFocus();
    say("Condition added");
}

// A missing or out-of-range `select` falls back to the first row, and an empty list gets no
// selection.
void MainFrame::refresh_filter_conditions_list(std::optional<size_t> select) {
    filter_conditions_list_->Clear();
    for (const auto& c : pending_filter_conditions_)
        filter_conditions_list_->Append(wx(filter_condition_display(c)));
    if (select && *select < pending_filter_conditions_.size())
        filter_conditions_list_->SetSelection(int(*select));
    else if (!pending_filter_conditions_.empty())
        filter_conditions_list_->SetSelection(0);
}

void MainFrame::on_filter_remove_condition() {
    const int row = filter_conditions_list_->GetSelection();
    if (row == wxNOT_FOUND || size_t(row) >= pending_filter_conditions_.size())
        return say("No condition selected");
    pending_filter_conditions_.erase(pending_filter_conditions_.begin() + row);
    // The selection stays on the same row, now the next condition, or moves to the last. Removing
    // row 2 of three leaves two, and min(2, 1) selects row 1. The empty case is split off because
    // size() - 1 would wrap round.
    refresh_filter_conditions_list(
        pending_filter_conditions_.empty()
            ? std::nullopt
            : std::optional<size_t>(std::min(size_t(row), pending_filter_conditions_.size() - 1)));
    say("Condition removed");
}

void MainFrame::on_filter_apply() {
    // Copied rather than moved, so the pending list still holds the conditions for further
    // editing. An empty list removes the filter.
    advanced_filter_conditions_ = pending_filter_conditions_;
    clear_text_and_date_search();
    refresh_results();
    back_to_results();
    say(advanced_filter_conditions_.empty() ? "Filter cleared" : "Filter applied");
}

}  // namespace quilmo::database
