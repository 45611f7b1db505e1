// Saving, deleting and moving entries, reading the results cell by cell, the
// Sort Entries screen's Sort, and the actions of Manage Databases and Change Fields.
#include <algorithm>

#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "base/text.h"
#include "database_manager/field_values.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/data_location.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"

namespace quilmo::database {

using base::json_string;
using shell::wx;

namespace {

// The stored value of a field, or a null JSON value when the entry has no values object or nothing
// under that field's id. The null is static so that returning a reference to it is valid;
// otherwise the reference points into the entry and lasts no longer than it.
const Json& stored_value(const Json& entry, const Json& field) {
    static const Json none;
    auto values = entry.find("values");
    if (values == entry.end() || !values->is_object()) return none;
    auto it = values->find(json_string(field, "id"));
    return it == values->end() ? none : *it;
}

std::string name_or(const Json& field, const char* fallback) {
    return field.is_object() && field.contains("name") ? field_name(field) : fallback;
}

// Asks yes or no, with the caller choosing which answer is the default. Deleting starts on Yes,
// adding a duplicate entry on No.
bool ask_warning(wxWindow* parent, const std::string& message, bool yes_is_default) {
    shell::Question q;
    q.message = message;
    q.title = APP_TITLE;
    q.default_answer = yes_is_default ? shell::Answer::Yes : shell::Answer::No;
    return shell::prompts().ask(parent, q) == shell::Answer::Yes;
}

}  // namespace

// ---- the entry form ----

std::optional<Json> MainFrame::read_entry_control(const Json& field, wxWindow* control) const {
    const std::string type = field_type(field);
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) return Json(check->GetValue());
    if (auto* radio = dynamic_cast<wxRadioBox*>(control)) {
        const int s = radio->GetSelection();
        return Json(s == wxNOT_FOUND ? std::string() : radio->GetString(unsigned(s)).utf8_string());
    }
    if (auto* list = dynamic_cast<wxListBox*>(control)) {
        const int s = list->GetSelection();
        return Json(s == wxNOT_FOUND ? std::string() : list->GetString(unsigned(s)).utf8_string());
    }
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        return Json(text->GetValue().utf8_string());
    (void)type;
    return std::nullopt;
}

// Works in three stages: read and check each field, ask about a duplicate when adding, then write.
// The form is torn down after the write has succeeded, so each earlier return apart from the
// missing-database one leaves it as it was.
void MainFrame::on_save_entry_form() {
    Json* db = store_->get_database(entry_form_database_id_);
    if (!db) return on_cancel_entry_form();
    Json values = Json::object();
    for (const auto& field : (*db)["fields"]) {
        auto it = entry_controls_.find(json_string(field, "id"));
        // A field without a control is left out of the values altogether, not saved as blank.
        if (it == entry_controls_.end()) continue;
        const Json value = read_entry_control(field, it->second).value_or(Json(""));
        const std::string name = name_or(field, "This field");
        // Checks for emptiness use the stripped display text, so spaces alone do not satisfy a
        // required field. What is stored is the value as read from the control.
        const std::string text = base::python_strip(value_display_text(field, value));
        const std::string type = field_type(field);
        std::string error;
        // The tests run from required to type and stop at the first that fails. An optional number
        // or date left blank passes them all, because each type test asks for some text first.
        if (field.value("required", false) == true && text.empty())
            error = name + " must contain information.";
        else if (type == "integer" && !text.empty() && !parse_number(value, true))
            error = name + " must be a whole number.";
        else if (type == "decimal" && !text.empty() && !parse_number(value, false))
            error = name + " must be a decimal number.";
        else if (type == "date" && !text.empty() && !parse_date(value))
            error = name + " must be a date. Examples: 31/12/2026, 12/31/2026, or 2026-12-31.";
        // The first bad field ends the save and takes the focus, so errors are shown one at a time
        // in field order.
        if (!error.empty()) {
            shell::show_error_box(this, error, APP_TITLE);
            it->second->SetFocus();
            return;
        }
        values[json_string(field, "id")] = value;
    }
    const bool adding = entry_form_entry_id_.empty();
    // Duplicates are looked for when adding, not when editing, where the entry would match itself.
    if (adding && !(*db)["fields"].empty()) {
        const Json& first = (*db)["fields"][0];
        // Case and outer spaces are ignored on both sides: " Dune " matches a stored "dune".
        const std::string key = base::casefold(base::python_strip(
            value_display_text(first, values.value(json_string(first, "id"), Json("")))));
        bool duplicate = false;
        // A blank first field is not compared, or a second entry with that field empty would count
        // as a duplicate.
        if (!key.empty())
            for (const auto& entry : (*db)["entries"])
                duplicate = duplicate || base::casefold(base::python_strip(value_display_text(
                                             first, stored_value(entry, first)))) == key;
        if (duplicate &&
            !ask_warning(
                this, "An entry with the same first field already exists. Add this entry anyway?",
                false)) {
            auto it = entry_controls_.find(json_string(first, "id"));
            if (it != entry_controls_.end()) it->second->SetFocus();
            return;
        }
    }
    std::string saved_id = entry_form_entry_id_;
    const std::string database_id = entry_form_database_id_;
    // A failed write leaves the form open with everything typed, to try again.
    if (adding) {
        Added added = store_->add_entry(database_id, values);
        if (!saved(added.saved)) return;
        saved_id = added.id;
    } else if (!saved(store_->update_entry(database_id, saved_id, values))) {
        return;
    }
    // The map holds plain pointers to the controls, so it is emptied before DestroyChildren
    // deletes them. Clearing the ids marks that no entry is being edited; an empty entry id is
    // what the save reads as adding.
    entry_controls_.clear();
    entry_form_database_id_.clear();
    entry_form_entry_id_.clear();
    entry_scroll_->DestroyChildren();
    entry_scroll_->GetSizer()->Clear();
    // The filter goes before the refresh, since it could hide the entry just saved.
    clear_search_filter();
    refresh_results();
    // The row is found by id because sorting may place the entry anywhere in the rebuilt list.
    for (size_t i = 0; i < current_results_.size(); ++i)
        if (json_string(*current_results_[i], "id") == saved_id) select_result_row(int(i));
    show_panel(work_panel_);
    say(adding ? "Entry added" : "Entry updated");
    results_list_->SetFocus();
}

