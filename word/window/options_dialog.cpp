/*
 * Builds the four-tab options dialog from an OptionsChoices value and, through choices(), reads
 * the controls back into a new one; saving the result is left to the caller. The where-am-I line
 * and the context help are both worked out from the control that has the focus when they are asked
 * for. The browse and restore buttons only change fields and the restore_default_location_ flag,
 * which choices() reports. Registering file entries and deleting formatted files take effect at
 * once, whether or not the dialog is later closed with OK. Messages to the user go through the
 * say_ callback.
 */
#include "word/window/options_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/file_registration.h"
#include "word/engine/variant.h"
#include "word/window/main_row_keys.h"
#include "word/window/window_texts.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// These limits feed the spin control, the clamp on the incoming value, the where-am-I line and the
// help text, so a change here keeps all four in agreement.
constexpr int MIN_RECENT = 5;
constexpr int MAX_RECENT = 50;
constexpr const char* HELP_FIRST_LINE = "This is the Options dialog.";

// Supplies the state word that where_am_i_text() puts after a check box's name.
std::string checked_word(const wxCheckBox* box) {
    return box->GetValue() ? "checked" : "not checked";
}

// Only a count of one goes without the "s", so zero reads as "0 formatted files".
std::string plural(size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Fills the controls from v and keeps no reference to it. The say callback is stored for the
// handlers, so whatever it captures has to last as long as the dialog.
OptionsDialog::OptionsDialog(wxWindow* parent, const OptionsChoices& v,
                             std::function<void(const std::string&)> say)
    : wxDialog(parent, wxID_ANY, "Options"), say_(std::move(say)) {
    shell::Form form(this);
    // The notebook sits on the outer form's panel, and each block below builds one page with a
    // form of its own. The order of the pages is the order of OPTIONS_TAB_TITLES, and select_tab()
    // relies on it.
    notebook_ = new wxNotebook(form.panel(), wxID_ANY);
    form.add(notebook_, "Options", 1);
    {
        shell::Form page = form.page(notebook_, OPTIONS_TAB_TITLES[0]);
        restore_last_position_ = page.check("Restore last cursor position when opening documents",
                                            v.restore_last_position);
        // The incoming count is clamped before it reaches the control, so a value of 2 starts as 5
        // and a value of 80 starts as 50. choices() then returns the adjusted number even if the
        // user never touches it.
        recent_count_ = new wxSpinCtrl(page.panel(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, wxSP_ARROW_KEYS, MIN_RECENT, MAX_RECENT,
                                       std::clamp(v.recent_file_count, MIN_RECENT, MAX_RECENT));
        page.add(recent_count_, "Number of recent files", 0, "Number of recent files");
        save_folder_ = page.text("Default document save folder", v.default_save_folder);
        browse_save_folder_ = page.button("Browse for save folder", wxID_ANY,
                                          "Browse for default document save folder");
        // The stored key is normalized first and then turned into a position in the label list.
        // choices() makes the reverse trip from position to key.
        save_format_ = page.choice("Default save format", save_format_labels(),
                                   save_format_index(normalize_save_format(v.default_save_format)));
        suggest_first_line_ =
            page.check("Suggest first line as file name", v.suggest_first_line_filename);
        preserve_formatting_ = page.check("Create Quilmo formatted file for plain text formatting",
                                          v.preserve_text_formatting);
        simplified_dialogs_ =
            page.check("Use simplified Open and Save dialogs", v.simplified_file_dialogs);
        page.finish();
    }
    {
        shell::Form page = form.page(notebook_, OPTIONS_TAB_TITLES[1]);
        speak_indentation_ =
            page.check("Speak document composition indentation level when moving by line",
                       v.speak_indentation_level);
        speak_code_indentation_ =
            page.check("Speak code indentation when moving by line", v.speak_code_indentation);
        word_wrap_ = page.check("Word wrap", v.word_wrap);
        announce_notes_ = page.check("Announce Quilmo Document Notes when moving by line",
                                     v.announce_document_notes);
        page.finish();
    }
    {
        shell::Form page = form.page(notebook_, OPTIONS_TAB_TITLES[2]);
        review_changes_ = page.check("Review individual ChatGPT changes before applying",
                                     v.review_chatgpt_changes);
        preview_replacement_ = page.check("Preview full ChatGPT result before applying",
                                          v.preview_chatgpt_replacement);
        page.finish();
    }
    {
        shell::Form page = form.page(notebook_, OPTIONS_TAB_TITLES[3]);
        // The field is editable, so a location can be typed as well as picked with the buttons
        // beside it.
        data_location_ = page.text("QuilmoWord data location", v.data_location);
        browse_location_ = page.button("&Browse", wxID_ANY, "Browse for QuilmoWord data location");
        restore_location_ =
            page.button("Restore to Location &Default", wxID_ANY, "Restore to location default");
        register_entries_ = page.button("Register File Explorer entries");
        delete_formatted_ = page.button("Delete formatted files");
        page.finish();
    }
    form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    // Help is built when it is requested rather than here, because its content depends on the
    // focus at that moment.
    form.finish([this] { return context_help_text(); }, quilmo_word_variant().context_help);
    // Only the width has a minimum; -1 leaves the height unconstrained. It is set before Fit() so
    // that fitting takes it into account.
    SetMinSize(wxSize(620, -1));
    Fit();
    CentreOnParent();

    // The handlers are bound after every page is built, since the button pointers must exist by
    // then.
    browse_save_folder_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_save_folder(); });
    browse_location_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_data_location(); });
    restore_location_->Bind(wxEVT_BUTTON,
                            [this](wxCommandEvent&) { on_restore_default_location(); });
    register_entries_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_register_file_explorer(); });
    delete_formatted_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete_formatted_files(); });
    // The character hook on the dialog sees a key before the focused control does, so the tab
    // shortcuts also work from inside text fields.
    Bind(wxEVT_CHAR_HOOK, &OptionsDialog::on_char_hook, this);
    // Starts on the first setting of the first tab, the same control that select_tab(1) focuses.
    restore_last_position_->SetFocus();
}

