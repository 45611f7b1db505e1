// The player window's keyboard: the fixed key map, the configured accelerators
// of the shortcut table, and the operations both reach by name.
#include <functional>
#include <map>

#include <wx/accel.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include "base/json.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/shortcut_ids.h"
#include "mediacentre/mainwindow/shortcut_plan.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "shell/context_help.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

using Operation = std::function<void(PlayerFrame&)>;

// The setting is read on every call, so a changed step applies from the next key press; 5 is the
// fallback. With it, volume_up passes 5 to adjust_volume and volume_down passes -5.
int volume_step(PlayerFrame& p) {
    return static_cast<int>(base::json_int(p.main_frame.user_data(), "volume_step", 5));
}

// Radio has its stream restarted instead of being sent to a position; other media seeks to time 0.
void back_to_start(PlayerFrame& p) {
    if (p.is_radio_media())
        p.restart_live_stream();
    else
        p.seek_to_time(0, false);
}

// The table is built on the first call and kept. Its handlers take the window as an argument and
// hold no pointer to one, so the same table serves whichever PlayerFrame calls run_operation. The
// names are plain strings shared with operation_by_command, on_key and run_player_operation:
// rename one in all of them, since the compiler won't notice a mismatch.
const std::map<std::string, Operation, std::less<>>& operations() {
    static const std::map<std::string, Operation, std::less<>> table = [] {
        std::map<std::string, Operation, std::less<>> t = {
            {"play_pause", [](PlayerFrame& p) { p.on_play_pause(); }},
            {"stop", [](PlayerFrame& p) { p.on_stop(); }},
            {"mute", [](PlayerFrame& p) { p.on_mute(); }},
            {"volume_up", [](PlayerFrame& p) { p.adjust_volume(volume_step(p)); }},
            {"volume_down", [](PlayerFrame& p) { p.adjust_volume(-volume_step(p)); }},
            {"skip_back", [](PlayerFrame& p) { p.on_back(); }},
            {"skip_forward", [](PlayerFrame& p) { p.on_forward(); }},
            {"previous_track", [](PlayerFrame& p) { p.on_previous_track(); }},
            {"next_track", [](PlayerFrame& p) { p.on_next_track(); }},
            {"back_to_start", back_to_start},
            {"elapsed_time", [](PlayerFrame& p) { p.on_elapsed_time(); }},
            {"remaining_time", [](PlayerFrame& p) { p.on_remaining_time(); }},
            {"actual_remaining_time", [](PlayerFrame& p) { p.on_actual_remaining_time(); }},
            {"total_time", [](PlayerFrame& p) { p.on_total_length(); }},
            {"copy_elapsed_time", [](PlayerFrame& p) { p.copy_elapsed_time_to_clipboard(); }},
            {"speak_track", [](PlayerFrame& p) { p.on_speak_track(); }},
            {"copy_track", [](PlayerFrame& p) { p.copy_track_title_to_clipboard(); }},
            {"jump_to_time", [](PlayerFrame& p) { p.on_jump_to_time(); }},
            {"near_end", [](PlayerFrame& p) { p.on_near_end(); }},
            {"normal_speed", [](PlayerFrame& p) { p.on_normal_speed(); }},
            {"decrease_speed", [](PlayerFrame& p) { p.change_speed_by_step(-1); }},
            {"increase_speed", [](PlayerFrame& p) { p.change_speed_by_step(1); }},
            {"decrease_skip_amount", [](PlayerFrame& p) { p.change_skip_amount_by_step(-1); }},
            {"increase_skip_amount", [](PlayerFrame& p) { p.change_skip_amount_by_step(1); }},
            {"sleep_timer", [](PlayerFrame& p) { p.on_sleep_timer(); }},
            {"queue", [](PlayerFrame& p) { p.on_queue(); }},
            {"playback_list", [](PlayerFrame& p) { p.on_playback_list(); }},
            {"add_file_to_queue", [](PlayerFrame& p) { p.on_add_file_to_queue(); }},
            {"remember_item_volume", [](PlayerFrame& p) { p.on_remember_item_volume(); }},
            {"clear_item_volume", [](PlayerFrame& p) { p.on_clear_item_volume(); }},
            {"remember_item_speed", [](PlayerFrame& p) { p.on_remember_item_speed(); }},
            {"clear_item_speed", [](PlayerFrame& p) { p.on_clear_item_speed(); }},
            {"where_am_i", [](PlayerFrame& p) { p.on_where_am_i(); }},
            {"command_centre",
             [](PlayerFrame& p) { p.main_frame.open_command_centre_from_player(); }},
            {"previous_chapter", [](PlayerFrame& p) { p.previous_chapter(); }},
            {"next_chapter", [](PlayerFrame& p) { p.next_chapter(); }},
            {"chapter_list", [](PlayerFrame& p) { p.on_chapter_list(); }},
            {"add_mp3_chapter", [](PlayerFrame& p) { p.on_add_mp3_chapter(); }},
            {"create_audio_note", [](PlayerFrame& p) { p.on_create_audio_note(); }},
            {"list_audio_notes", [](PlayerFrame& p) { p.on_list_audio_notes(); }},
            {"read_audio_note", [](PlayerFrame& p) { p.on_read_audio_note(); }},
            {"experimental_summary_chapters",
             [](PlayerFrame& p) { p.on_experimental_summary_chapters(); }},
            {"mark_audio_selection_start",
             [](PlayerFrame& p) { p.on_mark_audio_selection_start(); }},
            {"mark_audio_selection_end", [](PlayerFrame& p) { p.on_mark_audio_selection_end(); }},
            {"play_audio_selection", [](PlayerFrame& p) { p.on_play_audio_selection(); }},
            {"save_audio_selection", [](PlayerFrame& p) { p.on_save_audio_selection(); }},
            {"append_audio_selection", [](PlayerFrame& p) { p.on_append_audio_selection(); }},
            {"resume_position", [](PlayerFrame& p) { p.on_resume_position(); }},
            {"set_bookmark", [](PlayerFrame& p) { p.on_set_bookmark(); }},
            {"go_bookmark", [](PlayerFrame& p) { p.on_go_bookmark(); }},
            {"delete_bookmark", [](PlayerFrame& p) { p.on_delete_bookmark(); }},
            {"toggle_recording", [](PlayerFrame& p) { p.on_toggle_recording(); }},
            {"edit_tags", [](PlayerFrame& p) { p.on_edit_tags(); }},
            {"status_query", [](PlayerFrame& p) { p.on_status_query(); }},
            {"share_to_quilmo_social", [](PlayerFrame& p) { p.on_share_to_quilmo_social(); }},
            {"recent_stations", [](PlayerFrame& p) { p.on_recent_stations(); }},
            {"song_history", [](PlayerFrame& p) { p.on_song_history(); }},
            {"options", [](PlayerFrame& p) { p.main_frame.open_options(); }},
        };
        // Adds percent_10 to percent_90 in steps of ten; percent_30 calls jump_to_percentage(30).
        // The handler must capture n by value, because it outlives the loop variable.
        for (int n = 10; n <= 90; n += 10)
            t["percent_" + std::to_string(n)] = [n](PlayerFrame& p) { p.jump_to_percentage(n); };
        return t;
    }();
    return table;
}

