/*
 * Runs the radio panel: it fills the category and station lists, searches directories, starts
 * playback, and keeps favourites, presets, recent stations and song history in the frame's
 * user_data. Row n of the station list stands for visible_stations[n], so code that replaces that
 * vector calls refresh_station_list next, which also updates the favourite buttons.
 * showing_favourites says whether the rows are favourites, and so whether they can be removed or
 * moved. Dialogs work on copies; their results are applied here after they close and written with
 * save_settings. Stations are started through play, which hands them to the frame's tasks.
 */
#include "mediacentre/mainwindow/radio_task.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/shell_links.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/station_search.h"
#include "mediacentre/engine/stream_submission.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/radio_dialogs.h"
#include "shell/confirmation.h"
#include "shell/diagnostics.h"
#include "shell/list_rows.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// populate_categories counts these as already seen, so favourites or stations filed under them add
// no row of their own to the category choice.
const std::vector<std::string> USER_STREAM_CATEGORY_NAMES = {
    "Custom Streams", CUSTOM_STREAMS_CATEGORY, PRIVATE_STREAMS_CATEGORY};

namespace {

// Trimmed, so that a value made of blanks fails the empty tests below.
std::string member(const json& item, const char* key) {
    return base::trim(base::json_string(item, key));
}

// The stored form of a station, shared by favourites and recent stations. A preset is this record
// with "player" and "shortcut" added.
json station_record(const Station& s) {
    return json{{"name", s.name},
                {"category", s.category},
                {"stream_url", s.stream_url},
                {"source", s.source}};
}

// The list stored under `key`; a value that is no list is replaced by an empty one.
json& stored_list(UserData& data, const char* key) {
    // operator[] adds a missing key as null, which is no array either and so becomes an empty
    // list. ordered_json keeps its members in a vector, so adding another key to `data` can make
    // the returned reference invalid.
    json& list = data[key];
    if (!list.is_array()) list = json::array();
    return list;
}

// The reading counterpart of stored_list: it adds nothing to the data. The empty list is static
// because a reference to it is returned.
const json& list_or_empty(const UserData& data, const char* key) {
    static const json empty = json::array();
    const auto found = data.find(key);
    return found != data.end() && found->is_array() ? *found : empty;
}

// Decides which stored entries appear as rows. favourite_stations and move_selected_favourite must
// use the same test, or a row would be matched with the wrong entry.
bool valid_favourite(const json& item) {
    return item.is_object() && !member(item, "name").empty() && !member(item, "stream_url").empty();
}

// The data can also hold items of these two sources; they are kept out of the recent stations. The
// match is exact, including case.
bool not_radio_source(const std::string& source) {
    return source == "Audio File" || source == "Podcast";
}

// Local time without a zone, such as 2024-05-01T18:30:00. That is 19 characters and a terminator,
// well within the buffer.
std::string local_time_iso() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Runs of white space as one space, trimmed.
std::string collapse_spaces(std::string_view text) {
    // A blank is only remembered and is written when the next visible character arrives. " A \t B
    // " becomes "A B": the leading blank is dropped because `out` is still empty, the trailing one
    // because nothing follows it.
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// `rest` brings its own leading space: 3 and " stations found." give "3 stations found."
std::string count_text(std::size_t n, const std::string& rest) { return std::to_string(n) + rest; }

}  // namespace

RadioTask::RadioTask(MainFrame& frame, shell::Scheduler& scheduler)
    : frame_(frame), scheduler_(scheduler) {
    // A start that leaves the Radio panel empty binds it once it is filled.
    if (frame.radio_built) bind_events();
}

// Uses the panel's controls through the frame's pointers, so they must have been created first.
// The lambdas hold `this`, so the task must live as long as the controls can send events.
void RadioTask::bind_events() {
    MainFrame& f = frame_;
    auto button = [](wxButton* b, std::function<void()> fn) {
        b->Bind(wxEVT_BUTTON, [fn](wxCommandEvent&) { fn(); });
    };
    f.category_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_category(); });
    // The on_..._key functions return true for a key they have used. Skipping the others leaves
    // arrows and first-letter search to the control.
    f.category_choice->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_category_key(event.GetKeyCode())) event.Skip();
    });
    f.search_text->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_search(); });
    button(f.search_button, [this] { on_search(); });
    button(f.shoutcast_categories_button, [this] { on_shoutcast_categories(); });
    f.station_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_station_key(event.GetKeyCode(), event.GetModifiers())) event.Skip();
    });
    f.station_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_favourite_button(); });
    f.station_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_play(); });
    button(f.play_button, [this] { on_play(); });
    button(f.open_stream_url_button, [this] { on_open_stream_url(); });
    button(f.favourite_button, [this] { on_add_favourite(); });
    button(f.preset_button, [this] { on_add_preset(); });
    button(f.view_favourites_button, [this] { on_view_favourites(); });
    button(f.move_favourite_up_button, [this] { move_selected_favourite(-1); });
    button(f.move_favourite_down_button, [this] { move_selected_favourite(1); });
    button(f.most_recent_button, [this] { on_most_recent(); });
    // Space acts as soon as it goes down and is not skipped, so the button does not handle the
    // same key press a second time.
    f.most_recent_button->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == 0)
            on_most_recent();
        else
            event.Skip();
    });
    button(f.all_stations_button, [this] { on_all_stations(); });
}

