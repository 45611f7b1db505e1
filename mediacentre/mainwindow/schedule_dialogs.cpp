/*
 * Lets the user manage a list of scheduled recordings and edit one of them at a time.
 * RecordingSchedulesDialog holds the list in schedules, where row i of the list box is element i,
 * and passes a record or null to run_editor. That opens RecordingScheduleEditDialog, which fills
 * its controls from the record, and accept() turns them back into a new record. The list dialog
 * then adds or replaces the element, sorts and calls refresh(), which must follow every change so
 * that rows and buttons agree with the data.
 */
#include "mediacentre/mainwindow/schedule_dialogs.h"

#include <algorithm>
#include <filesystem>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

constexpr const char* EDITOR_TITLE = "Recording Schedule";
constexpr const char* LIST_TITLE = "Recording Schedules";
enum { ID_ADD = wxID_HIGHEST + 1, ID_EDIT, ID_DELETE, ID_SUSPEND };

// Both ends are included: numbers(0, 59, true) runs from "00" to "59", and a from above to gives
// an empty list.
std::vector<std::string> numbers(int from, int to, bool two_digits = false) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back(two_digits && i < 10 ? "0" + std::to_string(i) : std::to_string(i));
    return out;
}

std::vector<std::string> list_entries(wxListBox* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}

void select_value(wxListBox* list, const std::string& value) {
    const int found = list->FindString(shell::wx(value), true);
    list->SetSelection(found == wxNOT_FOUND ? 0 : found);
}

// Gives -1 when nothing is selected or the row is not a number. Parsing is decimal, so the minute
// row "08" gives 8.
int selected_number(wxListBox* list) {
    const int at = list->GetSelection();
    long value = -1;
    if (at == wxNOT_FOUND || !list->GetString(at).ToLong(&value)) return -1;
    return static_cast<int>(value);
}

// A missing key and a value that is not a string both give an empty text, so a malformed record
// does not throw here.
std::string text_field(const UserData& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : "";
}

wxListBox* add_list(shell::FormLine& line, wxWindow* panel, const std::string& label,
                    const std::vector<std::string>& items) {
    line.add(new wxStaticText(panel, wxID_ANY, shell::wx(label)), label);
    wxArrayString choices;
    for (const auto& item : items) choices.Add(shell::wx(item));
    auto* list =
        new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(82, 96), choices, wxLB_SINGLE);
    line.add(list, label);
    return list;
}

}  // namespace

// The editor.

