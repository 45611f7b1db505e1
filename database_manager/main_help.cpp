// Ctrl+Alt+Z on the main window: a text for the focused control of the visible
// screen, or for the entry form's focused field from its type and settings.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "base/text.h"
#include "database_manager/field_values.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/context_help.h"

namespace quilmo::database {

using base::json_string;

namespace {

// Builds the help text for whichever window has the focus and hands it to the shell to show.
// Registration fills two maps of text-making functions, one keyed by control and one by panel, so
// it has to run once the panels and their controls exist. A request then goes from the particular
// to the general: the entry form's field, the focused control or one of its parents, a search
// field check box, the visible panel, and last a bare heading. Texts that name the database or the
// form's action are made on request; the others are fixed at registration.
constexpr const char* SAVE_OR_ENTER = "Press Enter or Control+S to save the entry.";
// Shared by the kinds of field that hold a single line of text. The multi-line text spells out its
// own keys, because Enter does something else there.
constexpr const char* EDITING_KEYS =
    "Use the usual editing keys, such as the Arrow keys, Home, End and Backspace, to review and "
    "change the text.";

// The one place that sets the layout of a help text: heading, blank line, body. Every text here
// passes through it, directly or by way of button_text.
std::string text_of(const std::string& heading, const std::string& body) {
    return heading + "\n\n" + body;
}

// The purpose is put in mid-sentence, so callers pass a lower-case verb phrase without a full
// stop, while `after` is a whole sentence with its own. "Sort" with "sort the entries" gives "Tab
// to Sort and press Enter or Space to sort the entries."
std::string button_text(const std::string& heading, const std::string& label,
                        const std::string& purpose, const std::string& after = "") {
    // The joining space is added only when there is a further sentence, so a text without one ends
    // at its full stop.
    return text_of(heading, "Tab to " + label + " and press Enter or Space to " + purpose + "." +
                                (after.empty() ? "" : " " + after));
}

// Searches depth first and returns the first button whose label is exactly `label`, or nullptr.
// The root must not be null, as its children are read at once. Because only one panel's subtree is
// searched, labels such as "Cancel" and "OK" can be used again on other panels.
wxButton* find_button(wxWindow* root, const std::string& label) {
    for (wxWindow* child : root->GetChildren()) {
        // GetLabelText leaves out the mnemonic ampersand, so a button labelled "&Save" is found as
        // "Save". The comparison is otherwise exact: "Delete" does not find "Delete Entry".
        if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabelText().utf8_string() == label)
            return b;
        // Buttons may sit inside nested panels or boxes, so each child's own subtree is searched
        // before the next sibling.
        if (wxButton* found = find_button(child, label)) return found;
    }
    // Reached when the subtree has no such button; the null result makes `add` skip the
    // registration, and the panel's screen text answers for that button instead.
    return nullptr;
}

// The field's kind in the help heading and the body before the closing sentence.
std::pair<std::string, std::string> field_kind_and_body(const std::string& type) {
    // The ending for fields that are typed on one line. Choice lists, radio buttons and check
    // boxes use only the save sentence, since there is no text to edit in them.
    const std::string typing = std::string(EDITING_KEYS) + " " + SAVE_OR_ENTER;
    // This kind leaves out the shared save sentence, which tells the user that Enter saves: here
    // Enter makes a new line, and only Control+S is given for saving.
    if (type == "multiline")
        return {"multi-line edit field",
                "Type or paste longer text. Line breaks are preserved when you save the entry and "
                "when you export the database. Use the Arrow keys to review the text, and Shift "
                "with the Arrow keys to select. Press Control+S to save the entry. Enter creates "
                "a new line in this field."};
    // Both kinds choose one value with the arrow keys, so they share a body and differ only in the
    // name used in the heading.
    if (type == "combo" || type == "radio")
        return {type == "combo" ? "choice list" : "radio buttons",
                "Use Up Arrow and Down Arrow to choose one value. Press Tab to move to the next "
                "field. " +
                    std::string(SAVE_OR_ENTER)};
    if (type == "checkbox")
        return {"check box",
                "Press Space to change between checked and not checked. Press Tab to move to the "
                "next field. " +
                    std::string(SAVE_OR_ENTER)};
    if (type == "link")
        return {"link edit field",
                "Type or paste a web address, email address, file, or folder. " + typing};
    if (type == "integer") return {"whole number edit field", "Type a whole number. " + typing};
    if (type == "decimal") return {"decimal number edit field", "Type a decimal number. " + typing};
    if (type == "date")
        return {"date edit field",
                "Type a date such as 31/12/2026, 12/31/2026, or 2026-12-31, depending on this "
                "computer's date order. " +
                    typing};
    // The fallback for plain text and for any type not tested above, so a new field type still
    // gets help, though with the wording for short text until it has a branch of its own.
    return {"edit field", "Type short text here. " + typing};
}

}  // namespace

