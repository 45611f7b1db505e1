// The main window's command table, the palette over it and Where Am I.
#include <wx/dataview.h>
#include <wx/panel.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "database_manager/command_centre.h"
#include "database_manager/exports.h"
#include "database_manager/field_values.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/command_palette.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::database {

using shell::command;

// Each call builds the table anew, one row per command: its label, the key to show, what to run
// and extra words to find it by. The key here is text; the accelerators are set in bind_shortcuts
// and keys that depend on the focus are caught in on_char_hook, so a changed shortcut has to be
// changed in both places.
std::vector<shell::CommandDefinition> MainFrame::command_definitions() {
    // Turns a method without parameters into something that can be called later on this window.
    // on_manage_databases and move_selected_entry take an argument, so their rows carry lambdas of
    // their own. The closures hold `this` and must not outlive the frame.
    auto later = [this](void (MainFrame::*op)()) { return [this, op] { (this->*op)(); }; };
    return {
        command("Add Entry", "Control+N", later(&MainFrame::on_add_entry),
                "new record new item add record create entry"),
        command("Read Record", "Enter", later(&MainFrame::on_view_entry),
                "open view details read item read entry"),
        command("Edit Record", "Alt+E", later(&MainFrame::on_edit_entry),
                "edit entry update record change record"),
        command("Delete Entry", "Delete", later(&MainFrame::on_delete_entry),
                "remove entry delete record"),
        command(
            "Move Entry Up", "Alt+U", [this] { move_selected_entry(-1); },
            "move record up reorder earlier"),
        command(
            "Move Entry Down", "Alt+D", [this] { move_selected_entry(1); },
            "move record down reorder later"),
        command("Search", "Control+F", later(&MainFrame::on_show_search), "find filter lookup"),
        command("Choose Database", "Control+D", later(&MainFrame::on_choose_database),
                "open database switch database select database"),
        command(
            "Manage Databases", "Control+M", [this] { on_manage_databases(); },
            "database manager fields change fields"),
        command("Sort Entries", "Control+Shift+S", later(&MainFrame::on_sort_entries),
                "sort order arrange"),
        command("Options", "Control+Comma", later(&MainFrame::on_options),
                "settings preferences data location"),
        command("Tools", "Alt+T", later(&MainFrame::on_tools_menu), "tools menu actions"),
        command("Advanced Filter", "", later(&MainFrame::on_advanced_filter),
                "filter advanced criteria conditions genre rating"),
        command("Lookup Book Information", "", later(&MainFrame::on_book_lookup),
                "book lookup reading list synopsis author title publication"),
        command("Add Sample Databases", "", later(&MainFrame::on_add_sample_databases),
                "samples examples starter databases contacts books appointments notes"),
        command("Export Database", "", later(&MainFrame::on_export_database),
                "export csv text save copy spreadsheet"),
        command("Export Database Template", "", later(&MainFrame::on_export_database_template),
                "export template structure fields trainer share"),
        command("Import Database Template", "", later(&MainFrame::on_import_database_template),
                "import template structure fields trainer create database"),
        command("Where Am I", "Control+Shift+I", later(&MainFrame::on_where_am_i),
                "help location current screen orientation"),
    };
}

// The palette works from a table made for this one run, with the same handlers the shortcuts
// reach.
void MainFrame::on_command_centre() {
    shell::run_command_centre(this, command_definitions(), database_command_centre(),
                              database_manager_variant().context_help, &speaker_);
}

