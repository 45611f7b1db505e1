/*
 * Builds the radio's modal dialogs and turns keys and buttons into results that the caller reads
 * after ShowModal. A constructor lays out the controls through shell::Form, binds the events and
 * sets the focus. Handlers set the result members first and call shell::end_dialog second, with
 * wxID_OK where the caller should act; playing a preset ends with wxID_CANCEL instead. Nothing is
 * written to the stored user data here: a deletion changes the dialog's own copy, and clearing a
 * history is reported as the action "clear". Song facts come from a background task whose answer
 * opens a second dialog.
 */
#include "mediacentre/mainwindow/radio_dialogs.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/song_facts.h"
#include "shell/background_task.h"
#include "shell/clipboard.h"
#include "shell/diagnostics.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

constexpr long DIALOG_STYLE = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;

// Keeps the order and leaves no station out, so that row i of the list stays stations[i];
// current_station depends on it.
std::vector<std::string> names_of(const std::vector<Station>& stations) {
    std::vector<std::string> names;
    for (const auto& s : stations) names.push_back(s.name);
    return names;
}

// Enter in a list runs `action`; other keys go on to the list.
void on_enter(wxListBox* list, std::function<void()> action) {
    list->Bind(wxEVT_KEY_DOWN, [action](wxKeyEvent& event) {
        // An event that is not skipped ends here. Without the Skip for other keys, the arrow keys
        // would no longer move the selection.
        if (is_enter_key(event.GetKeyCode()))
            action();
        else
            event.Skip();
    });
    list->Bind(wxEVT_LISTBOX_DCLICK, [action](wxCommandEvent&) { action(); });
}

// An empty list still takes the focus but has no selection, so handlers must be ready for
// wxNOT_FOUND.
void select_first(wxListBox* list) {
    if (list->GetCount() > 0) list->SetSelection(0);
    list->SetFocus();
}

// Trimmed, so that a value made of blanks counts as empty in the callers' tests.
std::string text_of(const nlohmann::ordered_json& item, const char* key) {
    return base::trim(base::json_string(item, key));
}

}  // namespace

// ---- SHOUTcast genres ----

ShoutcastCategoryDialog::ShoutcastCategoryDialog(wxWindow* parent,
                                                 const std::vector<std::string>& categories)
    : wxDialog(parent, wxID_ANY, "Shoutcast Categories", wxDefaultPosition, wxSize(420, 500),
               DIALOG_STYLE) {
    shell::Form form(this);
    list = form.list("Categories", categories, -1, 1);
    auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        shell::help_lines(
            {"Use this dialog to choose a Shoutcast category.", "",
             "Up Arrow moves to the previous category.", "Down Arrow moves to the next category.",
             "Enter loads stations for the selected category.", "Escape closes this window."}),
        media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(420, 500);
    // This handler does not skip the event, so wx's own closing on wxID_OK does not run and choose
    // alone decides. With no row selected the dialog stays open.
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
    on_enter(list, [this] { choose(); });
    select_first(list);
}

void ShoutcastCategoryDialog::choose() {
    const int row = list->GetSelection();
    if (row == wxNOT_FOUND) return;
    // Read back from the row's text, converted to UTF-8 like the program's other strings.
    selected_category = list->GetString(row).utf8_string();
    shell::end_dialog(this, wxID_OK);
}

// ---- presets ----

PresetDialog::PresetDialog(wxWindow* parent, const std::string& station_name,
                           const UserData& stored, shell::Speaker& speaker)
    : wxDialog(parent, wxID_ANY, "Presets", wxDefaultPosition, wxSize(520, 420), DIALOG_STYLE),
      presets(nlohmann::ordered_json::object()),
      speaker_(speaker) {
    // Copies record entries only. If the stored value is no object, or an entry is a string or
    // null, it is left out, so text_of can count on an object later.
    if (stored.is_object())
        for (const auto& [key, value] : stored.items())
            if (value.is_object()) presets[key] = value;
    shell::Form form(this);
    form.label("Preset for " + station_name);
    list = form.list("Presets", {}, -1, 1);
    auto buttons = form.buttons({{wxID_OK, "&Add preset", "Add preset"},
                                 {wxID_ANY, "&Delete", ""},
                                 {wxID_CANCEL, "&Close", ""}});
    ok_button = buttons[0];
    delete_button = buttons[1];
    form.finish("Use this dialog to review, play, add, change, reorder, or delete radio presets.",
                media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(520, 420);
    ok_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); });
    delete_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    // The first button reads Add or Change according to the preset under the selection, so it
    // follows the selection.
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_action_button(); });
    // Keys that on_key has dealt with are not skipped. Enter therefore plays a preset and does not
    // reach the dialog, whose OK button would assign one.
    list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_key(event.GetKeyCode())) event.Skip();
    });
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_play_selected(); });
    // The list was created without rows; this fills it, selects preset 1 and sets the button's
    // label.
    refresh_list();
    list->SetFocus();
}

