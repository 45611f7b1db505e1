// The main window's keyboard commands: the accelerator table built from the
// shortcut table, the dispatch of rows without a command of their own and of the
// global actions, the system-wide hotkeys, the Command Centre and where-am-I.
#include <functional>
#include <map>

#include <quilmo/platform/hotkeys.h>
#include <wx/accel.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/command_centre_table.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/main_help.h"
#include "mediacentre/mainwindow/podcast_directory.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/podcast_transcription_task.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/mainwindow/shortcut_ids.h"
#include "mediacentre/mainwindow/shortcut_plan.h"
#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/diagnostics.h"
#include "shell/dialog_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/where_am_i.h"

namespace quilmo::media {

namespace {

// Spoken by the Command Centre's player entries when the player turns an operation down. The key
// dispatch further down does not use it.
const char* const NO_PLAYER = "No player window is open.";

// The main window's handler for each fixed command id of its rows.
using Handler = std::function<void(MainFrame&)>;

// Returns a function for the static table, which can be built without a frame; the frame is passed
// in when the command runs. The name is kept as a bare pointer, so give it a literal or something
// else that lives as long as the table. Only the CD Import row sets hidden_cd.
Handler task(const char* name, bool hidden_cd = false) {
    return [name, hidden_cd](MainFrame& f) { f.show_and_focus_task(name, hidden_cd); };
}

// The operation is the key used for dispatch, and the label is heard only if nobody answers it:
// "Open folder" would give "Open folder is not available in this version." Both are kept as
// pointers, so they should be literals.
Handler operation(const char* name, const char* label) {
    return [name, label](MainFrame& f) { f.run_main_operation(name, label); };
}

// set_accelerators binds a handler for each row here, so a shortcut with a fixed command id needs
// a row or its key finds no handler in this table. ID_RECORDING_SCHEDULES and
// ID_SCHEDULED_RECORDINGS run the same operation on purpose of the table: either id opens the
// schedules.
const std::map<std::string, Handler, std::less<>>& main_handlers() {
    static const std::map<std::string, Handler, std::less<>> table = {
        {"ID_TASK_RADIO", task("Radio")},
        {"ID_TASK_PODCASTS", task("Podcasts")},
        {"ID_TASK_AUDIO", task("Audio and Playlists")},
        {"ID_TASK_SOUND", task("Sound Control")},
        {"ID_TASK_CD_IMPORT", task("CD Import", true)},
        {"ID_WHERE_AM_I", [](MainFrame& f) { f.on_where_am_i(); }},
        {"ID_COMMAND_CENTRE", [](MainFrame& f) { f.on_command_centre(); }},
        {"ID_OPTIONS", operation("on_options", "Options")},
        {"ID_FIND", [](MainFrame& f) { f.on_find_shortcut(); }},
        {"ID_OPEN_FILE", operation("on_open_file", "Open Media")},
        {"ID_OPEN_FOLDER", operation("on_open_folder", "Open folder")},
        {"ID_OPEN_STREAM_URL", operation("on_open_stream_url", "Open Stream URL")},
        {"ID_STOP", operation("on_stop", "Stop playback")},
        {"ID_STATION_LIST", [](MainFrame& f) { f.on_station_list_shortcut(); }},
        {"ID_CATEGORY_LIST", [](MainFrame& f) { f.on_category_list_shortcut(); }},
        {"ID_ADD_FAVOURITE", operation("on_alt_a_shortcut", "Add favourite or add files")},
        {"ID_VIEW_FAVOURITES", operation("on_view_favourites", "View favourites")},
        {"ID_PLAYLIST_LIST", [](MainFrame& f) { f.on_playlist_list_shortcut(); }},
        {"ID_NEW_PLAYLIST", operation("on_new_playlist_shortcut", "New Playlist")},
        {"ID_EDIT_TAGS", operation("on_edit_selected_track_tags", "Edit selected track tags")},
        {"ID_CHECK_NEW_PODCASTS", operation("on_check_new_podcasts", "Check new podcast episodes")},
        {"ID_RECENT_STATIONS", operation("on_recent_stations", "Recent stations")},
        {"ID_SONG_HISTORY", operation("on_song_history", "Song history")},
        {"ID_RECORDING_SCHEDULES", operation("on_recording_schedules", "Scheduled recordings")},
        {"ID_SCHEDULED_RECORDINGS", operation("on_recording_schedules", "Scheduled recordings")},
        {"ID_SHARE_TO_SOCIAL",
         operation("on_share_to_quilmo_social", "Share listening status to QuilmoSocial")},
        {"ID_PODCAST_FEED_LIST", [](MainFrame& f) { f.on_podcast_feed_list_shortcut(); }},
    };
    return table;
}

// Rows without a command of their own that act through the player: the player
// operation each runs, and whether it needs a player window.
struct PlayerRow {
    const char* operation;
    // True unless a row says otherwise. Only previous_track and next_track set it to false, so
    // those two are passed on without a player window, while handle_configured_shortcut drops the
    // others.
    bool needs_player = true;
};

// The operation is stored and cannot be had by cutting "player_" off the key: player_back_to_start
// and player_back_to_start_control_home both run back_to_start. Percentage keys have no rows, as
// handle_configured_shortcut deals with them before it looks here.
const std::map<std::string, PlayerRow, std::less<>>& player_rows() {
    static const std::map<std::string, PlayerRow, std::less<>> table = {
        {"player_volume_up", {"volume_up"}},
        {"player_volume_down", {"volume_down"}},
        {"player_skip_back", {"skip_back"}},
        {"player_skip_forward", {"skip_forward"}},
        {"player_previous_track", {"previous_track", false}},
        {"player_next_track", {"next_track", false}},
        {"player_previous_chapter", {"previous_chapter"}},
        {"player_next_chapter", {"next_chapter"}},
        {"player_chapter_list", {"chapter_list"}},
        {"player_add_mp3_chapter", {"add_mp3_chapter"}},
        {"player_mark_audio_selection_start", {"mark_audio_selection_start"}},
        {"player_mark_audio_selection_end", {"mark_audio_selection_end"}},
        {"player_save_audio_selection", {"save_audio_selection"}},
        {"player_append_audio_selection", {"append_audio_selection"}},
        {"player_play_audio_selection", {"play_audio_selection"}},
        {"player_back_to_start", {"back_to_start"}},
        {"player_back_to_start_control_home", {"back_to_start"}},
        {"player_decrease_speed", {"decrease_speed"}},
        {"player_increase_speed", {"increase_speed"}},
        {"player_decrease_skip_amount", {"decrease_skip_amount"}},
        {"player_increase_skip_amount", {"increase_skip_amount"}},
        {"player_actual_remaining_time", {"actual_remaining_time"}},
        {"player_queue", {"queue"}},
        {"player_add_file_to_queue", {"add_file_to_queue"}},
        {"player_share_to_quilmo_social", {"share_to_quilmo_social"}},
    };
    return table;
}

// The global actions the player window carries out, by action name.
const std::map<std::string, std::string, std::less<>>& player_actions() {
    // Name and operation are equal in every row at present, so the table mainly serves as the list
    // of actions let through. handle_player_action drops a name that is not listed. Keeping the
    // two apart lets a player operation be renamed without touching the action names.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"play_pause", "play_pause"},
        {"stop", "stop"},
        {"volume_up", "volume_up"},
        {"volume_down", "volume_down"},
        {"mute", "mute"},
        {"skip_back", "skip_back"},
        {"skip_forward", "skip_forward"},
        {"previous_track", "previous_track"},
        {"next_track", "next_track"},
        {"previous_chapter", "previous_chapter"},
        {"next_chapter", "next_chapter"},
        {"normal_speed", "normal_speed"},
        {"elapsed_time", "elapsed_time"},
        {"remaining_time", "remaining_time"},
        {"actual_remaining_time", "actual_remaining_time"},
        {"speak_track", "speak_track"},
        {"copy_track", "copy_track"},
        {"resume_position", "resume_position"},
        {"set_bookmark", "set_bookmark"},
        {"go_bookmark", "go_bookmark"},
        {"delete_bookmark", "delete_bookmark"},
    };
    return table;
}

// The caller chooses the words for no selection, such as "none" for a category or "All episodes"
// for the filter. The pointer is not tested as in chosen_task; where_am_i_text calls this only
// after it has found the focus within the control.
std::string choice_or(wxChoice* choice, const std::string& none) {
    const int selected = choice->GetSelection();
    return selected == wxNOT_FOUND ? none : choice->GetString(selected).utf8_string();
}

std::string field_or_blank(wxTextCtrl* field) {
    return shell::text_or(field->GetValue().utf8_string(), "blank");
}

}  // namespace