// The operation a fixed command id of the player runs.
const std::map<std::string, std::string, std::less<>>& operation_by_command() {
    // Each value must be a key of operations(). The handlers bound from this table ignore the
    // result of run_operation, so a misspelt value would give a command that silently does
    // nothing.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"ID_PLAY", "play_pause"},
        {"ID_STOP", "stop"},
        {"ID_MUTE", "mute"},
        {"ID_ELAPSED_TIME", "elapsed_time"},
        {"ID_REMAINING_TIME", "remaining_time"},
        {"ID_ACTUAL_REMAINING_TIME", "actual_remaining_time"},
        {"ID_TOTAL_LENGTH", "total_time"},
        {"ID_JUMP_TO_TIME", "jump_to_time"},
        {"ID_NEAR_END", "near_end"},
        {"ID_RESUME_POSITION", "resume_position"},
        {"ID_SET_BOOKMARK", "set_bookmark"},
        {"ID_GO_BOOKMARK", "go_bookmark"},
        {"ID_DELETE_BOOKMARK", "delete_bookmark"},
        {"ID_CREATE_AUDIO_NOTE", "create_audio_note"},
        {"ID_LIST_AUDIO_NOTES", "list_audio_notes"},
        {"ID_READ_AUDIO_NOTE", "read_audio_note"},
        {"ID_MARK_AUDIO_SELECTION_START", "mark_audio_selection_start"},
        {"ID_MARK_AUDIO_SELECTION_END", "mark_audio_selection_end"},
        {"ID_SAVE_AUDIO_SELECTION", "save_audio_selection"},
        {"ID_APPEND_AUDIO_SELECTION", "append_audio_selection"},
        {"ID_PLAY_AUDIO_SELECTION", "play_audio_selection"},
        {"ID_CHAPTER_LIST", "chapter_list"},
        {"ID_ADD_MP3_CHAPTER", "add_mp3_chapter"},
        {"ID_NORMAL_SPEED", "normal_speed"},
        {"ID_TOGGLE_RECORDING", "toggle_recording"},
        {"ID_SLEEP_TIMER", "sleep_timer"},
        {"ID_QUEUE", "queue"},
        {"ID_PLAYBACK_LIST", "playback_list"},
        {"ID_ADD_FILE_TO_QUEUE", "add_file_to_queue"},
        {"ID_EDIT_TAGS", "edit_tags"},
        {"ID_PLAYER_STATUS_QUERY", "status_query"},
        {"ID_REMEMBER_ITEM_VOLUME", "remember_item_volume"},
        {"ID_CLEAR_ITEM_VOLUME", "clear_item_volume"},
        {"ID_REMEMBER_ITEM_SPEED", "remember_item_speed"},
        {"ID_CLEAR_ITEM_SPEED", "clear_item_speed"},
        {"ID_WHERE_AM_I", "where_am_i"},
        {"ID_COMMAND_CENTRE", "command_centre"},
        {"ID_OPTIONS", "options"},
        {"ID_RECENT_STATIONS", "recent_stations"},
        {"ID_SONG_HISTORY", "song_history"},
        {"ID_SHARE_TO_SOCIAL", "share_to_quilmo_social"},
        {"ID_EXPERIMENTAL_SUMMARY_CHAPTERS", "experimental_summary_chapters"},
    };
    return table;
}

}  // namespace