// Takes a snapshot of the controls as they stand and changes nothing, so it can be called more
// than once. The controls must still exist, which means calling it before the dialog is destroyed.
OptionsChoices OptionsDialog::choices() const {
    OptionsChoices c;
    c.restore_last_position = restore_last_position_->GetValue();
    c.recent_file_count = recent_count_->GetValue();
    // Surrounding white space is dropped, so a field holding only spaces comes back as an empty
    // string.
    c.default_save_folder = base::trim(save_folder_->GetValue().utf8_string());
    const int format = save_format_->GetSelection();
    // The position in the choice is used directly as an index into save_as_formats(), so the
    // labels from save_format_labels() must keep the same order. No selection gives the default
    // format, since -1 cannot be used as an index.
    c.default_save_format = format == wxNOT_FOUND
                                ? std::string(DEFAULT_SAVE_FORMAT)
                                : save_as_formats()[static_cast<size_t>(format)].key;
    c.suggest_first_line_filename = suggest_first_line_->GetValue();
    c.preserve_text_formatting = preserve_formatting_->GetValue();
    c.review_chatgpt_changes = review_changes_->GetValue();
    c.preview_chatgpt_replacement = preview_replacement_->GetValue();
    c.announce_document_notes = announce_notes_->GetValue();
    c.simplified_file_dialogs = simplified_dialogs_->GetValue();
    c.speak_indentation_level = speak_indentation_->GetValue();
    c.speak_code_indentation = speak_code_indentation_->GetValue();
    c.word_wrap = word_wrap_->GetValue();
    c.data_location = data_location_->GetValue().utf8_string();
    // Reported next to the path so the caller can tell a request for the default location from a
    // path that was chosen.
    c.restore_default_location = restore_default_location_;
    return c;
}

// Tabs are numbered from 1, as in the shortcuts; other numbers are ignored. For 3, the page at
// index 2 is shown, the focus goes to first[2], the review check box, and the title at index 2 is
// announced.
void OptionsDialog::select_tab(int number) {
    if (number < 1 || number > 4) return;
    // The page is switched before the focus is set, because a control on a hidden page cannot
    // usefully take the focus.
    notebook_->SetSelection(static_cast<size_t>(number - 1));
    // Holds the first control of each page in page order. A new first control or a new tab has to
    // be entered here too, along with the upper limit of 4 here and in on_char_hook().
    wxWindow* first[] = {restore_last_position_, speak_indentation_, review_changes_,
                         data_location_};
    wxWindow* target = first[number - 1];
    if (target)
        target->SetFocus();
    else
        notebook_->SetFocus();
    say_(std::string("Options, ") + OPTIONS_TAB_TITLES[number - 1]);
}