// ---- categories and the station list ----

void RadioTask::populate_categories() {
    // The fixed categories come first in their own order. Categories found in the stations follow,
    // each once and sorted.
    std::vector<std::string> items = CATEGORIES;
    std::vector<std::string> others;
    std::set<std::string> seen(items.begin(), items.end());
    seen.insert(USER_STREAM_CATEGORY_NAMES.begin(), USER_STREAM_CATEGORY_NAMES.end());
    for (const auto& station : frame_.stations)
        if (seen.insert(station.category).second && !station.category.empty())
            others.push_back(station.category);
    // Compared without regard to case, so "blues" comes before "Jazz"; a plain comparison would
    // put capitals first.
    std::stable_sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
        return base::casefold(a) < base::casefold(b);
    });
    items.insert(items.end(), others.begin(), others.end());
    wxArrayString rows;
    for (const auto& item : items) rows.Add(wxString::FromUTF8(item));
    frame_.category_choice->Set(rows);
    // Selecting by code sends no wxEVT_CHOICE. The station list is therefore not refilled here;
    // that takes a call of show_category.
    frame_.category_choice->SetSelection(0);
}

// Empty when nothing is chosen.
std::string RadioTask::chosen_category() const {
    const int row = frame_.category_choice->GetSelection();
    return row == wxNOT_FOUND ? std::string()
                              : frame_.category_choice->GetString(row).utf8_string();
}

void RadioTask::show_category() {
    const std::string category = chosen_category();
    // Leaving the favourites view turns off Delete and the move commands, which would otherwise
    // act on favourites while other stations are shown.
    showing_favourites = false;
    visible_stations.clear();
    // Category names must match exactly, including case.
    for (const auto& station : frame_.stations)
        if (station.category == category) visible_stations.push_back(station);
    refresh_station_list(count_text(visible_stations.size(), " stations in " + category + "."));
}

void RadioTask::on_category() { show_category(); }

// Choosing a category fills the list and leaves the focus; Enter also moves on to the stations. In
// an empty category the focus stays and the status bar says why.
bool RadioTask::on_category_key(int key_code) {
    if (!is_enter_key(key_code)) return false;
    show_category();
    if (frame_.station_list->GetCount() > 0)
        frame_.station_list->SetFocus();
    else
        frame_.SetStatusText("No stations in this category.");
    return true;
}

// Rebuilds the rows from visible_stations and keeps the selection by name. With B selected in A,
// B, C and new rows C, B, the selection goes to row 1. If the name is gone it goes to row 0, and
// an empty list has none.
void RadioTask::refresh_station_list(const std::optional<std::string>& message) {
    wxListBox* list = frame_.station_list;
    const int before = list->GetSelection();
    // Read before the rows are replaced, since the old text is gone afterwards.
    const std::string kept = before == wxNOT_FOUND ? "" : list->GetString(before).utf8_string();
    std::vector<std::string> rows;
    int selection = visible_stations.empty() ? wxNOT_FOUND : 0;
    bool kept_found = false;
    for (std::size_t i = 0; i < visible_stations.size(); ++i) {
        rows.push_back(visible_stations[i].name);
        // The first row of the name selected before keeps the selection.
        if (!kept_found && !kept.empty() && visible_stations[i].name == kept) {
            selection = static_cast<int>(i);
            kept_found = true;
        }
    }
    shell::replace_items(
        list, rows, selection == wxNOT_FOUND ? std::nullopt : std::optional<size_t>(selection));
    // A selection set by code sends no wxEVT_LISTBOX, so the buttons are brought up to date here.
    update_favourite_button();
    if (message) frame_.SetStatusText(wxString::FromUTF8(*message));
}

// Returns a copy, which stays valid when the caller goes on to rebuild visible_stations. The bound
// check covers a row that has no station behind it.
std::optional<Station> RadioTask::get_selected_station() const {
    const int row = frame_.station_list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(visible_stations.size())) return std::nullopt;
    return visible_stations[row];
}

