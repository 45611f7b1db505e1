/*
 * Builds the controls of the notes dialogs, wires their keys and turns what the user picked into
 * plain values. A constructor lays out its controls through shell::Form, binds the handlers and
 * sets the first focus; handlers then finish through shell::end_dialog with wxID_OK, wxID_CANCEL
 * or RESTORE_BACKUP_ID. The getters read the live controls, so an opener has to call them while
 * the dialog object still exists. Where rows stand for data, the link is the row index, so the
 * list and its vector must keep the same order. Help text is built when it is asked for, in places
 * from the focused control or the selected row. The control pointers belong to the wxWidgets
 * window tree and stay null where a form leaves a control out.
 */
#include "notes/notes_dialogs.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "notes/notes_location.h"
#include "notes/notes_shell_ui.h"
#include "notes/variant.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"
#include "shell/prompts.h"

namespace quilmo::notes {

// The id is allocated when the program starts, from the range wxWidgets keeps for generated ids,
// so it cannot equal wxID_OK or wxID_CANCEL. It is not a compile-time constant: compare against it
// with if, as it cannot be a case label. The header's extern declaration is what gives this const
// external linkage.
const int RESTORE_BACKUP_ID = wxWindow::NewControlId();

namespace {

using shell::help_lines;
using shell::wx;

const shell::ContextHelpVariant& help_variant() { return quilmo_notes_variant().context_help; }

// The help methods are const but the focus lookup takes a non-const window, hence the cast.
wxWindow* focus_in(const wxWindow* dialog) {
    return shell::focused_control_of(const_cast<wxWindow*>(dialog));
}

// Enter with Shift, Ctrl or Alt held does not count, so such combinations go on to the normal key
// handling.
bool is_enter(const wxKeyEvent& event) {
    return (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
           !event.HasAnyModifiers();
}

// Enter and keypad Enter in the list, and a double click, end the dialog with OK.
void accept_from_list(wxDialog* dialog, wxListBox* list, std::function<void()> accept = {}) {
    // The lambda holds copies of the dialog pointer and of accept, because the handlers below run
    // long after this function has returned. When accept is given it replaces the OK ending
    // entirely, and closing the dialog is then its own business.
    auto run = [dialog, accept] {
        if (accept)
            accept();
        else
            shell::end_dialog(dialog, wxID_OK);
    };
    list->Bind(wxEVT_LISTBOX_DCLICK, [run](wxCommandEvent&) { run(); });
    list->Bind(wxEVT_KEY_DOWN, [run](wxKeyEvent& event) {
        if (is_enter(event)) {
            run();
            return;
        }
        // Without Skip the list would lose its other keys, such as the arrows and typing to find a
        // row.
        event.Skip();
    });
}

std::string selection_sentence(wxListBox* list) { return selected_list_item_text(list); }

}  // namespace

// ---- TextEntryDialog ----

TextEntryDialog::TextEntryDialog(wxWindow* parent, const std::string& title,
                                 const std::string& prompt, const std::string& value)
    : wxDialog(parent, wxID_ANY, wx(title)), prompt_(prompt) {
    shell::Form form(this);
    // With wxTE_PROCESS_ENTER the field receives Enter itself instead of leaving it to the default
    // button, which is why a wxEVT_TEXT_ENTER handler is bound below to end the dialog.
    text_ = form.text(prompt, value, wxTE_PROCESS_ENTER);
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.finish([this] { return context_help_text(); }, help_variant());
    Fit();
    // The width is at least 360 and the height has no minimum. A fitted width of 300 gives a
    // minimum of 360 and the next line widens the dialog to match; a fitted width of 500 becomes
    // the minimum and the size is left alone.
    SetMinSize(wxSize(std::max(360, GetSize().GetWidth()), -1));
    if (GetSize().GetWidth() < 360) SetSize(360, GetSize().GetHeight());
    CentreOnParent();
    text_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    text_->SetFocus();
    // The starting value is selected whole, so typing replaces it at once.
    text_->SelectAll();
}

// OK is accepted with an empty field too, so the opener must be ready for an empty string.
std::string TextEntryDialog::get_value() const {
    return base::python_strip(text_->GetValue().utf8_string());
}

// The prompt given to the constructor is reused as the field's name: a prompt of "Title" gives
// "Type text in the Title edit field."
std::string TextEntryDialog::context_help_text() const {
    return help_lines({"This is the " + GetTitle().utf8_string() + " dialog.",
                       "Type text in the " + prompt_ + " edit field.",
                       "Press Enter to accept it, or press Escape to cancel."});
}

// ---- OptionsDialog ----

OptionsDialog::OptionsDialog(wxWindow* parent, const std::string& mode, bool confirm_deletion,
                             const std::string& recording_format, const std::string& export_folder,
                             bool first_run, const fs::path& active_data_dir,
                             std::vector<fs::path> backups)
    : wxDialog(parent, wxID_ANY, first_run ? "Choose QuilmoNotes Mode" : "QuilmoNotes Options"),
      first_run_(first_run),
      active_data_dir_(active_data_dir) {
    // backups_ is filled in the order given, and the list rows are later made from it, so row n of
    // the list is backups_[n]. The search with rfind at position 0 is a starts-with test: a file
    // name that has BACKUP_PREFIX further in still gets its name added to the label.
    for (const fs::path& backup : backups) {
        std::string label = friendly_backup_datetime(backup);
        // A copy kept of a damaged file is told apart from the backups by its name.
        if (backup.filename().string().rfind(BACKUP_PREFIX, 0) != 0)
            label += ", " + backup.filename().string();
        backups_.emplace_back(std::move(label), backup);
    }
    shell::Form form(this);
    form.note("Choose how QuilmoNotes should open. No notes are deleted when you change mode.");
    // wxRB_GROUP starts a new group and the next radio button joins it by being created straight
    // after without the flag. Putting another radio button between them, or giving the second one
    // the flag, would change which buttons exclude each other.
    advanced_ = new wxRadioButton(form.panel(), wxID_ANY,
                                  "Advanced Notes. Categories, attachments, web links, related "
                                  "notes, fields, export, and power-user features.",
                                  wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    form.add(advanced_, "Advanced Notes");
    simple_ = new wxRadioButton(form.panel(), wxID_ANY,
                                "Simple Notes. A plain top-level notes list and note text only.");
    form.add(simple_, "Simple Notes");
    shell::give_radio_keys({advanced_, simple_});
    (mode == MODE_SIMPLE ? simple_ : advanced_)->SetValue(true);
    shell::give_radio_keys({advanced_, simple_});
    confirm_ = form.check("Confirm deletion", confirm_deletion);
    const std::vector<std::string> formats = {RECORDING_FORMAT_WAV, RECORDING_FORMAT_MP3_128,
                                              RECORDING_FORMAT_MP3_192};
    // A stored format that matches none of the three falls back to index 0, WAV.
    // RECORDING_FORMAT_MP3_192 is found at index 2.
    int chosen = 0;
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == recording_format) chosen = static_cast<int>(i);
    format_ = form.choice("Audio recording format", formats, chosen);
    form.label("Default export folder");
    shell::FormLine export_line = form.line();
    export_ = export_line.text("Default export folder", export_folder);
    browse_export_ = export_line.button("Browse for export folder", wxID_ANY,
                                        "Browse for default export folder");
    form.label("Notes data location");
    shell::FormLine location_line = form.line();
    location_ = location_line.text("Notes data location", active_data_dir.string());
    browse_location_ = location_line.button("&Browse", wxID_ANY, "Browse for notes data location");
    restore_default_button_ = location_line.button("Restore to Location &Default", wxID_ANY,
                                                   "Restore to location default");
    // On the first start there is no backups section, so backups_list_ and restore_ stay null.
    // Code that uses them, including callers of backups_list() and restore_button(), has to allow
    // for that.
    if (!first_run) {
        std::vector<std::string> labels;
        for (const auto& [label, path] : backups_) labels.push_back(label);
        backups_list_ = form.list("Backups", labels, 120, 1);
        platform::set_accessible_name(backups_list_, "Backups list");
        // The first backup is selected from the start, so Enter or the restore button has a row to
        // act on. With no backups nothing is selected and the button is disabled.
        if (!labels.empty()) backups_list_->SetSelection(0);
        restore_ = form.button("&Restore selected backup", wxID_ANY, "Restore selected backup");
        restore_->Enable(!labels.empty());
        // Activating a row asks about restoring it instead of ending the dialog with OK, which
        // would save the options.
        accept_from_list(this, backups_list_, [this] { restore_selected_backup(); });
        restore_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { restore_selected_backup(); });
    }
    std::vector<shell::ButtonSpec> specs = {{wxID_OK, "&OK", "OK"}};
    if (!first_run) specs.push_back({wxID_CANCEL, "&Cancel", "Cancel"});
    auto buttons = form.buttons(specs);
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.finish([this] { return context_help_text(); }, help_variant());
    Fit();
    // A fitted width of 540 is raised to 620, while 700 is kept. The resulting size then becomes
    // the minimum, so this must come before SetMinSize.
    if (GetSize().GetWidth() < 620) SetSize(620, GetSize().GetHeight());
    SetMinSize(GetSize());
    CentreOnParent();