// ---- the accelerator table ----

void MainFrame::set_accelerators() {
    // This method can run again when the shortcuts change, so the bindings of the last run are
    // taken down first. Unbind needs the same method and id that Bind was given, and this list is
    // the record of those ids, so the loop has to come before the clear.
    for (int id : configured_shortcut_ids)
        Unbind(wxEVT_MENU, &MainFrame::on_configured_menu, this, id);
    configured_shortcut_ids.clear();
    configured_shortcut_actions.clear();
    std::vector<wxAcceleratorEntry> entries;
    for (const ConfiguredAccelerator& entry : configured_accelerators("main", user_data)) {
        int id = 0;
        // A row without a command gets a fresh id, and the map from id to action key is how
        // on_configured_menu finds the row again. A row with a command uses its fixed id, whose
        // handler is bound once at the end of this method.
        if (entry.command_id.empty()) {
            id = wxWindow::NewControlId();
            configured_shortcut_ids.push_back(id);
            configured_shortcut_actions[id] = entry.action_key;
            Bind(wxEVT_MENU, &MainFrame::on_configured_menu, this, id);
        } else {
            id = shortcut_command_id(entry.command_id);
        }
        entries.emplace_back(entry.flags, entry.key_code, id);
    }
    // Added outside the configured rows, so the help key is there whatever the user's settings
    // hold. It also means that the list handed to the accelerator table below is not empty.
    entries.push_back(shell::context_help_accelerator_entry());
    if (!CD_IMPORT_TASK_VISIBLE)
        entries.emplace_back(wxACCEL_CTRL | wxACCEL_SHIFT, '5',
                             shortcut_command_id("ID_TASK_CD_IMPORT"));
    // Setting a table replaces the whole earlier one, so every key must be in this one list. A key
    // added by a separate call would wipe out the rest.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    // The fixed ids stay the same for the life of the frame, so their handlers are bound on the
    // first call only. Later calls change just the keys that lead to them; binding again would
    // pile up duplicates.
    if (fixed_commands_bound_) return;
    fixed_commands_bound_ = true;
    // The init-capture copies the function out of the structured binding, which a lambda may not
    // capture by its plain name before C++20. The copy also leaves the bound handler independent
    // of the table.
    for (const auto& [name, handler] : main_handlers())
        Bind(
            wxEVT_MENU, [this, handler = handler](wxCommandEvent&) { handler(*this); },
            shortcut_command_id(name));
}