// Shows a finished search. The message goes to the status bar either way; it is spoken only when
// there are stations. Otherwise empty_speech is spoken, and if that is empty too, nothing is.
void RadioTask::show_stations(std::vector<Station> stations, const std::string& message,
                              bool focus_list, const std::string& empty_speech) {
    showing_favourites = false;
    visible_stations = std::move(stations);
    refresh_station_list(message);
    // Tests visible_stations because `stations` has been moved from.
    if (!visible_stations.empty()) {
        if (focus_list) frame_.station_list->SetFocus();
        frame_.speaker.say(message);
    } else if (!empty_speech.empty()) {
        frame_.speaker.say(empty_speech);
    }
}

void RadioTask::on_search() {
    search_all_directories(frame_.search_text->GetValue().utf8_string());
}

void RadioTask::search_all_directories(const std::string& typed) {
    // A blank search goes back to the chosen category instead of asking the directories.
    const std::string query = base::trim(typed);
    if (query.empty()) {
        show_category();
        return;
    }
    showing_favourites = false;
    // Shown and spoken first, because the search below returns only when it has finished.
    frame_.SetStatusText("Searching stations.");
    frame_.speaker.say("Searching stations.");
    std::vector<Station> found;
    try {
        // The local stations are tried only if this throws. An online search that finds nothing is
        // a valid answer and is announced as "No stations found."
        found = search_online_directories(query);
    } catch (const std::exception& error) {
        const std::string reason = error.what();
        std::vector<Station> local;
        // A failure here is dropped on purpose: `local` stays empty, and the user hears the reason
        // of the online failure kept above.
        try {
            local = search_local_stations(query);
        } catch (const std::exception&) {
        }
        if (local.empty()) {
            frame_.show_error("Could not search stations. " + reason);
            return;
        }
        // The count is taken before the list is handed over.
        const std::string message = count_text(local.size(), " Quilmo stations found.");
        show_stations(std::move(local), message, true, "");
        return;
    }
    // As above, the text needs the size before the vector is moved away.
    const std::string message = count_text(found.size(), " stations found.");
    show_stations(std::move(found), message, true, "No stations found.");
}

// Enter plays in both views; Delete and Alt+U or Alt+D work on favourites alone. A false result
// sends the key on to the list.
bool RadioTask::on_station_key(int key_code, int modifiers) {
    // Only these three modifiers count, so other bits in the value do not stop a shortcut from
    // matching.
    const int mods = modifiers & (wxMOD_ALT | wxMOD_CONTROL | wxMOD_SHIFT);
    if (mods == 0 && is_enter_key(key_code)) {
        on_play();
        return true;
    }
    // Outside the favourites view the remaining keys belong to the list.
    if (!showing_favourites) return false;
    if (mods == 0 && (key_code == WXK_DELETE || key_code == WXK_NUMPAD_DELETE)) {
        remove_selected_favourite();
        return true;
    }
    if (mods == wxMOD_ALT && (key_code == 'U' || key_code == 'D')) {
        move_selected_favourite(key_code == 'U' ? -1 : 1);
        return true;
    }
    return false;
}

// The common way to start a station for the list, direct addresses, presets and recent stations.
void RadioTask::play(const Station& station) { frame_.tasks->play_station(station, true); }

void RadioTask::on_play() {
    const auto station = get_selected_station();
    if (!station) {
        frame_.speaker.say("No station selected.");
        return;
    }
    play(*station);
}

void RadioTask::on_open_stream_url() {
    // Cancel leaves without touching what is playing.
    OpenStreamUrlDialog dialog(&frame_);
    if (dialog.ShowModal() != wxID_OK) return;
    const auto [name, url] = dialog.get_values();
    play_direct_stream_url(url, name);
}

void RadioTask::play_direct_stream_url(const std::string& typed_url, const std::string& name) {
    // The cleaned address is the one that is tested, named and played, so the check applies to
    // what is really opened.
    const std::string url = clean_typed_media_location(typed_url);
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        frame_.show_error("The stream URL must begin with http or https.");
        return;
    }
    Station station;
    // A blank name is replaced by one made from the address, because the name is shown and stored
    // with the station.
    station.name = base::trim(name).empty() ? name_from_stream_url(url) : base::trim(name);
    // "Direct URL" marks the station in both fields, as it comes from no directory.
    station.category = "Direct URL";
    station.stream_url = url;
    station.source = "Direct URL";
    shell::write_diagnostic("Direct stream: " + station.name + "; " + url);
    play(station);
}

// Ends a search or the favourites view and shows the stations of the chosen category. The choice
// itself is not reset; it gets the focus so that the user can pick another. ChangeValue empties
// the search field without a text event.
void RadioTask::on_all_stations() {
    showing_favourites = false;
    frame_.search_text->ChangeValue("");
    show_category();
    frame_.category_choice->SetFocus();
}