    // A char hook is sent before the key reaches the focused control or the default button. Keys
    // handled here end here; the rest must be skipped or the whole dialog would stop taking
    // keyboard input.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            shell::end_dialog(this, wxID_CANCEL);
            return;
        }
        // Enter in the backups list restores; the default button must not take it.
        if (backups_list_ && is_enter(event) && shell::focus_within(FindFocus(), backups_list_)) {
            restore_selected_backup();
            return;
        }
        event.Skip();
    });
    // On the first start a request to close the window is vetoed where the event permits it, so
    // the dialog stays open. The handler does not skip the event, so wxDialog's own closing, which
    // acts as Cancel, does not run.
    if (first_run)
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto()) event.Veto();
        });
    browse_export_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The folder picker opens at the typed folder if the text cleans up to a path, and
        // otherwise at the home folder.
        const auto typed = clean_location_path(export_->GetValue().utf8_string());
        const std::string start =
            typed ? typed->string() : platform::known_folder(platform::KnownFolder::Home).string();
        if (auto chosen =
                shell::choose_existing_folder(this, "Choose default export folder", start)) {
            // ChangeValue sets the text without sending a text event, unlike SetValue. If the
            // picker is cancelled the field keeps what it had.
            export_->ChangeValue(wx(*chosen));
            export_->SetFocus();
        }
    });
    browse_location_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const auto typed = clean_location_path(location_->GetValue().utf8_string());
        // The fallback here is the data folder in use now, not the home folder as for exports.
        const std::string start = typed ? typed->string() : active_data_dir_.string();
        if (auto chosen = shell::choose_existing_folder(this, "Choose notes data folder", start)) {
            // Picking a folder withdraws an earlier request for the default location, so the flag
            // and the text shown agree.
            restore_default_ = false;
            location_->ChangeValue(wx(*chosen));
            location_->SetFocus();
        }
    });
    restore_default_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The flag lets the opener tell a request for the default from a path that merely looks
        // the same. Nothing is moved here; the field only shows where the default is.
        restore_default_ = true;
        location_->ChangeValue(wx(default_data_dir().string()));
        location_->SetFocus();
    });
    advanced_->SetFocus();
}