// Looks the database up on each call, so a text made by a stored function follows a change of
// database or of its name. It returns "No database" when none is current, which keeps the headings
// readable.
std::string MainFrame::help_database_name() {
    Json* db = current_database();
    return db ? json_string(*db, "name") : "No database";
}

// Returns help only when the focus lies in one of the entry form's controls and that field is
// still found in the form's database. Any other outcome is nullopt, which lets context_help_text
// carry on with its more general texts.
std::optional<std::string> MainFrame::focused_field_help(wxWindow* focus) {
    if (!focus) focus = wxWindow::FindFocus();
    std::string field_id;
    // Climbs from the focused window through its parents, because the focus may be on an inner
    // window of the control stored for the field, such as one radio button in a group. The climb
    // ends at the first window that matches, or at the top of the window tree.
    for (wxWindow* w = focus; w && field_id.empty(); w = w->GetParent())
        for (const auto& [id, control] : entry_controls_)
            if (control == w) field_id = id;
    if (field_id.empty()) return std::nullopt;
    // Uses the database the form was opened for, as kept in entry_form_database_id_, since the
    // field ids in entry_controls_ belong to that form.
    Json* db = store_->get_database(entry_form_database_id_);
    if (!db || !db->contains("fields")) return std::nullopt;
    // Only the id was kept with the control, so the name, type and settings are read from the
    // database's field list now and reflect its present state.
    for (const Json& field : (*db)["fields"]) {
        if (json_string(field, "id") != field_id) continue;
        std::string name = field_name(field);
        // Without this, a nameless field would give a heading that begins with a comma. With it, a
        // nameless date field reads "Field, date edit field."
        if (name.empty()) name = "Field";
        auto [kind, body] = field_kind_and_body(field_type(field));
        // Each added sentence starts with a space, since the body so far ends in a full stop. The
        // order is fixed: how to fill the field in, Escape, the required notice, then the field's
        // own guidance.
        body += " Press Escape to cancel and return to results.";
        if (base::json_bool(field, "required"))
            body += " This field must contain information before the entry can be saved.";
        // Stripping first means that guidance made up only of spaces counts as none, so the
        // introducing sentence is not left with nothing after it.
        const std::string help = base::python_strip(json_string(field, "help"));
        if (!help.empty())
            body +=
                " The screen reader may speak this guidance when the field receives focus: " + help;
        return text_of(name + ", " + kind + ".", body);
    }
    // The control's id is no longer in the database's field list, so the caller falls back to the
    // help for the screen.
    return std::nullopt;
}