RecordingScheduleEditDialog::RecordingScheduleEditDialog(
    wxWindow* parent, const std::vector<Station>& stations, const std::string& default_folder,
    const UserData* record, shell::Scheduler& scheduler, const LocalClock& now)
    : wxDialog(parent, wxID_ANY, EDITOR_TITLE, wxDefaultPosition, wxSize(520, 460),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      stations_(stations),
      default_folder_(default_folder),
      now_(now),
      scheduler_(scheduler) {
    if (record) original_ = *record;
    shell::Form form(this);
    std::vector<std::string> names;
    // The station is found again by stream URL, not by name. Without a match the first station
    // stays selected; when several share the URL, the last one wins.
    int station_at = stations_.empty() ? wxNOT_FOUND : 0;
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        names.push_back(stations_[i].name);
        if (record && stations_[i].stream_url == text_field(*record, "stream_url"))
            station_at = static_cast<int>(i);
    }
    station_choice = form.choice("Station", names, station_at);

    const LocalDateTime current = now_();
    LocalDateTime start = add_minutes(current, 5);
    if (record)
        if (const auto stored = schedule_start(*record)) start = *stored;
    // The upper year is never below the current one, as std::clamp requires. In 2027 the list runs
    // from 2027 to 2030 and a record from 2025 shows 2027; in 2035 it holds 2035 alone.
    const int last_year = std::max(current.year, 2030);
    start.year = std::clamp(start.year, current.year, last_year);

    form.label("Date");
    auto date = form.line();
    year_list = add_list(date, form.panel(), "Year", numbers(current.year, last_year));
    month_list = add_list(date, form.panel(), "Month", numbers(1, 12));
    // Each month offers 31 days; whether the chosen parts make a valid start is left to accept().
    day_list = add_list(date, form.panel(), "Day", numbers(1, 31));
    form.label("Start time");
    auto time = form.line();
    hour_list = add_list(time, form.panel(), "Hour", numbers(1, 12));
    minute_list = add_list(time, form.panel(), "Minute", numbers(0, 59, true));
    ampm_list = add_list(time, form.panel(), "AM or PM", {"AM", "PM"});
    select_value(year_list, std::to_string(start.year));
    select_value(month_list, std::to_string(start.month));
    select_value(day_list, std::to_string(start.day));
    // From 24 to 12 hours: 0 and 12 both show 12, 13 shows 1, and the AM or PM list tells them
    // apart.
    select_value(hour_list, std::to_string(start.hour % 12 == 0 ? 12 : start.hour % 12));
    // Goes through numbers() for the same padding as the rows: minute 7 must be looked up as "07",
    // or the first row would be selected.
    select_value(minute_list, numbers(start.minute, start.minute, true).front());
    select_value(ampm_list, start.hour < 12 ? "AM" : "PM");

    std::string duration = "60";
    if (record)
        if (const auto stored = schedule_duration(*record)) duration = std::to_string(*stored);
    duration_text = form.text("Duration in minutes", duration);
    repeat_choice = form.choice("Repeat", SCHEDULE_REPEAT_CHOICES);
    const std::string repeat = record ? schedule_repeat(*record) : "Once";
    repeat_choice->SetStringSelection(shell::wx(repeat));
    std::string own = record ? text_field(*record, "recording_folder") : "";
    const auto row = form.path_row("Recording folder for this schedule",
                                   own.empty() ? default_folder_ : own, "Browse");
    folder_text = row.text;
    browse_button = row.browse;
    browse_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event) {
            if (event.GetId() != wxID_OK) return event.Skip();
            if (accept()) shell::end_dialog(this, wxID_OK);
        },
        wxID_OK);

    for (wxListBox* list : {year_list, month_list, day_list, hour_list, minute_list, ampm_list}) {
        buffers_[list];
        // Keys that on_list_key() does not use are skipped on, so arrows and Tab still work as
        // usual in the list.
        list->Bind(wxEVT_KEY_DOWN, [this, list](wxKeyEvent& event) {
            if (!on_list_key(list, event.GetKeyCode())) event.Skip();
        });
    }
    form.finish(
        "Use this dialog to choose the station, start, duration, repeat and folder of a "
        "scheduled radio recording.",
        media_help());
    CentreOnParent();
    // A drop-down focused before the dialog is up does not report the focus on GTK:
    // given again once the dialog is up, unless the user has moved it by then.
    station_choice->SetFocus();
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) CallAfter(shell::focus_unless_moved(station_choice));
        event.Skip();
    });
}

// Defined here, where shell/scheduler.h is included, because the header only forward declares
// OneShotTimer and the unique_ptr in DigitBuffer needs the full type to delete it.
RecordingScheduleEditDialog::~RecordingScheduleEditDialog() = default;

// Enter tries to accept the dialog and a digit moves the selection. Both count as handled even
// when accept() refuses or no row matches, so the list box does not act on them too.
bool RecordingScheduleEditDialog::on_list_key(wxListBox* list, int key_code) {
    if (is_enter_key(key_code)) {
        if (accept()) shell::end_dialog(this, wxID_OK);
        return true;
    }
    const auto digit = key_event_digit(key_code);
    if (!digit) return false;
    // Each list has its own buffer, so digits typed in one do not count in another. Map references
    // stay valid, and the timer looks its entry up by list.
    DigitBuffer& buffer = buffers_[list];
    const int match = schedule_list_digit_match(list_entries(list), buffer.text, *digit);
    if (match >= 0) {
        list->SetSelection(match);
        list->EnsureVisible(match);
    }
    // Cleared 900 ms after the last digit; a later digit restarts the wait.
    if (!buffer.clear)
        buffer.clear = scheduler_.make_timer([this, list] { buffers_[list].text.clear(); });
    if (buffer.clear) buffer.clear->start(std::chrono::milliseconds(SCHEDULE_DIGIT_BUFFER_MS));
    return true;
}