// Empty both for a preset that is not there and for a record whose name is blank; the callers
// treat the two alike.
std::string PresetDialog::preset_name(int number) const {
    const auto found = presets.find(std::to_string(number));
    return found == presets.end() ? std::string() : text_of(*found, "name");
}

// With "Jazz FM" stored under "3" this gives "Preset 3, Jazz FM"; with nothing stored it gives
// "Preset 3, empty".
std::string PresetDialog::preset_display_name(int number) const {
    const std::string name = preset_name(number);
    return "Preset " + std::to_string(number) + ", " + (name.empty() ? "empty" : name);
}

// Rebuilds a row for each preset number, empty ones included, because selected_number works out
// the number from the row.
void PresetDialog::refresh_list(std::optional<int> selection) {
    std::vector<std::string> rows;
    for (int n = 1; n <= PRESET_COUNT; ++n) rows.push_back(preset_display_name(n));
    // Preset numbers start at 1 and rows at 0. No selection gives preset 1 and row 0, 20 gives row
    // 19, and a number out of range such as 25 is first brought back to 20.
    shell::replace_items(
        list, rows, static_cast<size_t>(std::clamp(selection.value_or(1), 1, PRESET_COUNT) - 1));
    update_action_button();
}

// The reverse of refresh_list's sum: row 0 is preset 1.
std::optional<int> PresetDialog::selected_number() const {
    const int row = list->GetSelection();
    if (row == wxNOT_FOUND) return std::nullopt;
    return row + 1;
}

// The visible label carries an ampersand for its access key; the accessible name is given without
// it. Both must change together, or a screen reader would announce the wrong action.
void PresetDialog::update_action_button() {
    const auto number = selected_number();
    const bool named = number && !preset_name(*number).empty();
    const char* label = named ? "Change preset" : "Add preset";
    ok_button->SetLabel(named ? "&Change preset" : "&Add preset");
    platform::set_accessible_name(ok_button, label);
}

// The result tells the key handler whether to stop the event. Delete on the numeric pad has a key
// code of its own, hence the two tests.
bool PresetDialog::on_key(int key_code) {
    if (is_enter_key(key_code)) {
        on_play_selected();
        return true;
    }
    if (key_code == WXK_DELETE || key_code == WXK_NUMPAD_DELETE) {
        on_delete();
        return true;
    }
    return false;
}

// Only notes the number. The caller asks about replacing a preset and stores the station, since
// this dialog knows no more of it than its name.
void PresetDialog::on_ok() {
    const auto number = selected_number();
    if (!number) return;
    preset_number = number;
    shell::end_dialog(this, wxID_OK);
}

void PresetDialog::on_play_selected() {
    const auto number = selected_number();
    if (!number) return;
    const auto found = presets.find(std::to_string(*number));
    // Playing needs an address, so a record with a name but no stream_url is announced as empty
    // and the dialog stays open.
    if (found == presets.end() || text_of(*found, "stream_url").empty()) {
        speaker_.say("Preset is empty.");
        return;
    }
    // Closes with wxID_CANCEL so that playing is not taken for assigning a preset. The caller has
    // to look at play_number before it looks at the dialog's result.
    play_number = number;
    shell::end_dialog(this, wxID_CANCEL);
}