// The two buttons exclude each other, so testing one is enough. The constructor checks Advanced
// for any mode other than MODE_SIMPLE, so an unknown stored mode comes back as MODE_ADVANCED.
std::string OptionsDialog::selected_mode() const {
    return simple_->GetValue() ? MODE_SIMPLE : MODE_ADVANCED;
}
bool OptionsDialog::selected_confirm_deletion() const { return confirm_->GetValue(); }
// The choice was filled with the format constants themselves, so the selected text is already the
// value to store. Changing those labels for display would change what is returned.
std::string OptionsDialog::selected_recording_format() const {
    const int chosen = format_->GetSelection();
    return chosen == wxNOT_FOUND ? RECORDING_FORMAT_WAV : format_->GetString(chosen).utf8_string();
}
std::string OptionsDialog::selected_export_folder() const {
    return trim_folder_text(export_->GetValue().utf8_string());
}
// Returned as it stands in the field, without the trimming the export folder gets.
std::string OptionsDialog::selected_data_location() const {
    return location_->GetValue().utf8_string();
}

// Reached by Enter or a double click in the list and by the restore button. It only records the
// choice: the restore, and the backup of the current notes that the question promises, are left to
// the opener once it sees RESTORE_BACKUP_ID.
void OptionsDialog::restore_selected_backup() {
    if (!backups_list_) return;
    const int row = backups_list_->GetSelection();
    // The selection can be empty when there are no backups, and wxNOT_FOUND is negative, so it is
    // tested before the cast to an unsigned type.
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= backups_.size()) return;
    if (!confirm_destructive_action(this, "Restore backup from " + backups_[row].first +
                                              "? Current notes will be backed up first."))
        return;
    // The path is stored only after Yes and before the dialog ends, so it is set by the time the
    // opener receives the result. After No the dialog stays open and the path is unchanged.
    restore_path_ = backups_[row].second;
    shell::end_dialog(this, RESTORE_BACKUP_ID);
}

