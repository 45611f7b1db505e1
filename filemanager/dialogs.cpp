/*
 * Builds the file manager's Properties, Find and Options windows and hands out the records for its
 * Command Centre and help window. Each constructor lays out its controls through a shell::Form,
 * attaches help texts, finishes the form and then ties the where-am-I sentence to the Say
 * callback. Those sentences are composed from the controls' present state on each call, so they
 * follow focus and typing. Callers read the user's choices back through methods such as
 * filter_key, search_text and values; nothing here saves settings.
 */
#include "filemanager/dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/settings.h"
#include "filemanager/variant.h"
#include "shell/command_centre_record.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"
#include "shell/where_am_i.h"

namespace quilmo::filemanager {

using shell::wx;

namespace {

// Joins the parts with CRLF, with none after the last: {"a", "b"} gives "a\r\nb". The break is
// added only once there is text, so an empty first part would leave no blank line.
std::string lines(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* p : parts) {
        if (!out.empty()) out += "\r\n";
        out += p;
    }
    return out;
}

// Trimmed here so that spaces alone count as empty: the where-am-I sentences then say "blank", and
// search_text and values hand out the same trimmed text.
std::string text_of(const wxTextCtrl* field) {
    return base::python_strip(field->GetValue().utf8_string());
}

bool focused(const wxWindow* control) {
    return shell::focus_within(wxWindow::FindFocus(), const_cast<wxWindow*>(control));
}

// Passes the dialog's sentence on as a function, not as text, so that it can reflect the state at
// the time it is asked for. The callers' lambdas capture the dialog, so the binding must not
// outlive it. An empty Say is allowed; the sentence then goes nowhere.
void bind_where_am_i(wxDialog* dialog, std::function<std::string()> sentence, const Say& say) {
    shell::bind_where_am_i(dialog, std::move(sentence), [say](const std::string& text) {
        if (say) say(text);
    });
}

}  // namespace

const shell::ContextHelpVariant& file_manager_help_variant() {
    return quilmo_file_manager_variant().context_help;
}

const shell::CommandCentreSpec& file_manager_palette() {
    static const shell::CommandCentreSpec spec = [] {
        shell::CommandCentreTable t;
        t.rules.match = shell::MatchRule::AllWords;
        t.rules.blank_lists_all = true;
        t.rules.field_enter = shell::FieldEnterRule::SelectedRow;
        t.rules.first_row_when_none_selected = true;
        t.field_keys = true;
        t.nothing_to_run = "No matching command.";
        t.list_selected = "{name}, {position} of {count}";
        t.list_unselected = "";
        t.list_empty = "no matching commands";
        t.sentence_end = ".";
        auto& h = t.help;
        h.list = lines({"This is the Matching commands list in Quilmo Command Centre.",
                        "Use Up Arrow and Down Arrow to review matching commands.",
                        "Press Enter or Numpad Enter to run the selected command.",
                        "Press Escape to close Quilmo Command Centre without running a command."});
        h.field =
            lines({"This is the Command field in Quilmo Command Centre.",
                   "Type a command name or related word to filter the matching commands list.",
                   "Tab to Matching commands to review the results.",
                   "Press Enter to run the first matching command, or press Escape to close Quilmo "
                   "Command "
                   "Centre."});
        // Copied from the field's text, so this must stay below the assignment of h.field; placed
        // above it, it would copy an unset text.
        h.other = h.field;
        t.layout.width = 520;
        t.layout.height = 420;
        t.layout.border = 8;
        return shell::command_centre_record(t);
    }();
    return spec;
}

// --- Properties ---------------------------------------------------------------