// Works on the dialog's copy. management_changed is what makes the caller store that copy, even
// when the dialog is then left with Close or Escape.
void PresetDialog::on_delete() {
    const auto number = selected_number();
    if (!number) return;
    if (preset_name(*number).empty()) {
        speaker_.say("Preset is empty.");
        return;
    }
    presets.erase(std::to_string(*number));
    management_changed = true;
    // Selects the same number again, so after deleting preset 5 the selection is still on row 4,
    // now shown as empty.
    refresh_list(number);
    speaker_.say("Preset " + std::to_string(*number) + " deleted.");
}

// ---- recent stations ----

RecentStationsDialog::RecentStationsDialog(wxWindow* parent, std::vector<Station> stations)
    : wxDialog(parent, wxID_ANY, "Recent Stations", wxDefaultPosition, wxSize(560, 420),
               DIALOG_STYLE),
      stations_(std::move(stations)) {
    shell::Form form(this);
    // The rows are made from the member, not from the parameter, which has already been moved
    // from.
    list = form.list("Recent stations", names_of(stations_), -1, 1);
    auto buttons = form.buttons({{wxID_OK, "&Play", ""},
                                 {wxID_ANY, "Add to &favourites", ""},
                                 {wxID_ANY, "&Clear history", ""},
                                 {wxID_CANCEL, "&Close", ""}});
    play_button = buttons[0];
    favourite_button = buttons[1];
    clear_button = buttons[2];
    form.finish(shell::help_lines(
                    {"Use this dialog to choose a recently played radio station.", "",
                     "Up Arrow moves to the previous station.",
                     "Down Arrow moves to the next station.", "Enter plays the selected station.",
                     "Add to favourites adds the selected station to favourites.",
                     "Clear history removes all recent stations.", "Escape closes this window."}),
                media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(560, 420);
    play_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_play(); });
    favourite_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add_favourite(); });
    clear_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear(); });
    on_enter(list, [this] { on_play(); });
    select_first(list);
}

// Returns a copy, so the choice outlives the dialog. The bound check keeps a row without a station
// from reading past the vector.
std::optional<Station> RecentStationsDialog::current_station() const {
    const int row = list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(stations_.size())) return std::nullopt;
    return stations_[row];
}

// Shared ending of Play and Add to favourites. The station is taken first: without one, neither
// the action nor the result is set and the dialog stays open.
void RecentStationsDialog::end_with(const std::string& action) {
    selected_station = current_station();
    if (!selected_station) return;
    selected_action = action;
    shell::end_dialog(this, wxID_OK);
}

void RecentStationsDialog::on_play() { end_with("play"); }
void RecentStationsDialog::on_add_favourite() { end_with("favourite"); }

void RecentStationsDialog::on_clear() {
    // Answering No leaves the dialog open with nothing changed.
    if (!shell::ask_yes_no(this, "Clear recent stations history?", "Clear recent stations")) return;
    // Needs no selected station, so it does not go through end_with; selected_station stays empty.
    selected_action = "clear";
    shell::end_dialog(this, wxID_OK);
}

// ---- song history ----

