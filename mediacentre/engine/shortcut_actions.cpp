/*
 * Holds the table of keyboard commands, converts shortcut text between its forms and keeps the
 * user's assignments in the settings map in step with that table. Text goes through parse_hotkey
 * into a Hotkey and comes back in one canonical spelling from normalize_shortcut_text, so stored
 * shortcuts can be compared as plain strings. The assignments live in "shortcuts";
 * "global_hotkeys" is a copy of the global rows' texts under shorter names and has to be refreshed
 * whenever those entries change. The one-time repairs expect a migrated map, so
 * repair_shortcut_settings runs the migration first.
 */
#include "mediacentre/engine/shortcut_actions.h"

#include "base/text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;

// Plain pointers let the literal table be constexpr; build_table copies each row into a
// ShortcutAction, whose members come in a different order, with the description before the scope.
struct Row {
    const char* key;
    const char* name;
    // Empty when the action has no shortcut by default.
    const char* shortcut;
    // The same shortcut may serve two scopes: Alt+P moves to the playlists in "main" and plays or
    // pauses in "player".
    const char* scope;
    const char* command;
    const char* description;
};

// Rows 1 to 78; the percent rows and the global rows are generated after them.
constexpr Row LITERAL_ROWS[] = {
    {"task_radio", "Radio", "Alt+1", "main", "ID_TASK_RADIO", "Shows the Radio task."},
    {"task_podcasts", "Podcasts", "Alt+2", "main", "ID_TASK_PODCASTS", "Shows the Podcasts task."},
    {"podcast_feed_list", "Podcast feed list", "Ctrl+L", "main", "ID_PODCAST_FEED_LIST",
     "Moves to the list of podcast feeds."},
    {"task_audio", "Audio and Playlists", "Alt+3", "main", "ID_TASK_AUDIO",
     "Shows the Audio and Playlists task."},
    {"task_sound", "Sound Control", "Alt+4", "main", "ID_TASK_SOUND",
     "Shows the Sound Control task."},
    {"task_cd_import", "CD Import", "Alt+5", "main", "ID_TASK_CD_IMPORT",
     "Shows the CD Import task."},
    {"where_am_i", "Where Am I", "Ctrl+Shift+I", "both", "ID_WHERE_AM_I",
     "Reports concise context about the current window, view and focused control."},
    {"command_centre", "Quilmo Command Centre", "Ctrl+Shift+C", "both", "ID_COMMAND_CENTRE",
     "Opens the searchable command list."},
    {"options", "Options", "Ctrl+,", "both", "ID_OPTIONS", "Opens the Options dialog."},
    {"find", "Find", "Ctrl+F", "main", "ID_FIND", "Moves to the search box of the current task."},
    {"open_file", "Open Media", "Ctrl+O", "main", "ID_OPEN_FILE",
     "Opens audio or video files to play."},
    {"open_folder", "Open folder", "", "main", "ID_OPEN_FOLDER",
     "Opens a folder of audio files to play."},
    {"open_stream_url", "Open Stream URL", "", "main", "ID_OPEN_STREAM_URL",
     "Opens a stream by its address."},
    {"stop_playback_main", "Stop playback", "Alt+S", "main", "ID_STOP", "Stops what is playing."},
    {"station_list", "Focus station, episode or track list", "Alt+L", "main", "ID_STATION_LIST",
     "Moves to the list of stations, episodes or tracks of the current task."},
    {"category_list", "Radio category list", "Alt+C", "main", "ID_CATEGORY_LIST",
     "Moves to the list of radio categories."},
    {"add_favourite_or_files", "Add favourite or add files", "Alt+A", "main", "ID_ADD_FAVOURITE",
     "Adds the selected station to the favourites, or adds files to the playlist."},
    {"view_favourites", "View favourites", "Alt+V", "main", "ID_VIEW_FAVOURITES",
     "Shows the favourite stations."},
    {"playlist_list", "Playlist list", "Alt+P", "main", "ID_PLAYLIST_LIST",
     "Moves to the list of playlists."},
    {"new_playlist", "New Playlist", "Ctrl+N", "main", "ID_NEW_PLAYLIST",
     "Creates a new playlist."},
    {"edit_tags", "Edit selected track tags", "Ctrl+Shift+E", "main", "ID_EDIT_TAGS",
     "Edits the tags of the selected tracks."},
    {"check_new_podcasts", "Check new podcast episodes", "Ctrl+E", "main", "ID_CHECK_NEW_PODCASTS",
     "Checks the subscribed podcasts for new episodes."},
    {"recent_stations", "Recent stations", "Ctrl+Alt+R", "both", "ID_RECENT_STATIONS",
     "Shows the recently played radio stations."},
    {"song_history", "Song history", "Ctrl+H", "both", "ID_SONG_HISTORY",
     "Shows the songs heard on radio stations."},
    {"recording_schedules_app", "Scheduled recordings", "Ctrl+Shift+R", "main",
     "ID_RECORDING_SCHEDULES", "Opens the scheduled recordings."},
    {"recording_schedules_alt", "Scheduled recordings button shortcut", "Alt+G", "main",
     "ID_SCHEDULED_RECORDINGS", "Opens the scheduled recordings from the button's shortcut."},
    {"player_play_pause", "Player play or pause", "Ctrl+Space", "player", "ID_PLAY",
     "Plays or pauses the current item."},
    {"player_play_pause_c", "Player play or pause, Winamp key", "C", "player", "ID_PLAY",
     "Plays or pauses from the player window using the familiar Winamp C key."},
    {"player_play_pause_alt", "Player play or pause button shortcut", "Alt+P", "player", "ID_PLAY",
     "Plays or pauses from the play button's shortcut."},
    {"player_stop", "Player stop", "Alt+S", "player", "ID_STOP", "Stops playback."},
    {"player_mute", "Player mute or unmute", "Alt+M", "player", "ID_MUTE",
     "Mutes or unmutes the player."},
    {"player_elapsed_time", "Player elapsed time", "Alt+Shift+T", "player", "ID_ELAPSED_TIME",
     "Reports the elapsed time of the current item."},
    {"player_remaining_time", "Player remaining time", "Ctrl+Shift+T", "player",
     "ID_REMAINING_TIME", "Reports the remaining time of the current item."},
    {"player_actual_remaining_time", "Player listening time remaining", "Ctrl+Alt+T", "player",
     "ID_ACTUAL_REMAINING_TIME",
     "Reports how much listening time remains after taking the current playback speed into "
     "account."},
    {"player_total_time", "Player total time", "Alt+T", "player", "ID_TOTAL_LENGTH",
     "Reports the total length of the current item."},
    {"player_jump_to_time", "Player jump to time", "Ctrl+J", "player", "ID_JUMP_TO_TIME",
     "Moves to a time that you type."},
    {"player_near_end", "Player jump near end", "Ctrl+End", "player", "ID_NEAR_END",
     "Moves to five seconds before the end of a seekable file."},
    {"player_resume_position", "Player resume saved position", "Ctrl+Shift+K", "player",
     "ID_RESUME_POSITION", "Moves to the saved position of the current item."},
    {"player_set_bookmark", "Player set bookmark", "Ctrl+K", "player", "ID_SET_BOOKMARK",
     "Sets a bookmark at the current position."},
    {"player_go_bookmark", "Player go to bookmark", "Ctrl+Shift+G", "player", "ID_GO_BOOKMARK",
     "Moves to a bookmark of the current item."},
    {"player_delete_bookmark", "Player delete bookmark", "", "player", "ID_DELETE_BOOKMARK",
     "Deletes a bookmark of the current item."},
    {"player_create_audio_note", "Player create audio note", "F4", "player", "ID_CREATE_AUDIO_NOTE",
     "Creates an audio note at the current position."},
    {"player_list_audio_notes", "Player list audio notes", "F5", "player", "ID_LIST_AUDIO_NOTES",
     "Lists the audio notes of the current item."},
    {"player_read_audio_note", "Player read audio note", "F6", "player", "ID_READ_AUDIO_NOTE",
     "Reads the audio note nearest the current position."},
    {"player_mark_audio_selection_start", "Player mark audio selection beginning", "F7", "player",
     "ID_MARK_AUDIO_SELECTION_START",
     "Marks the current position as the beginning of the audio selection."},
    {"player_mark_audio_selection_end", "Player mark audio selection end", "F8", "player",
     "ID_MARK_AUDIO_SELECTION_END",
     "Marks the current position as the end of the audio selection."},
    {"player_save_audio_selection", "Player create file from audio selection", "F10", "player",
     "ID_SAVE_AUDIO_SELECTION", "Saves the selected section as a new audio file."},
    {"player_append_audio_selection", "Player append selected audio to file", "Ctrl+F10", "player",
     "ID_APPEND_AUDIO_SELECTION",
     "Appends the selected section to an existing audio file of the same format, replacing that "
     "file "
     "after the append succeeds."},
    {"player_play_audio_selection", "Player play selected audio", "F9", "player",
     "ID_PLAY_AUDIO_SELECTION", "Plays the selected section."},
    {"player_chapter_list", "Player chapter list", "Ctrl+Shift+L", "player", "ID_CHAPTER_LIST",
     "Lists the chapters of the current item."},
    {"player_add_mp3_chapter", "Player add MP3 chapter at current position", "Ctrl+Shift+H",
     "player", "ID_ADD_MP3_CHAPTER", "Adds a chapter to the MP3 file at the current position."},
    {"player_normal_speed", "Player normal speed", "Ctrl+0", "player", "ID_NORMAL_SPEED",
     "Returns to normal playback speed."},
    {"player_toggle_recording", "Player start or stop recording", "Ctrl+R", "player",
     "ID_TOGGLE_RECORDING", "Starts or stops recording the current stream."},
    {"player_sleep_timer", "Player sleep timer", "Ctrl+L", "player", "ID_SLEEP_TIMER",
     "Sets or cancels the sleep timer."},
    {"player_queue", "Queue Manager", "Ctrl+Shift+Q", "player", "ID_QUEUE",
     "Opens the playback queue."},
    {"player_playback_list", "Player playback list", "Ctrl+Alt+L", "player", "ID_PLAYBACK_LIST",
     "Lists the items being played."},
    {"player_add_file_to_queue", "Player add file to queue", "", "player", "ID_ADD_FILE_TO_QUEUE",
     "Adds a file to the playback queue."},
    {"player_edit_tags", "Player edit tags or show source", "Ctrl+E", "player", "ID_EDIT_TAGS",
     "Edits the tags of the current file, or shows the source of a stream."},
    {"player_status_query", "Player status query", "Ctrl+I", "player", "ID_PLAYER_STATUS_QUERY",
     "Shows a reviewable status report for the current player item, including title, position, "
     "duration, "
     "speed, source type, saved state, bookmarks and resume setting."},
    {"player_remember_item_volume", "Player remember volume for this item", "Ctrl+Shift+V",
     "player", "ID_REMEMBER_ITEM_VOLUME", "Remembers the current volume for this item."},
    {"player_clear_item_volume", "Player clear remembered volume for this item", "Ctrl+Alt+V",
     "player", "ID_CLEAR_ITEM_VOLUME", "Forgets the volume remembered for this item."},
    {"player_remember_item_speed", "Player remember speed for this item", "Ctrl+Shift+Y", "player",
     "ID_REMEMBER_ITEM_SPEED", "Remembers the current speed for this item."},
    {"player_clear_item_speed", "Player clear remembered speed for this item", "Ctrl+Alt+Y",
     "player", "ID_CLEAR_ITEM_SPEED", "Forgets the speed remembered for this item."},
    {"player_share_to_quilmo_social", "Player share listening status to QuilmoSocial",
     "Ctrl+Shift+S", "both", "ID_SHARE_TO_SOCIAL",
     "Creates a QuilmoSocial Mastodon draft describing what is currently playing."},
    {"player_volume_up", "Player volume up", "Up", "player", "", "Raises the volume."},
    {"player_volume_down", "Player volume down", "Down", "player", "", "Lowers the volume."},
    {"player_skip_back", "Player skip back", "Left", "player", "",
     "Skips back by the skip amount."},
    {"player_skip_forward", "Player skip forward", "Right", "player", "",
     "Skips forward by the skip amount."},
    {"player_previous_track", "Player previous track", "PageUp", "player", "",
     "Plays the previous track."},
    {"player_next_track", "Player next track", "PageDown", "player", "", "Plays the next track."},
    {"player_previous_chapter", "Player previous chapter", "Ctrl+Left", "player", "",
     "Moves to the previous chapter."},
    {"player_next_chapter", "Player next chapter", "Ctrl+Right", "player", "",
     "Moves to the next chapter."},
    {"player_back_to_start", "Player back to start", "X", "player", "",
     "Moves to the start of a seekable item or restarts a stream."},
    {"player_back_to_start_control_home", "Player back to start, Control Home", "Ctrl+Home",
     "player", "", "Moves to the start of a seekable item or restarts a stream."},
    {"player_decrease_speed", "Player decrease speed", "[", "player", "", "Slows playback down."},
    {"player_increase_speed", "Player increase speed", "]", "player", "", "Speeds playback up."},
    {"player_decrease_skip_amount", "Player decrease skip amount", "{", "player", "",
     "Makes the skip amount smaller."},
    {"player_increase_skip_amount", "Player increase skip amount", "}", "player", "",
     "Makes the skip amount larger."},
};
// Adding or removing a row stops the build until this count is changed, a reminder that the row
// numbers in the comment above the table change with it.
static_assert(std::size(LITERAL_ROWS) == 78);