// The focused control is tested group by group, and a field shares its text with the buttons that
// serve it. A control without its own branch, such as OK or the restore button, gets the general
// text at the end, so a new setting needs a branch here to have help of its own.
std::string OptionsDialog::context_help_text() const {
    wxWindow* focus = focus_in(this);
    if (shell::focus_within(focus, advanced_) || shell::focus_within(focus, simple_))
        return help_lines({"This is the QuilmoNotes mode setting.",
                           "Choose Advanced Notes for categories, attachments, links, related "
                           "notes, fields, exports, and other power-user features.",
                           "Choose Simple Notes for a flat list of plain top-level notes.",
                           "Changing mode does not delete notes."});
    if (shell::focus_within(focus, confirm_))
        return help_lines({"This is the Confirm deletion check box.",
                           "When checked, QuilmoNotes asks before deleting or removing items.",
                           "When unchecked, Delete carries out the action immediately."});
    if (shell::focus_within(focus, format_))
        return help_lines({"This is the Audio recording format setting.",
                           "Choose WAV, MP3 128K, or MP3 192K for new audio notes.",
                           "MP3 recording requires FFmpeg to be available to QuilmoNotes."});
    if (shell::focus_within(focus, export_) || shell::focus_within(focus, browse_export_))
        return help_lines({"This is the Default export folder setting.",
                           "Type a folder path, or Tab to Browse for export folder and press "
                           "Enter or Space.",
                           "When you export a note to text, QuilmoNotes can start in this folder "
                           "and use the note title as the suggested file name."});
    if (shell::focus_within(focus, location_) || shell::focus_within(focus, browse_location_) ||
        shell::focus_within(focus, restore_default_button_))
        return help_lines({"This is the Notes data location setting.",
                           "Type or browse to the folder where QuilmoNotes should store notes, "
                           "attachments, and backups.",
                           "QuilmoNotes creates a QuilmoData folder with Notes inside the location "
                           "you choose.",
                           "Tab to Restore to Location Default and press Enter or Space to return "
                           "to the standard QuilmoNotes data folder."});
    // The null test comes first because the list does not exist on the first start. An empty list
    // gets its own sentence, as it has no row to read out.
    if (backups_list_ && shell::focus_within(focus, backups_list_))
        return help_lines({"This is the Backups list.",
                           backups_list_->IsEmpty() ? "There are no backups to restore."
                                                    : selection_sentence(backups_list_),
                           "Choose a backup and press Enter, or Tab to Restore selected backup "
                           "and press Enter or Space.",
                           "QuilmoNotes backs up the current notes before restoring the selected "
                           "backup."});
    return help_lines({"This is the QuilmoNotes Options dialog.",
                       "Use Tab and Shift+Tab to move through the settings.",
                       "Press Enter on OK to save changes, or press Escape to cancel."});
}

// ---- FindReplaceDialog ----