// The entry behind the selected row, or null when no row is selected or the row lies outside the
// results. The pointer comes from current_results_, so fetch it again after a refresh.
Json* MainFrame::selected_entry() {
    const int row = selected_result_row();
    return row < 0 || size_t(row) >= current_results_.size() ? nullptr
                                                             : current_results_[size_t(row)];
}

void MainFrame::on_delete_entry() {
    Json* db = current_database();
    Json* entry = selected_entry();
    if (!db || !entry) return;
    // The row number is read before the delete and handed to refresh_results, since the entry
    // itself can no longer be looked up afterwards.
    const int row = selected_result_row();
    if (!ask_warning(this, "Delete this entry?", true)) return;
    if (!saved(store_->delete_entry(current_database_id_, json_string(*entry, "id")))) return;
    refresh_results(row);
    say("Entry deleted");
    results_list_->SetFocus();
}

// Swaps places with a neighbour in the displayed results, -1 for up and 1 for down. From row 0,
// going up gives target -1 and "Start of entries", with nothing written.
void MainFrame::move_selected_entry(int direction) {
    if (!current_database() || current_results_.empty()) return;
    const int row = selected_result_index();
    const int target = row + direction;
    if (target < 0) return say("Start of entries");
    if (target >= int(current_results_.size())) return say("End of entries");
    // Both summaries are taken before the move, while the two rows still hold the entries the
    // spoken message names.
    const std::string moving = result_row_summary(*current_results_[size_t(row)]);
    const std::string other = result_row_summary(*current_results_[size_t(target)]);
    bool moved = false;
    // Both entries are named by id, not by row, and the fourth argument asks for the place before
    // the target when moving up. If the store reports no move, the method ends without a message.
    if (!saved(store_->move_entry_relative(
            current_database_id_, json_string(*current_results_[size_t(row)], "id"),
            json_string(*current_results_[size_t(target)], "id"), direction < 0, moved)) ||
        !moved)
        return;
    refresh_results(target);
    results_list_->SetFocus();
    say("Moved " + moving + (direction < 0 ? " above " : " below ") + other);
}

// ---- cell reading ----

int MainFrame::selected_result_index() {
    if (current_results_.empty()) return wxNOT_FOUND;
    int row = selected_result_row();
    if (row == wxNOT_FOUND) {
        row = 0;
        select_result_row(0);
    }
    current_result_browse_row_ = row;
    return row;
}