// Each entry becomes a table row whose key is "global_" plus the action name. The last value says
// whether the shortcut is global by default. An entry may have a shortcut and still say false, as
// previous_chapter does: default_shortcut_settings then records the text with the flag off, and
// default_global_hotkeys gives an empty text. The vector is filled during static initialisation,
// so the table must not be asked for from another file's static initialiser, which might run
// earlier.
const std::vector<GlobalHotkeyAction> GLOBAL_HOTKEY_ACTIONS = {
    {"play_pause", "Play or pause", "Ctrl+Alt+Win+P", true},
    {"stop", "Stop", "Ctrl+Alt+Win+S", true},
    {"volume_up", "Volume up", "Ctrl+Alt+Win+Up", true},
    {"volume_down", "Volume down", "Ctrl+Alt+Win+Down", true},
    {"mute", "Mute or unmute", "Ctrl+Alt+Win+M", true},
    {"skip_back", "Skip back", "Ctrl+Alt+Win+Left", true},
    {"skip_forward", "Skip forward", "Ctrl+Alt+Win+Right", true},
    {"previous_track", "Previous track", "Ctrl+Alt+Win+Home", true},
    {"next_track", "Next track", "Ctrl+Alt+Win+End", true},
    {"previous_chapter", "Previous chapter", "Ctrl+Alt+Win+PageUp", false},
    {"next_chapter", "Next chapter", "Ctrl+Alt+Win+PageDown", false},
    {"normal_speed", "Normal speed", "", false},
    {"cart", "Play cart file", "", false},
    {"elapsed_time", "Elapsed time", "Alt+Shift+T", false},
    {"remaining_time", "Remaining time", "Ctrl+Shift+T", false},
    {"actual_remaining_time", "Listening time remaining", "", false},
    {"speak_track", "Speak track name", "Ctrl+Alt+Win+N", true},
    {"copy_track", "Copy track name to clipboard", "", false},
    {"show_hide", "Show or hide Media Centre", "Ctrl+Alt+Win+Z", true},
    {"focus_player", "Focus player window", "", false},
    {"recording_schedules", "View scheduled recordings", "", false},
    {"close_app", "Close Quilmo Media Centre", "Ctrl+Alt+Win+X", true},
    {"resume_position", "Resume saved position", "", false},
    {"set_bookmark", "Set bookmark", "Ctrl+Alt+Win+1", false},
    {"go_bookmark", "Go to bookmark", "Alt+Win+1", false},
    {"delete_bookmark", "Delete bookmark", "Alt+Win+2", false},
};