FindReplaceDialog::FindReplaceDialog(wxWindow* parent, bool replace, const std::string& find_text)
    : wxDialog(parent, wxID_ANY, replace ? "Find and Replace" : "Find"), replace_form_(replace) {
    shell::Form form(this);
    find_ = form.text("Find text", find_text, wxTE_PROCESS_ENTER);
    // In the plain Find form replace_ stays null; the binding below and values() both test for it.
    if (replace) replace_ = form.text("Replace with", "", wxTE_PROCESS_ENTER);
    form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    SetEscapeId(wxID_CANCEL);
    form.finish([this] { return context_help_text(); }, help_variant());
    Fit();
    if (GetSize().GetWidth() < 420) SetSize(420, GetSize().GetHeight());
    CentreOnParent();
    // One handler serves both fields, so Enter in either ends the dialog with OK.
    auto ok = [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); };
    find_->Bind(wxEVT_TEXT_ENTER, ok);
    if (replace_) replace_->Bind(wxEVT_TEXT_ENTER, ok);
    find_->SetFocus();
    find_->SelectAll();
}

// Nothing is trimmed, so spaces at the ends are part of the search. In the Find form the second
// value is an empty string, the same as a blank replacement, so the opener must remember which
// form it asked for.
std::pair<std::string, std::string> FindReplaceDialog::values() const {
    return {find_->GetValue().utf8_string(),
            replace_ ? replace_->GetValue().utf8_string() : std::string()};
}

std::string FindReplaceDialog::context_help_text() const {
    if (replace_form_)
        return help_lines({"This is the Find and Replace dialog.",
                           "Type the text to find in the Find text field.",
                           "Type the replacement text in the Replace with field.",
                           "Press Enter from either edit field to continue, or press Escape to "
                           "cancel."});
    return help_lines({"This is the Find dialog.", "Type the text to find in the current note.",
                       "Press Enter to search, or press Escape to cancel.",
                       "After a search, press F3 for the next match or Shift+F3 for the previous "
                       "match."});
}

// ---- SearchAllDialog ----

SearchAllDialog::SearchAllDialog(wxWindow* parent, const std::string& search_text)
    : wxDialog(parent, wxID_ANY, "Search All Notes") {
    shell::Form form(this);
    text_ = form.text("Search text", search_text, wxTE_PROCESS_ENTER);
    // The order must match SEARCH_OPTION_KEYS, because box i is labelled from here and stored
    // under key i: index 3 is "Attachment name" here and "attachment_name" there. A new search
    // part needs an entry in both lists, a larger boxes_ array and a new count in the loops.
    const char* labels[] = {"Note text",       "Note title",           "Category name",
                            "Attachment name", "Link name or address", "Advanced fields"};
    for (size_t i = 0; i < 6; ++i) boxes_[i] = form.check(labels[i], true);
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.finish([this] { return context_help_text(); }, help_variant());
    Fit();
    if (GetSize().GetWidth() < 420) SetSize(420, GetSize().GetHeight());
    CentreOnParent();
    text_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    text_->SetFocus();
    text_->SelectAll();
}

std::pair<std::string, SearchOptions> SearchAllDialog::values() const {
    SearchOptions options;
    // The first loop must finish before the second begins, since each option depends on whether
    // any box at all is checked. With only box 1 checked, note_title is true and the other five
    // are false; with none checked, all six are true. Every key is present in the map either way.
    bool any = false;
    for (size_t i = 0; i < 6; ++i) any = any || boxes_[i]->GetValue();
    for (size_t i = 0; i < 6; ++i) options[SEARCH_OPTION_KEYS[i]] = !any || boxes_[i]->GetValue();
    return {base::python_strip(text_->GetValue().utf8_string()), options};
}

std::string SearchAllDialog::context_help_text() const {
    wxWindow* focus = focus_in(this);
    if (shell::focus_within(focus, text_))
        return help_lines({"This is the Search text field.",
                           "Type the word or phrase to search for across notes.",
                           "Press Enter to search, or Tab through the check boxes to narrow the "
                           "search."});
    // The six boxes share one text, so focus in any of them gives the same help.
    for (wxCheckBox* box : boxes_)
        if (shell::focus_within(focus, box))
            return help_lines({"These check boxes choose what Search All Notes should search.",
                               "Leave all boxes checked to search everything.",
                               "Uncheck anything you do not want included.",
                               "If no boxes are checked, QuilmoNotes searches everything."});
    return help_lines({"This is the Search All Notes dialog.",
                       "Type search text, choose what should be searched, then Tab to OK and "
                       "press Enter or Space."});
}