void MainFrame::on_configured_menu(wxCommandEvent& event) {
    const auto found = configured_shortcut_actions.find(event.GetId());
    if (found != configured_shortcut_actions.end()) handle_configured_shortcut(found->second);
}

// Returns false when it has no answer, so that run_main_operation can ask the task operations
// next. True means only that the operation was handed on, not that it had an effect. Operations
// that depend on the shown task are settled before the table is searched.
bool MainFrame::run_built_task_operation(const std::string& operation) {
    using Run = std::function<void(MainFrame&)>;
    // The table is static and shared by all calls, so its functions take the frame as an argument.
    // Capturing this would tie them to the first frame that came here.
    static const std::map<std::string, Run, std::less<>> table = {
        {"on_open_stream_url", [](MainFrame& f) { f.radio->on_open_stream_url(); }},
        {"on_recording_schedules", [](MainFrame& f) { f.on_recording_schedules(); }},
        {"on_view_favourites", [](MainFrame& f) { f.radio->on_view_favourites(); }},
        {"on_move_favourite_up", [](MainFrame& f) { f.radio->move_selected_favourite(-1); }},
        {"on_move_favourite_down", [](MainFrame& f) { f.radio->move_selected_favourite(1); }},
        {"on_add_preset", [](MainFrame& f) { f.radio->on_add_preset(); }},
        {"on_most_recent", [](MainFrame& f) { f.radio->on_most_recent(); }},
        {"on_recent_stations", [](MainFrame& f) { f.radio->on_recent_stations(); }},
        {"on_song_history", [](MainFrame& f) { f.radio->on_song_history(); }},
        {"on_all_stations", [](MainFrame& f) { f.radio->on_all_stations(); }},
        {"on_check_new_podcasts", [](MainFrame& f) { f.podcasts->on_check_new_podcasts(); }},
        {"on_add_podcast", [](MainFrame& f) { f.podcasts->on_add_podcast(); }},
        {"on_delete_podcast", [](MainFrame& f) { f.podcasts->on_delete_podcast(); }},
        {"on_refresh_episodes", [](MainFrame& f) { f.episodes->on_refresh_episodes(); }},
        {"on_show_notes_in_browser", [](MainFrame& f) { f.episodes->on_show_notes_in_browser(); }},
        {"on_play_episode", [](MainFrame& f) { f.episodes->on_play_episode(); }},
        {"on_download_episode", [](MainFrame& f) { f.episodes->on_download_episode(); }},
        {"on_download_episode_range",
         [](MainFrame& f) { f.episodes->on_download_episode_range(); }},
        {"on_search_podcast_directory",
         [](MainFrame& f) { f.podcast_directory->on_search_podcast_directory(); }},
        {"on_import_quilmocast_podcasts",
         [](MainFrame& f) { f.podcast_directory->on_import_quilmocast_podcasts(); }},
        {"on_import_recommended_podcasts",
         [](MainFrame& f) { f.podcast_directory->on_import_recommended_podcasts(); }},
        {"on_import_opml", [](MainFrame& f) { f.podcast_directory->on_import_opml(); }},
        {"on_export_opml", [](MainFrame& f) { f.podcast_directory->on_export_opml(); }},
        {"on_transcribe_episode",
         [](MainFrame& f) { f.podcast_transcription->on_transcribe_episode(); }},
        {"copy_selected_episode_title",
         [](MainFrame& f) { f.episodes->copy_selected_episode_title(); }},
        {"on_share_to_quilmo_social", [](MainFrame& f) { f.on_share_to_quilmo_social(); }},
        {"on_options", [](MainFrame& f) { f.on_options(); }},
    };
    // Play plays what the shown task has selected: an episode, a track or a station.
    if (operation == "on_play") {
        const std::string task = current_task();
        // On Audio and Playlists the first half of the condition is false, so on_play_track is
        // run, and the radio plays only if that returns false. On the remaining tasks the first
        // half is true, so on_play_track is not tried and the radio plays at once.
        if (task == "Podcasts")
            episodes->on_play_episode();
        else if (task != "Audio and Playlists" || !tasks->run_task_operation("on_play_track"))
            radio->on_play();
        return true;
    }
    // Alt+A adds a feed on Podcasts and files on Audio and Playlists (that task answers it
    // itself); everywhere else it adds the selected station to the favourites.
    if (operation == "on_alt_a_shortcut" && current_task() != "Podcasts" &&
        current_task() != "Audio and Playlists") {
        radio->on_add_favourite();
        return true;
    }
    if (operation == "on_alt_a_shortcut" && current_task() == "Podcasts") {
        podcasts->on_add_podcast();
        return true;
    }
    // On Audio and Playlists on_alt_a_shortcut gets past both tests above and has no row in the
    // table. The false returned here is what sends it on to the task's own operations, so do not
    // add a row for it.
    const auto found = table.find(operation);
    if (found == table.end()) return false;
    found->second(*this);
    return true;
}