// Two loads with a choice between them: first the genres, then the stations of the chosen one. A
// failure or Cancel at either stage leaves the station list as it was.
void RadioTask::on_shoutcast_categories() {
    frame_.SetStatusText("Loading Shoutcast categories.");
    frame_.speaker.say("Loading Shoutcast categories.");
    std::vector<std::string> genres;
    try {
        genres = get_shoutcast_categories();
    } catch (const std::exception& error) {
        frame_.show_error("Could not load Shoutcast categories. " + std::string(error.what()));
        return;
    }
    std::optional<std::string> genre;
    {
        // The block destroys the dialog before the second load starts, so the genre is copied out
        // of it first.
        ShoutcastCategoryDialog dialog(&frame_, genres);
        if (dialog.ShowModal() != wxID_OK) return;
        genre = dialog.selected_category;
    }
    if (!genre) return;
    frame_.SetStatusText(wxString::FromUTF8("Loading Shoutcast stations for " + *genre + "."));
    frame_.speaker.say("Loading stations.");
    std::vector<Station> found;
    try {
        found = search_shoutcast_category(*genre);
    } catch (const std::exception& error) {
        frame_.show_error("Could not load Shoutcast stations. " + std::string(error.what()));
        return;
    }
    // Built before the vector is moved into show_stations.
    const std::string message = count_text(found.size(), " stations in " + *genre + ".");
    show_stations(std::move(found), message, true, "No stations found.");
}

// ---- favourites ----

std::vector<Station> RadioTask::favourite_stations() const {
    // Turns the stored entries into rows. Entries without a name or address are passed over but
    // stay in the data, so a row number is not always the position in the stored list.
    std::vector<Station> out;
    for (const auto& item : list_or_empty(frame_.user_data, "favourites")) {
        if (!valid_favourite(item)) continue;
        Station s;
        s.name = member(item, "name");
        // Older or partial records may lack a category or source; they get a default here, without
        // the data being changed.
        s.category = base::or_default(member(item, "category"), "Favourites");
        s.stream_url = member(item, "stream_url");
        s.source = base::or_default(member(item, "source"), "Quilmo");
        out.push_back(std::move(s));
    }
    return out;
}

// A favourite is known by its address: the same address under another name is not added again.
// With `speak` false it works silently, for callers that make their own announcement.
void RadioTask::add_station_to_favourites(const Station& station, bool speak) {
    json& favourites = stored_list(frame_.user_data, "favourites");
    for (const auto& item : favourites)
        if (item.is_object() && base::json_string(item, "stream_url") == station.stream_url) {
            if (speak) frame_.speaker.say("Station is already in favourites.");
            return;
        }
    favourites.push_back(station_record(station));
    frame_.save_settings();
    // The selected station may be the one just added, in which case the button must change to
    // "Already favourite".
    update_favourite_button();
    if (speak) {
        frame_.SetStatusText(wxString::FromUTF8(station.name + " added to favourites."));
        frame_.speaker.say("Station added to favourites.");
    }
}

void RadioTask::on_add_favourite() {
    const auto station = get_selected_station();
    if (!station) {
        frame_.speaker.say("No station selected.");
        return;
    }
    add_station_to_favourites(*station);
}

void RadioTask::on_view_favourites() {
    // Does nothing while another task is shown, which is why add_stream_to_favourites switches to
    // Radio first.
    if (frame_.current_task() != "Radio") return;
    visible_stations = favourite_stations();
    // Set before the refresh, because update_favourite_button reads it to enable the move buttons.
    showing_favourites = true;
    const std::string message = count_text(visible_stations.size(), " favourite stations.");
    refresh_station_list(message);
    frame_.station_list->SetFocus();
    frame_.speaker.say(message);
}

// Asks first, then removes by address, so stored duplicates of the same address go together.
// Entries that are no records are kept.
void RadioTask::remove_selected_favourite() {
    const auto station = get_selected_station();
    if (!station) {
        frame_.speaker.say("No favourite selected.");
        return;
    }
    if (!shell::confirm_destructive_action("Remove " + station->name + " from favourites?",
                                           "Confirm", &frame_, media_centre_variant().confirmation))
        return;
    json& favourites = stored_list(frame_.user_data, "favourites");
    // Built as a new list and swapped in afterwards, which avoids erasing from the array while
    // going through it.
    json kept = json::array();
    for (auto& item : favourites)
        if (!(item.is_object() && member(item, "stream_url") == station->stream_url))
            kept.push_back(std::move(item));
    favourites = std::move(kept);
    frame_.save_settings();
    // Rebuilds the rows from the data. The removed name is no longer there, so the selection goes
    // to the first row unless another favourite has that name.
    on_view_favourites();
    frame_.speaker.say("Favourite removed.");
}