// Returns false, with nothing run, when the name is unknown. True means only that the handler was
// called, not that it achieved anything: the handlers report nothing back.
bool PlayerFrame::run_operation(const std::string& operation) {
    const auto found = operations().find(operation);
    if (found == operations().end()) return false;
    found->second(*this);
    return true;
}

// Can be run again whenever the shortcut settings change. Fixed commands keep their ids and
// handlers across rebuilds, while rows without a command get new ids and handlers each time. The
// key table is put together from both and installed last.
void PlayerFrame::rebuild_accelerators() {
    // The fixed commands are bound once, so that a command posted to the window
    // runs also when its key is not in the table.
    if (bound_command_ids.empty())
        for (const auto& [name, operation] : operation_by_command()) {
            const int id = shortcut_command_id(name);
            // Filling this set is what makes the check above fail on later rebuilds. Without it
            // every rebuild would stack another handler on each id.
            bound_command_ids.insert(id);
            // The init capture copies the operation name into the handler; C++17 doesn't let a
            // lambda capture a structured binding directly.
            Bind(
                wxEVT_MENU,
                [this, operation = operation](wxCommandEvent&) { run_operation(operation); }, id);
        }
    // Unbind must name the same event, method, object and id as the Bind below, and must run
    // before the list is cleared, since the list is the only record of which ids the last rebuild
    // bound.
    for (int id : configured_shortcut_ids)
        Unbind(wxEVT_MENU, &PlayerFrame::on_configured_id, this, id);
    configured_shortcut_ids.clear();
    std::vector<wxAcceleratorEntry> entries;
    // The rows come from the settings as they stand now, so a changed shortcut has no effect on
    // this window until the next rebuild.
    for (const ConfiguredAccelerator& entry :
         configured_accelerators("player", main_frame.user_data())) {
        int id = 0;
        if (entry.command_id.empty()) {
            // A row without its own command (a global action used as a window key).
            id = wxWindow::NewControlId();
            // The id is recorded twice: this list lets the next rebuild unbind it, and
            // configured_actions lets the shared handler tell which row fired. Two such rows
            // differ only by their id.
            configured_shortcut_ids.push_back(id);
            configured_actions[id] = entry.action_key;
            Bind(wxEVT_MENU, &PlayerFrame::on_configured_id, this, id);
        } else {
            // Only a key is added here. For the names in operation_by_command the handler was
            // bound above, so several keys may lead to the same command.
            id = shortcut_command_id(entry.command_id);
        }
        entries.emplace_back(entry.flags, entry.key_code, id);
    }
    // This key and the next are added after the configured rows, whatever the settings hold, so
    // the table is never empty.
    entries.push_back(shell::context_help_accelerator_entry());
    // Shift keeps this apart from Ctrl+Alt+L, which on_key uses for the playback list and accepts
    // only without Shift.
    entries.emplace_back(wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT, 'L',
                         shortcut_command_id("ID_EXPERIMENTAL_SUMMARY_CHAPTERS"));
    // The accelerator table makes its own copy of the entries, so the local vector may go out of
    // scope. Setting it replaces the previous table as a whole.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// One handler serves all rows without a command and finds the action by event id. The action goes
// to the main window rather than to run_operation, because its key need not be a player operation.
void PlayerFrame::on_configured_id(wxCommandEvent& event) {
    const auto found = configured_actions.find(event.GetId());
    if (found != configured_actions.end()) main_frame.handle_configured_shortcut(found->second);
}

// Returns true when the key is used up and false when it is left to the caller. The first matching
// row wins, so order matters. A modifier that a row doesn't test is accepted: F12 works with any
// combination, while F4 to F9 need none.
bool PlayerFrame::on_key(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown();
    const bool alt = event.AltDown();
    const bool shift = event.ShiftDown();
    const bool plain = !ctrl && !alt && !shift;
    // Returns true whatever run_operation says, so a matched key always counts as handled.
    auto run = [this](const char* operation) {
        run_operation(operation);
        return true;
    };
    // The function key codes are consecutive: n = 12 gives WXK_F1 + 11, which is WXK_F12.
    auto is_function = [&](int n) { return key == WXK_F1 + n - 1; };
    wxWindow* focus = wxWindow::FindFocus();
    const bool on_slider = focus == volume_slider || focus == bass_slider || focus == treble_slider;

    if (ctrl && alt && !shift && (key == 'Z' || key == 'z')) {
        on_context_help();
        return true;
    }
    // In a player-only session Escape is swallowed and the window stays open. Otherwise the flag
    // passed to on_close is true only for a podcast; station is tested first because it may be
    // null.
    if (key == WXK_ESCAPE) {
        if (!main_frame.is_player_only_session())
            on_close(nullptr, station && media_kind(*station) == MediaKind::Podcast);
        return true;
    }
    if (is_function(12)) return run("copy_elapsed_time");
    if (plain && is_function(4)) return run("create_audio_note");
    if (plain && is_function(5)) return run("list_audio_notes");
    if (plain && is_function(6)) return run("read_audio_note");
    if (ctrl && shift && !alt && key == 'H') return run("add_mp3_chapter");
    if (ctrl && alt && !shift && key == 'L') return run("playback_list");
    if (plain && is_function(7)) return run("mark_audio_selection_start");
    if (plain && is_function(8)) return run("mark_audio_selection_end");
    if (plain && is_function(9)) return run("play_audio_selection");
    if (ctrl && !alt && !shift && is_function(10)) return run("append_audio_selection");
    if (plain && is_function(10)) return run("save_audio_selection");
    if (plain && key == 'C') return run("play_pause");
    // Shift isn't excluded here, so Shift+X also goes back to the start.
    if (!ctrl && !alt && key == 'X') return run("back_to_start");
    if (ctrl && !alt && !shift && (key == WXK_HOME || key == WXK_NUMPAD_HOME))
        return run("back_to_start");
    if (ctrl && key == WXK_SPACE) return run("play_pause");
    if (ctrl && (key == '0' || key == WXK_NUMPAD0)) return run("normal_speed");
    if (ctrl && !alt && !shift && (key == WXK_END || key == WXK_NUMPAD_END)) return run("near_end");
    if (plain && key == '[') return run("decrease_speed");
    if (plain && key == ']') return run("increase_speed");
    // Accepts either form a keyboard event may report for the shifted key: the brace itself, or
    // the bracket with Shift held. The speed rows above require no modifiers, so they can't take
    // Shift+[ first.
    if (!ctrl && !alt && (key == '{' || (shift && key == '['))) return run("decrease_skip_amount");
    if (!ctrl && !alt && (key == '}' || (shift && key == ']'))) return run("increase_skip_amount");
    const bool up = key == WXK_UP || key == WXK_NUMPAD_UP;
    const bool down = key == WXK_DOWN || key == WXK_NUMPAD_DOWN;
    if (plain && (up || down)) {
        // A focused slider or choice needs the plain arrows to change its own value, so they are
        // handed back instead of changing the volume.
        if (on_slider || dynamic_cast<wxChoice*>(focus)) return false;
        return run(up ? "volume_up" : "volume_down");
    }
    const bool page_up = key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP;
    const bool page_down = key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
    // Must stand before the track rows, or Page Up and Page Down on a slider would change the
    // track.
    if ((page_up || page_down) && on_slider) return false;
    // Reached even with a slider focused, since the check above covers only unmodified arrows.
    // Ctrl+Up and Ctrl+Down therefore change the volume from anywhere in the window.
    if (ctrl && (up || down)) return run(up ? "volume_up" : "volume_down");
    if (!ctrl && !alt && page_up) return run("previous_track");
    if (!ctrl && !alt && page_down) return run("next_track");
    // There is no slider check for Left and Right: they skip, or change chapter with Ctrl, even
    // while a slider has the focus.
    if (key == WXK_LEFT || key == WXK_NUMPAD_LEFT)
        return run(ctrl ? "previous_chapter" : "skip_back");
    if (key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT)
        return run(ctrl ? "next_chapter" : "skip_forward");
    // The key '3' gives 3 * 10, a jump to 30 percent. Zero is left out; with Ctrl it was already
    // taken above for normal speed.
    if (key >= '1' && key <= '9') {
        jump_to_percentage((key - '0') * 10);
        return true;
    }
    return false;
}

// ---- what the main window asks of the player through the routing ----

bool PlaybackRouting::run_player_operation(const std::string& operation) {
    // This name, next_track and stop_playback are handled by the routing itself, ahead of the
    // window check, so they work with no player window open.
    if (operation == "previous_track") {
        play_previous_playlist_track();
        return true;
    }
    if (operation == "next_track") {
        play_next_playlist_track();
        return true;
    }
    if (operation == "stop_playback") {
        on_stop();
        return true;
    }
    // Everything below needs the window; without one the operation is reported as not handled.
    if (!player_frame) return false;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (operation.rfind("command:", 0) == 0) {
        // "command:" has 8 characters, so "command:ID_PLAY" leaves "ID_PLAY". The event is queued
        // and reaches the handler bound in rebuild_accelerators later, so true here means posted,
        // not done.
        wxPostEvent(player_frame,
                    wxCommandEvent(wxEVT_MENU, shortcut_command_id(operation.substr(8))));
        return true;
    }
    // Any other name runs at once, and false means the player has no such operation.
    return player_frame->run_operation(operation);
}

void PlaybackRouting::register_global_hotkeys() { frame_.register_global_hotkeys(); }
void PlaybackRouting::unregister_global_hotkeys() { frame_.unregister_global_hotkeys(); }

// Receives the action key that the player's on_configured_id looked up and passes it on to the
// main frame.
void PlaybackRouting::handle_configured_shortcut(const std::string& action_key) {
    frame_.handle_configured_shortcut(action_key);
}

// The argument tells the main frame that the request came from the player.
void PlaybackRouting::open_command_centre_from_player() { frame_.on_command_centre("player"); }

}  // namespace quilmo::media