// The answer depends on the one panel shown. A panel without a text of its own, or no panel at
// all, falls through to the bare database name at the end.
std::string MainFrame::where_am_i_message() {
    Json* db = current_database();
    const std::string name = db ? base::json_string(*db, "name") : "No database";
    wxPanel* p = visible_panel();
    if (p == work_panel_) {
        std::string position;
        // The row counts from 0 and is spoken from 1: row 0 of 12 results gives ", record 1 of
        // 12". With no results or no selection the position stays empty and the sentence still
        // reads well.
        const int row = selected_result_row();
        if (!current_results_.empty() && row != wxNOT_FOUND)
            position = ", record " + std::to_string(row + 1) + " of " +
                       std::to_string(current_results_.size());
        return name + " results" + position +
               ". Up and Down move through records. Home and End move to the first and last "
               "records. Left and "
               "Right move by columns. Alt Home and Alt End move to the first and last columns. "
               "Alt Down and Alt "
               "Up browse this column. Enter reads the record. Alt E edits.";
    }
    if (p == record_panel_)
        return name +
               " read only record. Up and Down move through fields. Alt E or Edit Record edits. "
               "Escape returns to "
               "results.";
    // An empty entry id marks a record that does not exist yet, so the same form serves for adding
    // and editing.
    if (p == entry_panel_)
        return std::string(entry_form_entry_id_.empty() ? "Adding" : "Editing") + " an entry in " +
               name + ". Tab through the fields. Control S saves. Escape cancels.";
    // Until a first field is pending, the text leads to Add Field; after that it also tells of
    // removing fields and of Control S.
    if (p == create_panel_)
        return pending_fields_.empty() ? "Create database. Type the database name, then Add Field "
                                         "to create the first field."
                                       : "Create database. Add Field adds another field. Remove "
                                         "Field removes the selected field. "
                                         "Control S creates the database.";
    // A set index means an existing field is being changed. The Add button of Change Fields opens
    // this panel with none.
    if (p == field_detail_panel_)
        return std::string(field_detail_index_ ? "Updating" : "Adding") +
               " a field. Type the field name, choose the field type, then set required, results, "
               "and help text "
               "if needed. OK saves this field.";
    if (p == fields_panel_)
        return "Change fields. Up and Down choose a field. Add creates a field. Edit changes it. "
               "Alt U and Alt D "
               "move it. Control S saves all field changes.";
    if (p == manage_panel_)
        return "Manage databases. Choose a database, then Add Database, Change Fields, Delete, or "
               "Set Default. OK "
               "returns to results.";
    if (p == choose_panel_)
        return "Choose database. Up and Down move through databases. Enter opens the selected "
               "database.";
    if (p == search_panel_)
        return "Search. Type what to find, choose fields, optionally enter a date range, then "
               "press Enter or "
               "activate Search.";
    if (p == sort_panel_)
        return "Sort entries. Choose the field and direction, then activate Sort.";
    // Counts the conditions gathered so far, not those already applied: 0 and 2 read "conditions",
    // 1 reads "condition".
    if (p == advanced_filter_panel_) {
        const size_t n = pending_filter_conditions_.size();
        return "Advanced Filter. Choose a field, condition, and value, then Add Condition. " +
               std::to_string(n) + (n == 1 ? " condition" : " conditions") +
               " ready. Apply Filter shows matching records.";
    }
    if (p == options_panel_)
        return "Options. Choose the data location. Browse selects a folder. OK saves changes. "
               "Cancel leaves options.";
    return name;
}

// The text is made once, so the status bar and the speech cannot differ.
void MainFrame::on_where_am_i() {
    const std::string message = where_am_i_message();
    SetStatusText(shell::wx(message));
    say(message);
}

namespace {

// What one export command says and writes.
struct ExportKind {
    // Shown in a box when no database is open. The callers build the whole kind before that is
    // checked.
    const char* no_database;
    const char* title;
    // A string of its own, unlike the literals around it, because it is put together from the
    // database name at run time.
    std::string file_name;
    const char* wildcard;
    // The order must match the filters in `wildcard`, and the list must not be empty: its first
    // entry is the fallback.
    std::vector<const char*> filter_extensions;  // given to a path without one, by filter
    // The short text is for speech; the longer one below is for the box, where the error's own
    // reason is added after it.
    const char* failed_spoken;
    const char* failed_box;
    const char* done_spoken;
    const char* done_box;
};

}  // namespace

// The save chooser, then the file written through `content` (given the chosen
// path and filter), with the kind's failure and success messages.
static void export_current(
    wxWindow* parent, Json* db, shell::Speaker& speaker, const ExportKind& kind,
    const std::function<std::string(const std::filesystem::path&, int filter)>& content) {
    // This has to come before anything else, since the `content` callbacks dereference the
    // database without a check of their own.
    if (!db) {
        shell::show_error_box(parent, kind.no_database, APP_TITLE);
        return speaker.say("No database to export");
    }
    shell::FileRequest request;
    request.title = kind.title;
    request.file_name = kind.file_name;
    request.wildcard = kind.wildcard;
    auto chosen = shell::prompts().choose_save_file_with_filter(parent, request);
    // A cancelled chooser ends the command quietly: nothing is written or spoken.
    if (!chosen) return;
    std::filesystem::path path = chosen->path;
    const int filter = chosen->filter_index;
    // A typed extension is kept, whatever the filter. "Contacts" with filter 1 of {".csv", ".txt"}
    // becomes "Contacts.txt"; a filter of -1 or 2 is outside the list and takes entry 0, giving
    // "Contacts.csv".
    if (path.extension().empty())
        path += kind.filter_extensions.at(
            filter >= 0 && static_cast<size_t>(filter) < kind.filter_extensions.size() ? filter
                                                                                       : 0);
    // Making the folder, producing the text and writing it share one handler, so a failure in any
    // of them is told the same way. The text is complete before the write is called, so an error
    // while making it leaves an existing file as it was.
    try {
        // A bare file name has no parent, and there is then no folder to create.
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        base::atomic_write_file(path, content(path, filter));
    } catch (const std::exception& error) {
        // Spoken before the box opens, because the box holds this call until it is closed.
        speaker.say(kind.failed_spoken);
        shell::show_error_box(parent, std::string(kind.failed_box) + "\n\n" + error.what(),
                              APP_TITLE);
        return;
    }
    speaker.say(kind.done_spoken);
    shell::show_information_box(parent, kind.done_box, APP_TITLE);
}