void MainFrame::run_main_operation(const std::string& operation, const std::string& name) {
    // Stop goes to the player whichever task is shown, so it is taken out before the tasks are
    // asked. Its result is not looked at, and no message follows when there was nothing to stop.
    if (operation == "on_stop") {
        tasks->run_player_operation("stop_playback");
        return;
    }
    // The task operations are asked only if the built ones declined, so an operation known to both
    // runs once, through the table above. The message below is reached only when both decline.
    if (run_built_task_operation(operation) || tasks->run_task_operation(operation)) return;
    const std::string text = name + " is not available in this version.";
    SetStatusText(wxString::FromUTF8(text));
    speaker.say(text);
}

// ---- dispatch ----

void MainFrame::handle_configured_shortcut(const std::string& action_key) {
    // Sorts a row by the first of four things that fits: a global action, a command id, a
    // percentage, then a player row. The order matters, because a row with both a global action
    // and a command id takes the first way. An unknown key ends without a message.
    const ShortcutAction* action = shortcut_action_by_key(action_key);
    if (!action) return;
    if (!action->legacy_global_key.empty()) return handle_player_action(action->legacy_global_key);
    // A player command is sent as text, "command:" followed by its id. Any other command is posted
    // as the menu event its accelerator would send, so it reaches the handler bound in
    // set_accelerators. wxPostEvent queues a copy, so the temporary event may go away at once.
    if (!action->command_id.empty()) {
        // A row with a command of its own, marked global: its window runs the command.
        if (action->scope == "player")
            tasks->run_player_operation("command:" + action->command_id);
        else
            wxPostEvent(this, wxCommandEvent(wxEVT_MENU, shortcut_command_id(action->command_id)));
        return;
    }
    // Percentage keys are worked out from the key itself instead of being listed: a result of 50
    // becomes the operation "percent_50". There is no test for a player window here, unlike for
    // the rows below.
    if (const auto percent = percent_of_action_key(action_key)) {
        tasks->run_player_operation("percent_" + std::to_string(*percent));
        return;
    }
    const auto row = player_rows().find(action_key);
    if (row == player_rows().end()) return;
    if (row->second.needs_player && !tasks->player_exists()) return;
    tasks->run_player_operation(row->second.operation);
}

