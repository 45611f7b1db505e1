// Book lookup into the entry form, the sample databases and the results list's
// context menu.
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "base/text.h"
#include "database_manager/book_lookup_dialogs.h"
#include "database_manager/field_values.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::database {

using base::json_string;
using shell::wx;

namespace {

// The ids start 300 above wxID_HIGHEST, clear of wxWidgets' stock ids, and count up by one to 306.
// Both results_context_menu and bind_lookup_and_menus use them, so a new item needs an entry in
// each as well as here.
enum ContextMenuId {
    ID_MENU_ADD = wxID_HIGHEST + 300,
    ID_MENU_EDIT,
    ID_MENU_DELETE,
    ID_MENU_SORT,
    ID_MENU_TOOLS,
    ID_MENU_MANAGE,
    ID_MENU_OPTIONS,
};

// The selected label of a choice list or radio group; empty when none.
std::string selected_label(wxWindow* control) {
    if (auto* radio = dynamic_cast<wxRadioBox*>(control)) {
        const int s = radio->GetSelection();
        return s == wxNOT_FOUND ? "" : radio->GetString(unsigned(s)).utf8_string();
    }
    if (auto* list = dynamic_cast<wxListBox*>(control)) {
        const int s = list->GetSelection();
        return s == wxNOT_FOUND ? "" : list->GetString(unsigned(s)).utf8_string();
    }
    return {};
}

}  // namespace

// A blank or unset QUILMO_OPENAI_API_URL leaves the api_base that BookLookupService starts with;
// any other value replaces it, trimmed.
BookLookupService MainFrame::default_book_lookup_service() {
    BookLookupService service;
    const std::string base = base::trim(base::env("QUILMO_OPENAI_API_URL"));
    if (!base.empty()) service.api_base = base;
    return service;
}

// The form's current content as comparable text, stripped at both ends. An unticked checkbox
// counts as empty, the same as a blank text box or a list with no selection, so
// apply_book_lookup_value can fill any of these without asking first.
std::string MainFrame::field_existing_value(const Json& field) const {
    wxWindow* control = entry_control(json_string(field, "id"));
    if (!control) return {};
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) return check->GetValue() ? "Yes" : "";
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        return base::python_strip(text->GetValue().utf8_string());
    return base::python_strip(selected_label(control));
}

// Builds the suggested query from what is already typed in the form, passing name and value pairs
// in field order to propose_book_query. With the form hidden or no fields in the database the
// suggestion is empty.
std::string MainFrame::book_lookup_initial_query(const Json& database) {
    if (!entry_panel_->IsShown() || !database.contains("fields")) return {};
    std::vector<std::pair<std::string, std::string>> values;
    for (const Json& field : database["fields"]) {
        wxWindow* control = entry_control(json_string(field, "id"));
        // A ticked box would add just "Yes" to the pairs, which says nothing about the author or
        // title.
        if (!control || dynamic_cast<wxCheckBox*>(control)) continue;
        values.emplace_back(field_name(field), field_existing_value(field));
    }
    return propose_book_query(values);
}

// Writes one looked-up value into the control of its field; nothing reaches the store until the
// form is saved. The mapping dialog in on_book_lookup calls this through its callback.
void MainFrame::apply_book_lookup_value(const Json& field, const std::string& given) {
    wxWindow* control = entry_control(json_string(field, "id"));
    if (!control) return;
    const std::string value = base::python_strip(given);
    const std::string name = field_name(field);
    const std::string existing = field_existing_value(field);
    // The question comes up just for a real change: an empty field, or one already holding the
    // same text, goes straight through. A ticked box reads as "Yes", so giving it "No" asks first,
    // while giving it "Yes" does not.
    if (!existing.empty() && existing != value &&
        !shell::ask_yes_no(this, name + " already contains information. Replace it?", APP_TITLE,
                           true))
        return;
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
        check->SetValue(lookup_value_ticks_checkbox(value));
    } else if (auto* radio = dynamic_cast<wxRadioBox*>(control)) {
        // The match is on the whole label and case-sensitive: "fiction" does not find "Fiction".
        // Without a match the old selection stays and "updated" is not spoken.
        const int i = radio->FindString(wx(value), true);
        if (i == wxNOT_FOUND)
            return shell::show_information_box(
                this, "That value is not one of the choices for this field.", APP_TITLE);
        radio->SetSelection(i);
    } else if (auto* list = dynamic_cast<wxListBox*>(control)) {
        const int i = list->FindString(wx(value), true);
        if (i == wxNOT_FOUND)
            return shell::show_information_box(
                this, "That value is not one of the choices for this field.", APP_TITLE);
        list->SetSelection(i);
    } else if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
        // ChangeValue, unlike SetValue, sends no text-changed event. The caret then goes to the
        // start, so a long value is read from its beginning.
        text->ChangeValue(wx(value));
        text->SetInsertionPoint(0);
    }
    say(name + " updated");
}

// Focuses the first field, in database order, that has a control. It looks up
// entry_form_database_id_ rather than the current database, because that is the one the controls
// were built for.
void MainFrame::focus_entry_form() {
    show_panel(entry_panel_);
    Layout();
    Json* db = store_->get_database(entry_form_database_id_);
    if (db && db->contains("fields"))
        for (const Json& field : (*db)["fields"])
            if (wxWindow* control = entry_control(json_string(field, "id")))
                return control->SetFocus();
}