// The cast matters because tolower is undefined for negative char values, which bytes of non-ASCII
// text can be. In the default C locale only A to Z change.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Comparing the sizes first avoids building two lowered copies for most unequal names.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lower(a) == lower(b);
}

// The order is literal rows, percent rows, global rows; shortcut_actions keeps it among rows with
// equal names.
std::vector<ShortcutAction> build_table() {
    std::vector<ShortcutAction> rows;
    for (const Row& r : LITERAL_ROWS)
        rows.push_back({r.key, r.name, r.shortcut, r.description, r.scope, r.command, "", false});
    // The digit is the tens figure: n = 30 gives the key "player_30_percent" on shortcut "3".
    // These rows carry no command name.
    for (int n = 10; n <= 90; n += 10) {
        std::string pct = std::to_string(n);
        rows.push_back({"player_" + pct + "_percent", "Player " + pct + " percent",
                        std::to_string(n / 10),
                        "Moves to " + pct + " percent through the current seekable item.", "player",
                        "", "", false});
    }
    // Only these rows get a legacy global key. rebuild_global_hotkeys and set_shortcut_entry use
    // it to tell which entries are mirrored into "global_hotkeys". The label is lowered to fit
    // into the sentence, as in "Runs play or pause from anywhere".
    for (const auto& g : GLOBAL_HOTKEY_ACTIONS)
        rows.push_back({"global_" + std::string(g.action), std::string(g.label),
                        std::string(g.default_shortcut),
                        "Runs " + lower(g.label) +
                            " from anywhere on the desktop while Quilmo Media Centre is running.",
                        "global", "", std::string(g.action), g.default_global});
    return rows;
}