void MainFrame::on_export_database() {
    Json* db = current_database();
    // Built before export_current checks for a null database, so the file name must allow for one
    // here.
    const ExportKind kind{"There is no database to export.",
                          "Export Database",
                          db ? safe_export_filename(base::json_string(*db, "name"), ".csv") : "",
                          "CSV file (*.csv)|*.csv|Text file (*.txt)|*.txt",
                          {".csv", ".txt"},
                          "Export failed",
                          "The database could not be exported.",
                          "Database exported",
                          "Database exported."};
    export_current(this, db, speaker_, kind, [db](const std::filesystem::path& path, int filter) {
        // The text filter writes text whatever the name; a .txt name does under either.
        const bool text = filter == 1 || base::iequals_ascii(path.extension().string(), ".txt");
        return text ? database_plain_text(*db) : database_csv_text(*db);
    });
}

void MainFrame::on_export_database_template() {
    Json* db = current_database();
    // " template" joins the name before it is made into a file name, so the two are treated as one
    // string.
    const ExportKind kind{
        "There is no database to export as a template.",
        "Export Database Template",
        db ? safe_export_filename(base::json_string(*db, "name") + " template", ".qdbtemplate")
           : "",
        "Quilmo database template (*.qdbtemplate)|*.qdbtemplate|JSON file (*.json)|*.json",
        {".qdbtemplate", ".json"},
        "Template export failed",
        "The database template could not be exported.",
        "Database template exported",
        "Database template exported."};
    // Path and filter are ignored: both filters write the same content and differ only in the
    // extension.
    export_current(this, db, speaker_, kind, [db](const std::filesystem::path&, int) {
        return database_file_text(database_template(*db));
    });
}

// Reads a template, adds a database made from its fields under a free name, and opens it. The
// window's own state changes only after the store reports the new database as saved, so a failed
// import leaves the current database open.
void MainFrame::on_import_database_template() {
    shell::FileRequest request;
    request.title = "Import Database Template";
    request.wildcard =
        "Quilmo database template (*.qdbtemplate)|*.qdbtemplate|JSON file (*.json)|*.json|All "
        "files (*.*)|*.*";
    auto chosen = shell::choose_open_file(this, request);
    if (!chosen) return;
    std::string name;
    try {
        // A byte order mark at the start of the file is skipped. Errors thrown while reading,
        // parsing or converting end in the catch below.
        const TemplateContent content = template_to_fields(
            base::parse_json(base::read_file_bytes(*chosen), base::BomPolicy::Skip));
        // Names are compared in folded case, so "Books" and "BOOKS" count as the same name when a
        // free one is sought.
        std::vector<std::string> names;
        for (const auto& db : store_->databases())
            names.push_back(base::casefold(base::json_string(db, "name")));
        name = unique_database_name(names, content.database_name);
        Added added = store_->add_database(name, content.fields);
        // A save that fails without throwing is made into an exception, so it gets the same
        // message as a file that cannot be read.
        if (!added.saved) throw std::runtime_error(added.saved.reason());
        // load_databases keeps the current database while its id is found, so setting the id here
        // is what opens the imported one.
        current_database_id_ = added.id;
    } catch (const std::exception& error) {
        say("Template import failed");
        shell::show_error_box(
            this, std::string("The database template could not be imported.\n\n") + error.what(),
            APP_TITLE);
        return;
    }
    // The filter belongs to the database shown before. It goes first, because load_databases
    // refreshes the results.
    clear_search_filter();
    load_databases();
    // Needed when the import began on the Create Database panel: with a database present, the
    // results panel is shown instead.
    update_mode();
    results_list_->SetFocus();
    say("Database template imported");
    // The name may differ from the one in the template, so the box gives the one really used.
    shell::show_information_box(this, "Database template imported as " + name + ".", APP_TITLE);
}

}  // namespace quilmo::database