void RecordingScheduleEditDialog::on_browse() {
    std::string start = folder_text->GetValue().utf8_string();
    if (start.empty()) start = default_folder_;
    // The chooser starts at the first that exists of the typed and the default folder, else at the
    // home folder.
    if (!is_existing_folder(start))
        start = is_existing_folder(default_folder_)
                    ? default_folder_
                    : platform::known_folder(platform::KnownFolder::Home).string();
    if (const auto chosen =
            shell::choose_existing_folder(this, "Choose recording folder for this schedule", start))
        folder_text->SetValue(shell::wx(*chosen));
}

// Checks the station, then the time and duration, then the folder. The member schedule is set only
// at the end, so a refusal leaves it as it was.
bool RecordingScheduleEditDialog::accept() {
    const int station_at = station_choice->GetSelection();
    if (station_at == wxNOT_FOUND || station_at >= static_cast<int>(stations_.size())) {
        shell::show_error_box(this, "Choose a station.", EDITOR_TITLE);
        return false;
    }
    // Row 1 is PM. No selection would pass as AM in the comparison below, so it is refused by its
    // own test after the read.
    const int ampm = ampm_list->GetSelection();
    const auto read = read_schedule_editor_input(
        {selected_number(year_list), selected_number(month_list), selected_number(day_list),
         selected_number(hour_list), selected_number(minute_list), ampm == 1,
         duration_text->GetValue().utf8_string()});
    if (!read || ampm == wxNOT_FOUND) {
        shell::show_error_box(this, "Check the date, time, and duration.", EDITOR_TITLE);
        return false;
    }
    std::string folder = folder_text->GetValue().utf8_string();
    folder = normalise_recording_folder(folder.empty() ? default_folder_ : folder);
    const std::string own = original_ ? text_field(*original_, "recording_folder") : "";
    // The folder the editor opened with. The question comes only when the user has moved away from
    // it, so reopening a schedule with its own folder and pressing OK does not ask again.
    const std::string reference = own.empty() ? default_folder_ : own;
    if (!same_recording_folder(folder, reference) &&
        !shell::ask_yes_no(this,
                           "This folder will be used only for this specific scheduled recording. "
                           "Are you sure you wish to apply it?",
                           "Recording Folder", true))
        return false;
    const Station& station = stations_[static_cast<std::size_t>(station_at)];
    // Built from nothing rather than from original_, so a key of the old record survives an edit
    // only if it is set below or, like the id, put back by on_edit().
    UserData built = UserData::object();
    built["id"] = schedule_id_text(now_());
    built["station_name"] = station.name;
    built["station_category"] = station.category.empty() ? "Favourites" : station.category;
    built["stream_url"] = station.stream_url;
    built["source"] = station.source.empty() ? "Quilmo" : station.source;
    built["start_time"] = format_start_time(read->first);
    built["duration_minutes"] = read->second;
    const int repeat = repeat_choice->GetSelection();
    built["repeat"] = repeat == wxNOT_FOUND ? "Once" : SCHEDULE_REPEAT_CHOICES[repeat];
    built["completed"] = false;
    // The editor has no control for this, so the state is carried over; without a stored boolean
    // it is false.
    bool suspended = false;
    if (original_)
        if (const auto s = original_->find("suspended"); s != original_->end() && s->is_boolean())
            suspended = s->get<bool>();
    built["suspended"] = suspended;
    // Stored only when it differs from the default. A record without the key opens with whatever
    // default folder the editor is given next time.
    if (!same_recording_folder(folder, default_folder_)) built["recording_folder"] = folder;
    schedule = std::move(built);
    return true;
}