// A hidden row stays in shortcut_action_table but drops out of shortcut_actions. With that it also
// leaves the defaults, the lookup by key and the migrated settings, so a stored entry for a hidden
// action is not carried over by the migration.
bool is_visible(const ShortcutAction& a) {
    if (a.key == "task_cd_import") return CD_IMPORT_TASK_VISIBLE;
    if (a.key == "recent_stations") return RADIO_HISTORY_VISIBLE;
    if (a.key == "song_history") return SONG_HISTORY_VISIBLE;
    return true;
}

struct KeyName {
    std::string_view name;
    Key key;
};

// Read in this order; the first name of each key is also its display name.
constexpr KeyName KEY_NAMES[] = {
    {"Up", Key::Up},           {"Up Arrow", Key::Up},       {"Down", Key::Down},
    {"Down Arrow", Key::Down}, {"Left", Key::Left},         {"Left Arrow", Key::Left},
    {"Right", Key::Right},     {"Right Arrow", Key::Right}, {"PageUp", Key::PageUp},
    {"Page Up", Key::PageUp},  {"PageDown", Key::PageDown}, {"Page Down", Key::PageDown},
    {"Home", Key::Home},       {"End", Key::End},           {"Space", Key::Space},
    {"Enter", Key::Enter},     {"Return", Key::Enter},      {"Insert", Key::Insert},
    {"Delete", Key::Delete},   {"Escape", Key::Escape},     {"Esc", Key::Escape},
    {"Tab", Key::Tab},
};

// The functions below compare these numbers by range. They rely on letters and digits having their
// upper-case character codes and on F1 to F24 being consecutive.
int code(Key k) { return static_cast<int>(k); }

// The one shape in which an assignment is stored. An empty shortcut text means that the action is
// unassigned.
json entry_json(const std::string& shortcut, bool global) {
    json e = json::object();
    e["shortcut"] = shortcut;
    e["global"] = global;
    return e;
}

// Python truthiness, for a stored "global" that is not a flag.
bool truthy(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    // Null falls through to here and counts as false.
    return false;
}

// A value that is not a string and text that does not parse both end up empty, so a damaged entry
// reads as unassigned instead of causing an error.
std::string canonical_of(const json& v) {
    return v.is_string() ? normalize_shortcut_text(v.get<std::string>()) : std::string();
}

// Builds the mirror from nothing, so names without a table row disappear from it. The shortcut
// text is copied whether or not the entry is marked global; a missing entry gives an empty text.
// Needs "shortcuts" to be up to date, and so runs after the changes to it.
void rebuild_global_hotkeys(UserData& data) {
    json hotkeys = json::object();
    const json& shortcuts = data["shortcuts"];
    for (const auto& a : shortcut_actions()) {
        if (a.legacy_global_key.empty()) continue;
        auto it = shortcuts.find(a.key);
        hotkeys[a.legacy_global_key] =
            it != shortcuts.end() && it->is_object() && it->contains("shortcut") ? (*it)["shortcut"]
                                                                                 : json("");
    }
    data["global_hotkeys"] = std::move(hotkeys);
}

// The entry of an action in the rebuilt map, or null when it has none.
json* entry_of(UserData& data, std::string_view key) {
    json& shortcuts = data["shortcuts"];
    auto it = shortcuts.find(std::string(key));
    if (it == shortcuts.end() || !it->is_object()) return nullptr;
    // Points into the settings map, so it must not be kept once "shortcuts" is replaced or gains
    // entries. The repairs below fetch it anew for each key and overwrite the entry in place.
    return &*it;
}

// Canonical text can be compared with literals by ==, provided these are spelled in the same
// order: Ctrl, Alt, Shift, Win. The entry must be an object, since value() throws on other types;
// entry_of and the checks in shortcut_entry see to that.
std::string entry_shortcut(const json& e) { return canonical_of(e.value("shortcut", json(""))); }
bool entry_global(const json& e) { return e.contains("global") && truthy(e["global"]); }

void set_entry(json& e, std::string_view shortcut, bool global) {
    e = entry_json(std::string(shortcut), global);
}

// A one-time repair: runs while its flag is not true, then stores the flag.
template <class Fn>
bool flagged(UserData& data, const char* flag, Fn&& repair) {
    // The flag is stored only after the repair has returned, so a repair that throws will be tried
    // again. The result is true even when the repair altered no entry, because the new flag is
    // itself a change to the settings.
    auto it = data.find(flag);
    if (it != data.end() && it->is_boolean() && it->get<bool>()) return false;
    repair();
    data[flag] = true;
    return true;
}

// repair_shortcut_settings picks these by index, 0 to 7, so a new flag belongs at the end. The
// texts are stored in users' settings: renaming one makes its repair run again, which could undo a
// choice the user has made since.
const char* const REPAIR_FLAGS[] = {
    "global_hotkey_defaults_localized_2026_06_16",
    "bookmark_shortcuts_quilmoword_2026_06_22",
    "track_global_hotkeys_reinstated_2026_06_24",
    "resume_position_hotkey_unassigned_2026_06_26",
    "quilmo_social_share_shortcut_ctrl_shift_s_2026_07_28",
    "recent_stations_shortcut_ctrl_alt_r_2026_07_28",
    "clear_item_volume_shortcut_ctrl_alt_v_2026_08_12",
    "clear_item_speed_shortcut_ctrl_alt_y_2026_08_12",
};