// Handles Control+Shift with 1 to 4 and with I, and skips every other key so that typing, Tab,
// Enter and Escape keep working.
void OptionsDialog::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool ctrl_shift = event.ControlDown() && event.ShiftDown() && !event.AltDown();
    if (ctrl_shift) {
        // The digit comes from main_row_digit() rather than from the key code. Digits outside 1 to
        // 4 fall through and are skipped at the end.
        if (const auto digit = main_row_digit(event); digit && *digit >= 1 && *digit <= 4) {
            select_tab(*digit);
            return;
        }
    }
    if (ctrl_shift && code == 'I') {
        say_(where_am_i_text());
        return;
    }
    event.Skip();
}

std::string OptionsDialog::where_am_i_text() const {
    // The const_cast is there because this const method passes the dialog as a non-const window;
    // the method itself changes nothing.
    wxWindow* focus = shell::focused_control_of(const_cast<OptionsDialog*>(this));
    auto is = [focus](wxWindow* control) { return shell::focus_within(focus, control); };
    // Check boxes share one sentence pattern, so they need only a name here. Controls that report
    // a value of another kind are handled one by one after the loop. A new check box missing from
    // this table would be announced as plain "Options".
    const std::pair<wxCheckBox*, const char*> boxes[] = {
        {restore_last_position_, "Restore last cursor position"},
        {speak_indentation_, "Speak document composition indentation level when moving by line"},
        {speak_code_indentation_, "Speak code indentation when moving by line"},
        {word_wrap_, "Word wrap"},
        {suggest_first_line_, "Suggest first line as file name"},
        {preserve_formatting_, "Create Quilmo formatted file for plain text formatting"},
        {review_changes_, "Review individual ChatGPT changes before applying"},
        {preview_replacement_, "Preview full ChatGPT result before applying"},
        {announce_notes_, "Announce Quilmo Document Notes when moving by line"},
        {simplified_dialogs_, "Use simplified Open and Save dialogs"},
    };
    for (const auto& [box, name] : boxes)
        if (is(box)) return std::string("Options, ") + name + ", " + checked_word(box);
    if (is(recent_count_))
        return "Options, Number of recent files, " + std::to_string(recent_count_->GetValue()) +
               ". Choose between " + std::to_string(MIN_RECENT) + " and " +
               std::to_string(MAX_RECENT) + ".";
    if (is(save_folder_)) {
        // Trimmed in the same way as in choices(), so a field of spaces is reported as "not set",
        // matching the empty value that would be returned.
        const std::string text = base::trim(save_folder_->GetValue().utf8_string());
        return "Options, Default document save folder, " + (text.empty() ? "not set" : text);
    }
    if (is(browse_save_folder_)) return "Options, Browse for default document save folder";
    if (is(save_format_))
        return "Options, Default save format, " + save_format_->GetStringSelection().utf8_string();
    if (is(data_location_))
        return "Options, QuilmoWord data location, " + data_location_->GetValue().utf8_string();
    if (is(browse_location_)) return "Options, Browse for QuilmoWord data location";
    if (is(restore_location_)) return "Options, Restore to location default";
    if (is(register_entries_)) return "Options, Register File Explorer entries";
    if (is(delete_formatted_)) return "Options, Delete formatted files";
    // Reached when the focus is on something without an entry, such as the tabs, OK or Cancel.
    return "Options";
}

