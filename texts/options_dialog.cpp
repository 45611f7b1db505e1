/*
 * Builds a two-page settings dialog from a store's current settings and turns its controls back
 * into a settings value when the user accepts. The constructor copies the settings into values_,
 * fills the controls, binds the events and then sets the first enabled state. OK, Enter in the
 * data location and the import button all lead to save(), which works on a copy, stops at the
 * first bad field and leaves values_ alone until everything passes. Ticking the minimise box takes
 * a path of its own: on_minimize_changed() queues confirm_minimize(), which may untick the box
 * again and speak the result.
 */
#include "texts/options_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "texts/data_store.h"
#include "texts/hotkey_text.h"
#include "texts/services.h"
#include "texts/variant.h"

namespace quilmo::texts {

namespace fs = std::filesystem;
using shell::wx;

namespace {

// Stored values, matched to PATH_MODE_LABELS by position: the constructor turns a stored value
// into a button index and save() turns the index back. Change both lists together, or a button
// will store another button's mode.
const std::vector<std::string> PATH_MODES = {PATH_LAUNCH_FILE_EXPLORER, PATH_LAUNCH_FILE_MANAGER};
// As shown: the first keeps its stored name of another system's file manager.
const std::vector<std::string> PATH_MODE_LABELS = {"The desktop's file manager",
                                                   "Quilmo File Manager"};

std::string field_text(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

// The tenth recent entry is the 0 of the number row.
std::string recent_entry_number(size_t index) {
    return index == 9 ? "0" : std::to_string(index + 1);
}

// Falls back when the value is absent, so a stored setting that is not on offer still selects a
// button. With PATH_MODES, "Quilmo File Manager" gives 1 and an unknown text gives the 0 passed
// in.
int choice_index(const std::vector<std::string>& items, const std::string& value, int fallback) {
    const auto at = std::find(items.begin(), items.end(), value);
    return at == items.end() ? fallback : int(at - items.begin());
}

// Keeps the order of clipboard_separators(). The radio box is filled from one call and save()
// indexes the result of another, so both must see the same order.
std::vector<std::string> separator_labels() {
    std::vector<std::string> labels;
    for (const auto& [label, text] : clipboard_separators()) labels.push_back(label);
    return labels;
}

constexpr const char* GENERAL_HELP =
    "This is the QuilmoTexts Options window. Press Tab and Shift+Tab to move through settings. "
    "Press OK to save changes or Escape to cancel.";

constexpr const char* MINIMIZE_QUESTION =
    "This setting will also add the necessary desktop autostart entry so QuilmoTexts can start "
    "automatically and remain in the system tray. For this to work, your screen reader must be "
    "configured to start automatically when you sign in to the desktop. Are you sure your screen "
    "reader is configured to start after sign-in?";

}  // namespace

// The store is read during construction and no reference to it is kept. A speaker passed in is
// borrowed, so it must stay alive as long as the dialog may speak.
OptionsDialog::OptionsDialog(wxWindow* parent, const DataStore& store, const fs::path& data_file,
                             StatusSpeaker* speaker)
    : wxDialog(parent, wxID_ANY, "QuilmoTexts options", wxDefaultPosition, wxSize(760, 720),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      speaker_(speaker) {
    const AppSettings& s = store.settings();
    // A whole copy, not just the fields shown: save() starts from it, so settings without a
    // control here, such as categories and text_caret_positions, come back unchanged.
    values_.settings = s;
    values_.data_location = data_file.parent_path().string();

    shell::Form form(this);
    notebook = new wxNotebook(form.panel(), wxID_ANY);
    form.add(notebook, "QuilmoTexts options", 1);
    {
        shell::Form page = form.page(notebook, "General");
        page.note(
            "Choose how QuilmoTexts should behave and where its writable data should be "
            "stored.",
            660);
        page.heading("QuilmoText Options");
        auto_sort =
            page.check("Sort QuilmoTexts alphabetically automatically", s.auto_sort_alphabetically);
        expand_punctuation =
            page.check("Expand abbreviations before p&unctuation", s.expand_before_punctuation);
        punctuation = page.text("Punctuation signs", s.punctuation_triggers);
        import_button = page.button("Import from previous Quilmo&Texts", wxID_ANY,
                                    "Import from previous QuilmoTexts");
        page.heading("Clipboard History Options");
        history_enabled = page.check("Enable Clipboard &History", s.clipboard_history_enabled);
        history_sort =
            page.check("Sort clipboard history alphabetically", s.clipboard_sort_alphabetically);
        timestamps = page.check("Show clipboard history timestamps", s.show_clipboard_timestamps);
        path_mode = page.radio_box("Open file and folder paths with", PATH_MODE_LABELS,
                                   choice_index(PATH_MODES, s.path_launch_mode, 0));
        const auto separators = separator_labels();
        // The inner choice_index() supplies the fallback: "Comma" selects 1, while an unknown
        // label selects the position of "Line break", which is 4.
        separator = page.radio_box("Clipboard Separator", separators,
                                   choice_index(separators, s.clipboard_separator,
                                                choice_index(separators, "Line break", 0)));
        page.heading("Application Options");
        minimize = page.check("Mi&nimize to system tray on close", s.minimize_to_tray);
        // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and its binding to
        // save() below would not run.
        const shell::PathRow row = page.path_row("Data location", values_.data_location, "&Browse",
                                                 "Browse", wxTE_PROCESS_ENTER);
        location = row.text;
        browse = row.browse;
        page.finish();

        page.help(expand_punctuation,
                  "This checkbox controls whether abbreviations expand when followed by "
                  "punctuation, such as a comma or full stop.");
        page.help(punctuation,
                  "This field contains the punctuation signs that can trigger abbreviation "
                  "expansion. Type only the signs you want to use.");
        page.help(location,
                  "This is the Data location field. It controls where QuilmoTexts stores its "
                  "JSON data. You can use a local folder or a folder synchronised with Dropbox.");
        page.help(import_button,
                  "This button imports text passages and abbreviations from the previous "
                  "QuilmoTexts system.");
        page.help(minimize,
                  "This checkbox keeps QuilmoTexts running in the system tray when the window "
                  "closes and creates the desktop autostart entry used to load abbreviations when "
                  "you sign in.");
        page.help(auto_sort,
                  "This checkbox controls whether QuilmoTexts are sorted alphabetically "
                  "automatically. When checked, Move Up and Move Down are unavailable.");
        page.help(history_enabled,
                  "This checkbox controls whether QuilmoTexts monitors the clipboard and "
                  "stores copied text in Clipboard History.");
        page.help(history_sort,
                  "This checkbox controls whether Clipboard History is shown alphabetically or "
                  "with the newest entries first.");
        page.help(timestamps,
                  "This checkbox controls whether the Clipboard History list includes the copied "
                  "date and time column.");
        page.help(path_mode,
                  "This radio button group controls whether file and folder paths from Clipboard "
                  "History open in the desktop's file manager or Quilmo File Manager.");
        page.help(separator,
                  "This radio button group controls how marked Clipboard History entries are "
                  "separated when copied together.");
    }
    {
        shell::Form page = form.page(notebook, "Keyboard Shortcuts");
        shell::FormGrid grid = page.grid();
        history_hotkey = grid.text("Show or hide Clipboard History", s.clipboard_history_hotkey);
        paste_list_hotkey = grid.text("Open Clipboard paste list", s.clipboard_paste_list_hotkey);
        status_hotkey = grid.text("Confirm QuilmoTexts is running", s.app_status_hotkey);
        // Normalising yields ten entries whatever was stored, so the page gets ten fields and
        // recent_hotkeys[i] stays in step with entry i of the settings.
        const auto recent = normalize_recent_clipboard_hotkeys(s.recent_clipboard_hotkeys);
        for (size_t i = 0; i < recent.size(); ++i) {
            const std::string n = recent_entry_number(i);
            recent_hotkeys.push_back(grid.text("Paste recent Clipboard entry " + n, recent[i], 0,
                                               "Clipboard entry " + n + " shortcut"));
            page.help(recent_hotkeys.back(),
                      "This field contains the global shortcut used to paste recent clipboard "
                      "entry " +
                          n + ".");
        }
        page.finish();
        page.help(history_hotkey,
                  "This field contains the global shortcut used to show or hide the Clipboard "
                  "History tab.");
        page.help(paste_list_hotkey,
                  "This field contains the global shortcut used to open the simple clipboard "
                  "paste list.");
        page.help(status_hotkey,
                  "This field contains the global shortcut used to confirm that QuilmoTexts is "
                  "running.");
    }
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish([] { return std::string(GENERAL_HELP); }, quilmo_texts_variant().context_help);
    buttons[0]->SetDefault();
    // Escape acts as Cancel. Since values_ changes only in a successful save(), the caller then
    // still finds the settings the dialog opened with.
    SetEscapeId(wxID_CANCEL);
    SetSize(wxSize(760, 720));
    CentreOnParent();

    // Handled without Skip(), so wxDialog's own handling of wxID_OK does not run; otherwise the
    // dialog would close even after save() had refused a field.
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    import_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { import_previous(); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse_location(); });
    location->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { save(); });
    expand_punctuation->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { sync_enabled(); });
    history_enabled->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { sync_enabled(); });
    minimize->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_minimize_changed(); });
    Bind(wxEVT_CHAR_HOOK, &OptionsDialog::on_key, this);
    // The bindings above react to later clicks only, so the starting state of the dependent
    // controls has to be set once by hand.
    sync_enabled();
    notebook->SetSelection(0);
    shell::give_first_focus(auto_sort);
}