// Joins the non-empty cells in column order, as in "Dune, Frank Herbert"; an entry with no text in
// any column becomes "Blank".
std::string MainFrame::result_row_summary(const Json& entry) const {
    std::vector<std::string> cells;
    for (const auto& f : current_result_fields_) {
        std::string t =
            result_cell_text(f, entry.contains("values") ? entry["values"] : Json::object());
        if (!t.empty()) cells.push_back(std::move(t));
    }
    return cells.empty() ? "Blank" : base::join(cells, ", ");
}

// Speaks one cell in the order edge message, field name, value, for example "End of columns.
// Title: Dune". The column index is used unchecked, so callers must keep current_result_column_
// within the fields.
void MainFrame::speak_result_cell(const std::string& edge_message, bool include_field_name) {
    if (current_results_.empty() || current_result_fields_.empty()) return;
    int row = current_result_browse_row_;
    // The browse row can outlive the results it was set for, such as row 8 after the list has
    // shrunk to 5; the selected row then takes its place.
    if (row < 0 || size_t(row) >= current_results_.size()) row = selected_result_index();
    const Json& field = current_result_fields_[size_t(current_result_column_)];
    const Json& entry = *current_results_[size_t(row)];
    std::string value =
        result_cell_text(field, entry.contains("values") ? entry["values"] : Json::object());
    if (value.empty()) value = "Blank";
    std::string text = edge_message.empty() ? "" : edge_message + ". ";
    if (include_field_name) text += name_or(field, "Entry") + ": ";
    say(text + value);
}

void MainFrame::move_result_column(int direction) {
    if (current_result_fields_.empty()) return;
    // Ends row browsing, so the next Alt+Up or Alt+Down starts from the list's selected row.
    result_browse_active_ = false;
    const int last = int(current_result_fields_.size()) - 1;
    const int next = current_result_column_ + direction;
    std::string edge;
    if (next < 0) edge = "Start of columns";
    if (next > last) edge = "End of columns";
    // At an edge the column stays put and its cell is read again after the message. With three
    // columns, going right from 2 gives next 3, "End of columns", and the column clamped back to
    // 2.
    current_result_column_ = std::clamp(next, 0, last);
    speak_result_cell(edge);
}

// A negative target means the last column, which lets Alt+End jump there without knowing the
// number of columns. The edge message is spoken on each call, even when the column did not change.
void MainFrame::move_result_column_to(int target, const std::string& edge_message) {
    if (current_result_fields_.empty()) return;
    result_browse_active_ = false;
    const int last = int(current_result_fields_.size()) - 1;
    current_result_column_ = target < 0 ? last : std::clamp(target, 0, last);
    speak_result_cell(edge_message);
}

// Reads up or down a column without moving the list's selection. The first step starts from the
// selected row, later ones from the row last read, until a column move ends the browsing.
void MainFrame::move_result_row_same_column(int direction) {
    if (current_results_.empty()) return;
    int row = result_browse_active_ ? current_result_browse_row_ : selected_result_index();
    if (row < 0 || size_t(row) >= current_results_.size()) row = 0;
    const int next = std::clamp(row + direction, 0, int(current_results_.size()) - 1);
    // Clamping leaves next equal to row at either end: in ten records, down from row 9 gives 9
    // again and "End of records".
    const std::string edge =
        next == row ? (direction > 0 ? "End of records" : "Start of records") : "";
    result_browse_active_ = true;
    current_result_browse_row_ = next;
    // The field name is left out because the column is the same as before.
    speak_result_cell(edge, false);
}

// Returns true when the key was used here and false for the caller to handle it otherwise. Left
// and Right are tested without regard to Alt, so they change column with or without it. The
// letters are compared as capitals, the form in which key-down events report them.
bool MainFrame::handle_results_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool alt = event.AltDown();
    if (key == WXK_DELETE)
        on_delete_entry();
    else if (alt && key == WXK_HOME)
        move_result_column_to(0, "Start of columns");
    else if (alt && key == WXK_END)
        move_result_column_to(-1, "End of columns");
    else if (key == WXK_RIGHT)
        move_result_column(1);
    else if (key == WXK_LEFT)
        move_result_column(-1);
    else if (alt && key == WXK_DOWN)
        move_result_row_same_column(1);
    else if (alt && key == WXK_UP)
        move_result_row_same_column(-1);
    else if (alt && key == 'U')
        move_selected_entry(-1);
    else if (alt && key == 'D')
        move_selected_entry(1);
    else
        return false;
    return true;
}

