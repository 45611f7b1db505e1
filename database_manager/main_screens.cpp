// The screens of the main window: results, Choose and Create Database, the field
// editor, Manage Databases and Change Fields, the entry form and the record
// view, and the openings of Search, Sort, Advanced Filter and Options.
#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/list_rows.h>

#include "base/json.h"
#include "base/text.h"
#include "database_manager/field_help.h"
#include "database_manager/field_values.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/data_location.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"

namespace quilmo::database {

using base::json_string;
using shell::wx;

namespace {

std::string list_item(const std::string& text) { return text; }

// Clear drops the selection along with the rows, so callers select a row afterwards. Rows keep the
// order of the items, which lets callers map a row number back to an id or a pending field.
void fill_list(wxListBox* list, const std::vector<std::string>& items) {
    list->Clear();
    for (const auto& item : items) list->Append(wx(list_item(item)));
}

std::vector<std::string> field_descriptions(const std::vector<Json>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(field_display_name(f));
    return out;
}

// Looks the value up by the field's id. The result is a reference into the given values or to one
// shared null, so the values must outlive its use. Values that are not an object, and fields
// without a stored value, both give the null.
const Json& value_of(const Json& values, const Json& field) {
    static const Json none;
    const std::string id = json_string(field, "id");
    if (!values.is_object()) return none;
    auto it = values.find(id);
    return it == values.end() ? none : *it;
}

}  // namespace

// ---- results ----

std::vector<Json> MainFrame::result_display_fields(const Json& database) const {
    std::vector<Json> shown;
    const Json& fields = database["fields"];
    // Flagged fields come first choice and keep the database's order. With five fields and none
    // flagged, the next step takes fields 0 and 1; with a single unflagged field it takes just
    // that one.
    for (const auto& f : fields)
        if (f.value("show_in_results", false) == true) shown.push_back(f);
    if (shown.empty())
        for (size_t i = 0; i < fields.size() && i < 2; ++i) shown.push_back(fields[i]);
    if (shown.empty()) shown.push_back(Json::object());  // the one "Entry" column
    return shown;
}

// A field without an id is the placeholder made by result_display_fields, and each of its cells
// reads "Entry". Other text is stripped, so a value of spaces alone counts as empty and
// result_cell can show "Blank" for it.
std::string MainFrame::result_cell_text(const Json& field, const Json& values) const {
    if (!field.contains("id")) return "Entry";
    return base::python_strip(value_display_text(field, value_of(values, field)));
}

void MainFrame::apply_saved_sort(const Json& database) {
    // The namespace is spelled out because inside this method the bare name would find the member
    // itself, not the free function that does the sorting.
    database::apply_saved_sort(database, current_results_, &sort_keys_);
}

// A row or column out of range gives an empty string, so a caller with an outdated position gets
// no text instead of a bad access. Rows index current_results_ in its sorted order.
std::string MainFrame::result_cell(size_t row, size_t column) const {
    if (row >= current_results_.size() || column >= current_result_fields_.size()) return "";
    const Json& entry = *current_results_[row];
    static const Json no_values = Json::object();
    auto values = entry.find("values");
    std::string text = result_cell_text(current_result_fields_[column],
                                        values == entry.end() ? no_values : *values);
    if (column == 0 && text.empty()) text = "Blank";
    return text;
}

// Reads current_results_ and current_result_fields_, so both must be final before the call. A null
// database asks for zero rows, and with the fields cleared as well it leaves no columns either.
void MainFrame::populate_results_list(const Json* database) {
    std::vector<std::string> titles;
    for (const auto& f : current_result_fields_)
        titles.push_back(f.contains("name") ? field_name(f) : "Entry");
    const unsigned wanted = database ? unsigned(current_results_.size()) : 0;
    platform::refill_rows(results_list_, [&] {
        // Columns are rebuilt only when the titles differ, so a new search in the same database
        // leaves them alone. The rows are emptied first, so that no row is present while the
        // columns change. The count is then 0, which makes the test below choose a full reset.
        if (titles != results_column_titles_) {
            results_model_->Reset(0);
            results_list_->ClearColumns();
            for (unsigned c = 0; c < titles.size(); ++c)
                results_list_->AppendTextColumn(wx(titles[c]), c, wxDATAVIEW_CELL_INERT, 180);
            results_column_titles_ = titles;
            // Rows of one height: the toolkit measures only the rows it shows, not
            // every row of a long list after each reset.
            platform::use_uniform_list_rows(results_list_);
        }
        // Rows that come or go are told to the screen reader cell by cell, rows kept
        // as a whole: the rows shown are kept unless most are new.
        const unsigned shown = results_model_->GetCount();
        const unsigned kept = std::min(shown, wanted);
        // Resets when the rows to add or remove are at least as many as those kept. From 10 rows
        // to 12, 2 is less than 10, so two are appended; from 10 to 25, 15 new rows against 10
        // kept means a reset. From 10 to 6, four are deleted; from 10 to 5 it resets.
        if (std::max(shown, wanted) - kept >= kept) return results_model_->Reset(wanted);
        for (unsigned row = shown; row < wanted; ++row) results_model_->RowAppended();
        // Deleting from the end down means each index named is the model's last row at that
        // moment, so no remaining row is renumbered.
        for (unsigned row = shown; row > wanted; --row) results_model_->RowDeleted(row - 1);
        // The kept rows may now stand for other entries, because only their number was adjusted
        // above; the list has to be told that their contents changed.
        platform::rows_changed_in_place(results_list_);
    });
}

// Builds the text that select_result_row compares to see whether a row reads differently. The line
// break after each cell keeps cells "a" and "bc" distinct from "ab" and "c". A negative row gives
// an empty string.
std::string MainFrame::result_row_cells(int row) const {
    std::string cells;
    for (size_t c = 0; row >= 0 && c < current_result_fields_.size(); ++c)
        cells += result_cell(size_t(row), c) + '\n';
    return cells;
}

// Asks the model for the row behind the selected item, so the number can index current_results_.
// Without a selection it is wxNOT_FOUND, which is negative, and callers test for that.
int MainFrame::selected_result_row() const {
    const wxDataViewItem item = results_list_->GetSelection();
    return item.IsOk() ? int(results_model_->GetRow(item)) : wxNOT_FOUND;
}

// Rebuilds the results in a fixed order: filter, sort, choose columns, fill the list, select a
// row. current_results_ holds pointers into the database's own entries, so this must run again
// after entries are added, removed or moved. Without a preferred index the first row is selected.
void MainFrame::refresh_results(std::optional<int> preferred_index) {
    Json* db = current_database();
    current_results_.clear();
    // The browse position belongs to the old results, so it is dropped before the early return for
    // a missing database as well.
    current_result_column_ = 0;
    current_result_browse_row_ = 0;
    result_browse_active_ = false;
    if (!db) {
        current_result_fields_.clear();
        populate_results_list(nullptr);
        return;
    }
    const std::string query =
        base::to_lower_unicode(base::python_strip(search_ctrl_->GetValue().utf8_string()));
    const std::set<std::string> searched = selected_search_field_ids();
    std::set<std::string> date_fields = search_date_selected_field_ids_;
    // No date field chosen means that the date range is tried on all of the database's date fields
    // known from the search panel.
    if (date_fields.empty())
        date_fields.insert(search_date_field_ids_.begin(), search_date_field_ids_.end());
    const Json& fields = (*db)["fields"];
    // The choice of fields to search does not count as a filter by itself: without query text, a
    // date limit or an advanced condition, each entry is taken without running the matchers. A
    // query of spaces alone was stripped to empty above and counts as none.
    const bool unfiltered = query.empty() && !search_date_start_ && !search_date_end_ &&
                            advanced_filter_conditions_.empty();
    static const Json no_values = Json::object();
    current_results_.reserve((*db)["entries"].size());
    // The loop variable must stay a reference, since its address is stored; a copy would leave
    // pointers to an object gone after each round.
    for (auto& entry : (*db)["entries"]) {
        if (unfiltered) {
            current_results_.push_back(&entry);
            continue;
        }
        const auto found = entry.find("values");
        const Json& values = found != entry.end() ? *found : no_values;
        // An entry has to pass all three tests. One without a "values" object is tested against an
        // empty object, so it is not skipped outright.
        if (entry_matches_text(fields, values, query, searched) &&
            entry_matches_date_range(fields, values, search_date_start_, search_date_end_,
                                     date_fields) &&
            entry_matches_advanced_filter(fields, values, advanced_filter_conditions_))
            current_results_.push_back(&entry);
    }
    // Sorting comes before the list is filled because list rows and current_results_ share the
    // same numbering, and result_cell looks entries up by row.
    apply_saved_sort(*db);
    current_result_fields_ = result_display_fields(*db);
    populate_results_list(db);
    if (!current_results_.empty()) select_result_row(preferred_index.value_or(0));
}

// An index out of range is moved to the nearest row: with 5 results, 7 becomes 4 and -1 becomes 0.
// After deleting the last row, a caller can therefore pass the old position unchanged. With no
// results nothing is selected.
void MainFrame::select_result_row(int index) {
    if (current_results_.empty()) return;
    index = std::clamp(index, 0, int(current_results_.size()) - 1);
    current_result_browse_row_ = index;
    // The focused row too, which the arrows go on from and the screen reader reads.
    // A row kept in place whose text changed under it is read again, once.
    std::string text = result_row_cells(index);
    // The comparison is with the text from the previous call, whichever row that was, and the new
    // text is stored at once so that the same change is not announced twice.
    const bool text_changed = text != focused_row_text_;
    focused_row_text_ = std::move(text);
    // When the list is already on this row, selection and cursor stay untouched. The row is
    // announced only if its text changed and the list has the focus, so a refresh made from
    // another control stays silent.
    if (platform::list_on_row(results_list_, index)) {
        if (text_changed && platform::holds_focus(results_list_))
            platform::announce_focused_row(results_list_);
        return;
    }
    const wxDataViewItem item = results_model_->GetItem(unsigned(index));
    // The old selection is cleared first, then selection and cursor are set separately: the
    // selection marks the row, while the cursor is where the arrow keys continue.
    results_list_->UnselectAll();
    results_list_->Select(item);
    platform::set_list_cursor(results_list_, index);
    results_list_->EnsureVisible(item);
}

// In browse mode the browsed row counts, otherwise the list's selection. The list is moved to that
// row before browse mode ends, so both agree afterwards. Returns null when there is no such row;
// the pointer leads into the database's entries and should not be kept across changes to them.
Json* MainFrame::selected_entry_for_action() {
    const int row = result_browse_active_ ? current_result_browse_row_ : selected_result_row();
    if (row < 0 || size_t(row) >= current_results_.size()) return nullptr;
    select_result_row(row);
    result_browse_active_ = false;
    return current_results_[size_t(row)];
}

void MainFrame::back_to_results() {
    if (store_->databases().empty()) return update_mode();
    show_panel(work_panel_);
    results_list_->SetFocus();
}

// ---- Choose Database ----

void MainFrame::on_choose_database() {
    // The ids are collected in the same order as the names, so a row of the list is also an index
    // into choose_database_ids_.
    choose_database_ids_.clear();
    std::vector<std::string> names;
    for (const auto& db : store_->databases()) {
        choose_database_ids_.push_back(json_string(db, "id"));
        names.push_back(json_string(db, "name"));
    }
    fill_list(choose_database_list_, names);
    pending_choose_database_id_.clear();
    if (!choose_database_ids_.empty()) {
        // The current database is preselected; if its id is not in the list, row 0 is. The same
        // row's id becomes the pending choice, so opening at once works without touching the list.
        auto it = std::find(choose_database_ids_.begin(), choose_database_ids_.end(),
                            current_database_id_);
        const size_t row =
            it == choose_database_ids_.end() ? 0 : size_t(it - choose_database_ids_.begin());
        choose_database_list_->SetSelection(int(row));
        pending_choose_database_id_ = choose_database_ids_[row];
    }
    show_panel(choose_panel_);
    choose_database_list_->SetFocus();
    say("Choose database");
}

// The list's selection replaces the pending id, and without a selection the id preset by
// on_choose_database stands. An empty or unknown id leaves the panel open and changes nothing.
void MainFrame::on_choose_open() {
    const int row = choose_database_list_->GetSelection();
    if (row != wxNOT_FOUND && size_t(row) < choose_database_ids_.size())
        pending_choose_database_id_ = choose_database_ids_[size_t(row)];
    if (pending_choose_database_id_.empty()) return;
    Json* db = store_->get_database(pending_choose_database_id_);
    if (!db) return;
    const std::string name = json_string(*db, "name");
    // The default is saved before the window switches, so if saving fails the current database,
    // its search and its results remain as they were.
    if (!saved(store_->set_default_database(pending_choose_database_id_))) return;
    current_database_id_ = pending_choose_database_id_;
    // Comes before refresh_results, which reads the search text, dates and conditions; those of
    // the previous database would otherwise be applied to this one.
    clear_search_filter();
    update_window_title();
    refresh_results();
    show_panel(work_panel_);
    results_list_->SetFocus();
    say(name + " loaded");
}

// current_database_id_ is not touched while choosing, so dropping the pending id is enough to go
// back.
void MainFrame::on_choose_cancel() {
    pending_choose_database_id_.clear();
    update_mode();
}

// ---- Create Database ----

void MainFrame::refresh_create_fields_list() {
    fill_list(create_fields_list_, field_descriptions(pending_fields_));
    // The label, list and remove button exist for the user only while there are fields. Refilling
    // cleared the selection, so row 0 is chosen here, and callers that want another row must
    // select it after this call.
    const bool any = !pending_fields_.empty();
    create_fields_label_->Show(any);
    create_fields_list_->Show(any);
    create_remove_field_button_->Show(any);
    if (any && create_fields_list_->GetSelection() == wxNOT_FOUND)
        create_fields_list_->SetSelection(0);
    create_panel_->Layout();
}

void MainFrame::on_create_add_field() { show_field_detail(std::nullopt, "create"); }

void MainFrame::on_create_remove_field() {
    const int row = create_fields_list_->GetSelection();
    if (row == wxNOT_FOUND || size_t(row) >= pending_fields_.size()) return;
    pending_fields_.erase(pending_fields_.begin() + row);
    refresh_create_fields_list();
    // Keeps the position where it can: removing row 0 of three leaves row 0 selected, removing row
    // 2 of three selects row 1, now the last.
    if (!pending_fields_.empty())
        create_fields_list_->SetSelection(std::min(row, int(pending_fields_.size()) - 1));
    say("Field removed");
    // After the last field is removed the list is hidden and cannot take the focus, so it goes to
    // the button for adding a field.
    if (pending_fields_.empty())
        create_add_field_button_->SetFocus();
    else
        create_fields_list_->SetFocus();
}

void MainFrame::on_create_database() {
    const std::string name = base::python_strip(create_name_ctrl_->GetValue().utf8_string());
    std::vector<Json> fields;
    // Fields whose name is blank are left out, and the check below counts only what remains, so a
    // list of nothing but unnamed fields is refused.
    for (const auto& f : pending_fields_)
        if (!base::python_strip(field_name(f)).empty()) fields.push_back(f);
    if (name.empty()) {
        error_box("Enter a database name.", "Enter a database name");
        create_name_ctrl_->SetFocus();
        return;
    }
    if (fields.empty()) {
        error_box("Add at least one field.", "Add at least one field");
        create_add_field_button_->SetFocus();
        return;
    }
    Added added = store_->add_database(name, fields);
    // The form is cleared only after a successful save; on failure the name and fields stay for
    // another try.
    if (!saved(added.saved)) return;
    current_database_id_ = added.id;
    pending_fields_.clear();
    create_name_ctrl_->Clear();
    refresh_create_fields_list();
    load_databases();
    update_window_title();
    update_mode();
    say("Database created");
}

void MainFrame::on_create_cancel() {
    pending_fields_.clear();
    create_name_ctrl_->Clear();
    refresh_create_fields_list();
    create_panel_->Hide();
    const bool any = !store_->databases().empty();
    // Cancel leads to one of three places: the manage list if the form was opened from there and a
    // database exists, the normal mode if any database exists, and otherwise the window closes
    // because there is nothing to show. The flag is reset whichever way is taken.
    if (create_return_to_manage_ && any) {
        create_return_to_manage_ = false;
        on_manage_databases(false);
        return;
    }
    create_return_to_manage_ = false;
    if (any)
        update_mode();
    else
        Close();
}

// ---- Field editor ----

void MainFrame::show_field_detail(std::optional<size_t> index, const std::string& context) {
    field_detail_index_ = index;
    field_detail_context_ = context;
    // The context decides which list is edited: "create" means the fields of a new database, any
    // other value those of the Change Fields panel. on_field_detail_ok makes the same choice from
    // the stored context, so index and context must belong together.
    const std::vector<Json>& list = context == "create" ? pending_fields_ : fields_pending_;
    if (index && *index >= list.size()) return;
    const Json field = index ? list[*index] : Json::object();
    field_detail_heading_->SetLabel(index ? "Edit Field" : "Add Field");
    field_name_ctrl_->ChangeValue(wx(field_name(field)));
    // A new field, or one whose type is not among the labels, starts on the first type.
    int type_row = 0;
    const auto& labels = field_type_labels();
    for (size_t i = 0; i < labels.size(); ++i)
        if (index && field_type(field) == labels[i].type) type_row = int(i);
    field_type_list_->SetSelection(type_row);
    std::vector<std::string> choices;
    if (index && field["choices"].is_array())
        for (const auto& c : field["choices"]) choices.push_back(value_text(c));
    // Choices are shown on one line, as in "Red; Green", and on_field_detail_ok splits the text
    // again. ChangeValue sets it without sending a text event.
    field_choices_ctrl_->ChangeValue(wx(base::join(choices, "; ")));
    field_required_check_->SetValue(index && field.value("required", false) == true);
    field_show_check_->SetValue(index && field.value("show_in_results", false) == true);
    field_help_ctrl_->ChangeValue(wx(json_string(field, "help")));
    // Selecting a type from code sends no selection event, so the choices box has to be shown or
    // hidden by calling the handler directly.
    on_fields_type_changed();
    show_panel(field_detail_panel_);
    field_name_ctrl_->SetFocus();
}

// Only hides or shows the choices box and leaves its text, so switching to another type and back
// loses nothing. No selected type counts as "edit", as it does in on_field_detail_ok.
void MainFrame::on_fields_type_changed() {
    const int row = field_type_list_->GetSelection();
    const std::string type = row == wxNOT_FOUND ? "edit" : field_type_labels()[size_t(row)].type;
    const bool choices = type == "combo" || type == "radio";
    field_choices_label_->Show(choices);
    field_choices_ctrl_->Show(choices);
    field_detail_panel_->Layout();
}

void MainFrame::on_field_detail_ok() {
    const std::string name = base::python_strip(field_name_ctrl_->GetValue().utf8_string());
    // Name and choices are both checked before the pending list is touched, so a refused form
    // changes nothing and the focus goes to the control at fault.
    if (name.empty()) {
        shell::show_error_box(this, "Enter a field name.", APP_TITLE);
        field_name_ctrl_->SetFocus();
        return;
    }
    const int row = field_type_list_->GetSelection();
    const std::string type = row == wxNOT_FOUND ? "edit" : field_type_labels()[size_t(row)].type;
    std::vector<std::string> choices;
    if (type == "combo" || type == "radio") {
        choices = choices_from_text(field_choices_ctrl_->GetValue().utf8_string());
        if (choices.empty()) {
            shell::show_error_box(this, "Enter at least one choice.", APP_TITLE);
            field_choices_ctrl_->SetFocus();
            return;
        }
    }
    Json field = starter_field("", name, type, choices, field_required_check_->GetValue(),
                               base::python_strip(field_help_ctrl_->GetValue().utf8_string()),
                               field_show_check_->GetValue(),
                               type == "edit" && is_long_text_field_name(name));
    std::vector<Json>& list = field_detail_context_ == "create" ? pending_fields_ : fields_pending_;
    size_t position;
    std::string message;
    if (field_detail_index_ && *field_detail_index_ < list.size()) {
        position = *field_detail_index_;
        // The rebuilt field was made with an empty id and takes over the old one. Entries store
        // their values under the field's id, so a renamed field still finds them.
        field["id"] = list[position].value("id", Json(""));
        list[position] = field;
        message = "Field updated";
    } else {
        list.push_back(field);
        position = list.size() - 1;
        message = "Field added";
    }
    if (field_detail_context_ == "create") {
        refresh_create_fields_list();
        // Selected after the refresh, which by itself would leave the list on row 0.
        create_fields_list_->SetSelection(int(position));
        show_panel(create_panel_);
        create_fields_list_->SetFocus();
    } else {
        fill_list(fields_list_, field_descriptions(fields_pending_));
        fields_list_->SetSelection(int(position));
        show_panel(fields_panel_);
        fields_list_->SetFocus();
    }
    say(message);
}

// The pending list was never altered while the editor was open, so cancelling only returns to the
// panel that the context names.
void MainFrame::on_field_detail_cancel() {
    if (field_detail_context_ == "create") {
        show_panel(create_panel_);
        create_add_field_button_->SetFocus();
    } else {
        show_panel(fields_panel_);
        fields_list_->SetFocus();
    }
}

// ---- Manage Databases and Change Fields ----

void MainFrame::refresh_manage_list() {
    std::vector<std::string> rows;
    const std::string def = json_string(store_->document(), "default_database_id");
    // Rows follow the store's order, which on_manage_change_fields relies on when it uses the row
    // as an index into the databases. The default one is marked with a word in its text, so that
    // it is also heard.
    for (const auto& db : store_->databases())
        rows.push_back(json_string(db, "name") + (json_string(db, "id") == def ? " default" : ""));
    fill_list(manage_database_list_, rows);
    if (!rows.empty()) manage_database_list_->SetSelection(0);
}

void MainFrame::on_manage_databases(bool announce) {
    refresh_manage_list();
    show_panel(manage_panel_);
    manage_database_list_->SetFocus();
    if (announce) say("Manage databases");
}

void MainFrame::on_manage_add_database() {
    pending_fields_.clear();
    // Tells on_create_cancel to come back to the manage list.
    create_return_to_manage_ = true;
    create_name_ctrl_->Clear();
    refresh_create_fields_list();
    show_panel(create_panel_);
    create_name_ctrl_->SetFocus();
    say("Create database");
}

void MainFrame::on_manage_change_fields() {
    const int row = manage_database_list_->GetSelection();
    if (row == wxNOT_FOUND || size_t(row) >= store_->databases().size()) return;
    const Json& db = store_->databases()[size_t(row)];
    fields_edit_database_id_ = json_string(db, "id");
    // Set here so that a field opened from this panel is edited in fields_pending_.
    field_detail_context_ = "fields";
    fields_pending_.clear();
    // Works on normalized copies, so edits made in the panel do not reach the database's own
    // fields from here.
    for (const auto& f : db["fields"]) fields_pending_.push_back(normalize_field(f));
    fields_heading_->SetLabel(wx("Change Fields, " + json_string(db, "name")));
    fill_list(fields_list_, field_descriptions(fields_pending_));
    if (!fields_pending_.empty()) fields_list_->SetSelection(0);
    show_panel(fields_panel_);
    fields_list_->SetFocus();
    say("Change fields");
}

// ---- Entry form and record view ----

void MainFrame::on_add_entry() {
    if (Json* db = current_database()) {
        (void)db;
        show_entry_form(nullptr);
    }
}

void MainFrame::on_edit_entry() {
    if (!current_database()) return;
    if (Json* entry = selected_entry_for_action()) show_entry_form(entry);
}

void MainFrame::show_entry_form(const Json* entry) {
    Json* db = current_database();
    if (!db) return;
    // The map points to the controls that are destroyed a few lines below, so it is emptied first.
    entry_controls_.clear();
    // Database and entry are remembered by id, not by pointer, because ids stay valid when entries
    // move. An empty entry id stands for a new entry.
    entry_form_database_id_ = current_database_id_;
    entry_form_entry_id_ = entry ? json_string(*entry, "id") : "";
    entry_heading_->SetLabel(entry ? "Edit Entry" : "Add Entry");
    entry_scroll_->DestroyChildren();
    wxSizer* sizer = entry_scroll_->GetSizer();
    sizer->Clear();
    // A local copy that lives as long as the loop, since value_of returns references into it.
    const Json values = entry && entry->contains("values") ? (*entry)["values"] : Json::object();
    wxWindow* first = nullptr;
    for (const auto& field : (*db)["fields"]) {
        const std::string type = field_type(field);
        const std::string name = field_name(field);
        const Json& value = value_of(values, field);
        wxWindow* control = nullptr;
        // For controls that carry no caption of their own. It runs just before the control is
        // created, so the label directly precedes it; check boxes and radio boxes show the name
        // themselves.
        auto label = [&] {
            sizer->Add(new wxStaticText(entry_scroll_, wxID_ANY, wx(name)), 0, wxALL, 5);
        };
        if (type == "checkbox") {
            auto* check = new wxCheckBox(entry_scroll_, wxID_ANY, wx(name));
            check->SetValue(checkbox_value_set(value));
            control = check;
            sizer->Add(check, 0, wxALL, 5);
        } else if (type == "radio") {
            wxArrayString items;
            for (const auto& c : field["choices"]) items.Add(wx(value_text(c)));
            // A radio box needs at least one button for a selection to be possible, so a field
            // without choices gets one blank button.
            if (items.empty()) items.Add("");
            auto* radio = new wxRadioBox(entry_scroll_, wxID_ANY, wx(name), wxDefaultPosition,
                                         wxDefaultSize, items, 1, wxRA_SPECIFY_COLS);
            // The match is case-sensitive, and a value not among the choices shows as the first
            // button, since the box is always given a selection.
            int selection = items.Index(wx(value_text(value)), true);
            radio->SetSelection(selection == wxNOT_FOUND ? 0 : selection);
            shell::give_radio_keys(radio);
            control = radio;
            sizer->Add(radio, 0, wxALL | wxEXPAND, 5);
        } else if (type == "combo") {
            label();
            auto* list = new wxListBox(entry_scroll_, wxID_ANY, wxDefaultPosition, wxSize(-1, 90));
            int selection = wxNOT_FOUND;
            const std::string wanted = base::casefold(value_text(value));
            int i = 0;
            for (const auto& c : field["choices"]) {
                list->Append(wx(value_text(c)));
                // Ignores case, and the first match wins: with "Blue" and "Red", a stored "red"
                // selects row 1. A stored "Green" selects nothing, which shows that the value is
                // not among the choices, while an empty value selects row 0 below.
                if (!wanted.empty() && selection == wxNOT_FOUND &&
                    base::casefold(value_text(c)) == wanted)
                    selection = i;
                ++i;
            }
            if (wanted.empty() && list->GetCount() > 0) selection = 0;
            if (selection != wxNOT_FOUND) list->SetSelection(selection);
            control = list;
            sizer->Add(list, 0, wxALL | wxEXPAND, 5);
        } else {
            label();
            const bool multiline = type == "multiline";
            auto* text =
                new wxTextCtrl(entry_scroll_, wxID_ANY, wx(value_text(value)), wxDefaultPosition,
                               wxSize(-1, multiline ? 140 : -1), multiline ? wxTE_MULTILINE : 0);
            bind_select_all_on_focus(text);
            control = text;
            sizer->Add(text, multiline ? 1 : 0, wxALL | wxEXPAND, 5);
        }
        const std::string accessible = entry_field_accessible_name(field);
        platform::set_accessible_name(control, wx(accessible));
        // The tooltip starts as the accessible name and is replaced by the field's help text when
        // that is more than blanks.
        control->SetToolTip(wx(accessible));
        const std::string help = json_string(field, "help");
        if (!base::python_strip(help).empty()) {
            control->SetToolTip(wx(help));
            bind_field_help(control, speaker_, name, help, scheduler_);
        }
        entry_controls_[json_string(field, "id")] = control;
        if (!first) first = control;
    }
    // The scrolled area must be measured again after its children were replaced, or its scroll
    // range would still fit the previous form.
    entry_scroll_->FitInside();
    show_panel(entry_panel_);
    if (first) first->SetFocus();
    say(entry ? "Edit entry" : "Add entry");
}

void MainFrame::on_cancel_entry_form() {
    // The pointers are dropped before the controls they lead to are destroyed, as in
    // show_entry_form. The sizer itself is kept for the next form.
    entry_controls_.clear();
    entry_form_database_id_.clear();
    entry_form_entry_id_.clear();
    entry_scroll_->DestroyChildren();
    entry_scroll_->GetSizer()->Clear();
    if (store_->databases().empty()) return update_mode();
    back_to_results();
}

void MainFrame::on_view_entry() {
    Json* db = current_database();
    if (!db) return;
    Json* entry = selected_entry_for_action();
    if (!entry) return;
    record_heading_->SetLabel(wx("Record, " + json_string(*db, "name")));
    record_list_->DeleteAllItems();
    for (const auto& field : (*db)["fields"]) {
        wxVector<wxVariant> row;
        row.push_back(wxVariant(wx(field_name(field))));
        // Uses the reading text of a value here, where the results list uses the display text. A
        // field without a stored value still gets its row.
        row.push_back(
            wxVariant(wx(value_reading_text(field, value_of((*entry)["values"], field)))));
        record_list_->AppendItem(row);
    }
    show_panel(record_panel_);
    if (record_list_->GetItemCount() > 0) record_list_->SelectRow(0);
    record_list_->SetFocus();
    say("Record");
}

void MainFrame::on_close_record_view() { back_to_results(); }

// ---- openings of Search, Sort, Advanced Filter and Options ----

void MainFrame::on_show_search() {
    // Does nothing unless the results are showing, so the search cannot open over a form being
    // filled in.
    if (visible_panel() != work_panel_) return;
    Json* db = current_database();
    // The check boxes are made anew at each opening because the fields may have changed; each
    // starts ticked, so an earlier choice of fields is not carried over.
    for (auto& [check, id] : search_field_checks_) check->Destroy();
    search_field_checks_.clear();
    search_date_field_ids_.clear();
    std::vector<std::string> date_names;
    if (db)
        for (const auto& field : (*db)["fields"]) {
            auto* check = new wxCheckBox(search_fields_box_, wxID_ANY, wx(field_name(field)));
            check->SetValue(true);
            search_fields_sizer_->Add(check, 0, wxALL, 2);
            search_field_checks_.push_back({check, json_string(field, "id")});
            if (field_type(field) == "date") {
                search_date_field_ids_.push_back(json_string(field, "id"));
                date_names.push_back(field.contains("name") ? field_name(field) : "Date");
            }
        }
    // The chosen date field is remembered by its text, read before the list is cleared, because
    // its row may move: "Due" at row 2 is found again at row 1 if the date field before it is
    // gone. If the name no longer exists, "Any date field" is selected.
    const int previous = search_date_field_list_->GetSelection();
    const wxString kept = previous == wxNOT_FOUND
                              ? wxString()
                              : search_date_field_list_->GetString(unsigned(previous));
    const bool dates = !date_names.empty();
    search_date_field_list_->Clear();
    if (dates) {
        search_date_field_list_->Append("Any date field");
        for (const auto& n : date_names) search_date_field_list_->Append(wx(n));
        const int again =
            kept.empty() ? wxNOT_FOUND : search_date_field_list_->FindString(kept, true);
        search_date_field_list_->SetSelection(again == wxNOT_FOUND ? 0 : again);
    } else {
        // Without date fields the range controls are hidden, so their values are cleared too; a
        // range left behind would go on filtering the results unseen.
        search_date_from_ctrl_->Clear();
        search_date_to_ctrl_->Clear();
        search_date_start_.reset();
        search_date_end_.reset();
        search_date_selected_field_ids_.clear();
    }
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             search_date_field_label_, search_date_field_list_, search_date_from_label_,
             search_date_from_ctrl_, search_date_to_label_, search_date_to_ctrl_})
        w->Show(dates);
    // The check boxes sit in their own group, which follows the box in tab order.
    show_panel(search_panel_);
    search_fields_box_->Layout();
    search_panel_->Layout();
    search_ctrl_->SetFocus();
}