// Moves the selected favourite by one place, -1 for up and 1 for down, by swapping two entries of
// the stored list.
void RadioTask::move_selected_favourite(int direction) {
    if (!showing_favourites) {
        frame_.speaker.say("View favourites first.");
        return;
    }
    const int row = frame_.station_list->GetSelection();
    if (row == wxNOT_FOUND) {
        frame_.speaker.say("No favourite selected.");
        return;
    }
    const int target = row + direction;
    // The first row cannot go up nor the last one down; there is no wrapping round.
    if (target < 0 || target >= static_cast<int>(visible_stations.size())) {
        frame_.speaker.say("Cannot move further.");
        return;
    }
    json& favourites = stored_list(frame_.user_data, "favourites");
    // positions[n] is the stored index of row n. With A, an unusable entry and B stored, the
    // positions are 0 and 2, so moving B up from row 1 swaps entries 2 and 0 and leaves the one
    // between in place.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < favourites.size(); ++i)
        if (valid_favourite(favourites[i])) positions.push_back(i);
    // Guards against a stored list that has become shorter than the view. With 4 positions, a move
    // to row 4 is refused, since the last index is 3.
    if (static_cast<std::size_t>(std::max(row, target)) >= positions.size()) {
        frame_.speaker.say("Cannot move favourite.");
        return;
    }
    // Both names are copied before visible_stations is rebuilt, which would put them in each
    // other's rows.
    const std::string name = visible_stations[row].name;
    const std::string other = visible_stations[target].name;
    std::swap(favourites[positions[row]], favourites[positions[target]]);
    frame_.save_settings();
    visible_stations = favourite_stations();
    refresh_station_list();
    // The refresh keeps the first row with the same name, which is the wrong one if two favourites
    // share it. The target row is therefore set outright.
    frame_.station_list->SetSelection(target);
    frame_.station_list->SetFocus();
    // Needed again, as SetSelection sends no event.
    update_favourite_button();
    const std::string message =
        "Moved " + name + (direction > 0 ? " below " : " above ") + other + ".";
    frame_.SetStatusText(wxString::FromUTF8(message));
    frame_.speaker.say(message);
}

// Sets label, accessible name and state of the favourite buttons from the selected station and the
// view. It must run after a change of rows, selection or favourites.
void RadioTask::update_favourite_button() {
    MainFrame& f = frame_;
    const auto station = get_selected_station();
    auto set_label = [&](const char* label, const char* name) {
        f.favourite_button->SetLabel(label);
        platform::set_accessible_name(f.favourite_button, name);
    };
    if (!station) {
        set_label("&Add favourite", "Add favourite");
        // Left enabled without a selection, so that pressing it gives the spoken reason instead of
        // silence.
        f.favourite_button->Enable();
        f.move_favourite_up_button->Disable();
        f.move_favourite_down_button->Disable();
        return;
    }
    // The order of rows has a meaning only in the favourites view, so moving is offered there
    // alone.
    const bool movable = showing_favourites && !visible_stations.empty();
    f.move_favourite_up_button->Enable(movable);
    f.move_favourite_down_button->Enable(movable);
    bool known = false;
    for (const auto& item : list_or_empty(f.user_data, "favourites"))
        if (item.is_object() && base::json_string(item, "stream_url") == station->stream_url)
            known = true;
    if (known)
        set_label("Already favourite", "Already favourite");
    else
        set_label("&Add favourite", "Add favourite");
    // Disabled for a known address, in step with the label.
    f.favourite_button->Enable(!known);
}

// ---- presets ----

