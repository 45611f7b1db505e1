// Playlist files, sets of files and folder books, and the folder playback view.
#include <algorithm>
#include <filesystem>

#include <wx/listbox.h>
#include <wx/panel.h>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/daisy_books.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/playlist_files.h"
#include "mediacentre/mainwindow/audio_tasks.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/playlist_rules.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/routing_rules.h"
#include "shell/diagnostics.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

bool is_web_address(const std::string& entry) {
    const std::string lower = base::to_lower_ascii(entry);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

// Runs the routing base's own ending first, then drops the book. From then on saving a position,
// clearing it and refreshing the track list all return at once, because each of them tests
// active_folder_playback first.
void AudioTasks::end_folder_book() {
    PlaybackRouting::end_folder_book();
    active_folder_playback.reset();
}

// ---- playlist files and sets of files ----

void AudioTasks::play_playlist_file(const std::string& path, bool take_focus) {
    std::vector<std::string> entries;
    // A playlist that can't be read ends here, before the queue, the lists or the current book
    // have been touched, so whatever is playing is left as it was.
    try {
        entries = read_local_playlist_file(path);
    } catch (const std::exception& error) {
        main_.show_error(std::string("Could not open playlist. ") + error.what());
        return;
    }
    if (entries.empty()) {
        main_.show_error("The playlist does not contain any playable audio entries.");
        return;
    }
    const std::string name = fs::path(path).stem().string();
    if (is_web_address(entries.front())) {
        Station station;
        station.name = name.empty() ? "Playlist stream" : name;
        station.category = "Playlist";
        station.stream_url = entries.front();
        station.source = "Playlist stream";
        play_station(station, take_focus);
        return;
    }
    // The first entry is known to be a local one here, so this list has at least one element and
    // front() below is valid.
    std::vector<std::string> local;
    for (const auto& entry : entries)
        if (!is_web_address(entry)) local.push_back(entry);
    main_.show_task("Audio and Playlists");
    // The shown tracks and the queue are filled from the same list, so row 0 of the list and index
    // 0 of the queue are the same file. The second value is the display name, empty here because a
    // playlist file brings no headings.
    visible_tracks.clear();
    for (const auto& entry : local) visible_tracks.push_back({entry, ""});
    marked_track_paths.clear();
    set_rows(main_.track_list, track_list_labels(), 0);
    main_.track_list->SetFocus();
    playlist_queue = local;
    playlist_queue_index = 0;
    // The old book has to end before playback starts, otherwise positions of these tracks would be
    // stored under that book's key. The two false arguments bring back the ordinary audio controls
    // without raising the main window or moving the focus to the playlists.
    end_folder_book();
    set_folder_playback_view(false, false);
    play_audio_file(local.front(), false, true, take_focus, true);
    set_status_text("Playing playlist " + name + ".");
}

// Duplicates, missing files and unsupported types are dropped, and the rest is sorted in natural
// order, so the order in which the paths were given is not kept. Playback starts with the first
// file after sorting.
void AudioTasks::play_file_list(const std::vector<std::string>& paths, bool take_focus) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& path : paths) {
        std::error_code error;
        // The same key as the folder books': two spellings in other letter cases are two files.
        if (!seen.insert(exact_path_key(path)).second) continue;
        // The error_code overload makes a path that can't be examined count as no regular file, so
        // it is skipped instead of throwing out of the loop.
        if (!fs::is_regular_file(path, error) || !is_playable_media_file(path)) continue;
        kept.push_back(path);
    }
    if (kept.empty()) {
        speak("No playable files were selected.");
        return;
    }
    natural_sort_paths(kept);
    // Comes after the empty check on purpose: a selection with nothing playable in it leaves the
    // current book and queue alone.
    end_folder_book();
    playlist_queue = kept;
    playlist_queue_index = 0;
    play_audio_file(kept.front(), false, true, take_focus, true);
    set_status_text(kept.size() == 1 ? "Playing 1 file."
                                     : "Playing " + std::to_string(kept.size()) + " files.");
}

// ---- folder books ----

void AudioTasks::play_folder_from_explorer(const std::string& folder, bool, bool force_focus) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        main_.show_error("Audio file or folder not found: " + folder);
        return;
    }
    const auto paths = playable_paths_for_folder_with_optional_subfolders(folder, "Play Folder");
    if (paths.empty()) {
        show_and_speak("No playable files were found in that folder.");
        return;
    }
    // The player takes the focus when the caller forces it or when the main window is in use. In a
    // player-only session without force it stays where it is.
    play_folder_paths(folder, paths, force_focus || !is_player_only_session());
}