// ---- the list dialogs ----

ListChoiceDialog::ListChoiceDialog(wxWindow* parent, const std::string& title,
                                   const std::string& label, const std::string& list_name,
                                   const std::vector<std::string>& rows,
                                   const std::string& accept_label, wxSize size)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    // The label is what is shown above the list, while the accessible name set next is what a
    // screen reader is given; the two may differ, as "Results" and "Search results" do.
    list_ = form.list(label, rows, -1, 1);
    platform::set_accessible_name(list_, wx(list_name));
    // Selecting the first row lets Enter accept straight away.
    if (!rows.empty()) list_->SetSelection(0);
    auto buttons = form.buttons({{wxID_OK, accept_label, shell::strip_mnemonic(accept_label)},
                                 {wxID_CANCEL, "&Cancel", "Cancel"}});
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    // No accept function is passed, so Enter and a double click end with OK. Enter does so in an
    // empty list as well, which means OK alone does not prove that a row was chosen.
    accept_from_list(this, list_);
    // No help function is passed here, because the text belongs to the derived classes; they
    // attach their own with bind_context_help in their constructors.
    form.finish();
    SetSize(size);
    CentreOnParent();
    list_->SetFocus();
}

// The row number, or wxNOT_FOUND when nothing is selected. Callers must test for that before using
// it as an index.
int ListChoiceDialog::selected_index() const { return list_->GetSelection(); }

namespace {

std::vector<std::string> labels_of(const std::vector<SearchResult>& results) {
    std::vector<std::string> out;
    for (const SearchResult& r : results) out.push_back(r.label);
    return out;
}

std::vector<std::string> descriptions_of(const std::vector<UndoEntry>& entries) {
    std::vector<std::string> out;
    for (const UndoEntry& e : entries) out.push_back(e.description);
    return out;
}

// Works on any container of pairs and keeps the order, so label n still belongs to pair n.
template <typename Pairs>
std::vector<std::string> first_of(const Pairs& pairs) {
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.first);
    return out;
}

}  // namespace

// The base class is initialised before the members, so labels_of reads results before they are
// moved into results_. The stored vector then has the same order as the rows.
SearchResultsDialog::SearchResultsDialog(wxWindow* parent, std::vector<SearchResult> results)
    : ListChoiceDialog(parent, "Search Results", "Results", "Search results", labels_of(results),
                       "&Open", wxSize(520, 360)),
      results_(std::move(results)) {
    bind_context_help(this, [this] { return context_help_text(); });
}

// Returns a copy of the result behind the selected row, or nothing when no row is selected, so the
// opener must check even after OK.
std::optional<SearchResult> SearchResultsDialog::selected_result() const {
    const int row = selected_index();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= results_.size()) return std::nullopt;
    return results_[row];
}

// The selected row is read when help is asked for, so the sentence follows the user's movement
// through the list.
std::string SearchResultsDialog::context_help_text() const {
    return help_lines({"This is the Search Results list.", selection_sentence(list_),
                       "Use Up Arrow and Down Arrow to choose a result.",
                       "Press Enter to open the selected note and move to the matching text when "
                       "possible."});
}

// Only the descriptions are used and no entries are kept. The opener applies selected_index() to
// its own vector, which must not be reordered or changed while the dialog is open.
UndoHistoryDialog::UndoHistoryDialog(wxWindow* parent, const std::vector<UndoEntry>& entries)
    : ListChoiceDialog(parent, "Undo History", "Undoable actions", "Undoable actions",
                       descriptions_of(entries), "&Undo", wxSize(520, 360)) {
    bind_context_help(this, [this] { return context_help_text(); });
}

std::string UndoHistoryDialog::context_help_text() const {
    return help_lines({"This is the Undo History list.", selection_sentence(list_),
                       "Use Up Arrow and Down Arrow to choose an action to undo.",
                       "Press Enter to undo the selected action, or press Escape to cancel."});
}