// Describes one change of a default: an entry that still holds the old shortcut gets the new one,
// where an empty new shortcut means unassigned.
struct Reassign {
    const char* key;
    const char* old_shortcut;
    const char* new_shortcut;
    // Read for the global defaults only; the bookmark repair goes through replace_if_one_of, which
    // always clears the flag.
    bool new_global;
};

// Keys are written without the "global_" prefix, which the repair adds. Where the old and new
// texts are equal, as for elapsed_time, the effect on an entry with that text is to turn its
// global flag off.
constexpr Reassign LOCALIZED_GLOBAL_DEFAULTS[] = {
    {"elapsed_time", "Alt+Shift+T", "Alt+Shift+T", false},
    {"remaining_time", "Ctrl+Shift+T", "Ctrl+Shift+T", false},
    {"copy_track", "Ctrl+Alt+Win+C", "", false},
    {"show_hide", "Ctrl+Alt+Win+T", "Ctrl+Alt+Win+Z", true},
    {"resume_position", "Alt+Win+K", "", false},
    {"set_bookmark", "Ctrl+Alt+Win+1", "Ctrl+Alt+Win+1", false},
    {"go_bookmark", "Alt+Win+1", "Alt+Win+1", false},
    {"delete_bookmark", "Alt+Win+2", "Alt+Win+2", false},
    {"previous_chapter", "Ctrl+Alt+Win+PageUp", "Ctrl+Alt+Win+PageUp", false},
    {"next_chapter", "Ctrl+Alt+Win+PageDown", "Ctrl+Alt+Win+PageDown", false},
};

// Resuming gives up Ctrl+K and setting a bookmark takes it over. Each row looks only at its own
// action's entry, so the order of the rows does not affect the result.
constexpr Reassign BOOKMARK_SHORTCUTS[] = {
    {"player_resume_position", "Ctrl+K", "Ctrl+Shift+K", false},
    {"player_set_bookmark", "Ctrl+B", "Ctrl+K", false},
    {"player_go_bookmark", "Ctrl+G", "Ctrl+Shift+G", false},
    {"player_delete_bookmark", "Ctrl+D", "", false},
};

// Entries holding one of the old shortcuts get the new one, not global.
void replace_if_one_of(UserData& data, std::string_view key,
                       std::initializer_list<std::string_view> olds, std::string_view replacement) {
    json* e = entry_of(data, key);
    if (!e) return;
    // The comparison uses canonical text, so the old shortcuts must be given in canonical
    // spelling. An empty string among them matches an unassigned entry. An entry with any other
    // shortcut is taken as the user's choice and stays.
    std::string current = entry_shortcut(*e);
    for (auto old : olds)
        if (current == old) {
            set_entry(*e, replacement, false);
            return;
        }
}

}  // namespace

const std::vector<GlobalHotkeyAction>& global_hotkey_actions() { return GLOBAL_HOTKEY_ACTIONS; }

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid. It includes the hidden rows; code that should respect visibility uses shortcut_actions.
const std::vector<ShortcutAction>& shortcut_action_table() {
    static const std::vector<ShortcutAction> table = build_table();
    return table;
}

// The visible rows, copied once and sorted by name without regard to ASCII case. The JSON maps
// built by looping over this list keep the same order, because ordered_json preserves the order of
// insertion.
const std::vector<ShortcutAction>& shortcut_actions() {
    static const std::vector<ShortcutAction> visible = [] {
        std::vector<ShortcutAction> rows;
        for (const auto& a : shortcut_action_table())
            if (is_visible(a)) rows.push_back(a);
        // Names that compare equal stay in table order, which keeps the list the same from run to
        // run.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ShortcutAction& x, const ShortcutAction& y) {
                             return lower(x.name) < lower(y.name);
                         });
        return rows;
    }();
    return visible;
}

// Returns null for an unknown key and also for a hidden action. The pointer refers to the static
// list and remains valid, so callers need not copy the row.
const ShortcutAction* shortcut_action_by_key(std::string_view key) {
    for (const auto& a : shortcut_actions())
        if (a.key == key) return &a;
    return nullptr;
}

const std::vector<std::string_view>& shortcut_repair_flags() {
    static const std::vector<std::string_view> flags(std::begin(REPAIR_FLAGS),
                                                     std::end(REPAIR_FLAGS));
    return flags;
}

std::optional<Key> key_name_to_code(std::string_view name) {
    name = base::trim_view(name);
    // Names are tried before single characters and function keys, without regard to case, so "page
    // up" and "PAGEUP" both give Key::PageUp.
    for (const auto& k : KEY_NAMES)
        if (iequals(name, k.name)) return k.key;
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        // Letters are raised to upper case, so "c" and "C" are the same key and Shift has to be
        // given as a modifier. Punctuation is left as it is: "{" and "[" remain different keys.
        if (c > 32 && c < 127) return character_key(static_cast<char>(std::toupper(c)));
        return std::nullopt;  // one byte of a longer character, or a control character
    }
    // A lone "F" was already handled above as the letter, so at least one character follows here.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        std::string_view digits = name.substr(1);
        // Allowing digits only, and at most four of them, means that stoi below can neither fail
        // nor overflow. "F05" gives F5, while "F25" passes this test and is turned down by the
        // range check.
        if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        int n = std::stoi(std::string(digits));
        if (n >= 1 && n <= 24) return function_key(n);
    }
    return std::nullopt;
}