// Assembles the opening line and then either the text of the focused control or, when no control
// matches, general advice on the keys.
std::string OptionsDialog::context_help_text() const {
    // Built from the constants, so the help reads "The range is 5 through to 50." and follows any
    // change to them.
    const std::string range_line =
        "Choose how many files are shown in the Recent Files list. "
        "The range is " +
        std::to_string(MIN_RECENT) + " through to " + std::to_string(MAX_RECENT) + ".";
    // Keyed by control pointer and therefore built on each call, as the pointers belong to this
    // dialog. An empty string in a text becomes a blank line when the parts are joined. A new
    // control needs an entry here, or it gets the general text.
    const std::vector<std::pair<wxWindow*, std::vector<std::string>>> texts = {
        {restore_last_position_,
         {"The focus is on Restore last cursor position when opening documents.",
          "When checked, QuilmoWord tries to reopen each document at the cursor position used "
          "last time."}},
        {speak_indentation_,
         {"The focus is on Speak document composition indentation level when moving by line.",
          "When checked, QuilmoWord announces paragraph indentation levels.", "",
          "Control+Alt+Right Arrow increases document composition indentation.",
          "Control+Alt+Left Arrow decreases document composition indentation.",
          "Each level is approximately half an inch.",
          "This is document formatting rather than spaces or tabs typed into the text."}},
        {speak_code_indentation_,
         {"The focus is on Speak code indentation when moving by line.",
          "When checked, QuilmoWord announces actual leading spaces and tab characters at the "
          "start of a line. This is useful when writing code, HTML, JSON, JAWS scripts, "
          "configuration files, and similar text."}},
        {word_wrap_,
         {"The focus is on Word wrap.",
          "When checked, long lines wrap within the document window. When unchecked, long lines "
          "continue horizontally, which can be useful for HTML, source code, logs, and other "
          "files where line structure matters."}},
        {recent_count_, {"The focus is on Number of recent files.", range_line}},
        {save_folder_,
         {"The focus is on Default document save folder.",
          "Type a folder path here if you want Save As to start in a preferred folder."}},
        {browse_save_folder_,
         {"The focus is on Browse for default document save folder.",
          "Press Enter or Space to choose the folder used as the starting point for Save As."}},
        {save_format_,
         {"The focus is on Default save format.",
          "Choose the file type QuilmoWord should suggest when saving a new composed document "
          "for the first time."}},
        {suggest_first_line_,
         {"The focus is on Suggest first line as file name.",
          "When checked, QuilmoWord uses the first non-empty line as the suggested filename when "
          "saving a new composed document."}},
        {preserve_formatting_,
         {"The focus is on Create Quilmo formatted file for plain text formatting.",
          "When checked, QuilmoWord saves a companion Quilmo formatted file beside plain text "
          "documents so QuilmoWord can restore formatting when the document is reopened."}},
        {review_changes_,
         {"The focus is on Review individual ChatGPT changes before applying.",
          "When checked, QuilmoWord shows a review dialog before ChatGPT Text Tools replace "
          "document text. You can accept or reject individual changes before applying them."}},
        {preview_replacement_,
         {"The focus is on Preview full ChatGPT result before applying.",
          "When checked, QuilmoWord shows the complete ChatGPT replacement text in an editable "
          "preview dialog.",
          "", "Tab moves to Accept.", "Enter or Space on Accept applies it.", "Escape cancels."}},
        {announce_notes_,
         {"The focus is on Announce Quilmo Document Notes when moving by line.",
          "When checked, QuilmoWord announces the name of a Quilmo Document Note when Up Arrow or "
          "Down Arrow lands on a line containing one."}},
        {simplified_dialogs_,
         {"The focus is on Use simplified Open and Save dialogs.",
          "When checked, QuilmoWord uses a simplified Quilmo dialog with a Path edit field, "
          "Folder list, Open or Save button, and Cancel button.",
          "", "Control+O opens the simplified Open dialog.",
          "Control+Shift+S opens the simplified Save As dialog.",
          "Uncheck this option to use the desktop's own file dialogs."}},
        {data_location_,
         {"The focus is on QuilmoWord data location.",
          "This is where QuilmoWord stores settings, backups, bookmarks, and related application "
          "data."}},
        {browse_location_,
         {"The focus is on Browse for QuilmoWord data location.",
          "Press Enter or Space to choose another data folder, such as a cloud storage folder."}},
        {restore_location_,
         {"The focus is on Restore to Location Default.",
          "Press Enter or Space to return QuilmoWord data storage to the standard QuilmoData "
          "location."}},
        {register_entries_,
         {"The focus is on Register File Explorer entries.",
          "Press Enter or Space to register QuilmoWord as an option for opening supported files "
          "from the desktop's file manager."}},
        {delete_formatted_,
         {"The focus is on Delete formatted files.",
          "Press Enter or Space to delete the saved Quilmo formatted files from the Formatted "
          "Files folder. This does not delete your documents."}},
    };
    wxWindow* focus = shell::focused_control_of(const_cast<OptionsDialog*>(this));
    std::vector<std::string> lines = {HELP_FIRST_LINE};
    bool found = false;
    for (const auto& [control, text] : texts)
        if (shell::focus_within(focus, control)) {
            // The first match ends the search, so the help describes one control only.
            lines.insert(lines.end(), text.begin(), text.end());
            found = true;
            break;
        }
    // Covers focus on the tabs, OK, Cancel or no known control.
    if (!found)
        lines.insert(
            lines.end(),
            {"Tab moves to the next setting.", "Shift+Tab moves to the previous setting.", "",
             "Enter or Space on OK saves changes.", "Escape closes without saving changes."});
    return base::join(lines, "\n");
}