// Defined here because the header only forward-declares StatusSpeaker, and destroying own_speaker_
// needs the complete type.
OptionsDialog::~OptionsDialog() = default;

// The punctuation field follows its checkbox, and the four history controls follow
// history_enabled. Disabling keeps a control's value, so save() still reads and stores it.
void OptionsDialog::sync_enabled() {
    punctuation->Enable(expand_punctuation->GetValue());
    const bool history = history_enabled->GetValue();
    for (wxWindow* w : std::vector<wxWindow*>{history_sort, timestamps, path_mode, separator})
        w->Enable(history);
}

// Only ticking the box asks; unticking needs no consent. The flag keeps a quick off and on from
// queuing a second question while the first is still waiting.
void OptionsDialog::on_minimize_changed() {
    if (!minimize->GetValue() || confirmation_pending_) return;
    confirmation_pending_ = true;
    // CallAfter() lets the checkbox event finish before the question opens.
    CallAfter([this] { confirm_minimize(); });
}

void OptionsDialog::confirm_minimize() {
    // Cleared first, so that ticking the box again after a refusal asks again. The box is then
    // read afresh, because it may have been unticked between the event and this call.
    confirmation_pending_ = false;
    if (!minimize->GetValue()) return;
    shell::Question question;
    question.message = MINIMIZE_QUESTION;
    question.title = "Minimize to System Tray";
    question.default_answer = shell::Answer::No;
    question.warning = true;
    // Anything but Yes unticks the box. SetValue() sends no checkbox event, so this does not start
    // on_minimize_changed() again.
    if (shell::prompts().ask(this, question) != shell::Answer::Yes) {
        minimize->SetValue(false);
        speak("Minimize to system tray not enabled");
    }
    minimize->SetFocus();
}