// Tries the sources from most to least specific and returns the first that answers. A null `focus`
// means the window that has the focus now; if there is none, the control steps find nothing and
// the visible panel's text is used.
std::string MainFrame::context_help_text(wxWindow* focus) {
    if (!focus) focus = wxWindow::FindFocus();
    // Tested only while the entry form is on screen, because entry_controls_ describes that form.
    // It comes before the control map so that a field's own type and settings decide its text.
    if (entry_panel_->IsShown())
        if (auto field = focused_field_help(focus)) return *field;
    wxPanel* panel = visible_panel();
    // The climb stops short of the visible panel, whose text comes from screen_help_ below.
    // Parents are tried because a compound control such as a wxDataViewCtrl can give the focus to
    // an inner window that is not itself in the map.
    for (wxWindow* w = focus; w && w != panel; w = w->GetParent()) {
        if (auto it = control_help_.find(w); it != control_help_.end()) return it->second();
        // These check boxes share one text and are not put in control_help_. They are looked up in
        // search_field_checks_ at the time of the request, so the list as it stands then is the
        // one that counts.
        for (const auto& [check, id] : search_field_checks_)
            if (check == w)
                return text_of("Search field check box.",
                               "Press Space to include or exclude this field from the search. If "
                               "all fields are checked, the search looks in all fields. Press "
                               "Enter in the Search edit field or activate Search to start the "
                               "search.");
    }
    // Covers a focused window without a text of its own, such as a button that registration did
    // not find by its label.
    if (auto it = screen_help_.find(panel); it != screen_help_.end()) return it->second();
    // Reached only when the visible panel has no entry in screen_help_, or when no panel is found.
    // A new panel therefore needs a `screen` call in register_context_help to get help of its own.
    return text_of(help_database_name() + ", main results screen.", "");
}

// The text is worked out before the help is shown, as an argument of the call. That matters
// because it depends on the focus, which a help window could take.
void MainFrame::on_context_help() {
    shell::show_context_help(this, context_help_text(), database_manager_variant().context_help);
}