// ---- Sort Entries ----

void MainFrame::on_sort_ok() {
    Json* db = current_database();
    const int row = sort_field_list_->GetSelection();
    // sort_field_ids_ runs parallel to the rows of the list, so the row number serves as its
    // index.
    if (!db || row == wxNOT_FOUND || size_t(row) >= sort_field_ids_.size()) return;
    const std::string id = sort_field_ids_[size_t(row)];
    // The id is looked up again in the database, and a field that is no longer there ends the sort
    // without a change.
    const Json* field = nullptr;
    for (const auto& f : (*db)["fields"])
        if (json_string(f, "id") == id) field = &f;
    if (!field) return;
    // Copied now because field points into the database's JSON, which the store is about to
    // update.
    const std::string name = name_or(*field, "field");
    const bool descending = sort_descending_->GetValue();
    if (!saved(store_->set_sort(current_database_id_, id, descending))) return;
    clear_search_filter();
    refresh_results();
    show_panel(work_panel_);
    results_list_->SetFocus();
    say("Entries sorted by " + name + (descending ? " descending" : " ascending"));
}

// ---- Manage Databases and Change Fields ----

int MainFrame::manage_selection() const {
    const int row = manage_database_list_->GetSelection();
    return row == wxNOT_FOUND || size_t(row) >= store_->databases().size() ? wxNOT_FOUND : row;
}

void MainFrame::on_manage_delete_database() {
    const int row = manage_selection();
    if (row == wxNOT_FOUND) return;
    // This refers into the store's own list, so its name and id are read before the deletion and
    // it must not be used afterwards.
    const Json& db = store_->databases()[size_t(row)];
    if (!ask_warning(this, "Delete " + json_string(db, "name") + " and all its entries?", true))
        return;
    if (!saved(store_->delete_database(json_string(db, "id")))) return;
    load_databases();
    refresh_manage_list();
    say("Database deleted");
}

void MainFrame::on_manage_set_default() {
    const int row = manage_selection();
    if (row == wxNOT_FOUND) return;
    if (!saved(store_->set_default_database(json_string(store_->databases()[size_t(row)], "id"))))
        return;
    load_databases();
    refresh_manage_list();
    say("Default database set");
}

// Rebuilds the list from fields_pending_ and selects the requested row, or the first if that row
// is missing or out of range. With no fields nothing is selected.
void MainFrame::refresh_fields_panel_list(std::optional<size_t> select) {
    fields_list_->Clear();
    for (const auto& f : fields_pending_) fields_list_->Append(wx(field_display_name(f)));
    if (select && *select < fields_pending_.size())
        fields_list_->SetSelection(int(*select));
    else if (!fields_pending_.empty())
        fields_list_->SetSelection(0);
}

void MainFrame::on_fields_update() {
    const int row = fields_list_->GetSelection();
    if (row != wxNOT_FOUND) show_field_detail(size_t(row), "fields");
}

// Removes the field from the pending copy; the database keeps it until on_fields_save.
void MainFrame::on_fields_delete() {
    const int row = fields_list_->GetSelection();
    if (row == wxNOT_FOUND || size_t(row) >= fields_pending_.size()) return;
    fields_pending_.erase(fields_pending_.begin() + row);
    // The selection stays at the same position, or moves to the new last row. Deleting row 2 of
    // three leaves two fields and selects min(2, 1) = 1. When none are left the 0 passed here is
    // out of range and is ignored.
    refresh_fields_panel_list(
        std::min(size_t(row), fields_pending_.empty() ? 0 : fields_pending_.size() - 1));
    say("Field deleted");
}

void MainFrame::on_fields_move(int direction) {
    const int row = fields_list_->GetSelection();
    if (row == wxNOT_FOUND) return;
    // A move past either end is dropped silently.
    const int other = row + direction;
    if (other < 0 || other >= int(fields_pending_.size())) return;
    std::swap(fields_pending_[size_t(row)], fields_pending_[size_t(other)]);
    refresh_fields_panel_list(size_t(other));
    // After the swap the moved field sits at other and the one it passed at row, hence the order
    // of the names.
    say("Moved " + field_name(fields_pending_[size_t(other)]) +
        (direction < 0 ? " above " : " below ") + field_name(fields_pending_[size_t(row)]));
}