// Actions that work without a player are dealt with first, down to the player_exists test. A new
// action of the main window belongs above that test; placed below it, it would do nothing while no
// player is open.
void MainFrame::handle_player_action(const std::string& action) {
    if (action == "show_hide") return toggle_tray_visibility();
    if (action == "focus_player") return focus_player_window();
    if (action == "recording_schedules") {
        // The key works from any program, so the window may be in the tray when it is pressed. It
        // is brought back before the schedules are opened.
        restore_from_tray();
        return run_main_operation("on_recording_schedules", "Scheduled recordings");
    }
    if (action == "close_app") {
        // Close sends the close event before it returns, so the flag has to be set first for the
        // handler to find it.
        force_close = true;
        Close();
        return;
    }
    if (action == "cart") return run_main_operation("play_cart_file", "Play cart file");
    if (!tasks->player_exists()) {
        // The one action in this group that says why nothing happened. The others end silently
        // when no player is open.
        if (action == "copy_track") speaker.say("No track loaded.");
        return;
    }
    const auto found = player_actions().find(action);
    if (found != player_actions().end()) tasks->run_player_operation(found->second);
}

// Without a player the key brings back the main window, so pressing it still leads somewhere.
void MainFrame::focus_player_window() {
    if (tasks->player_exists())
        tasks->focus_player_window();
    else
        restore_from_tray();
}

// ---- global hotkeys ----

void MainFrame::register_global_hotkeys() {
    // Lets go of the hotkeys held so far, so the method can be called again after the settings
    // change. A combination still held from the last run could stand in the way of registering it
    // anew.
    unregister_global_hotkeys();
    HotkeyPlan plan = global_hotkey_plan(user_data);
    // A copy, because two kinds of failure are told apart below. This list grows with the hotkeys
    // that could not be registered, while plan.failures keeps only the rows the plan turned down,
    // which are logged with a different reason.
    std::vector<std::string> failures = plan.failures;
    for (const PlannedHotkey& planned : plan.hotkeys) {
        // The counter moves on for each attempt, even a failed one, and is not reset here. A press
        // still queued from an earlier registration therefore carries an id that the rebuilt map
        // does not hold, and on_global_hotkey drops it instead of running another action.
        const int id = next_hotkey_id++;
        const std::string combination = hotkey_combination(planned.hotkey);
        const bool registered = platform::register_hotkey(
            id, combination, [this, alive = std::weak_ptr<int>(alive_)](int pressed) {
                // The callback may outlive the frame, so it holds a weak pointer to alive_ and
                // tests it before using this. The press is then handed to post and not acted on
                // inside the callback.
                if (!alive.expired()) post([this, pressed] { on_global_hotkey(pressed); });
            });
        if (registered) {
            // Only hotkeys that were granted go into the map, since unregister_global_hotkeys
            // releases exactly the ids it finds there.
            hotkey_actions_by_id[id] = planned.action_key;
        } else {
            failures.push_back(planned.name);
            shell::write_diagnostic("Global hotkey not registered: " + planned.name + " (" +
                                        combination + "); another program may hold it.",
                                    true);
        }
    }
    for (const std::string& name : plan.failures)
        shell::write_diagnostic(
            "Global hotkey not registered: " + name + " (no modifier, or a key another row took).",
            true);
    // The status bar says only that something failed; the names and reasons are in the
    // diagnostics.
    if (!failures.empty()) SetStatusText("Some global hotkeys could not be registered.");
}