void RadioTask::on_add_preset() {
    // The station last recorded as played comes before the selected one, so moving through the
    // list does not change what a preset is set to.
    const std::optional<Station> station =
        current_radio_station ? current_radio_station : get_selected_station();
    if (!station) {
        frame_.speaker.say("No station has been played.");
        return;
    }
    UserData& data = frame_.user_data;
    // The dialog gets a copy; nothing in the data changes until the result is applied below.
    const json stored = data.contains("presets") ? data["presets"] : json::object();
    PresetDialog dialog(&frame_, station->name, stored, frame_.speaker);
    const int result = dialog.ShowModal();
    // Handled first and regardless of the result, because a deletion counts even if the dialog was
    // then closed or used to play a preset.
    if (dialog.management_changed) {
        data["presets"] = dialog.presets;
        sync_preset_shortcuts();
        frame_.save_settings();
    }
    // Must come before the test of `result`: playing ends the dialog with wxID_CANCEL and would be
    // lost there.
    if (dialog.play_number) {
        const auto found = dialog.presets.find(std::to_string(*dialog.play_number));
        const auto preset =
            found == dialog.presets.end() ? std::nullopt : station_from_command_data(*found);
        if (preset)
            play(*preset);
        else
            frame_.speaker.say("Preset is empty.");
        return;
    }
    if (result != wxID_OK || !dialog.preset_number) return;
    const int number = *dialog.preset_number;
    const std::string key = std::to_string(number);
    data["presets"] = dialog.presets;
    sync_preset_shortcuts();
    // Taken after the synchronisation and used only up to the question; the later write looks the
    // member up again.
    json& presets = data["presets"];
    std::string old_name;
    // An occupied number is replaced only after a Yes. A record without a name is called "preset
    // 4" in the question for number 4.
    if (presets.contains(key)) {
        old_name = member(presets[key], "name");
        const std::string shown = old_name.empty() ? "preset " + key : old_name;
        if (!shell::ask_yes_no(&frame_,
                               "Preset " + key + " is currently " + shown + ". Replace it?",
                               "Replace preset"))
            return;
    }
    const std::string player = base::json_string(data, "player", std::string(PLAYER_QUILMO));
    fs::path link;
    try {
        // Made before the record is written, so that a failure leaves the preset's old record in
        // place.
        link = create_preset_shortcut(number, *station, player);
    } catch (const std::exception& error) {
        frame_.show_error("Could not create preset shortcut. " + std::string(error.what()));
        return;
    }
    // May add the "favourites" member to the data and so move the others in memory. This is why
    // data["presets"] is looked up afresh below.
    add_station_to_favourites(*station, false);
    json record = station_record(*station);
    // Stored so that sync_preset_shortcuts can make the shortcut again for the same player, even
    // if the general setting has changed.
    record["player"] = player;
    record["shortcut"] = link.string();
    data["presets"][key] = std::move(record);
    frame_.save_settings();
    // "Preset 4 set to Jazz FM." for a free or nameless preset, "Preset 4 changed from Rock One to
    // Jazz FM." for a replaced one.
    const std::string message =
        old_name.empty()
            ? "Preset " + key + " set to " + station->name + "."
            : "Preset " + key + " changed from " + old_name + " to " + station->name + ".";
    frame_.SetStatusText(wxString::FromUTF8(message));
    frame_.speaker.say(message);
}

// Brings the shortcut files into line with the presets: a usable record gets its shortcut made
// again, an empty number loses its files. It changes the data in memory only; saving is left to
// the caller.
void RadioTask::sync_preset_shortcuts() {
    UserData& data = frame_.user_data;
    // Used when no preset object is stored. The numbers then all count as empty and their files
    // are removed, without a member being added to the data.
    json no_presets = json::object();
    const auto stored = data.find("presets");
    json& presets = stored != data.end() && stored->is_object() ? *stored : no_presets;
    const std::string current_player =
        base::json_string(data, "player", std::string(PLAYER_QUILMO));
    for (int n = 1; n <= PRESET_COUNT; ++n) {
        const std::string key = std::to_string(n);
        const auto found = presets.find(key);
        const bool record = found != presets.end() && found->is_object();
        if (record) {
            const auto station = station_from_command_data(*found);
            if (!station) continue;  // kept with its files as they are
            try {
                // The preset's own player comes first; the general setting fills in where the
                // record has none.
                const std::string player =
                    base::or_default(member(*found, "player"), current_player.c_str());
                (*found)["shortcut"] = create_preset_shortcut(n, *station, player).string();
                // Skips the removal below. When the creation throws, this is not reached, and the
                // files of that number are removed as for an empty one.
                continue;
            } catch (const std::exception& error) {
                shell::write_diagnostic("Preset " + key + " shortcut failed. " +
                                        shell::describe_error(error));
            }
        }
        const std::string stem = "Preset" + key;
        // Both the folder in use and the default one are cleared, so a shortcut left in either
        // goes away. For preset 3 these are Preset3.lnk and Preset3.vbs.
        for (const fs::path& folder : {data_paths().preset_dir, default_preset_dir()}) {
            // With an error code, remove does not throw; a file that is not there is no error, and
            // one that cannot be removed does not stop the rest.
            std::error_code ec;
            fs::remove(platform::shell_link_path(folder, stem + ".lnk"), ec);
            fs::remove(folder / (stem + ".vbs"), ec);
        }
    }
}

// ---- recent stations ----

void RadioTask::record_recent_radio_station(const Station& station) {
    // Remembered for this session; presets and stream submission prefer it to the selected
    // station.
    current_radio_station = station;
    UserData& data = frame_.user_data;
    const json record = station_record(station);
    // Both members are written because get_recent_station reads the first and falls back on the
    // second. They also come before stored_list, whose reference a newly added member could make
    // invalid.
    data["recent_radio_station"] = record;
    data["recent_station"] = record;
    json& recent = stored_list(data, "recent_radio_stations");
    // The new station goes first and older entries follow, without their copy of the same address.
    // With A, B, C stored, playing B gives B, A, C.
    json kept = json::array({record});
    const std::string address = base::casefold(station.stream_url);
    for (auto& item : recent) {
        // The new entry counts towards the limit. Older entries beyond it are dropped.
        if (kept.size() >= MAX_RECENT_STATIONS) break;
        if (item.is_object() && base::casefold(base::json_string(item, "stream_url")) != address)
            kept.push_back(std::move(item));
    }
    recent = std::move(kept);
    frame_.save_settings();
}