// The list.

RecordingSchedulesDialog::RecordingSchedulesDialog(wxWindow* parent,
                                                   const std::vector<Station>& stations,
                                                   UserData list, const std::string& default_folder,
                                                   std::set<std::string> running_ids,
                                                   shell::Speaker* speaker,
                                                   shell::Scheduler& scheduler)
    : wxDialog(parent, wxID_ANY, LIST_TITLE, wxDefaultPosition, wxSize(620, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      schedules(list.is_array() ? std::move(list) : UserData::array()),
      stations_(stations),
      default_folder_(default_folder),
      running_ids_(std::move(running_ids)),
      speaker_(speaker) {
    // Only records can be shown and edited; anything else in the stored list is left out.
    UserData records = UserData::array();
    for (UserData& entry : schedules)
        if (entry.is_object()) records.push_back(std::move(entry));
    schedules = std::move(records);
    // Keeps a reference to scheduler, which must therefore outlive the dialog. An OK result
    // implies that accept() succeeded, so schedule holds a record then.
    run_editor = [this, &scheduler](const UserData* record) -> std::optional<UserData> {
        RecordingScheduleEditDialog editor(this, stations_, default_folder_, record, scheduler);
        if (editor.ShowModal() != wxID_OK) return std::nullopt;
        return editor.schedule;
    };
    shell::Form form(this);
    schedule_list = form.list("Schedules", {}, -1, 1);
    const auto buttons = form.buttons({{ID_ADD, "&Add", ""},
                                       {ID_EDIT, "&Edit", ""},
                                       {ID_DELETE, "&Delete", ""},
                                       {ID_SUSPEND, "&Suspend", "Suspend or resume"},
                                       {wxID_OK, "&Close", ""}});
    add_button = buttons[0];
    edit_button = buttons[1];
    delete_button = buttons[2];
    suspend_button = buttons[3];
    close_button = buttons[4];
    // Escape, Close and the window's close box all end with wxID_OK: edits apply to schedules at
    // once and there is no cancel to undo them.
    SetEscapeId(wxID_OK);
    SetAffirmativeId(wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); }, ID_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); }, ID_EDIT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); }, ID_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_toggle_suspend(); }, ID_SUSPEND);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { shell::end_dialog(this, wxID_OK); });
    schedule_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_selected(); });
    schedule_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_edit(); });
    // wxEVT_CHAR_HOOK reaches the dialog before the focused control, so Delete and Enter work
    // wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!on_dialog_key(event.GetKeyCode())) event.Skip();
    });
    form.finish(
        "Use this dialog to manage scheduled radio recordings.\n\nAdd creates a new "
        "schedule.\nEdit changes the selected schedule.\nSuspend pauses the selected "
        "schedule.\nResume reactivates the selected suspended schedule.\nDelete removes "
        "the selected schedule.\nEscape closes this window.",
        media_help());
    refresh();
    CentreOnParent();
    schedule_list->SetFocus();
}

// running_ids_ is a snapshot from when the dialog opened, so a recording that starts or ends
// meanwhile does not change the answer.
bool RecordingSchedulesDialog::running(const UserData& schedule) const {
    return running_ids_.count(text_field(schedule, "id")) > 0;
}

void RecordingSchedulesDialog::say(const std::string& text) {
    if (speaker_) speaker_->say(text);
}

// Compares the start times as text, so format_start_time() must write them in fixed width with the
// largest unit first. Records without one come first, and equal ones keep their order.
void RecordingSchedulesDialog::sort_schedules() {
    std::stable_sort(schedules.begin(), schedules.end(), [](const UserData& a, const UserData& b) {
        return text_field(a, "start_time") < text_field(b, "start_time");
    });
}