SongHistoryDialog::SongHistoryDialog(wxWindow* parent, std::vector<nlohmann::ordered_json> history,
                                     shell::Speaker& speaker, shell::Scheduler& scheduler)
    : wxDialog(parent, wxID_ANY, "Song History", wxDefaultPosition, wxSize(620, 460), DIALOG_STYLE),
      history_(std::move(history)),
      speaker_(speaker),
      facts_task_(std::make_unique<shell::BackgroundTask>(
          scheduler, shell::BackgroundTask::OnCancel::Abandon)) {
    std::vector<std::string> labels;
    // One label per record in the same order, as current_item uses the row as an index into
    // history_.
    for (const auto& item : history_) labels.push_back(history_label(item));
    shell::Form form(this);
    list = form.list("Songs", labels, -1, 1);
    details_text = form.multiline("Title and artist", "", 60, wxTE_READONLY);
    auto buttons = form.buttons({{wxID_ANY, "&Copy to Clipboard", ""},
                                 {wxID_ANY, "&Tell us about the song", ""},
                                 {wxID_ANY, "&Clear history", ""},
                                 {wxID_CANCEL, "&Close", ""}});
    copy_button = buttons[0];
    facts_button = buttons[1];
    clear_button = buttons[2];
    form.finish(
        shell::help_lines(
            {"Use this dialog to review song titles received from radio station metadata.", "",
             "Up Arrow moves to the previous song.", "Down Arrow moves to the next song.",
             "Control+C copies the focused song title and artist to the clipboard.",
             "Tab moves to the title and artist field.",
             "Press Enter or Space on Copy to Clipboard to copy the focused song title and "
             "artist.",
             "Press Enter or Space on Tell us about the song to request song facts.",
             "Clear history removes the stored song history.", "Escape closes this window."}),
        media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(620, 460);
    // Pressing the button moves the focus to it; the focus goes back to the list so that the arrow
    // keys work on the songs again.
    copy_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        copy_current_song();
        list->SetFocus();
    });
    facts_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_tell_about_song(); });
    clear_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear(); });
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_details(); });
    list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Other modifier bits are masked out, and Control must be alone: Control+Shift+C goes on
        // to the list. The key may come as the letter C or as 3, the control character of
        // Control+C.
        const int mods = event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT);
        if (mods == wxMOD_CONTROL && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 3))
            copy_current_song();
        else
            event.Skip();
    });
    select_first(list);
    // A selection made by code sends no wxEVT_LISTBOX, so the details of the first song are filled
    // in here.
    update_details();
}

// The completion in run_song_facts_worker holds a pointer to this dialog, so the task has to be
// cancelled before the members are destroyed.
SongHistoryDialog::~SongHistoryDialog() {
    // An answer that arrives after the dialog has gone is dropped.
    facts_task_->cancel();
}

// Title "Blue" with station "Jazz FM" gives "Blue, Jazz FM". A missing title becomes "Unknown
// song", and without a station the title stands alone.
std::string SongHistoryDialog::history_label(const nlohmann::ordered_json& item) {
    std::string title = text_of(item, "title");
    if (title.empty()) title = "Unknown song";
    const std::string station = text_of(item, "station");
    return station.empty() ? title : title + ", " + station;
}

// The pointer leads into history_ and is null without a selection. It holds because history_ is
// not changed after construction.
const nlohmann::ordered_json* SongHistoryDialog::current_item() const {
    const int row = list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(history_.size())) return nullptr;
    return &history_[row];
}

// For a record without a title this falls back to the list label, so copying and asking for facts
// still have some text to use.
std::string SongHistoryDialog::current_title() const {
    const auto* item = current_item();
    if (!item) return "";
    const std::string title = text_of(*item, "title");
    return title.empty() ? history_label(*item) : title;
}

// Shows the bare title, so a record without one leaves the field blank although its row says
// "Unknown song". ChangeValue sets the text without sending a text event.
void SongHistoryDialog::update_details() {
    const auto* item = current_item();
    details_text->ChangeValue(item ? wxString::FromUTF8(text_of(*item, "title")) : wxString());
}

// Used by both the button and Control+C. It leaves the focus alone; the button's handler moves it
// afterwards.
void SongHistoryDialog::copy_current_song() {
    if (!current_item()) {
        speaker_.say("No song selected.");
        return;
    }
    const std::string title = current_title();
    if (shell::set_unicode_clipboard_text(title, media_centre_variant().clipboard)) {
        // The status bar belongs to the window behind the dialog. If the parent is not a wxFrame,
        // the spoken message is the only one.
        if (auto* frame = dynamic_cast<wxFrame*>(GetParent()))
            frame->SetStatusText(wxString::FromUTF8("Copied " + title + "."));
        speaker_.say("Copied " + title + ".");
    } else {
        speaker_.say("Could not copy song.");
    }
}

void SongHistoryDialog::on_tell_about_song() {
    if (!current_item()) {
        speaker_.say("No song selected.");
        return;
    }
    // One request at a time: the finish functions reset a single flag and a single button, and
    // could not tell two requests apart.
    if (song_facts_in_progress) {
        speaker_.say("Song facts are already in progress.");
        return;
    }
    // Taken now, because the selection may have moved on by the time the answer comes.
    const std::string title = current_title();
    song_facts_in_progress = true;
    facts_button->Disable();
    if (auto* frame = dynamic_cast<wxFrame*>(GetParent()))
        frame->SetStatusText(wxString::FromUTF8("Getting song facts for " + title + "."));
    speaker_.say("Getting song facts.");
    shell::write_diagnostic("Song facts requested for " + title);
    run_song_facts_worker(title);
}