// With no speaker passed in, the first call creates one, held by own_speaker_, and points speaker_
// at it for later calls. The dialog does not own a speaker that came from the caller.
void OptionsDialog::speak(const std::string& text) {
    if (!speaker_) {
        if (!own_speaker_) own_speaker_ = std::make_unique<StatusSpeaker>();
        speaker_ = own_speaker_.get();
    }
    speaker_->speak(text);
}

// Starts the chooser in the folder typed so far, or in the home folder when clean_location_path()
// yields nothing. Cancelling leaves the field as it was, and a choice reaches values_ only through
// save().
void OptionsDialog::browse_location() {
    const auto cleaned = clean_location_path(field_text(location));
    const std::string start = cleaned ? cleaned->string() : wxGetHomeDir().utf8_string();
    const auto chosen =
        shell::prompts().choose_folder(this, "Choose a base folder for QuilmoTexts data", start);
    if (!chosen) return;
    location->SetValue(wx(*chosen));
    location->SetFocus();
}

// Imports nothing itself: it marks the request and goes through the same checks as OK, so the
// caller finds import_previous set together with the accepted settings.
void OptionsDialog::import_previous() {
    import_requested_ = true;
    save();
}

// Checks run in a fixed order: punctuation signs, then the form of the shortcuts, then clashes
// between them. A false result means the dialog is still open and values() is unchanged.
bool OptionsDialog::save() {
    AppSettings s = values_.settings;
    s.auto_sort_alphabetically = auto_sort->GetValue();
    s.expand_before_punctuation = expand_punctuation->GetValue();
    // Normalised before the emptiness check below, so a field holding just letters, digits or
    // spaces counts as empty. For example, "a., .!" becomes ".,!".
    s.punctuation_triggers = normalize_punctuation_triggers(field_text(punctuation));
    s.clipboard_history_enabled = history_enabled->GetValue();
    s.clipboard_sort_alphabetically = history_sort->GetValue();
    s.show_clipboard_timestamps = timestamps->GetValue();
    const int mode = path_mode->GetSelection();
    // wxNOT_FOUND is -1 and would become a huge index after the cast to size_t, so it is caught
    // first and replaced by the default mode.
    s.path_launch_mode = mode == wxNOT_FOUND ? PATH_LAUNCH_FILE_EXPLORER : PATH_MODES[size_t(mode)];
    const int sep = separator->GetSelection();
    s.clipboard_separator = sep == wxNOT_FOUND ? "Line break" : separator_labels()[size_t(sep)];
    s.minimize_to_tray = minimize->GetValue();

    // The page has to be switched before SetFocus(), since a control on a hidden page cannot take
    // the focus. It returns false so that a check can report and leave save() in one statement.
    auto refuse = [this](wxWindow* field, int page, const std::string& message) {
        shell::show_error_box(this, message, APP_TITLE);
        notebook->ChangeSelection(size_t(page));
        field->SetFocus();
        return false;
    };
    // Signs matter only while expansion is on; with the box cleared, an empty list is accepted.
    if (s.expand_before_punctuation && s.punctuation_triggers.empty())
        return refuse(punctuation, 0,
                      "Enter at least one punctuation sign, or turn off punctuation expansion.");

    struct Shortcut {
        wxTextCtrl* field;
        std::string label;
        std::string invalid;
        std::string normalised;
    };
    // Positions are relied on below: 0 to 2 are these three shortcuts and the recent entries
    // follow from 3.
    std::vector<Shortcut> shortcuts = {
        {history_hotkey, "Clipboard history shortcut",
         "Enter a valid clipboard history shortcut, such as Alt+Shift+F9.", ""},
        {paste_list_hotkey, "Clipboard paste list shortcut",
         "Enter a valid clipboard paste list shortcut, such as Alt+Shift+F10.", ""},
        {status_hotkey, "Confirm QuilmoTexts is running shortcut",
         "Enter a valid app status shortcut, such as Alt+Shift+F11.", ""},
    };
    for (size_t i = 0; i < recent_hotkeys.size(); ++i)
        shortcuts.push_back(
            {recent_hotkeys[i], "Clipboard entry " + recent_entry_number(i) + " shortcut",
             "Enter a valid shortcut for clipboard entry " + recent_entry_number(i) + ".", ""});
    // An empty field is allowed and means no shortcut. For any other text, an empty result from
    // normalize_hotkey_text() marks it as invalid.
    for (Shortcut& k : shortcuts) {
        const std::string typed = trimmed(field_text(k.field));
        k.normalised = typed.empty() ? std::string() : normalize_hotkey_text(typed);
        if (!typed.empty() && k.normalised.empty()) return refuse(k.field, 1, k.invalid);
    }
    // Compares each shortcut with those before it, ignoring letter case, and blames the later one.
    // If entry 1 repeats the history shortcut, i is 3 and j is 0, so the focus goes to entry 1.
    // Empty ones are skipped, or two unset shortcuts would clash.
    for (size_t i = 0; i < shortcuts.size(); ++i) {
        if (shortcuts[i].normalised.empty()) continue;
        for (size_t j = 0; j < i; ++j)
            if (!shortcuts[j].normalised.empty() &&
                fold(shortcuts[j].normalised) == fold(shortcuts[i].normalised))
                return refuse(
                    shortcuts[i].field, 1,
                    shortcuts[i].label + " must be different from " + shortcuts[j].label + ".");
    }
    s.clipboard_history_hotkey = shortcuts[0].normalised;
    // AppSettings also has a separate paste_list_hotkey, which this dialog passes through
    // untouched despite the control's name.
    s.clipboard_paste_list_hotkey = shortcuts[1].normalised;
    s.app_status_hotkey = shortcuts[2].normalised;
    s.recent_clipboard_hotkeys.clear();
    // Empty shortcuts are pushed too, because the place in the list identifies the entry: with
    // entry 1 blank, entry 2 must still land at index 1.
    for (size_t i = 3; i < shortcuts.size(); ++i)
        s.recent_clipboard_hotkeys.push_back(shortcuts[i].normalised);

    values_.settings = s;
    values_.data_location = field_text(location);
    values_.import_previous = import_requested_;
    shell::end_dialog(this, wxID_OK);
    return true;
}

// ChangeSelection() switches without sending page-change events. The focus goes to the page's
// first control; the cast gives both branches of the conditional one common pointer type.
void OptionsDialog::go_to_page(int page) {
    notebook->ChangeSelection(size_t(page));
    (page == 0 ? static_cast<wxWindow*>(auto_sort) : history_hotkey)->SetFocus();
}

// Ctrl+Shift+1 and Ctrl+Shift+2 pick the page. With Shift held, a key may be reported as its digit
// or as the sign above it, and 2 carries a double quote or @ depending on the keyboard layout, so
// these are all accepted.
void OptionsDialog::on_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const int unicode = int(event.GetUnicodeKey());
    if (event.ControlDown() && event.ShiftDown() && !event.AltDown()) {
        auto is = [&](int c) { return code == c || unicode == c; };
        if (is('1') || is('!')) return go_to_page(0);
        if (is('2') || is('"') || is('@')) return go_to_page(1);
    }
    // Without Skip() the other keys, including Tab, Enter and plain typing, would stop here and
    // not reach the controls.
    event.Skip();
}

}  // namespace quilmo::texts