// As with the search results, the labels are taken from choices before the vector is moved into
// choices_. The title is kept so that the help text can name the dialog.
NoteChoiceDialog::NoteChoiceDialog(wxWindow* parent,
                                   std::vector<std::pair<std::string, std::string>> choices,
                                   const std::string& title)
    : ListChoiceDialog(parent, title, "Notes", "Notes list", first_of(choices), "&OK",
                       wxSize(520, 360)),
      choices_(std::move(choices)),
      title_(title) {
    bind_context_help(this, [this] { return context_help_text(); });
}

// The second half of each pair is the value handed back; the first is only the row's label. An
// empty list or no selection gives nothing.
std::optional<std::string> NoteChoiceDialog::selected_note_id() const {
    const int row = selected_index();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= choices_.size()) return std::nullopt;
    return choices_[row].second;
}

std::string NoteChoiceDialog::context_help_text() const {
    return help_lines(
        {"This is the " + title_ + " dialog.",
         choices_.empty() ? "There are no notes in the list." : selection_sentence(list_),
         "Use Up Arrow and Down Arrow to choose a note.",
         "Press Enter to accept the selected note, or press Escape to cancel."});
}

MoveToCategoryDialog::MoveToCategoryDialog(wxWindow* parent, std::vector<Choice> choices,
                                           const std::string& title,
                                           const std::string& accept_label)
    : wxDialog(parent, wxID_ANY, wx(title)), choices_(std::move(choices)), title_(title) {
    shell::Form form(this);
    // The labels come from choices_, since the parameter has already been moved from by the time
    // the body runs.
    std::vector<std::string> labels;
    for (const Choice& c : choices_) labels.push_back(c.first);
    // The style has no read-only flag, so the user can type a name as well as pick one; that is
    // why the getters below have to compare the text with the selection.
    combo_ = form.combo("Category", labels, labels.empty() ? "" : labels.front(),
                        wxTE_PROCESS_ENTER | wxCB_DROPDOWN);
    if (!labels.empty()) combo_->SetSelection(0);
    auto buttons = form.buttons({{wxID_OK, accept_label, shell::strip_mnemonic(accept_label)},
                                 {wxID_CANCEL, "&Cancel", "Cancel"}});
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.finish([this] { return context_help_text(); }, help_variant());
    Fit();
    if (GetSize().GetWidth() < 420) SetSize(420, GetSize().GetHeight());
    CentreOnParent();
    combo_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    combo_->SetFocus();
}

// A picked row counts only while the text still equals that row's label. If the user picks "Work"
// and then edits it to "Wor", the selection may still name the old row, so the text is looked up
// instead. Using the row first also tells apart choices with the same label, which the text alone
// could not.
std::optional<std::string> MoveToCategoryDialog::selected_category_id() const {
    const int chosen = combo_->GetSelection();
    if (chosen != wxNOT_FOUND && static_cast<size_t>(chosen) < choices_.size() &&
        combo_->GetValue() == combo_->GetString(chosen))
        return choices_[chosen].second;
    std::vector<std::string> labels;
    for (const Choice& c : choices_) labels.push_back(c.first);
    // The match is an index into labels, which is built in the order of choices_, so it serves for
    // both.
    if (auto match = match_typed_category(labels, combo_->GetValue().utf8_string()))
        return choices_[*match].second;
    return std::nullopt;
}

// Nothing returned by selected_category_id() can mean the top level or an unknown name, and this
// tells the two apart. The opener should ask it before acting on an empty id, or a mistyped
// category would look like a move to the top level. It has to apply the same test of selection
// against text as that method, so change both together.
bool MoveToCategoryDialog::typed_text_matches_nothing() const {
    const int chosen = combo_->GetSelection();
    if (chosen != wxNOT_FOUND && combo_->GetValue() == combo_->GetString(chosen)) return false;
    std::vector<std::string> labels;
    for (const Choice& c : choices_) labels.push_back(c.first);
    return !match_typed_category(labels, combo_->GetValue().utf8_string());
}

// The class serves under different titles, so the help names the current one and explains both
// assigning and moving.
std::string MoveToCategoryDialog::context_help_text() const {
    return help_lines({"This is the " + title_ + " dialog.",
                       "Type a category name or choose one from the Category list.",
                       "Press Enter to accept the category, or press Escape to cancel.",
                       "Assign to Category adds another category connection. Move to Category "
                       "changes where the item is stored."});
}

}  // namespace quilmo::notes
