/*
 * Builds the command list for the command centre and the record of wording and rules its window
 * runs on. The list starts from a fixed table, minus the history rows that are switched off, and
 * then gains one entry for each global hotkey action that has a shortcut in the user's data. An
 * entry pairs a target with an operation name, so it describes what to run without holding a
 * pointer to it. Moving player commands to the top is a separate step on the finished list, left
 * to the caller. The window record is independent of the list and is made once, then shared.
 */
#include "mediacentre/mainwindow/command_centre_table.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "mediacentre/engine/shortcut_actions.h"
#include "shell/command_centre_record.h"
#include "shell/help_text.h"

namespace quilmo::media {

namespace {

using T = CommandTarget;

// One fixed command. Rows are filled by position, so the field order here must match every row of
// the table. The strings are literals that outlive the program's use of them, and none may be
// null: hidden() takes the operation as a string_view, which reads up to the terminator. Use ""
// for a missing value.
struct Row {
    // Not a unique key. A command with several shortcuts has a row for each: "Scheduled
    // recordings" stands once with Control+Shift+R and once with Alt+G, both running
    // on_recording_schedules. The wording also matters for order, because put_player_entries_first
    // tests how the name begins.
    const char* name;
    // Free text copied unchanged into the entry: "X or Control+Home" names two keys in one string.
    // Empty means no shortcut, and the row is still listed, unlike a global action. The same keys
    // can appear on unrelated rows, as Alt+P does for "Add preset" and "Play track", so a shortcut
    // can't identify a command.
    const char* shortcut;
    // Decides which set of names the operation belongs to, so the two must be changed together. It
    // doesn't always follow the name: "Player previous track" has the Main target and runs
    // play_previous_playlist_track.
    T target;
    // Held as text, so the compiler can't catch a misspelling or a renamed handler. Similar
    // commands differ by target: "Options" is on_options for Main, while "Player options" is
    // options for Player. hidden() compares this exact text as well.
    const char* operation;
    // Extra words for finding the command, in one comma-separated string. They can hold a second
    // spelling, such as "favorite, favourite", or a word the name lacks, such as "louder" for
    // "Player volume up".
    const char* aliases;
};

// Operations of the main window are named after its handlers; those of the player
// after the player's operation table (player_operations.h).
const Row FIXED[] = {
    {"Radio", "Alt+1", T::Main, "task_radio", "stations, stream"},
    {"Podcasts", "Alt+2", T::Main, "task_podcasts", "feeds, episodes"},
    {"Audio and Playlists", "Alt+3", T::Main, "task_audio", "playlist, music, files"},
    {"Sound Control", "Alt+4", T::Main, "task_sound", "devices, volume, mixer, audio"},
    {"Where Am I", "Control+Shift+I", T::Main, "on_where_am_i", "location, context, orientation"},
    {"Options", "Control+Comma", T::Main, "on_options", "settings, preferences"},
    {"Find", "Control+F", T::Main, "on_find_shortcut", "search"},
    {"Open Media", "Control+O", T::Main, "on_open_file", "audio, play file, stream, url"},
    {"Open folder", "Alt+O", T::Main, "on_open_folder", "audio, folder, play files"},
    {"Open Stream URL", "", T::Main, "on_open_stream_url", "radio, stream, url, test"},
    {"Play selected item", "Enter", T::Main, "on_play", "start, listen, station, episode, track"},
    {"Stop playback", "Alt+S", T::Main, "on_stop", "pause, end, player"},
    {"Focus station, episode or track list", "Alt+L", T::Main, "on_station_list_shortcut",
     "list, episodes, tracks"},
    {"Podcast feed list", "Control+L", T::Main, "on_podcast_feed_list_shortcut",
     "podcast, feeds, orientation"},
    {"Radio category list", "Alt+C", T::Main, "on_category_list_shortcut", "categories, radio"},
    {"Add favourite or add files", "Alt+A", T::Main, "on_alt_a_shortcut",
     "favorite, favourite, add"},
    {"Add preset", "Alt+P", T::Main, "on_add_preset", "radio, preset"},
    {"View favourites", "Alt+V", T::Main, "on_view_favourites", "favorite, favourite"},
    {"Move favourite up", "Alt+U", T::Main, "on_move_favourite_up", "favorite, favourite, order"},
    {"Move favourite down", "Alt+D", T::Main, "on_move_favourite_down",
     "favorite, favourite, order"},
    {"Most recent station", "Alt+R", T::Main, "on_most_recent", "radio, recent, last"},
    {"Recent stations", "Control+Alt+R", T::Main, "on_recent_stations",
     "radio, recent, history, last"},
    {"Song history", "Control+H", T::Main, "on_song_history",
     "radio, songs, metadata, history, artist, title"},
    {"Scheduled recordings", "Control+Shift+R", T::Main, "on_recording_schedules",
     "schedule, record"},
    {"Scheduled recordings", "Alt+G", T::Main, "on_recording_schedules", "schedule, record"},
    {"Show category stations", "Alt+C", T::Main, "on_all_stations", "radio, category, stations"},
    {"Check new podcast episodes", "Control+E", T::Main, "on_check_new_podcasts",
     "podcast, new, feeds"},
    {"Check new podcast episodes", "Alt+N", T::Main, "on_check_new_podcasts",
     "podcast, new, feeds"},
    {"Add podcast feed", "Alt+A", T::Main, "on_add_podcast", "podcast, feed, subscribe"},
    {"Search podcast directory", "Alt+Y", T::Main, "on_search_podcast_directory",
     "podcast, directory, find"},
    {"Delete podcast feed", "Alt+D", T::Main, "on_delete_podcast", "podcast, remove"},
    {"Refresh podcast episodes", "Enter", T::Main, "on_refresh_episodes", "podcast, episodes"},
    {"Refresh podcast episodes", "Alt+E", T::Main, "on_refresh_episodes", "podcast, episodes"},
    {"Find podcast episodes", "Alt+O", T::Main, "on_refresh_episodes", "podcast, search, episodes"},
    {"Play podcast episode", "Alt+P", T::Main, "on_play_episode", "podcast, episode"},
    {"Save episode permanently", "Alt+F", T::Main, "on_download_episode",
     "podcast, save, download, file, keep"},
    {"Save multiple episodes", "", T::Main, "on_download_episode_range",
     "podcast, save, download, range, episodes"},
    {"Show podcast notes in browser", "Alt+B", T::Main, "on_show_notes_in_browser",
     "podcast, browser, show notes, links"},
    {"Transcribe podcast episode", "", T::Main, "on_transcribe_episode",
     "podcast, transcript, transcribe, speaker"},
    {"Copy podcast episode title", "Control+C", T::Main, "copy_selected_episode_title",
     "podcast, clipboard, title"},
    {"New Playlist", "Control+N", T::Main, "on_new_playlist_shortcut", "create playlist"},
    {"Playlist list", "Alt+P", T::Main, "on_playlist_list_shortcut", "playlists"},
    {"Delete playlist", "Delete", T::Main, "on_delete_playlist", "playlist, remove"},
    {"Add files to playlist", "Alt+A", T::Main, "on_add_files_to_playlist", "playlist, files"},
    {"Add folder to playlist", "Alt+F", T::Main, "on_add_folder_to_playlist", "playlist, folder"},
    {"Remove track from playlist", "Alt+R", T::Main, "on_remove_track", "playlist, delete, track"},
    {"Move track up", "Alt+U", T::Main, "on_move_track_up", "playlist, order"},
    {"Move track down", "Alt+D", T::Main, "on_move_track_down", "playlist, order"},
    {"Paste files into playlist", "Control+V", T::Main, "on_paste_files_to_playlist",
     "playlist, clipboard, files"},
    {"Save playlist", "Control+S", T::Main, "on_save_playlist", "playlist, save"},
    {"Open media", "Control+O", T::Main, "on_open_file", "audio, file, stream, url"},
    {"Open folder", "Alt+O", T::Main, "on_open_folder", "audio, folder, play files"},
    {"Play track", "Alt+P", T::Main, "on_play_track", "audio, playlist"},
    {"Play playlist", "Alt+L", T::Main, "on_play_playlist", "playlist"},
    {"Edit selected playlist track tags", "Control+Shift+E", T::Main, "on_edit_selected_track_tags",
     "metadata, tag, artist, title"},
    {"Batch Tag Editor", "Alt+E", T::Main, "on_batch_tag_editor", "metadata, tags, folder, batch"},
    {"Audio Converter", "Alt+C", T::Main, "on_audio_converter",
     "convert, conversion, format, wav, mp3, m4a, flac, ogg, opus"},
    {"Player play or pause", "Control+Space", T::Player, "play_pause", "player, pause, resume"},
    {"Player play or pause", "C", T::Player, "play_pause", "player, winamp, pause, resume"},
    {"Player play or pause", "Alt+P", T::Player, "play_pause", "player, pause, resume"},
    {"Player stop", "Alt+S", T::Player, "stop", "player, stop"},
    {"Player mute or unmute", "Alt+M", T::Player, "mute", "player, mute"},
    {"Player volume up", "Up Arrow", T::Player, "volume_up", "player, volume, louder"},
    {"Player volume down", "Down Arrow", T::Player, "volume_down", "player, volume, quieter"},
    {"Player skip back", "Left Arrow", T::Player, "skip_back", "player, rewind"},
    {"Player skip forward", "Right Arrow", T::Player, "skip_forward", "player, forward"},
    {"Player previous track", "Page Up", T::Main, "play_previous_playlist_track",
     "player, playlist, track"},
    {"Player next track", "Page Down", T::Main, "play_next_playlist_track",
     "player, playlist, track"},
    {"Player previous chapter", "Control+Left Arrow", T::Player, "previous_chapter",
     "player, chapter"},
    {"Player next chapter", "Control+Right Arrow", T::Player, "next_chapter", "player, chapter"},
    {"Player chapter list", "Control+Shift+L", T::Player, "chapter_list", "player, chapter, list"},
    {"Player add MP3 chapter at current position", "Control+Shift+H", T::Player, "add_mp3_chapter",
     "player, chapter, mp3, marker, metadata"},
    {"Player recent stations", "Control+Alt+R", T::Player, "recent_stations",
     "player, radio, recent, history, last"},
    {"Player song history", "Control+H", T::Player, "song_history",
     "player, radio, songs, metadata, history"},
    {"Player back to start", "X or Control+Home", T::Player, "back_to_start",
     "player, start, restart"},
    {"Player 10 percent", "1", T::Player, "percent_10", "player, percentage"},
    {"Player 20 percent", "2", T::Player, "percent_20", "player, percentage"},
    {"Player 30 percent", "3", T::Player, "percent_30", "player, percentage"},
    {"Player 40 percent", "4", T::Player, "percent_40", "player, percentage"},
    {"Player 50 percent", "5", T::Player, "percent_50", "player, percentage"},
    {"Player 60 percent", "6", T::Player, "percent_60", "player, percentage"},
    {"Player 70 percent", "7", T::Player, "percent_70", "player, percentage"},
    {"Player 80 percent", "8", T::Player, "percent_80", "player, percentage"},
    {"Player 90 percent", "9", T::Player, "percent_90", "player, percentage"},
    {"Player elapsed time", "Alt+Shift+T", T::Player, "elapsed_time", "player, time"},
    {"Player remaining time", "Control+Shift+T", T::Player, "remaining_time", "player, time"},
    {"Player listening time remaining", "Control+Alt+T", T::Player, "actual_remaining_time",
     "player, time, remaining, listening, speed"},
    {"Player total time", "Alt+T", T::Player, "total_time", "player, time, length"},
    {"Player jump to time", "Control+J", T::Player, "jump_to_time", "player, time, go to"},
    {"Player jump near end", "Control+End", T::Player, "near_end", "player, end"},
    {"Player normal speed", "Control+0", T::Player, "normal_speed", "player, speed"},
    {"Player decrease speed", "[", T::Player, "decrease_speed", "player, speed, slower"},
    {"Player increase speed", "]", T::Player, "increase_speed", "player, speed, faster"},
    {"Player decrease skip amount", "{", T::Player, "decrease_skip_amount", "player, skip, amount"},
    {"Player increase skip amount", "}", T::Player, "increase_skip_amount", "player, skip, amount"},
    {"Player toggle recording", "Control+R", T::Player, "toggle_recording", "player, record"},
    {"Player sleep timer", "Control+L", T::Player, "sleep_timer", "player, timer"},
    {"Queue Manager", "Control+Shift+Q", T::Player, "queue", "player, queue, queued"},
    {"Player add file to queue", "", T::Player, "add_file_to_queue", "player, queue, add file"},
    {"Player edit tags or show source", "Control+E", T::Player, "edit_tags",
     "player, metadata, tags, source, url, feed, link, stream"},
    {"Player status query", "Control+I", T::Player, "status_query",
     "player, status, query, position, duration, bookmarks, resume"},
    {"Player remember volume for this item", "Control+Shift+V", T::Player, "remember_item_volume",
     "player, volume, remember, quiet, book, item"},
    {"Player clear remembered volume for this item", "Control+Alt+V", T::Player,
     "clear_item_volume", "player, volume, clear, forget, item"},
    {"Player share listening status to QuilmoSocial", "Control+Shift+S", T::Player,
     "share_to_quilmo_social", "player, share, social, mastodon, listening, post"},
    {"Player resume saved position", "Control+Shift+K", T::Player, "resume_position",
     "player, position"},
    {"Player set bookmark", "Control+K", T::Player, "set_bookmark", "player, bookmark, save"},
    {"Player go to bookmark", "Control+Shift+G", T::Player, "go_bookmark", "player, bookmark"},
    {"Player create audio note", "F4", T::Player, "create_audio_note",
     "player, note, audio note, annotation"},
    {"Player list audio notes", "F5", T::Player, "list_audio_notes",
     "player, note, audio note, annotation"},
    {"Player read audio note", "F6", T::Player, "read_audio_note",
     "player, note, audio note, annotation"},
    {"Player mark audio selection beginning", "F7", T::Player, "mark_audio_selection_start",
     "player, audio, edit, trim, selection, start"},
    {"Player mark audio selection end", "F8", T::Player, "mark_audio_selection_end",
     "player, audio, edit, trim, selection, end"},
    {"Player play selected audio", "F9", T::Player, "play_audio_selection",
     "player, audio, edit, preview, selection, play"},
    {"Player create file from audio selection", "F10", T::Player, "save_audio_selection",
     "player, audio, edit, copy, selection, extract"},
    {"Player append selected audio to file", "Control+F10", T::Player, "append_audio_selection",
     "player, audio, edit, append, selection, combine"},
    {"Player options", "Control+Comma", T::Player, "options", "player, settings"},
};

// Extra search words for global actions, keyed by the bare action name without the "global_"
// prefix that the shortcut lookup adds. Matching is exact and case-sensitive. An action with no
// row here is still listed, with "global" as its sole alias, and a row whose key fits no action
// has no effect.
const std::pair<std::string_view, std::string_view> GLOBAL_ALIASES[] = {
    {"play_pause", "player, pause, resume"},
    {"stop", "player"},
    {"volume_up", "player, louder"},
    {"volume_down", "player, quieter"},
    {"mute", "player"},
    {"skip_back", "player, rewind"},
    {"skip_forward", "player, forward"},
    {"previous_track", "playlist, track"},
    {"next_track", "playlist, track"},
    {"previous_chapter", "chapter"},
    {"next_chapter", "chapter"},
    {"normal_speed", "speed, player"},
    {"cart", "cart, file"},
    {"elapsed_time", "time, player"},
    {"remaining_time", "time, player"},
    {"actual_remaining_time", "time, player, listening, speed"},
    {"speak_track", "track, title, artist"},
    {"copy_track", "clipboard, track, title"},
    {"show_hide", "tray, minimize, restore"},
    {"focus_player", "player, focus"},
    {"recording_schedules", "recording, schedule"},
    {"close_app", "exit, quit"},
    {"resume_position", "position, bookmark"},
    {"set_bookmark", "bookmark, save"},
    {"go_bookmark", "bookmark"},
    {"delete_bookmark", "bookmark, remove"},
};

// Tells whether a fixed row is left out because its history feature is switched off. Each feature
// is tested under two operation names, the main window's and the player's, since both have a row
// in the table; a new row under another name would need adding here. Global actions don't pass
// through this test.
bool hidden(std::string_view operation) {
    // Covers just the list of recent stations. "Most recent station" runs on_most_recent, which
    // matches neither name, so it stays listed when the radio history is off.
    if (!RADIO_HISTORY_VISIBLE &&
        (operation == "on_recent_stations" || operation == "recent_stations"))
        return true;
    // Any operation outside the two history pairs ends here with false and is therefore kept.
    return !SONG_HISTORY_VISIBLE && (operation == "on_song_history" || operation == "song_history");
}

}  // namespace

// Returns a new list on every call, so a shortcut changed in the user's data shows up the next
// time it is called. The data is consulted for global actions alone; fixed rows carry the shortcut
// text of the table.
std::vector<CommandCentreEntry> command_centre_entries(UserData& data) {
    std::vector<CommandCentreEntry> out;
    // Table order becomes list order. At most four rows drop out, two for each history feature, so
    // the result is never empty, even when no global shortcut is set.
    for (const Row& row : FIXED)
        if (!hidden(row.operation))
            out.push_back({row.name, row.shortcut, row.target, row.operation, row.aliases});
    for (const GlobalHotkeyAction& action : global_hotkey_actions()) {
        // The user's data keys global shortcuts with a prefix: the action "mute" is looked up as
        // "global_mute". Trimming comes before the empty test, so an entry of nothing but spaces
        // counts as unset.
        const std::string shortcut =
            base::trim(shortcut_entry(data, "global_" + std::string(action.action)).shortcut);
        // An action without a shortcut is not offered at all, which is why the number of entries
        // varies from user to user.
        if (shortcut.empty()) continue;
        // Every global entry can be found by the word "global", whether or not the alias table
        // knows its action.
        std::string aliases = "global";
        // For "volume_up" this turns "global" into "global, player, louder". The loop doesn't stop
        // at a match, so if a key were ever listed twice the words of both rows would be added.
        for (const auto& [name, own] : GLOBAL_ALIASES)
            if (name == action.action) aliases += ", " + std::string(own);
        // The entry carries the bare action name, without the "global_" used for the lookup. The
        // "Global " put before the label sets it apart from a fixed command of similar name, and
        // also keeps it out of the group that put_player_entries_first moves up.
        out.push_back({"Global " + std::string(action.label), shortcut, T::Global,
                       std::string(action.action), aliases});
    }
    return out;
}

// Reorders the caller's list in place and neither adds nor removes entries; an empty list is fine.
void put_player_entries_first(std::vector<CommandCentreEntry>& entries) {
    // The partition must be the stable one, as a plain std::partition could shuffle both groups.
    // For example, Radio, Player stop, Options, Queue Manager becomes Player stop, Queue Manager,
    // Radio, Options.
    std::stable_partition(entries.begin(), entries.end(), [](const CommandCentreEntry& entry) {
        // Case is folded so that the lower-case prefixes below match however the name is
        // capitalised.
        const std::string folded = base::casefold(entry.name);
        // rfind with position 0 can match only at the very start, so it is a prefix test.
        // "Playlist list" and "Play track" fail it, and "Queue Manager" needs its own test because
        // its name lacks the player prefix. The name decides, not the target, so "Player next
        // track" moves up although its target is Main.
        return folded.rfind("player ", 0) == 0 || folded.rfind("queue manager", 0) == 0;
    });
}

// The reference stays valid until the program's static objects are destroyed, so callers may keep
// it rather than copy the record.
const shell::CommandCentreSpec& media_command_centre_spec() {
    // The lambda runs on the first call only, and the language makes that first call safe when
    // threads race for it. Later changes to the user's data can't alter the record, since nothing
    // here reads them.
    static const shell::CommandCentreSpec spec = [] {
        shell::CommandCentreTable t;
        // These values go in by position, as do those of layout and speech below. Neighbours of
        // the same type can be swapped, or shifted by a new member, without a compile error, so
        // check them against the struct's declaration when either side changes.
        t.rules = {shell::MatchRule::AllWords,         true,  false,
                   shell::FieldEnterRule::SelectedRow, false, false};
        t.nothing_to_run = "No command selected.";
        t.sentence_end = ".";
        t.field_blank = "{count} commands";
        t.list_selected = "{name}, {position} of {count}";
        t.list_unselected = "no command selected";
        // An empty list gets the same words as a list with no selection. This copies the text, so
        // it has to come after list_unselected is set, and a later change to one would not reach
        // the other.
        t.list_empty = t.list_unselected;
        t.other = "Quilmo Command Centre, {control}.";
        t.unnamed_control = "dialog";
        t.help.generic = true;
        t.help.generic_purpose = shell::help_lines(
            {"Type a command name or related word.", "", "Tab moves to Matching commands.",
             "Enter runs the selected command.", "Escape closes this window."});
        t.layout = {560, 420, 8, false, 0, -1, -1};
        t.speech = {false, false};
        // The table is a local that ends with the lambda; what persists is the record built from
        // it here, so every field must be set before this line.
        return shell::command_centre_record(t);
    }();
    return spec;
}

}  // namespace quilmo::media