// Keeps the selection by row number, counted from 0 and limited to the last row. With row 2 of
// three rows deleted, min(2, 1) selects row 1; with no rows left the result is -1, which selects
// nothing and disables the three buttons.
void RecordingSchedulesDialog::refresh() {
    int selected = schedule_list->GetSelection();
    std::vector<std::string> rows;
    for (const auto& schedule : schedules)
        rows.push_back((running(schedule) ? "Recording in progress, " : "") +
                       schedule_display_name(schedule));
    const int count = static_cast<int>(rows.size());
    if (selected == wxNOT_FOUND) selected = 0;
    selected = std::min(selected, count - 1);
    // In place: arrowing refreshes the rows, and unchanged rows stay silent.
    shell::replace_items(schedule_list, rows,
                         selected >= 0 ? std::optional<size_t>(selected) : std::nullopt);
    const bool any = selected >= 0;
    edit_button->Enable(any);
    delete_button->Enable(any);
    suspend_button->Enable(any);
    const bool suspended =
        any && schedules[static_cast<std::size_t>(selected)].value("suspended", false);
    suspend_button->SetLabel(suspended ? "&Resume" : "&Suspend");
    platform::set_accessible_name(suspend_button, suspended ? "Resume" : "Suspend");
}

void RecordingSchedulesDialog::on_selected() {
    const int at = schedule_list->GetSelection();
    if (at != wxNOT_FOUND && running(schedules[static_cast<std::size_t>(at)]))
        say("Recording in progress.");
    refresh();
}

void RecordingSchedulesDialog::on_add() {
    // The editor cannot accept without a station, so it is not opened at all then.
    if (stations_.empty()) {
        shell::show_error_box(
            this, "Add at least one radio favourite before scheduling a recording.", LIST_TITLE);
        return;
    }
    if (auto record = run_editor(nullptr)) {
        schedules.push_back(std::move(*record));
        sort_schedules();
        refresh();
    }
}

void RecordingSchedulesDialog::on_edit() {
    const int at = schedule_list->GetSelection();
    if (at == wxNOT_FOUND) return;
    auto& old = schedules[static_cast<std::size_t>(at)];
    // The new record gets the old id back, so running_ids_ still recognises it. The reference old
    // is good only until sort_schedules(), which may move another record into its place.
    if (auto record = run_editor(&old)) {
        (*record)["id"] = old.value("id", UserData(""));
        old = std::move(*record);
        sort_schedules();
        refresh();
    }
}

void RecordingSchedulesDialog::on_toggle_suspend() {
    const int at = schedule_list->GetSelection();
    if (at == wxNOT_FOUND) return;
    auto& record = schedules[static_cast<std::size_t>(at)];
    if (running(record)) {
        say("Recording in progress.");
        return;
    }
    const bool suspended = !record.value("suspended", false);
    record["suspended"] = suspended;
    refresh();
    schedule_list->SetFocus();
    say(std::string("Schedule ") + (suspended ? "suspended." : "resumed."));
}

void RecordingSchedulesDialog::on_delete() {
    const int at = schedule_list->GetSelection();
    if (at == wxNOT_FOUND) return;
    const std::string name = schedule_display_name(schedules[static_cast<std::size_t>(at)]);
    if (!shell::ask_yes_no(this, "Delete " + name + "?", "Delete Schedule")) return;
    // The list box still shows the old rows here, so after deleting row 1 of four, refresh()
    // selects row 1 again, now the former row 2.
    schedules.erase(schedules.begin() + at);
    refresh();
    say("Schedule deleted.");
}

// Returns true even when no row is selected, so these keys never go on to the focused control.
bool RecordingSchedulesDialog::on_dialog_key(int key_code) {
    if (key_code == WXK_DELETE || key_code == WXK_NUMPAD_DELETE) {
        on_delete();
        return true;
    }
    if (is_enter_key(key_code)) {
        on_edit();
        return true;
    }
    return false;
}

}  // namespace quilmo::media