// A database must keep at least one field, so an empty list is refused before the store is
// touched.
void MainFrame::on_fields_save() {
    if (fields_pending_.empty()) {
        shell::show_error_box(this, "Add at least one field.", APP_TITLE);
        return;
    }
    // The pending fields stay on the screen when they could not be written.
    if (!saved(store_->update_fields(fields_edit_database_id_, fields_pending_))) return;
    load_databases();
    on_manage_databases(false);
    say("Fields saved");
}

}  // namespace quilmo::database

namespace quilmo::database {

// Null when the field has no control on the form; callers test for that.
wxWindow* MainFrame::entry_control(const std::string& field_id) const {
    auto it = entry_controls_.find(field_id);
    return it == entry_controls_.end() ? nullptr : it->second;
}

// ---- Options ----

void MainFrame::on_options_browse() {
    if (auto folder = shell::choose_existing_folder(
            this, "Choose a base folder", options_location_ctrl_->GetValue().utf8_string()))
        options_location_ctrl_->ChangeValue(wx(*folder));
}

// Puts the default folder in the box without moving any data; that waits for on_options_save.
void MainFrame::on_options_restore() {
    options_location_ctrl_->ChangeValue(
        wx(shell::default_data_folder(database_manager_variant().data_location).string()));
    options_location_ctrl_->SetFocus();
}

// Moves the data folder in a fixed order: confirm, copy, make sure a data file exists, open a new
// store, then switch to it. Any standard exception on the way ends in one error box, with the
// focus back on the location and the Options screen still open.
void MainFrame::on_options_save() {
    const auto& v = database_manager_variant().data_location;
    const std::filesystem::path current = store_->folder();
    const std::string typed = options_location_ctrl_->GetValue().utf8_string();
    try {
        // A blank location, or quotes around nothing, names no folder.
        std::string bare = base::python_strip(typed);
        // One matching pair of outer quotes is removed, so a quoted path is accepted as not blank.
        // The length test keeps a lone quote mark from being taken for both ends of a pair.
        if (bare.size() >= 2 && bare.front() == bare.back() &&
            (bare.front() == '"' || bare.front() == '\''))
            bare = base::python_strip(std::string_view(bare).substr(1, bare.size() - 2));
        // bare just decides whether anything was entered; resolve_data_location receives the text
        // as typed.
        const std::filesystem::path target =
            bare.empty() ? std::filesystem::path() : shell::resolve_data_location(v, typed);
        // An unchanged location leaves without a question or a copy.
        if (!target.empty() && shell::same_path(target, current)) return update_mode();
        shell::Question q;
        q.message = "Change data location and copy existing data there?";
        q.title = APP_TITLE;
        q.default_answer = shell::Answer::No;
        if (shell::prompts().ask(this, q) != shell::Answer::Yes) {
            options_location_ctrl_->SetFocus();
            return;
        }
        // A blank location is refused after the question has been answered Yes; throwing sends it
        // through the same error box as a failed copy.
        if (target.empty()) throw std::runtime_error("Enter a data location.");
        const bool to_default = shell::is_default_folder(v, target);
        // The pointer goes within the move's journal: a kill undoes both or neither.
        shell::copy_data_folder(v, current, target, to_default, shell::pointer_file_path(v),
                                [&] { shell::save_location(v, target); });
        if (auto written = ensure_data_file(target); !written)
            throw std::runtime_error(written.reason());
        // The new store is built completely before it replaces the old one, so an exception while
        // opening it leaves store_ usable. The assignment destroys the old store, and
        // load_databases has to follow so that the screens show the new one.
        auto fresh = std::make_unique<DatabaseStore>(target);
        store_ = std::move(fresh);
        load_databases();
        say("Data location changed");
        shell::show_information_box(this, "Data location changed.", APP_TITLE);
        announce_load_report();
    } catch (const std::exception& error) {
        say("Data location error");
        shell::show_error_box(
            this, std::string("Data location could not be changed.\n\n") + error.what(), APP_TITLE);
        options_location_ctrl_->SetFocus();
        return;
    }
    update_mode();
}

}  // namespace quilmo::database