// Builds the whole FolderBook first, then publishes it with the queue, then fills the lists,
// stores the starting position and plays. The lists and the position are both read from the
// published book and queue, so those steps can't be moved ahead of the assignments.
void AudioTasks::play_folder_paths(const std::string& folder, const std::vector<std::string>& given,
                                   bool take_focus) {
    std::vector<std::string> paths;
    for (const auto& path : given) {
        std::error_code error;
        if (fs::exists(path, error)) paths.push_back(path);
    }
    if (paths.empty()) {
        speak("No playable files were selected.");
        return;
    }
    // A book's section whose audio is missing stays listed, so that playing it
    // says what is missing instead of the section vanishing.
    for (const DaisySection& section : daisy_sections(folder)) {
        std::error_code missing;
        // Adds only sections whose audio file does not exist and whose path is not listed yet. A
        // section with existing audio that the caller left out stays out, so a chosen subset of a
        // book is respected.
        if (!fs::exists(section.audio, missing) &&
            std::find(paths.begin(), paths.end(), section.audio.string()) == paths.end())
            paths.push_back(section.audio.string());
    }
    // Sorting after the missing sections were added puts them at their natural place among the
    // others instead of at the end. The saved index refers to this order.
    natural_sort_paths(paths);

    FolderBook book;
    book.key = folder_playback_key(folder);
    book.folder = folder;
    // Headings and title are extras. If reading them throws, the names found so far are kept, the
    // failure is logged and the book still plays with the title taken from its folder.
    try {
        const auto headings = daisy_audio_headings(folder);
        for (const auto& path : paths) {
            const auto found = headings.find(exact_path_key(path));
            if (found != headings.end() && !found->second.empty())
                book.display_names[path] = found->second;
        }
        book.book_title = daisy_book_title(folder);
    } catch (const std::exception& error) {
        shell::write_diagnostic(std::string("DAISY book could not be read. ") + error.what());
    }
    // The folder's own name is the first substitute. "Books/Emma/" ends in a separator, so its
    // filename is empty and the next step takes the parent path "Books/Emma", giving "Emma". A
    // bare root yields nothing in both steps and becomes "Folder".
    if (book.book_title.empty())
        book.book_title = fs::path(folder).lexically_normal().filename().string();
    if (book.book_title.empty())
        book.book_title = fs::path(folder).parent_path().filename().string();
    if (book.book_title.empty()) book.book_title = "Folder";
    book.paths = paths;

    // Without the resume setting the book starts at track 0 with no position, even though
    // positions are still being stored for it below.
    ResumePoint start{0, std::nullopt};
    if (base::json_bool(main_.user_data, "auto_resume_saved_position", false))
        start = folder_resume_point(main_.user_data, book.key, paths);
    // Files may have gone since the index was stored. With 3 paths, a saved index of 7 becomes 2.
    // The list is not empty here, so the upper bound is at least 0.
    start.index = std::clamp(start.index, 0, static_cast<int>(paths.size()) - 1);
    shell::write_diagnostic(
        "Folder resume: key=" + book.key + " index=" + std::to_string(start.index) +
        " position=" + (start.position ? std::to_string(*start.position) : "none"));

    playlist_queue = paths;
    playlist_queue_index = start.index;
    active_folder_playback = book;
    active_folder_playback_key = book.key;
    const std::string track = paths[static_cast<std::size_t>(start.index)];

    marked_track_paths.clear();
    // In a player-only session the lists are refilled but no window is brought up. Otherwise the
    // task is shown first and then the folder view inside it.
    if (is_player_only_session()) {
        refresh_active_folder_track_list();
    } else {
        main_.show_task("Audio and Playlists");
        set_folder_playback_view(true, true);
    }
    save_active_folder_playback_position(track, start.position.value_or(0), true);

    play_audio_file(track, false, true, take_focus, true, start.position, book_heading(track));

    if (main_.folder_playback_view_active) show_folder_playback_window(false);
    if (take_focus) {
        // The focus is asked for twice, after 600 and 1000 milliseconds. The player window is
        // tested when each call runs, because it may have been closed in between.
        for (int delay : {600, 1000})
            later(delay, [this] {
                if (player_frame) player_frame->focus_player_window();
            });
    } else {
        for (int delay : {100, 400})
            later(delay, [this] {
                // Tested again when the call runs: the user may have left the folder view, or the
                // book may have ended, during the delay.
                if (main_.folder_playback_view_active && active_folder_playback)
                    show_folder_playback_window(false);
            });
    }
    // "Resuming" depends on the position alone. A book that starts at its fourth track with
    // position 0 is announced as "Playing".
    set_status_text((start.position.value_or(0) > 0 ? "Resuming " : "Playing ") + book.book_title +
                    ".");
}