void MainFrame::on_sort_entries() {
    Json* db = current_database();
    if (!db) return;
    sort_field_ids_.clear();
    std::vector<std::string> names;
    for (const auto& field : (*db)["fields"]) {
        sort_field_ids_.push_back(json_string(field, "id"));
        names.push_back(field_name(field));
    }
    fill_list(sort_field_list_, names);
    int row = names.empty() ? wxNOT_FOUND : 0;
    bool descending = false;
    // The saved sort is shown as the starting choice. If its field no longer exists, the first
    // field is selected, but the saved direction still applies. Without a saved sort the panel
    // starts on the first field, ascending.
    if (auto sort = db->find("sort"); sort != db->end() && sort->is_object()) {
        auto it = std::find(sort_field_ids_.begin(), sort_field_ids_.end(),
                            json_string(*sort, "field_id"));
        if (it != sort_field_ids_.end()) row = int(it - sort_field_ids_.begin());
        descending = sort->value("descending", false) == true;
    }
    if (row != wxNOT_FOUND) sort_field_list_->SetSelection(row);
    (descending ? sort_descending_ : sort_ascending_)->SetValue(true);
    show_panel(sort_panel_);
    sort_field_list_->SetFocus();
}

void MainFrame::on_advanced_filter() {
    Json* db = current_database();
    if (!db) return error_box("There is no database to filter.", "No database to filter");
    if ((*db)["fields"].empty())
        return error_box("This database has no fields that can be filtered.",
                         "No fields to filter");
    advanced_filter_field_ids_.clear();
    std::vector<std::string> names;
    for (const auto& field : (*db)["fields"]) {
        advanced_filter_field_ids_.push_back(json_string(field, "id"));
        names.push_back(field.contains("name") ? field_name(field) : "Field");
    }
    // The panel edits a copy, so the conditions in force keep filtering the results while changes
    // are pending.
    pending_filter_conditions_ = advanced_filter_conditions_;
    fill_list(filter_field_list_, names);
    if (!names.empty()) filter_field_list_->SetSelection(0);
    refresh_filter_conditions_list();
    // Called directly because selecting a row from code sends no event, and only after a field is
    // selected, so that the panel matches that field.
    on_filter_field_changed();
    show_panel(advanced_filter_panel_);
    filter_field_list_->SetFocus();
    say("Advanced Filter");
}

void MainFrame::on_options() {
    // The folder is read from the store at each opening, so the box shows the location in use and
    // not text left from last time.
    options_location_ctrl_->ChangeValue(wx(store_->folder().string()));
    show_panel(options_panel_);
    options_location_ctrl_->SetFocus();
    say("Options");
}

}  // namespace quilmo::database