void MainFrame::unregister_global_hotkeys() {
    // The ids are known only from this map, so they are released before it is cleared. With an
    // empty map nothing happens, which lets register_global_hotkeys start with this call the first
    // time too.
    for (const auto& [id, key] : hotkey_actions_by_id) platform::unregister_hotkey(id);
    hotkey_actions_by_id.clear();
}

void MainFrame::on_global_hotkey(int id) {
    const auto found = hotkey_actions_by_id.find(id);
    if (found != hotkey_actions_by_id.end()) handle_global_hotkey_action(found->second, "wx event");
}

// The second argument, the source of the press, is accepted but not read. A key without a global
// action goes on to handle_configured_shortcut, which sorts out commands, percentages and player
// rows.
void MainFrame::handle_global_hotkey_action(const std::string& action_key, const std::string&) {
    const ShortcutAction* action = shortcut_action_by_key(action_key);
    if (!action) return;
    if (!action->legacy_global_key.empty())
        handle_player_action(action->legacy_global_key);
    else
        handle_configured_shortcut(action_key);
}

// ---- the Command Centre ----

std::vector<shell::CommandDefinition> MainFrame::command_centre_commands(
    const std::string& preferred_scope) {
    std::vector<CommandCentreEntry> entries = command_centre_entries(user_data);
    // Only "player" changes the order; any other scope leaves the entries as they came. The same
    // commands are offered in both cases.
    if (preferred_scope == "player") put_player_entries_first(entries);
    std::vector<shell::CommandDefinition> commands;
    for (const CommandCentreEntry& entry : entries) {
        std::function<void()> handler;
        switch (entry.target) {
            case CommandTarget::Main:
                // The handler runs after this method has returned and its list of entries is gone,
                // so it keeps its own copy of the entry.
                handler = [this, entry] {
                    // With position 0, rfind looks only at the start of the string, so this asks
                    // whether the operation begins with "task_". Each such operation needs a row
                    // in the map below, because at throws for a key it does not hold.
                    if (entry.operation.rfind("task_", 0) == 0) {
                        static const std::map<std::string, std::string> tasks_by_op = {
                            {"task_radio", "Radio"},
                            {"task_podcasts", "Podcasts"},
                            {"task_audio", "Audio and Playlists"},
                            {"task_sound", "Sound Control"}};
                        show_and_focus_task(tasks_by_op.at(entry.operation));
                    } else if (entry.operation == "on_where_am_i") {
                        on_where_am_i();
                    } else if (entry.operation == "on_find_shortcut") {
                        on_find_shortcut();
                    } else if (entry.operation == "on_station_list_shortcut") {
                        on_station_list_shortcut();
                    } else if (entry.operation == "on_podcast_feed_list_shortcut") {
                        on_podcast_feed_list_shortcut();
                    } else if (entry.operation == "on_category_list_shortcut") {
                        on_category_list_shortcut();
                    } else if (entry.operation == "on_playlist_list_shortcut") {
                        on_playlist_list_shortcut();
                    } else if (entry.operation == "play_previous_playlist_track") {
                        tasks->run_player_operation("previous_track");
                    } else if (entry.operation == "play_next_playlist_track") {
                        tasks->run_player_operation("next_track");
                    } else {
                        // The branches above serve focus moves, where-am-I and playlist steps,
                        // which have no row in run_built_task_operation. The rest goes the same
                        // way as the shortcuts, and the entry's name is used if nobody answers.
                        run_main_operation(entry.operation, entry.name);
                    }
                };
                break;
            case CommandTarget::Player:
                handler = [this, operation = entry.operation] {
                    // A false from the player is put into words here, whereas the key dispatch
                    // ignores the result.
                    if (!tasks->run_player_operation(operation)) speaker.say(NO_PLAYER);
                };
                break;
            case CommandTarget::Global:
                // Takes the same path as a global hotkey, so an action behaves alike from the list
                // and from the keyboard, including its test for an open player.
                handler = [this, action = entry.operation] { handle_player_action(action); };
                break;
        }
        commands.push_back(
            shell::command(entry.name, entry.shortcut, std::move(handler), entry.aliases));
    }
    return commands;
}