// Finds the track by its path and uses the queue index only when the path is not in the book. With
// save false the position is recorded in the user data but the settings are not saved by this
// call.
void AudioTasks::save_active_folder_playback_position(const std::string& path, long long position,
                                                      bool save) {
    if (!active_folder_playback) return;
    const auto& tracks =
        !active_folder_playback->paths.empty() ? active_folder_playback->paths : playlist_queue;
    if (tracks.empty()) return;
    int index = playlist_queue_index;
    const std::string wanted = exact_path_key(path);
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (exact_path_key(tracks[i]) == wanted) {
            index = static_cast<int>(i);
            break;
        }
    // The fall-back index may not fit this list: with 5 tracks an index of 8 becomes 4, so the
    // lookup below stays in range.
    index = std::clamp(index, 0, static_cast<int>(tracks.size()) - 1);
    store_folder_position(main_.user_data, active_folder_playback->key,
                          active_folder_playback->folder, tracks[static_cast<std::size_t>(index)],
                          index, position, active_folder_playback->book_title,
                          local_iso_time_now());
    shell::write_diagnostic("Folder position saved: key=" + active_folder_playback->key +
                            " index=" + std::to_string(index) +
                            " position=" + std::to_string(position));
    if (save) save_settings();
}

void AudioTasks::clear_active_folder_playback_position() {
    if (!active_folder_playback || active_folder_playback->key.empty()) return;
    auto& positions = main_.user_data["folder_playback_positions"];
    // The entry may be absent or of another type, and erasing by key works only on an object,
    // hence the test. The settings are saved in either case.
    if (positions.is_object()) positions.erase(active_folder_playback->key);
    save_settings();
}

// Rebuilds the shown tracks from the book and returns false, changing nothing, when there is no
// book or all its paths are blank. Callers use that result to fill the list in another way.
// Without a selection, the row of the playing track is chosen.
bool AudioTasks::refresh_active_folder_track_list(std::optional<int> selection, bool focus_list) {
    if (!active_folder_playback) return false;
    const auto& paths = active_folder_playback->paths;
    if (std::none_of(paths.begin(), paths.end(),
                     [](const std::string& p) { return !base::trim(p).empty(); }))
        return false;
    int row = selection.value_or(playlist_queue_index);
    if (row < 0 || row >= static_cast<int>(paths.size())) row = 0;
    visible_tracks.clear();
    for (const auto& path : paths) {
        const auto found = active_folder_playback->display_names.find(path);
        visible_tracks.push_back(
            {path, found == active_folder_playback->display_names.end() ? "" : found->second});
    }
    // Marks survive a refresh only for tracks that are still in the book, so a mark can't stay
    // behind on a path that has no row.
    std::set<std::string> kept;
    for (const auto& path : paths)
        if (marked_track_paths.count(path)) kept.insert(path);
    marked_track_paths = std::move(kept);
    const auto labels = track_list_labels();
    // Both lists get the same labels and the same row, which lets one row number index
    // visible_tracks in either view.
    set_rows(main_.track_list, labels, row);
    set_rows(main_.folder_playback_list, labels, row);
    if (focus_list) {
        if (main_.folder_playback_view_active)
            main_.folder_playback_list->SetFocus();
        else
            main_.track_list->SetFocus();
    }
    return true;
}

// ---- the folder playback view ----

// The main window turns the view off quietly when it shows the task.
void AudioTasks::set_folder_playback_view(bool active) { set_folder_playback_view(active, active); }

void AudioTasks::set_folder_playback_view(bool active, bool focus_list) {
    if (active) {
        main_.folder_playback_view_active = true;
        show_folder_playback_window(focus_list);
        return;
    }
    main_.folder_playback_view_active = false;
    close_folder_playback_window(focus_list);
    if (focus_list && main_.playlist_list) main_.playlist_list->SetFocus();
}