// Fills control_help_ and screen_help_, keyed by window pointer. The panels must have been created
// first: find_button reads their children. A control that is destroyed and made again would need
// registering again, since its old pointer no longer matches.
void MainFrame::register_context_help() {
    // Registering the same control twice keeps the later text.
    auto add = [this](wxWindow* control, std::function<std::string()> text) {
        // Skips a control that was not created or a button that was not found. A null key is kept
        // out of the map, and the screen's text serves in its place.
        if (control) control_help_[control] = std::move(text);
    };
    // For texts that depend on nothing that changes. The returned function owns the finished
    // string, so it stays valid after the heading and body passed in here are gone.
    auto fixed = [](const std::string& heading, const std::string& body) {
        return [text = text_of(heading, body)] { return text; };
    };
    // The label does two jobs: it finds the button and it appears in the text. When a button is
    // relabelled in the interface, its label here must change too, or the button loses its own
    // help and gets the screen's. For "Open" the heading is "Open button."
    auto button = [&](wxPanel* panel, const std::string& label, const std::string& purpose,
                      const std::string& after = "") {
        // The text is captured by value because the stored function outlives this call, along with
        // the label and purpose it was given.
        add(find_button(panel, label),
            [text = button_text(label + " button.", label, purpose, after)] { return text; });
    };
    // Unlike `add`, this does not test for null, so the panel must exist by now.
    auto screen = [this](wxPanel* panel, std::function<std::string()> text) {
        screen_help_[panel] = std::move(text);
    };

    // Results
    add(results_list_, [this] {
        // Made on each request rather than with `fixed`, because the heading names the current
        // database, which can change while the window is open.
        return text_of(
            help_database_name() + ", Results list.",
            "Use Up Arrow and Down Arrow to move through records. Press Home and End to move to "
            "the first and last records. Use Left Arrow and Right Arrow to move by column. Press "
            "Alt+Home and Alt+End to move to the first and last columns. Press Alt+Down Arrow and "
            "Alt+Up Arrow to browse the current column. Press Enter or Numpad Enter to open the "
            "record. Press Alt+E to edit the current or last spoken record. Press Delete to "
            "delete the selected record. Press Alt+U and Alt+D to move the record up or down. "
            "Press Control+F to search, Control+N to add an entry, Control+M to manage "
            "databases, and Alt+T for the Tools menu.");
    });
    button(work_panel_, "Add Entry", "create a new record in the current database");
    button(work_panel_, "Edit Entry", "edit the selected record");
    button(work_panel_, "Delete Entry", "delete the selected record after confirming");
    button(work_panel_, "Close", "close Quilmo Database Manager");
    // Answers when the focus is on the results screen but not on the list or a button registered
    // above.
    screen(work_panel_, [this] {
        return text_of(help_database_name() + ", main results screen.",
                       "The list shows the records of the current database. Press Control+N to "
                       "add an entry, Control+F to search, Control+D to choose a database, "
                       "Control+M to manage databases, and Control+Shift+C for Quilmo Command "
                       "Centre.");
    });

    // Record
    add(record_list_, [this] {
        return text_of(help_database_name() + ", read-only record.",
                       "Use Up Arrow and Down Arrow to move through the record's fields. Press "
                       "Alt+E to edit this record. Press Escape to return to results.");
    });
    button(record_panel_, "Edit Record", "edit this record");
    button(record_panel_, "Close", "return to results");
    screen(record_panel_, [this] {
        return text_of(help_database_name() + ", read-only record screen.",
                       "Review the record's fields. Press Alt+E to edit it, or Escape to return "
                       "to results.");
    });

    // Entry form
    auto entry_action = [this] {
        // Reads the form's entry id when help is asked for: an empty id means a new entry, any
        // other an existing one. The same panel serves both, so deciding this at registration
        // would fix the wrong title for one of them.
        return std::string(entry_form_entry_id_.empty() ? "Add Entry" : "Edit Entry");
    };
    // Goes straight to `add` instead of `button`, which builds its text once and could not follow
    // the switch between "Add Entry" and "Edit Entry". The fields themselves are not registered
    // here; focused_field_help answers for them.
    add(find_button(entry_panel_, "Save Entry"), [entry_action] {
        return button_text(entry_action() + ", Save Entry button.", "Save Entry", "save the entry",
                           "Control+S also saves.");
    });
    add(find_button(entry_panel_, "Cancel"), [entry_action] {
        return button_text(entry_action() + ", Cancel button.", "Cancel",
                           "cancel changes and return to results", "Escape also cancels.");
    });
    screen(entry_panel_, [this, entry_action] {
        return text_of(entry_action() + " screen for " + help_database_name() + ".",
                       "Tab through the fields and type the entry's information. Field-specific "
                       "help is available from each field. Press Control+S to save the entry. "
                       "Press Escape to cancel.");
    });

    // Create Database
    add(create_name_ctrl_,
        fixed("Create Database, Database name edit field.",
              "Type the name of the new database. Press Tab to move to Add Field. After adding at "
              "least one field, press Control+S to create the database."));
    add(create_fields_list_,
        fixed("Create Database, Items of information list.",
              "Use Up Arrow and Down Arrow to review the fields you have added. Press Delete or "
              "use Remove Field to remove the selected field. Use Add Field to add another "
              "field. Press Control+S to create the database."));
    button(create_panel_, "Add Field", "define a field for the new database");
    button(create_panel_, "Remove Field", "remove the selected field");
    button(create_panel_, "Create Database", "save this new database");
    button(create_panel_, "Cancel", "leave the Create Database screen");
    screen(create_panel_, fixed("Create Database screen.",
                                "Enter a name for the database, add one or more fields, then "
                                "press Control+S to create it."));

    // Search
    add(search_ctrl_,
        fixed("Search edit field.",
              "Type the text to find and press Enter to search. Press Tab to move through the "
              "field check boxes and limit which fields are searched. When the database has date "
              "fields, Date from and Date to limit the search to a date range."));
    add(search_date_field_list_,
        fixed("Date field list.",
              "Use Up Arrow and Down Arrow to choose Any date field or one specific date field. "
              "Then type Date from, Date to, or both."));
    add(search_date_from_ctrl_,
        fixed("Date from edit field.",
              "Type the earliest date or year to include, such as 2026. Press Tab to move to "
              "Date to."));
    add(search_date_to_ctrl_,
        fixed("Date to edit field.",
              "Type the latest date or year to include, such as 2026. Press Enter or activate "
              "Search to start the search."));
    button(search_panel_, "Search", "show matching records");
    // A worked case with the extra sentence: the body reads "Tab to Cancel and press Enter or
    // Space to return to results without searching. Escape also cancels."
    button(search_panel_, "Cancel", "return to results without searching", "Escape also cancels.");
    screen(search_panel_, fixed("Search screen.",
                                "Search the current database by text, in the fields you select, "
                                "with an optional date range."));

    // Choose Database
    add(choose_database_list_,
        fixed("Choose Database, Databases list.",
              "Use Up Arrow and Down Arrow to choose a database. Press Enter or Numpad Enter to "
              "open it. Press Escape to leave this screen."));
    button(choose_panel_, "Open", "open the selected database");
    button(choose_panel_, "Cancel", "return without changing databases");
    screen(choose_panel_,
           fixed("Choose Database screen.", "Choose a database and press Enter to open it."));

    // Manage Databases
    add(manage_database_list_,
        fixed("Manage Databases, Databases list.",
              "Use Up Arrow and Down Arrow to choose a database. Press Delete to delete the "
              "selected database after confirming. Use Change Fields to edit its fields, Set "
              "Default to make it the default, and OK to return to results."));
    button(manage_panel_, "Add Database", "create another database");
    button(manage_panel_, "Change Fields", "edit the fields for the selected database");
    // The search is limited to manage_panel_, so this does not meet the "Delete" button of the
    // Change Fields panel, which is registered separately with another purpose.
    button(manage_panel_, "Delete", "delete the selected database after confirming");
    button(manage_panel_, "Set Default", "make the selected database the default");
    button(manage_panel_, "OK", "return to results");
    screen(manage_panel_, fixed("Manage Databases screen.",
                                "Choose a database, then add a database, change fields, delete, "
                                "set the default, or press OK."));

    // Change Fields
    add(fields_list_, fixed("Change Fields, Items of information list.",
                            "Use Up Arrow and Down Arrow to choose a field. Use Edit to change "
                            "it and Delete to delete it. Press Alt+U and Alt+D to move it. Press "
                            "Control+S to save all field changes."));
    button(fields_panel_, "Add", "add a new field");
    button(fields_panel_, "Edit", "change the selected field");
    button(fields_panel_, "Delete", "remove the selected field");
    button(fields_panel_, "Move Up", "move the selected field earlier in the entry form");
    button(fields_panel_, "Move Down", "move the selected field later in the entry form");
    // The further sentence tells of the key that does the same as the button, so it has to be kept
    // in step with the window's shortcuts.
    button(fields_panel_, "Save", "save all field changes", "Control+S also saves.");
    button(fields_panel_, "Cancel", "leave without saving field changes");
    screen(fields_panel_, fixed("Change Fields screen.",
                                "Add, edit, delete or reorder the fields, then press Control+S to "
                                "save."));

    // Field Details
    add(field_name_ctrl_, fixed("Field Details, Field name edit field.",
                                "Type the field name the screen reader should speak when users "
                                "enter information for this "
                                "field."));
    add(field_type_list_,
        fixed("Field Details, Field type list.",
              "Use Up Arrow and Down Arrow to choose the field type. Choose Multi-line Edit Field "
              "for longer text such as notes or a synopsis. Choose Radio Buttons or Combo Box "
              "when users should choose one value from a list."));
    add(field_required_check_,
        fixed("This field must contain information check box.",
              "Press Space to change whether users must complete this field before saving an "
              "entry."));
    add(field_show_check_,
        fixed("Show this field in results check box.",
              "Press Space to change whether this field is shown as a column of the Results "
              "list."));
    add(field_help_ctrl_, fixed("Help Text for the screen reader to say edit field.",
                                "Type brief guidance the screen reader should speak when this "
                                "field receives focus. This is "
                                "separate from Context Sensitive Help."));
    add(field_choices_ctrl_,
        fixed("Choices edit field.",
              "Type choices for Combo Box or Radio Buttons fields. Separate choices with "
              "semicolons."));
    button(field_detail_panel_, "OK", "save this field");
    button(field_detail_panel_, "Cancel", "return without saving this field");
    screen(field_detail_panel_, fixed("Field Details screen.",
                                      "Enter the field name, choose the field type, set the "
                                      "options, then press OK."));

    // Sort Entries
    add(sort_field_list_, fixed("Sort Entries, Sort by list.",
                                "Use Up Arrow and Down Arrow to choose the field used for "
                                "sorting."));
    // The two direction buttons form one choice, so both are given the same text, whichever of
    // them has the focus.
    for (wxWindow* radio :
         {static_cast<wxWindow*>(sort_ascending_), static_cast<wxWindow*>(sort_descending_)})
        add(radio, fixed("Sort direction radio buttons.",
                         "Use Up Arrow and Down Arrow to choose Ascending or Descending."));
    button(sort_panel_, "Sort", "sort the entries");
    button(sort_panel_, "Cancel", "return to results without sorting");
    screen(sort_panel_,
           fixed("Sort Entries screen.", "Choose a field and a direction, then activate Sort."));

    // Advanced Filter
    add(filter_field_list_, fixed("Advanced Filter, Field list.",
                                  "Use Up Arrow and Down Arrow to choose the field the condition "
                                  "tests."));
    // Not to be confused with filter_conditions_list_ below: this list chooses how the field is
    // compared, while that one holds the conditions already added.
    add(filter_condition_list_, fixed("Advanced Filter, Condition list.",
                                      "Use Up Arrow and Down Arrow to choose how the field is "
                                      "compared."));
    add(filter_value_ctrl_, fixed("Advanced Filter, Value edit field.",
                                  "Type the value to compare with. Press Enter to add the "
                                  "condition."));
    // The typed value and the list of values are separate controls, so each is registered, and the
    // one that has the focus decides which text is given.
    add(filter_value_choice_,
        fixed("Advanced Filter, Value list.", "Use Up Arrow and Down Arrow to choose the value."));
    add(filter_second_value_ctrl_,
        fixed("Advanced Filter, Second value edit field.",
              "For a between condition, type the second date or year. Press Enter to add the "
              "condition."));
    add(filter_conditions_list_,
        fixed("Advanced Filter, Conditions list.",
              "Review the conditions you have added. Press Delete to remove the selected "
              "condition. Use Apply Filter to show matching records."));
    button(advanced_filter_panel_, "Add Condition", "add the current condition to the filter");
    button(advanced_filter_panel_, "Remove Condition", "remove the selected condition");
    button(advanced_filter_panel_, "Apply Filter", "show matching records");
    button(advanced_filter_panel_, "Cancel", "return to results without applying changes");
    screen(advanced_filter_panel_,
           fixed("Advanced Filter screen.",
                 "Choose a field, a condition and a value, add one or more conditions, then "
                 "activate Apply Filter."));

    // Options
    add(options_location_ctrl_,
        fixed("Options, Data location edit field.",
              "Type or review the base folder for Quilmo Database data. Browse can choose a "
              "folder. OK saves changes."));
    // The label must match the button's whole text apart from its mnemonic. If dots were added
    // after "Browse" on the button alone, this lookup would find nothing and the Options screen
    // text would be given.
    button(options_panel_, "Browse", "open the desktop's folder chooser");
    button(options_panel_, "Restore to Location Default", "use the portable default data location");
    button(options_panel_, "OK", "save Options");
    button(options_panel_, "Cancel", "return to results without saving Options");
    screen(options_panel_, fixed("Options screen.",
                                 "Review or change the data location, then press OK or Cancel."));
}

}  // namespace quilmo::database