void MainFrame::on_command_centre(const std::string& preferred_scope) {
    // The commands are built anew at each opening, so names and shortcuts follow the current user
    // data.
    shell::run_command_centre(this, command_centre_commands(preferred_scope),
                              media_command_centre_spec(), media_centre_variant().context_help,
                              &speaker);
}

// ---- where am I ----

std::string MainFrame::where_am_i_text(wxWindow* focus) const {
    const std::string task = chosen_task(*this);
    auto list = [](const char* label, wxWindow* control) {
        return shell::selected_list_message(label, shell::list_state_of(control));
    };
    // Also true when the focus is on a part inside the control. With nothing focused every test
    // fails, and the general sentence at the end is used.
    auto is = [focus](wxWindow* control) { return focus && shell::focus_within(focus, control); };
    if (is(task_choice)) return "Main window, Task, " + task + ".";
    if (is(category_choice)) return "Radio, Category, " + choice_or(category_choice, "none") + ".";
    if (is(search_text)) return "Radio, Search, " + field_or_blank(search_text) + ".";
    if (is(station_list)) return list("Radio stations", station_list);
    if (is(podcast_list)) return list("Podcast feeds", podcast_list);
    if (is(check_new_podcasts_button)) return "Podcasts, Check new episodes button.";
    if (is(episode_search_text))
        return "Podcasts, Search episodes, " + field_or_blank(episode_search_text) + ".";
    // With no filter selected the answer is "All episodes" and not "none", as an unset filter
    // hides nothing.
    if (is(episode_filter_choice))
        return "Podcasts, Episode filter, " + choice_or(episode_filter_choice, "All episodes") +
               ".";
    if (is(episode_list)) return list("Podcast episodes", episode_list);
    if (is(episode_notes_text)) return "Podcasts, Show notes.";
    if (is(playlist_list)) return list("Playlists", playlist_list);
    if (is(track_list)) return list("Tracks", track_list);
    if (is(folder_playback_list)) return list("Folder playback tracks", folder_playback_list);
    if (is(cd_method_choice))
        return "CD Import, Method, " + choice_or(cd_method_choice, "none") + ".";
    if (is(cd_drive_choice))
        return "CD Import, Audio CD drive, " + choice_or(cd_drive_choice, "none") + ".";
    if (is(cd_artist_text))
        return "CD Import, Album artist, " + field_or_blank(cd_artist_text) + ".";
    if (is(cd_album_text)) return "CD Import, Album, " + field_or_blank(cd_album_text) + ".";
    if (is(cd_track_list)) return list("CD tracks", cd_track_list);
    if (is(cd_track_artist_text))
        return "CD Import, Selected track artist, " + field_or_blank(cd_track_artist_text) + ".";
    if (is(cd_track_title_text))
        return "CD Import, Selected track title, " + field_or_blank(cd_track_title_text) + ".";
    if (is(cd_format_choice))
        return "CD Import, Output format, " + choice_or(cd_format_choice, "none") + ".";
    if (is(cd_output_folder_text))
        return "CD Import, Output folder, " + field_or_blank(cd_output_folder_text) + ".";
    if (is(sound_playback_list)) return list("Sound Control output devices", sound_playback_list);
    if (is(sound_recording_list)) return list("Sound Control input devices", sound_recording_list);
    if (is(sound_session_list)) return list("Application volumes", sound_session_list);
    // Covers controls without a branch of their own, such as the volume sliders and most buttons.
    // With nothing focused on Podcasts the result is "Main window, Podcasts, current control."
    const std::string name = focus ? shell::control_name(focus) : std::string();
    return "Main window, " + task + ", " + (name.empty() ? "current control" : name) + ".";
}

void MainFrame::on_where_am_i() {
    speaker.say(where_am_i_text(shell::focused_control_of(const_cast<MainFrame*>(this))));
}

}  // namespace quilmo::media