std::string display_key_name(Key key) {
    int c = code(key);
    // Letters and digits are their own names, which works because key_name_to_code stored letters
    // in upper case.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return std::string(1, static_cast<char>(c));
    if (c >= code(Key::F1) && c <= code(Key::F24))
        return "F" + std::to_string(c - code(Key::F1) + 1);
    // The first match wins, so a shortcut typed with "Return" reads back as "Enter", and "Page Up"
    // as "PageUp". This is why the order of KEY_NAMES matters.
    for (const auto& k : KEY_NAMES)
        if (k.key == key) return std::string(k.name);
    if (c > 32 && c < 127) return std::string(1, static_cast<char>(c));
    // An empty name tells normalize_shortcut_text that the key cannot be written, and it then
    // gives up the whole shortcut.
    return {};
}

std::optional<Hotkey> parse_hotkey(std::string_view text) {
    std::string s(text);
    // A minus separates like a plus, so "Ctrl-Alt-C" is accepted. It follows that neither sign can
    // be the key itself: "Ctrl+-" leaves the single part "Ctrl", which is no key name, and gives
    // nothing.
    std::replace(s.begin(), s.end(), '-', '+');
    // Ends because each pass removes one "Control" and "Ctrl" does not contain that word. The
    // search is case-sensitive, so "control" is not rewritten and is refused below as an unknown
    // modifier.
    for (std::size_t at; (at = s.find("Control")) != std::string::npos;) s.replace(at, 7, "Ctrl");

    // The parts are views into s, which must therefore not change from here on.
    std::vector<std::string_view> parts;
    std::string_view rest = s;
    for (;;) {
        auto plus = rest.find('+');
        auto part = base::trim_view(rest.substr(0, plus));
        // Empty parts are skipped, so a doubled or leading separator does no harm: "Ctrl++A" reads
        // as "Ctrl+A".
        if (!part.empty()) parts.push_back(part);
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    if (parts.empty()) return std::nullopt;

    Hotkey hk;
    // Every part but the last has to be a modifier, and one unknown word rejects the whole text.
    // Order does not matter, and a repeated modifier only sets the same bit again.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string m = lower(parts[i]);
        if (m == "ctrl")
            hk.modifiers |= MOD_CONTROL;
        else if (m == "alt")
            hk.modifiers |= MOD_ALT;
        else if (m == "shift")
            hk.modifiers |= MOD_SHIFT;
        else if (m == "win" || m == "windows")
            hk.modifiers |= MOD_WIN;
        else
            return std::nullopt;
    }
    // The last part must name a real key, so modifiers alone, as in "Ctrl+Alt", give nothing.
    auto key = key_name_to_code(parts.back());
    if (!key) return std::nullopt;
    hk.key = *key;
    return hk;
}

// Gives the one spelling under which shortcuts are stored and compared. For example,
// "shift-ctrl-page up" is split into two modifiers and a key and comes back as
// "Ctrl+Shift+PageUp". Text that does not parse gives an empty string, the same as no shortcut.
std::string normalize_shortcut_text(std::string_view text) {
    auto hk = parse_hotkey(base::trim_view(text));
    if (!hk) return {};
    std::string name = display_key_name(hk->key);
    if (name.empty()) return {};
    std::string out;
    // This fixed order makes the result independent of the order typed. The literals compared in
    // the repairs rely on it, so changing it would stop them from matching.
    if (hk->modifiers & MOD_CONTROL) out += "Ctrl+";
    if (hk->modifiers & MOD_ALT) out += "Alt+";
    if (hk->modifiers & MOD_SHIFT) out += "Shift+";
    if (hk->modifiers & MOD_WIN) out += "Win+";
    return out + name;
}

// Gives the X keysym name, which can differ from the display name: PageUp is "Prior", PageDown is
// "Next" and Space is "space". An empty result means that the key has no name here.
std::string keysym_name(Key key) {
    switch (key) {
        case Key::Up:
            return "Up";
        case Key::Down:
            return "Down";
        case Key::Left:
            return "Left";
        case Key::Right:
            return "Right";
        case Key::PageUp:
            return "Prior";
        case Key::PageDown:
            return "Next";
        case Key::Home:
            return "Home";
        case Key::End:
            return "End";
        case Key::Enter:
            return "Return";
        case Key::Insert:
            return "Insert";
        case Key::Delete:
            return "Delete";
        case Key::Escape:
            return "Escape";
        case Key::Tab:
            return "Tab";
        case Key::Space:
            return "space";
        default:
            break;
    }
    const int c = code(key);
    if (c >= code(Key::F1) && c <= code(Key::F24))
        return "F" + std::to_string(c - code(Key::F1) + 1);
    // X names the unshifted letter in lower case; Shift travels separately as a modifier.
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
    if (c >= '0' && c <= '9') return std::string(1, static_cast<char>(c));
    // X names of the punctuation keys, from '!' (33) to '~' (126) without letters and digits.
    static const std::pair<char, const char*> PUNCTUATION[] = {
        {'!', "exclam"},       {'"', "quotedbl"},    {'#', "numbersign"},  {'$', "dollar"},
        {'%', "percent"},      {'&', "ampersand"},   {'\'', "apostrophe"}, {'(', "parenleft"},
        {')', "parenright"},   {'*', "asterisk"},    {'+', "plus"},        {',', "comma"},
        {'-', "minus"},        {'.', "period"},      {'/', "slash"},       {':', "colon"},
        {';', "semicolon"},    {'<', "less"},        {'=', "equal"},       {'>', "greater"},
        {'?', "question"},     {'@', "at"},          {'[', "bracketleft"}, {'\\', "backslash"},
        {']', "bracketright"}, {'^', "asciicircum"}, {'_', "underscore"},  {'`', "grave"},
        {'{', "braceleft"},    {'|', "bar"},         {'}', "braceright"},  {'~', "asciitilde"},
    };
    for (const auto& [ch, name] : PUNCTUATION)
        if (c == static_cast<unsigned char>(ch)) return name;
    return {};
}