PropertiesDialog::PropertiesDialog(wxWindow* parent, const std::string& name,
                                   const std::vector<std::string>& text, Say say)
    : wxDialog(parent, wxID_ANY, "Properties", wxDefaultPosition, wxSize(640, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      name_(name) {
    shell::Form form(this);
    // One line for each entry of text, joined by CRLF. Read-only but still focusable, so the
    // details can be reviewed with the arrow keys; without wrapping, a long path stays on one
    // line.
    details_ =
        new wxTextCtrl(form.panel(), wxID_ANY, wx(base::join(text, "\r\n")), wxDefaultPosition,
                       wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    form.add(details_, "File properties", 1);
    form.buttons({{wxID_CANCEL, "&Close", "Close"}});
    form.help(
        details_,
        lines(
            {"This is the Properties window for the focused file or folder.",
             "The read-only edit field contains the name, type, size, location, dates, full path, "
             "and media length where available.",
             "Use Up Arrow and Down Arrow to review the details line by line.",
             "Press Control+Home to move to the start, or Control+End to move to the end.",
             "Press Escape to close Properties."}));
    form.finish("Properties of the focused file or folder.", file_manager_help_variant());
    // Enter closes it as Escape does, also from the details.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Only a plain Enter, from the main keys or the number pad, closes the window; a
        // combination such as Ctrl+Enter falls through. The hook gets key presses before the text
        // control does.
        if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
            !event.HasAnyModifiers())
            return shell::end_dialog(this, wxID_CANCEL);
        // Without Skip the hook would swallow the other keys, and the arrow keys would no longer
        // move through the details.
        event.Skip();
    });
    bind_where_am_i(
        this, [this] { return where_am_i_text(); }, say);
    SetSize(wxSize(640, 420));
    details_->SetFocus();
}

std::string PropertiesDialog::where_am_i_text() const {
    return "Properties, File properties, " + name_ + ".";
}

// --- Find ---------------------------------------------------------------------