// The work gets its own copy of the title and touches no member of the dialog. The second function
// receives the outcome and does use the dialog.
void SongHistoryDialog::run_song_facts_worker(const std::string& title) {
    struct Outcome {
        std::string facts;
        std::optional<std::string> error;
    };
    // Either the facts or an error text comes back. Turning an exception into a value lets the
    // completion run in both cases, which is what enables the button again.
    facts_task_->run(
        [title](const shell::TaskContext&) {
            Outcome outcome;
            try {
                outcome.facts = fetch_song_facts(title);
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            return outcome;
        },
        [this, title](Outcome outcome) {
            if (outcome.error)
                finish_song_facts_error(*outcome.error);
            else
                finish_song_facts(title, outcome.facts);
        });
}

// The flag and the button are reset before the modal dialog opens, so a new request is possible as
// soon as it closes. The focus then returns to the list.
void SongHistoryDialog::finish_song_facts(const std::string& title, const std::string& facts) {
    song_facts_in_progress = false;
    facts_button->Enable();
    if (auto* frame = dynamic_cast<wxFrame*>(GetParent()))
        frame->SetStatusText("Song facts ready.");
    speaker_.say("Song facts ready.");
    // `title` is the one the request was made with, not the song selected at this moment.
    SongFactsDialog dialog(this, title, facts, &speaker_);
    dialog.ShowModal();
    list->SetFocus();
}

// Mirrors finish_song_facts for a failed request. The flag and button are reset before the error
// box, which waits for the user.
void SongHistoryDialog::finish_song_facts_error(const std::string& message) {
    song_facts_in_progress = false;
    facts_button->Enable();
    shell::show_error_box(this, "Could not retrieve song facts. " + message, "Song facts");
    speaker_.say("Could not retrieve song facts.");
    list->SetFocus();
}

void SongHistoryDialog::on_clear() {
    // Nothing is deleted here. After a Yes the caller sees wxID_OK with "clear" and empties the
    // stored history itself.
    if (!shell::ask_yes_no(this, "Clear song history?", "Clear song history")) return;
    selected_action = "clear";
    shell::end_dialog(this, wxID_OK);
}

// ---- song facts ----

SongFactsDialog::SongFactsDialog(wxWindow* parent, const std::string& title,
                                 const std::string& facts, shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "Song Facts", wxDefaultPosition, wxSize(760, 560), DIALOG_STYLE),
      facts_(facts),
      speaker_(speaker) {
    shell::Form form(this);
    form.label(title.empty() ? "Song facts" : title);
    facts_text = static_cast<wxTextCtrl*>(form.add(
        new wxTextCtrl(form.panel(), wxID_ANY, wxString::FromUTF8(facts), wxDefaultPosition,
                       wxSize(-1, 420), wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL),
        "Song facts", 1));
    auto buttons = form.buttons({{wxID_ANY, "&Copy", ""}, {wxID_CANCEL, "&Close", ""}});
    copy_button = buttons[0];
    form.finish(shell::help_lines({"This dialog shows song facts for the selected song.", "",
                                   "Use Up Arrow and Down Arrow to review the text.",
                                   "Press Enter or Space on Copy to copy the song facts to the "
                                   "clipboard.",
                                   "Escape closes this window."}),
                media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(760, 560);
    copy_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy(); });
    // Puts the caret at the start, so reading with the arrow keys begins at the first line.
    facts_text->SetInsertionPoint(0);
    facts_text->SetFocus();
}

void SongFactsDialog::on_copy() {
    // Copies the string the dialog was given rather than the control's content, so the result does
    // not depend on how the control holds line ends.
    const bool copied = shell::set_unicode_clipboard_text(facts_, media_centre_variant().clipboard);
    // The speaker is optional; without one the copy is made silently.
    if (speaker_) speaker_->say(copied ? "Song facts copied." : "Could not copy song facts.");
}

}  // namespace quilmo::media