// Writes a hotkey with lower-case modifiers and the X key name, Win being "super":
// Ctrl+Alt+Win+PageUp becomes "ctrl+alt+super+Prior".
std::string hotkey_combination(const Hotkey& hotkey) {
    std::string name = keysym_name(hotkey.key);
    // Without this test a key that has no name would leave a combination of modifiers alone.
    if (name.empty()) return {};
    std::string out;
    if (hotkey.modifiers & MOD_CONTROL) out += "ctrl+";
    if (hotkey.modifiers & MOD_ALT) out += "alt+";
    if (hotkey.modifiers & MOD_SHIFT) out += "shift+";
    if (hotkey.modifiers & MOD_WIN) out += "super+";
    return out + name;
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    auto hk = parse_hotkey(text);
    // The flags below have no bit for the Win key. Such a shortcut is refused, since dropping the
    // modifier would bind a different combination.
    if (!hk || (hk->modifiers & MOD_WIN)) return std::nullopt;
    // The toolkit's accelerator flags: ACCEL_NORMAL 0, ACCEL_ALT 1, ACCEL_CTRL 2, ACCEL_SHIFT 4.
    int flags = 0;
    // The flags add up: "Ctrl+Shift+T" gives 0x0002 | 0x0004 = 6.
    if (hk->modifiers & MOD_CONTROL) flags |= 0x0002;
    if (hk->modifiers & MOD_ALT) flags |= 0x0001;
    if (hk->modifiers & MOD_SHIFT) flags |= 0x0004;
    return Accelerator{flags, to_wx_key_code(hk->key)};
}

// Covers the visible actions in name order. An entry can have a shortcut while its global flag is
// off, so the text alone does not tell whether an action is global by default.
nlohmann::ordered_json default_shortcut_settings() {
    json map = json::object();
    for (const auto& a : shortcut_actions())
        map[a.key] = entry_json(normalize_shortcut_text(a.default_shortcut), a.default_global);
    return map;
}

// Uses the short action names as keys. An entry that is not global by default gets an empty text
// even if it has a default shortcut, as for previous_chapter. rebuild_global_hotkeys works
// differently, copying the text without looking at the flag.
nlohmann::ordered_json default_global_hotkeys() {
    json map = json::object();
    for (const auto& g : GLOBAL_HOTKEY_ACTIONS)
        map[std::string(g.action)] =
            g.default_global ? std::string(g.default_shortcut) : std::string();
    return map;
}

// Rebuilds "shortcuts" so that it has exactly one entry in canonical form for each visible action,
// stores it, refreshes the mirror and returns the new map.
nlohmann::ordered_json migrate_shortcut_settings(UserData& data, bool migrate_legacy_global) {
    // A copy, because the stored map is replaced at the end. A missing or wrongly typed map counts
    // as empty, which gives every action its default.
    json stored = data.contains("shortcuts") && data["shortcuts"].is_object() ? data["shortcuts"]
                                                                              : json::object();
    json defaults = default_shortcut_settings();
    json rebuilt = json::object();
    // Going by the table and not by the stored keys drops entries whose action is unknown or
    // hidden.
    for (const auto& a : shortcut_actions()) {
        auto it = stored.find(a.key);
        if (it != stored.end() && it->is_object()) {
            // An entry that exists without a "global" member takes the default for that member.
            // Its shortcut is not filled in the same way: if the text is absent or unreadable, the
            // action becomes unassigned and does not return to its default.
            bool global = it->contains("global") ? truthy((*it)["global"])
                                                 : defaults[a.key]["global"].get<bool>();
            rebuilt[a.key] = entry_json(canonical_of(it->value("shortcut", json(""))), global);
        } else {
            rebuilt[a.key] = defaults[a.key];
        }
    }
    // Comes after the stored entries, so a legacy text overrides the entry of the same action and
    // marks it global. The name "stop" is looked up as "global_stop"; names without a visible row
    // are ignored.
    if (migrate_legacy_global && data.contains("global_hotkeys") &&
        data["global_hotkeys"].is_object()) {
        for (const auto& [action, text] : data["global_hotkeys"].items()) {
            std::string key = "global_" + action;
            if (shortcut_action_by_key(key)) rebuilt[key] = entry_json(canonical_of(text), true);
        }
    }
    // The mirror is built from this map and replaces the legacy one read above, so both steps have
    // to wait until the legacy pass is done.
    data["shortcuts"] = rebuilt;
    rebuild_global_hotkeys(data);
    return rebuilt;
}