// Prefers "recent_radio_station". The more general "recent_station" is used only if the first is
// no record, and not when it holds an audio file or a podcast.
std::optional<Station> RadioTask::get_recent_station() const {
    const UserData& data = frame_.user_data;
    const json* record = nullptr;
    if (auto it = data.find("recent_radio_station"); it != data.end() && it->is_object()) {
        record = &*it;
    } else if (auto old = data.find("recent_station"); old != data.end() && old->is_object()) {
        if (!not_radio_source(base::or_default(member(*old, "source"), "Most Recent")))
            record = &*old;
    }
    if (!record) return std::nullopt;
    Station s;
    s.name = member(*record, "name");
    s.stream_url = member(*record, "stream_url");
    s.category = base::or_default(member(*record, "category"), "Most Recent");
    s.source = base::or_default(member(*record, "source"), "Most Recent");
    // A record is usable only with a name and an address. The source is tested again because the
    // first member has not been checked yet.
    if (s.name.empty() || s.stream_url.empty() || not_radio_source(s.source)) return std::nullopt;
    return s;
}

// Stations for the dialog, newest first as stored. Unusable records, other media and repeated
// addresses are left out; the stored list is not changed.
std::vector<Station> RadioTask::recent_station_items() const {
    std::vector<Station> out;
    std::set<std::string> taken;
    for (const auto& item : list_or_empty(frame_.user_data, "recent_radio_stations")) {
        if (!item.is_object()) continue;
        Station s;
        s.name = member(item, "name");
        s.stream_url = member(item, "stream_url");
        s.category = base::or_default(member(item, "category"), "Recent");
        s.source = base::or_default(member(item, "source"), "Recent");
        if (s.name.empty() || s.stream_url.empty() || not_radio_source(member(item, "source")))
            continue;
        // insert fails for an address already taken, compared without regard to case, so the
        // newest entry of an address wins.
        if (!taken.insert(base::casefold(s.stream_url)).second) continue;
        out.push_back(std::move(s));
    }
    // Data without a usable list can still hold a single recent station, which then makes up the
    // list.
    if (out.empty())
        if (auto recent = get_recent_station()) out.push_back(*recent);
    return out;
}

void RadioTask::on_most_recent() {
    const auto station = get_recent_station();
    if (!station) {
        frame_.speaker.say("No recent station.");
        return;
    }
    play(*station);
}

// The dialog only reports a choice; clearing, adding and playing happen here, after it has been
// destroyed.
void RadioTask::on_recent_stations() {
    std::vector<Station> stations = recent_station_items();
    if (stations.empty()) {
        frame_.speaker.say("No recent stations.");
        return;
    }
    std::optional<std::string> action;
    std::optional<Station> chosen;
    {
        RecentStationsDialog dialog(&frame_, std::move(stations));
        if (dialog.ShowModal() != wxID_OK) return;
        // Copied out because the block ends the dialog's life.
        action = dialog.selected_action;
        chosen = dialog.selected_station;
    }
    if (action == "clear") {
        UserData& data = frame_.user_data;
        // The list and both single records are cleared together. If one of the records stayed,
        // recent_station_items would bring it back as a fallback.
        data["recent_radio_stations"] = json::array();
        data["recent_radio_station"] = nullptr;
        data["recent_station"] = nullptr;
        frame_.save_settings();
        frame_.SetStatusText("Recent stations cleared.");
        frame_.speaker.say("Recent stations cleared.");
    } else if (action == "favourite" && chosen) {
        add_station_to_favourites(*chosen);
    } else if (action == "play" && chosen) {
        play(*chosen);
    }
}

// ---- song history ----