// Opens the folder chooser at the folder already in the field. If no path can be made from the
// field, it starts in the home folder instead.
void OptionsDialog::on_browse_save_folder() {
    const auto cleaned = clean_optional_folder_path(save_folder_->GetValue().utf8_string());
    const std::string start = cleaned ? cleaned->string() : base::env("HOME");
    const auto chosen =
        shell::prompts().choose_folder(this, "Choose default document save folder", start);
    // Cancelling leaves the field and the focus untouched.
    if (!chosen) return;
    // ChangeValue() sets the text without sending a text event, unlike SetValue().
    save_folder_->ChangeValue(wxString::FromUTF8(*chosen));
    save_folder_->SetFocus();
}

void OptionsDialog::on_browse_data_location() {
    const auto cleaned = clean_location_path(data_location_->GetValue().utf8_string());
    // The fallback here is the data folder in use now, not the home folder.
    const std::string start = cleaned ? cleaned->string() : data_dir().string();
    const auto chosen =
        shell::prompts().choose_folder(this, "Choose QuilmoWord data location", start);
    if (!chosen) return;
    // A chosen folder overrides an earlier press of Restore. The flag is cleared only after the
    // cancel check, so backing out of the chooser keeps a pending restore.
    restore_default_location_ = false;
    data_location_->ChangeValue(wxString::FromUTF8(*chosen));
    data_location_->SetFocus();
}

// Records the request and shows the default path in the field. No data is moved here; the caller
// learns of the request from choices().
void OptionsDialog::on_restore_default_location() {
    restore_default_location_ = true;
    data_location_->ChangeValue(wxString::FromUTF8(default_data_dir().string()));
    data_location_->SetFocus();
}

// Runs the registration immediately. A failure thrown as std::exception is shown in an error box
// and then announced; the return keeps the success message from following it.
void OptionsDialog::on_register_file_explorer() {
    try {
        register_file_explorer_entries();
    } catch (const std::exception& error) {
        shell::show_error_box(
            this, std::string("Could not register File Explorer entries.\n\n") + error.what(),
            PROGRAM_TITLE);
        say_("Could not register File Explorer entries");
        return;
    }
    say_("File Explorer entries registered");
    register_entries_->SetFocus();
}

// Collects the matching files, asks once for all of them and deletes only after a Yes. Collecting
// first gives the question its count and avoids removing entries from the folder while it is being
// walked.
void OptionsDialog::on_delete_formatted_files() {
    const fs::path folder = data_dir() / FORMATTED_FILES_FOLDER_NAME;
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing: the error is set, the loop
    // body never runs, and the user hears that there is nothing to delete. Subfolders are not
    // entered.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && it->path().extension() == ".quilmoformat")
            files.push_back(it->path());
    if (files.empty()) {
        say_("No formatted files to delete");
        delete_formatted_->SetFocus();
        return;
    }
    shell::Question question;
    question.message = "Delete " + std::to_string(files.size()) + " Quilmo formatted file" +
                       plural(files.size()) + "?";
    question.title = PROGRAM_TITLE;
    // Any answer other than Yes counts as a refusal, and the focus returns to the button.
    if (shell::prompts().ask(this, question) != shell::Answer::Yes) {
        delete_formatted_->SetFocus();
        return;
    }
    size_t deleted = 0;
    for (const fs::path& file : files) {
        // Each file gets its own error_code, so one that cannot be removed does not stop the rest.
        std::error_code ignored;
        // remove() returns false on failure and also when the file has already gone, so the
        // announced number is what was really deleted. With three files found and one failing, the
        // message is "Deleted 2 formatted files".
        if (fs::remove(file, ignored)) ++deleted;
    }
    say_("Deleted " + std::to_string(deleted) + " formatted file" + plural(deleted));
    delete_formatted_->SetFocus();
}

}  // namespace quilmo::word