bool repair_shortcut_settings(UserData& data, long long loaded_version,
                              bool migrate_legacy_global) {
    // Gives each visible action an entry with canonical text, which the comparisons below need.
    // The result of this function covers the repairs only: changes made by the migration itself do
    // not set it.
    migrate_shortcut_settings(data, migrate_legacy_global);
    bool changed = false;

    // The |= evaluates its right side every time. Writing changed || flagged(...) would skip the
    // later repairs once one had reported a change.
    changed |= flagged(data, REPAIR_FLAGS[0], [&] {
        for (const auto& r : LOCALIZED_GLOBAL_DEFAULTS) {
            json* e = entry_of(data, "global_" + std::string(r.key));
            if (!e) continue;
            std::string current = entry_shortcut(*e);
            bool global = entry_global(*e);
            // Two kinds of entry are changed: one still global on the old default, and one that is
            // blank and not global where the new default has a text. So show_hide on a global
            // Ctrl+Alt+Win+T moves to Ctrl+Alt+Win+Z, a blank copy_track stays blank, and a
            // combination that the user chose stays too.
            if ((current == r.old_shortcut && global) ||
                (current.empty() && !global && *r.new_shortcut != '\0'))
                set_entry(*e, r.new_shortcut, r.new_global);
        }
    });

    // This repair has no flag and runs whenever the loaded version is below 6. It gives blank
    // entries of actions that are global by default their shortcut, and turns the global flag on
    // where the default text is already there. Other shortcuts stay.
    if (loaded_version < 6) {
        for (const auto& g : GLOBAL_HOTKEY_ACTIONS) {
            if (!g.default_global) continue;
            json* e = entry_of(data, "global_" + std::string(g.action));
            if (!e) continue;
            std::string current = entry_shortcut(*e);
            if (current.empty() || current == g.default_shortcut) {
                // Since no flag records that this ran, the entry is compared before and after, so
                // that one which was already right is not reported as a change.
                json before = *e;
                set_entry(*e, g.default_shortcut, true);
                changed |= before != *e;
            }
        }
    }

    changed |= flagged(data, REPAIR_FLAGS[1], [&] {
        for (const auto& r : BOOKMARK_SHORTCUTS)
            replace_if_one_of(data, r.key, {r.old_shortcut}, r.new_shortcut);
    });

    // An entry is restored to its global default when it is blank, or when it has the default text
    // with the global flag off. One with a different shortcut stays as it is, global or not.
    changed |= flagged(data, REPAIR_FLAGS[2], [&] {
        for (const char* key : {"global_previous_track", "global_next_track"}) {
            json* e = entry_of(data, key);
            const ShortcutAction* a = shortcut_action_by_key(key);
            // Either action may be without an entry or a visible row; it is then passed over.
            if (!e || !a) continue;
            std::string current = entry_shortcut(*e);
            if (current.empty() || (current == a->default_shortcut && !entry_global(*e)))
                set_entry(*e, a->default_shortcut, true);
        }
    });

    // Clears the old shortcut whatever the global flag says, whereas the first repair touches it
    // only on a global entry.
    changed |= flagged(data, REPAIR_FLAGS[3], [&] {
        if (json* e = entry_of(data, "global_resume_position");
            e && entry_shortcut(*e) == "Alt+Win+K")
            set_entry(*e, "", false);
    });
    // The empty string in the list makes an unassigned entry take the new shortcut as well.
    changed |= flagged(data, REPAIR_FLAGS[4], [&] {
        replace_if_one_of(data, "player_share_to_quilmo_social", {"Ctrl+Alt+S", "F1", ""},
                          "Ctrl+Shift+S");
    });
    // While the action is hidden it has no entry, so nothing is replaced, yet the flag is stored
    // and the repair will not run again.
    changed |= flagged(data, REPAIR_FLAGS[5], [&] {
        replace_if_one_of(data, "recent_stations", {"Ctrl+Shift+L", "Ctrl+Alt+L", ""},
                          "Ctrl+Alt+R");
    });
    // The list has no empty string here or in the next repair, so an action that the user left
    // unassigned remains so.
    changed |= flagged(data, REPAIR_FLAGS[6], [&] {
        replace_if_one_of(data, "player_clear_item_volume", {"Ctrl+Alt+Shift+V"}, "Ctrl+Alt+V");
    });
    changed |= flagged(data, REPAIR_FLAGS[7], [&] {
        replace_if_one_of(data, "player_clear_item_speed", {"Ctrl+Alt+Shift+Y"}, "Ctrl+Alt+Y");
    });

    // The migration built the mirror before the repairs changed the entries, so it has to be built
    // again.
    rebuild_global_hotkeys(data);
    return changed;
}

ShortcutEntry shortcut_entry(UserData& data, std::string_view key) {
    // Reading may thus fill in the defaults, which is why data is not const. Only a missing map is
    // filled in; a value of the wrong type is left alone and the table's default is used below.
    if (!data.contains("shortcuts")) data["shortcuts"] = default_shortcut_settings();
    const json& shortcuts = data["shortcuts"];
    if (shortcuts.is_object()) {
        auto it = shortcuts.find(std::string(key));
        if (it != shortcuts.end() && it->is_object())
            return {entry_shortcut(*it), entry_global(*it)};
    }
    // Reached when the action has no usable entry. A key without a visible row gives a
    // default-constructed entry.
    const ShortcutAction* a = shortcut_action_by_key(key);
    if (!a) return {};
    return {normalize_shortcut_text(a->default_shortcut), a->default_global};
}

void set_shortcut_entry(UserData& data, std::string_view key, std::string_view shortcut,
                        bool is_global) {
    // Unlike shortcut_entry, this also replaces a value of the wrong type, because the assignment
    // below needs an object to write into.
    if (!data.contains("shortcuts") || !data["shortcuts"].is_object())
        data["shortcuts"] = default_shortcut_settings();
    // Text that does not parse becomes empty, so storing it unassigns the action.
    std::string canonical = normalize_shortcut_text(shortcut);
    // The key is stored even if the table has no such row, and the shortcut is not compared with
    // those of other actions.
    data["shortcuts"][std::string(key)] = entry_json(canonical, is_global);
    const ShortcutAction* a = shortcut_action_by_key(key);
    // Keeps the mirror in step without a full rebuild. As in rebuild_global_hotkeys, the text is
    // copied whatever is_global says.
    if (a && !a->legacy_global_key.empty()) {
        if (!data.contains("global_hotkeys") || !data["global_hotkeys"].is_object())
            data["global_hotkeys"] = json::object();
        data["global_hotkeys"][a->legacy_global_key] = canonical;
    }
}

}  // namespace quilmo::media