void AudioTasks::show_folder_playback_window(bool focus_list) {
    if (!main_.audio_panel) return;
    // Without a usable book the view mirrors the ordinary track list, including its selected row,
    // or row 0 if nothing is selected.
    if (!refresh_active_folder_track_list(std::nullopt, false)) {
        const int row = main_.track_list->GetSelection();
        set_rows(main_.folder_playback_list, track_list_labels(), row == wxNOT_FOUND ? 0 : row);
    }
    for (wxWindow* child : main_.audio_panel->GetChildren())
        child->Show(child == main_.folder_playback_panel);
    // Posted rather than done at once, so the focus moves only after the panel has been shown and
    // laid out below.
    if (focus_list) later(0, [this] { main_.folder_playback_list->SetFocus(); });
    main_.audio_panel->Layout();
    main_.Layout();
    if (!main_.IsShown() && !is_player_only_session()) main_.Show();
}

void AudioTasks::close_folder_playback_window(bool show_main) {
    if (!main_.audio_panel) return;
    // The reverse of the loop in show_folder_playback_window. It keeps no record of earlier
    // visibility, so each other child of the audio panel becomes visible, including one that was
    // hidden for a reason of its own.
    for (wxWindow* child : main_.audio_panel->GetChildren())
        child->Show(child != main_.folder_playback_panel);
    main_.audio_panel->Layout();
    main_.Layout();
    // While the program is being forced to close, the window must not be raised again, so
    // force_close overrides the request.
    if (show_main && !main_.force_close) {
        if (!main_.IsShown()) main_.Show();
        if (main_.IsIconized()) main_.Iconize(false);
        main_.Raise();
        main_.show_task("Audio and Playlists");
    }
}

void AudioTasks::on_folder_playback_back() {
    set_folder_playback_view(false, true);
    // The shown tracks still belong to the book at this point. Reloading the selected playlist
    // puts the list and the visible controls back in step.
    refresh_tracks_for_selected_playlist();
    set_status_text("Audio and Playlists.");
}

std::optional<int> AudioTasks::get_selected_folder_playback_index() const {
    const int row = main_.folder_playback_list->GetSelection();
    // The row is checked against visible_tracks as well as for no selection, because callers use
    // it directly as an index into that vector.
    if (row == wxNOT_FOUND || row >= static_cast<int>(visible_tracks.size())) return std::nullopt;
    return row;
}

void AudioTasks::on_folder_playback_play_selected() {
    const auto row = get_selected_folder_playback_index();
    if (!row) {
        speak("No track selected.");
        return;
    }
    play_shown_track(*row);
}

// Swaps the selected track with its neighbour, -1 for up and 1 for down, and makes the new order
// the queue's and the book's order too, so the move changes what plays next.
void AudioTasks::move_folder_playback_item(int direction) {
    const auto row = get_selected_folder_playback_index();
    if (!row) {
        speak("No track selected.");
        return;
    }
    const int target = *row + direction;
    if (target < 0) {
        speak("Already at the top.");
        return;
    }
    if (target >= static_cast<int>(visible_tracks.size())) {
        speak("Already at the bottom.");
        return;
    }
    std::optional<std::string> playing;
    if (has_active_playlist())
        playing = playlist_queue[static_cast<std::size_t>(playlist_queue_index)];
    const std::string moved = visible_tracks[static_cast<std::size_t>(*row)].display_name();
    const std::string passed = visible_tracks[static_cast<std::size_t>(target)].display_name();
    std::swap(visible_tracks[static_cast<std::size_t>(*row)],
              visible_tracks[static_cast<std::size_t>(target)]);
    playlist_queue.clear();
    for (const auto& track : visible_tracks) playlist_queue.push_back(track.path);
    // The index is looked up again by path so that it keeps pointing at the playing track. With a,
    // b, c and b playing at index 1, moving c up gives a, c, b and the index becomes 2.
    if (playing) {
        const auto found = std::find(playlist_queue.begin(), playlist_queue.end(), *playing);
        if (found != playlist_queue.end())
            playlist_queue_index = static_cast<int>(found - playlist_queue.begin());
    }
    // The refresh below rebuilds the rows from the book's paths, so without this line the move
    // would be undone on screen at once.
    if (active_folder_playback) active_folder_playback->paths = playlist_queue;
    const std::string message =
        "Moved " + moved + (direction < 0 ? " above " : " below ") + passed + ".";
    if (!refresh_active_folder_track_list(target, true)) {
        set_rows(main_.folder_playback_list, track_list_labels(), target);
        main_.folder_playback_list->SetFocus();
    }
    show_and_speak(message);
}

}  // namespace quilmo::media