void RadioTask::add_song_history_item(const std::string& raw_title, const Station& station) {
    // Titles of other media do not belong in the radio's history.
    if (!is_radio_station(station)) return;
    const std::string title = collapse_spaces(raw_title);
    const std::string folded = base::casefold(title);
    const std::string station_name = base::trim(station.name);
    // Some titles name no song: an empty one, "live", "stream" or the station's own name, in upper
    // or lower case. " LIVE " is dropped after trimming and folding.
    if (title.empty() || folded == "live" || folded == "stream" ||
        folded == base::casefold(station_name))
        return;
    json& history = stored_list(frame_.user_data, "song_history");
    // Drops a repeat of the newest entry, as when a station sends the same title again. Only that
    // entry is compared, so A, B, A is kept as three songs.
    if (!history.empty() && history[0].is_object() &&
        base::casefold(member(history[0], "title")) == folded &&
        base::casefold(member(history[0], "station")) == base::casefold(station_name))
        return;
    json record{{"title", title},
                {"station", station_name},
                {"category", base::trim(station.category)},
                {"stream_url", base::trim(station.stream_url)},
                {"source", base::trim(station.source)},
                {"played_at", local_time_iso()}};
    // The newest song stands first; the test above and the trimming below rely on this order.
    history.insert(history.begin(), std::move(record));
    // Cuts from the end, so the oldest songs go.
    if (history.size() > MAX_SONG_HISTORY)
        history.erase(history.begin() + MAX_SONG_HISTORY, history.end());
    frame_.save_settings();
}

void RadioTask::on_song_history() {
    std::vector<json> history;
    // SongHistoryDialog expects records only, so other entries are left out here and remain in the
    // data.
    for (const auto& item : list_or_empty(frame_.user_data, "song_history"))
        if (item.is_object()) history.push_back(item);
    if (history.empty()) {
        frame_.speaker.say("No song history.");
        return;
    }
    std::optional<std::string> action;
    {
        SongHistoryDialog dialog(&frame_, std::move(history), frame_.speaker, scheduler_);
        // Close and Escape end here; clearing is the one result that needs more work.
        if (dialog.ShowModal() != wxID_OK) return;
        action = dialog.selected_action;
    }
    if (action != "clear") return;
    frame_.user_data["song_history"] = json::array();
    frame_.save_settings();
    frame_.SetStatusText("Song history cleared.");
    frame_.speaker.say("Song history cleared.");
}

// ---- proposed and private streams ----

void RadioTask::add_stream_to_favourites(const std::string& name, const std::string& url,
                                         const std::string& category, const std::string& source) {
    // The braces fill Station in the order name, category, address, source. The silent form is
    // used because the callers give their own message.
    add_station_to_favourites(Station{name, category, url, source}, false);
    // Has to come before on_view_favourites, which does nothing outside the Radio task.
    frame_.show_task("Radio");
    on_view_favourites();
}

// A given station only fills in the dialog's fields; what is submitted is what the dialog returns.
void RadioTask::on_submit_custom_stream(const std::optional<Station>& station) {
    std::string name, url, category;
    {
        StreamDialog dialog(&frame_, "Submit Stream for Sharing", station ? station->name : "",
                            station ? station->stream_url : "", true);
        if (dialog.ShowModal() != wxID_OK) return;
        std::tie(name, url, category) = dialog.get_values();
    }
    frame_.SetStatusText("Submitting stream.");
    frame_.speaker.say("Submitting stream.");
    try {
        // "None" is the dialog's word for no category and is sent as an empty text.
        submit_custom_stream(name, url, category == "None" ? "" : category);
    } catch (const std::exception& error) {
        frame_.show_error("Could not submit stream. " + std::string(error.what()));
        return;
    }
    // Reached only after the submission succeeded, so a failed one leaves the favourites
    // unchanged. The favourite is filed under the custom streams, not under the suggested
    // category.
    add_stream_to_favourites(name, url, CUSTOM_STREAMS_CATEGORY, "Custom Stream");
    // Set last, because showing the favourites has just put their count in the status bar.
    frame_.SetStatusText(wxString::FromUTF8(
        category == "None" ? name + " has been submitted for sharing and added to favourites."
                           : name + " has been submitted for sharing with suggested category " +
                                 category + ", and added to favourites."));
    frame_.speaker.say("Stream submitted.");
}

void RadioTask::on_submit_current_stream() {
    // The same choice as for a preset: the station last played, then the selected one.
    const std::optional<Station> station =
        current_radio_station ? current_radio_station : get_selected_station();
    if (!station) {
        frame_.speaker.say("No station has been selected or played.");
        return;
    }
    on_submit_custom_stream(station);
}

// Keeps the stream among the favourites without submitting it.
void RadioTask::on_add_private_stream() {
    std::string name, url, category;
    {
        StreamDialog dialog(&frame_, "Add Private Stream to Favourites", "", "", false);
        if (dialog.ShowModal() != wxID_OK) return;
        // The dialog returns three values; the category is not used here, as the stream is always
        // filed under the private streams.
        std::tie(name, url, category) = dialog.get_values();
    }
    add_stream_to_favourites(name, url, PRIVATE_STREAMS_CATEGORY, "Private Stream");
    // Follows the favourites view for the same reason as after a submission: its count would
    // otherwise replace this message.
    frame_.SetStatusText(wxString::FromUTF8(name + " added to favourites."));
    frame_.speaker.say("Private stream added to favourites.");
}

}  // namespace quilmo::media