FindDialog::FindDialog(wxWindow* parent, const std::string& previous_filter, Say say)
    : wxDialog(parent, wxID_ANY, "Find") {
    shell::Form form(this);
    text_ = form.text("&Search text");
    std::vector<std::string> labels;
    // Row 0 stands when previous_filter matches no key in the table, so an outdated or empty value
    // still gives a selection.
    int selection = 0;
    // Labels go in by table order, one for each filter, so row i of the choice is
    // SEARCH_FILTERS[i]. filter_key and where_am_i_text index the table by the selected row;
    // sorting the labels or leaving one out would make them name the wrong filter.
    for (std::size_t i = 0; i < SEARCH_FILTERS.size(); ++i) {
        labels.push_back(SEARCH_FILTERS[i].label);
        if (previous_filter == SEARCH_FILTERS[i].key) selection = static_cast<int>(i);
    }
    filter_ = form.choice("&Restrict search", labels, selection);
    const auto buttons =
        form.buttons({{wxID_OK, "&Find", "Find"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    find_ = buttons[0];
    form.help(
        filter_,
        lines(
            {"This is the Restrict search combo box.",
             "Use Up Arrow and Down Arrow to choose what kind of item to find.",
             "All searches every file and folder name. Audio, Document, Folder, Image, Video, and "
             "Archive restrict the results.",
             "Tab to Find and press Enter or Space to start the search."}));
    const std::string field_help = lines(
        {"This is the Search text field.",
         "Type part or all of a file or folder name to search beneath the current folder.",
         "Use quotation marks for an exact name search. Without quotation marks, the search "
         "matches part of "
         "the name.",
         "Tab to Restrict search to narrow the kind of item, or press Enter to start the search."});
    form.help(text_, field_help);
    form.finish([field_help] { return field_help; }, file_manager_help_variant());
    bind_where_am_i(
        this, [this] { return where_am_i_text(); }, say);
    text_->SetFocus();
}

std::string FindDialog::search_text() const { return text_of(text_); }

std::string FindDialog::filter_key() const {
    // GetSelection is -1 with no row chosen. Both ends are checked before the index is used, so
    // the result is then "all" and not a read outside the table.
    const int chosen = filter_->GetSelection();
    if (chosen < 0 || chosen >= static_cast<int>(SEARCH_FILTERS.size())) return "all";
    return SEARCH_FILTERS[static_cast<std::size_t>(chosen)].key;
}

std::string FindDialog::where_am_i_text() const {
    // Only the filter is asked about; with focus on the field or on a button, the sentence
    // describes the search text.
    if (platform::holds_focus(filter_)) {
        const int chosen = filter_->GetSelection();
        const std::string label = chosen < 0
                                      ? std::string("All")
                                      : SEARCH_FILTERS[static_cast<std::size_t>(chosen)].label;
        return "Find, Restrict search, " + label + ".";
    }
    const std::string text = search_text();
    return "Find, Search text, " + (text.empty() ? std::string("blank") : text) + ".";
}

// --- Options ------------------------------------------------------------------

OptionsDialog::OptionsDialog(wxWindow* parent, const OptionsValues& v,
                             std::function<std::string()> browse_start, Say say)
    : wxDialog(parent, wxID_ANY, "Options"), browse_start_(std::move(browse_start)) {
    shell::Form form(this);
    // The labels given here are also what where_am_i_text speaks, as it reads them back from the
    // boxes; rewording one changes both.
    full_path_ = form.check("Show full path in title bar", v.show_full_path_title);
    app_name_ =
        form.check("Remove Quilmo File Manager from title bar", v.remove_app_name_from_title);
    confirmation_ = form.check("Do not provide confirmation dialog when deleting a file",
                               v.skip_delete_confirmation);
    const shell::PathRow row = form.path_row("Start &folder", v.start_folder, "&Browse",
                                             "Browse for start folder", 0, "Start folder");
    start_folder_ = row.text;
    browse_ = row.browse;
    const auto buttons =
        form.buttons({{wxID_OK, "&Save", "Save"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    save_ = buttons[0];
    form.help(full_path_,
              lines({"This option controls whether the title bar shows the full folder path.",
                     "Press Space to check or uncheck it.",
                     "Showing the full path can help you know exactly where you are."}));
    form.help(
        app_name_,
        lines({"This option controls whether the words Quilmo File Manager are removed from the "
               "title bar.",
               "Press Space to check or uncheck it.",
               "Removing the app name can reduce repeated speech when moving between folders."}));
    form.help(
        confirmation_,
        lines({"This option controls delete confirmation.", "Press Space to check or uncheck it.",
               "If checked, Delete and Shift+Delete act immediately without asking for "
               "confirmation."}));
    form.help(
        start_folder_,
        lines({"This is the Start folder field.",
               "Type the folder where Quilmo File Manager should open during a normal launch.",
               "A folder passed from the Run dialog or a shortcut still overrides this setting for "
               "that launch.",
               "Tab to Browse to choose a folder using the desktop's folder chooser."}));
    form.help(browse_, lines({"This is the Browse button for the Start folder setting.",
                              "Press Enter or Space to choose the startup folder using the "
                              "desktop's folder chooser."}));
    const std::string other =
        lines({"This is the Options window.", "Use Tab and Shift+Tab to move through settings.",
               "Use Space on checkboxes.",
               "Press Enter on Save to keep changes, or press Escape to close without saving."});
    form.finish([other] { return other; }, file_manager_help_variant());
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    bind_where_am_i(
        this, [this] { return where_am_i_text(); }, say);
    full_path_->SetFocus();
}

// Picks where the folder chooser opens: first the callback's folder, if a callback was given, then
// the field's own text in its place when folder_from_setting accepts it. A text it does not accept
// leaves the callback's answer standing.
void OptionsDialog::on_browse() {
    std::string start = browse_start_ ? browse_start_() : std::string();
    if (const auto folder = folder_from_setting(Json(text_of(start_folder_))))
        start = folder->string();
    // No result leaves the field as it was. ChangeValue sets the text without sending the
    // text-changed event that SetValue would.
    if (const auto chosen = shell::choose_existing_folder(
            this, "Choose the folder File Manager should open at startup.", start))
        start_folder_->ChangeValue(wx(*chosen));
    start_folder_->SetFocus();
}

// Filled by position, so the order must be that of the fields in OptionsValues: three of them are
// bool, and a swap would compile without complaint. The folder is given as typed, apart from
// trimming; whether it exists is not checked here.
OptionsValues OptionsDialog::values() const {
    return {full_path_->GetValue(), app_name_->GetValue(), confirmation_->GetValue(),
            text_of(start_folder_)};
}

std::string OptionsDialog::where_am_i_text() const {
    for (const wxCheckBox* box : {full_path_, app_name_, confirmation_})
        if (focused(box))
            return "Options, " + box->GetLabel().utf8_string() + ", " +
                   (box->GetValue() ? "checked" : "not checked") + ".";
    if (focused(start_folder_)) {
        const std::string text = text_of(start_folder_);
        return "Options, Start folder, " + (text.empty() ? std::string("blank") : text) + ".";
    }
    // For the buttons, and whatever else has focus, the accessible name is spoken. With no focus,
    // or a control without a name, the result is "Options, Options."
    wxWindow* focus = wxWindow::FindFocus();
    const std::string name = focus ? platform::accessible_name(focus).utf8_string() : std::string();
    return "Options, " + (name.empty() ? std::string("Options") : name) + ".";
}

}  // namespace quilmo::filemanager