// Runs the whole lookup: makes sure an entry form is open, asks for the book, fetches the
// information behind a modal progress dialog, then lets the user map the results to fields. Each
// early return speaks or shows its reason, except a cancelled query, which just goes back to the
// form.
void MainFrame::on_book_lookup() {
    Json* db = current_database();
    if (!db) {
        shell::show_error_box(this, "There is no database for book lookup.", APP_TITLE);
        return say("No database for book lookup");
    }
    if (!entry_panel_->IsShown()) {
        // With neither the form nor the work panel showing, another screen is in use, and opening
        // the form would take the user away from it unfinished.
        if (!work_panel_->IsShown()) {
            shell::show_information_box(this, "Finish the current screen before using Book Lookup.",
                                        APP_TITLE);
            return say("Finish the current screen first");
        }
        show_entry_form(nullptr);
    }
    const auto answer = shell::ask_text(this, "Enter the book as author - title.",
                                        "Lookup Book Information", book_lookup_initial_query(*db));
    if (!answer) return focus_entry_form();
    const std::string query = base::python_strip(*answer);
    // The dash needs a space on both sides: "Frank Herbert - Dune" passes, "Herbert-Dune" does
    // not. Stripping came first, so "Herbert - " has become "Herbert -" and is refused for its
    // missing title.
    if (query.empty() || query.find(" - ") == std::string::npos) {
        say("Enter author dash title");
        return shell::show_error_box(this, "Enter the book as author - title.", APP_TITLE);
    }

    // Declared outside the block so that the outcome outlives the progress dialog, which is
    // destroyed at the closing brace.
    std::optional<std::vector<LookupItem>> items;
    std::optional<std::string> error;
    {
        BookLookupProgressDialog progress(this, speaker_, scheduler_);
        progress.start(query, book_lookup_service_);
        progress.ShowModal();
        items = progress.result();
        error = progress.error();
    }  // the worker is joined here, its request aborted if still running
    // The error is tested before the items, so a failed request is reported with its reason and
    // not as an empty answer.
    if (error) {
        say("Book lookup failed");
        shell::show_error_box(this, "Book lookup failed.\n\n" + *error, APP_TITLE);
        return;
    }
    if (!items) {
        say("No book information returned");
        shell::show_information_box(this, "No book information was returned.", APP_TITLE);
        return;
    }
    say("Book lookup complete");
    // The dialog gets its own list of field copies, empty when the database has no fields.
    std::vector<Json> fields;
    if (db->contains("fields"))
        for (const Json& field : (*db)["fields"]) fields.push_back(field);
    {
        BookLookupMappingDialog mapping(this, *items, fields,
                                        [this](const Json& field, const std::string& value) {
                                            apply_book_lookup_value(field, value);
                                        });
        mapping.ShowModal();
    }
    focus_entry_form();
}

void MainFrame::on_add_sample_databases() {
    shell::SaveResult result;
    const std::vector<std::string> added = store_->add_missing_sample_databases(result);
    // The write has to be confirmed before the list of added names is used, since an empty list is
    // otherwise reported as nothing missing.
    if (!saved(result)) return;
    if (added.empty()) {
        say("Sample databases already present");
        return shell::show_information_box(this, "All sample databases are already present.",
                                           APP_TITLE);
    }
    load_databases();
    // One name gives "1 sample database added", three give "3 sample databases added".
    const std::string words = std::to_string(added.size()) + " sample database" +
                              (added.size() == 1 ? "" : "s") + " added";
    say(words);
    shell::show_information_box(this, words + ".\n\n" + base::join(added, "\n"), APP_TITLE);
}

std::unique_ptr<wxMenu> MainFrame::results_context_menu() {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(ID_MENU_ADD, "Add Entry");
    menu->Append(ID_MENU_EDIT, "Edit Entry");
    menu->Append(ID_MENU_DELETE, "Delete Entry");
    menu->Append(ID_MENU_SORT, "Sort Entries\tCtrl+Shift+S");
    menu->Append(ID_MENU_TOOLS, "Tools\tAlt+T");
    menu->AppendSeparator();
    menu->Append(ID_MENU_MANAGE, "Manage Databases");
    menu->Append(ID_MENU_OPTIONS, "Options");
    return menu;
}

// The menu stays owned here: PopupMenu does not take it over and returns once the menu has closed,
// so it can be freed on leaving. The chosen action was queued with CallAfter and runs after that.
void MainFrame::on_context_menu() {
    const auto menu = results_context_menu();
    PopupMenu(menu.get());
}

void MainFrame::bind_lookup_and_menus() {
    auto later = [this](int id, std::function<void()> fn) {
        // Menu items run once the menu has closed and handed the focus back.
        Bind(
            wxEVT_MENU, [this, fn](wxCommandEvent&) { CallAfter(fn); }, id);
    };
    later(ID_MENU_ADD, [this] { on_add_entry(); });
    later(ID_MENU_EDIT, [this] { on_edit_entry(); });
    later(ID_MENU_DELETE, [this] { on_delete_entry(); });
    later(ID_MENU_SORT, [this] { on_sort_entries(); });
    later(ID_MENU_TOOLS, [this] { on_tools_menu(); });
    later(ID_MENU_MANAGE, [this] { on_manage_databases(); });
    later(ID_MENU_OPTIONS, [this] { on_options(); });
    // The keyboard's request (Applications key, Shift+F10) comes as a context-menu
    // event, a right click as the list's own; one request opens one menu.
    auto request = [this] {
        if (context_menu_requested_) return;
        context_menu_requested_ = true;
        CallAfter([this] {
            context_menu_requested_ = false;
            on_context_menu();
        });
    };
    results_list_->Bind(wxEVT_CONTEXT_MENU, [request](wxContextMenuEvent&) { request(); });
    results_list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU,
                        [request](wxDataViewEvent&) { request(); });
}

}  // namespace quilmo::database
