/*
 * Runs the playlist and track lists of the main window and decides which track plays next.
 * Playlists live in main_.playlists as names with their paths; the selected one is copied into
 * visible_tracks, whose order matches the rows of the track list. Editing commands change the
 * playlist first, then save, then refresh the rows, or mark the change as unsaved. Starting
 * playback copies the shown paths into playlist_queue, and the previous, next and finished steps
 * move playlist_queue_index through that copy, so later edits of a playlist do not alter what is
 * playing.
 */
#include "mediacentre/mainwindow/audio_tasks.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/user_data.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/playlist_rules.h"
#include "mediacentre/mainwindow/queue_dialog.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/routing_rules.h"
#include "shell/diagnostics.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

// The positions must match the rows of playlist_order_choice, because playlist_order() uses the
// selected row as an index here. The words are also compared in the playback code and stored in
// the settings, so renaming one means changing those places too.
const std::vector<std::string> ORDERS = {"Sequential", "Shuffle", "Repeat"};

int list_selection(const wxListBox* list) {
    const int row = list->GetSelection();
    return row == wxNOT_FOUND ? -1 : row;
}

}  // namespace

// on_new_playlist asks for the name through the ask_text member, so replacing that function
// replaces the dialog.
AudioTasks::AudioTasks(MainFrame& frame, shell::Scheduler& scheduler)
    : PlaybackRouting(frame, scheduler), main_(frame), ui_(scheduler) {
    ask_text = [this](const std::string& prompt, const std::string& title) {
        return shell::ask_text(&main_, prompt, title, "");
    };
}

// Callbacks queued by later() hold only a weak pointer to alive_. Dropping it first makes them do
// nothing instead of reaching into a destroyed object.
AudioTasks::~AudioTasks() { alive_.reset(); }

std::unique_ptr<MainWindowTasks> make_audio_tasks(MainFrame& frame, shell::Scheduler& scheduler) {
    return std::make_unique<AudioTasks>(frame, scheduler);
}

// Runs fn on a later turn of the scheduler, and only if this object still exists by then. A delay
// of zero or less is posted without a timer.
void AudioTasks::later(int delay_ms, std::function<void()> fn) {
    auto guarded = [alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
        if (!alive.expired()) fn();
    };
    if (delay_ms <= 0)
        ui_.post(std::move(guarded));
    else
        ui_.call_later(shell::Milliseconds(delay_ms), std::move(guarded));
}

void AudioTasks::speak(const std::string& text) { main_.speaker.say(text); }

void AudioTasks::show_and_speak(const std::string& text) {
    set_status_text(text);
    speak(text);
}

// Writes all the playlists, not just the selected one. Callers use the result to hold back their
// success message, as report_save has already dealt with a failure.
bool AudioTasks::save_playlists_now() {
    if (main_.report_save(save_playlists(main_.playlists))) return true;
    // What could not be written stays unsaved in memory; the close tries again.
    main_.playlist_dirty = true;
    return false;
}

// ---- the controls ----

void AudioTasks::bind_audio_controls() {
    // populate_playlists calls this each time, and binding twice would run every command twice per
    // click. While the lists do not exist yet bound_ stays false, so a later call can still do the
    // work.
    if (bound_ || !main_.playlist_list) return;
    bound_ = true;
    MainFrame& f = main_;
    auto button = [](wxButton* b, std::function<void()> fn) {
        b->Bind(wxEVT_BUTTON, [fn = std::move(fn)](wxCommandEvent&) { fn(); });
    };
    button(f.new_playlist_button, [this] { on_new_playlist(); });
    button(f.delete_playlist_button, [this] { on_delete_playlist(); });
    button(f.add_files_button, [this] { on_add_files(); });
    button(f.add_folder_button, [this] { on_add_folder(); });
    button(f.remove_track_button, [this] { on_remove_track(); });
    button(f.move_track_up_button, [this] { move_track(-1); });
    button(f.move_track_down_button, [this] { move_track(1); });
    button(f.open_file_button, [this] { on_open_media(); });
    button(f.open_folder_button, [this] { on_open_folder(); });
    button(f.play_track_button, [this] { on_play_track(); });
    button(f.play_playlist_button, [this] { on_play_playlist(); });
    button(f.edit_tags_button, [this] { on_edit_tags(); });
    button(f.batch_tag_editor_button, [this] { on_batch_tag_editor(); });
    button(f.audio_converter_button, [this] { on_audio_converter(); });
    button(f.folder_playback_play_button, [this] { on_folder_playback_play_selected(); });
    button(f.folder_playback_move_up_button, [this] { move_folder_playback_item(-1); });
    button(f.folder_playback_move_down_button, [this] { move_folder_playback_item(1); });
    button(f.folder_playback_back_button, [this] { on_folder_playback_back(); });

    f.playlist_order_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_playlist_order(); });
    // wxWidgets sends this event only for the user's own choice, not for SetSelection, so code
    // that selects a playlist row has to refresh the tracks itself.
    f.playlist_list->Bind(wxEVT_LISTBOX,
                          [this](wxCommandEvent&) { refresh_tracks_for_selected_playlist(); });
    bind_list_activation(f.playlist_list, [this] { on_play_playlist(); });
    f.playlist_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE)
            on_delete_playlist();
        else
            event.Skip();
    });
    bind_list_activation(f.track_list, [this] { on_play_track(); });
    // Skipping a key that was not used lets the list move its selection, and it is also what makes
    // wxWidgets go on to send the character event that the mark keys rely on.
    f.track_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_track_key(event)) event.Skip();
    });
    // The mark keys are told apart by their character, whatever the keyboard layout.
    f.track_list->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        if (event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT)) {
            event.Skip();
            return;
        }
        switch (event.GetUnicodeKey()) {
            case ',':
                toggle_mark();
                break;
            case '.':
                clear_marks();
                break;
            case '/':
                report_marks();
                break;
            default:
                event.Skip();
        }
    });
    bind_list_activation(f.folder_playback_list, [this] { on_folder_playback_play_selected(); });
    f.folder_playback_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // The modifiers are compared as a whole, so Alt+U moves an item but Ctrl+Alt+U is passed
        // on to the list.
        const int mods = event.GetModifiers();
        if (key == WXK_ESCAPE)
            on_folder_playback_back();
        else if (mods == wxMOD_ALT && (key == 'U' || key == 'u'))
            move_folder_playback_item(-1);
        else if (mods == wxMOD_ALT && (key == 'D' || key == 'd'))
            move_folder_playback_item(1);
        else
            event.Skip();
    });
}

// Returns true when the key was used up. The navigation keys return false although they queue an
// announcement, because the list must still act on them.
bool AudioTasks::on_track_key(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int mods = event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT);
    switch (key) {
        case WXK_UP:
        case WXK_DOWN:
        case WXK_HOME:
        case WXK_END:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
            // At key-down the list has not moved yet. The row is therefore read inside the delayed
            // call, when the selection is on the new track, and checked again because the list may
            // have changed in the meantime.
            later(120, [this] {
                const auto row = get_selected_track_index();
                if (row && marked_track_paths.count(visible_tracks[*row].path)) speak("selected");
            });
            return false;
        default:
            break;
    }
    if (mods == (wxMOD_CONTROL | wxMOD_SHIFT) && (key == 'E' || key == 'e')) {
        on_edit_tags();
        return true;
    }
    if (mods == wxMOD_CONTROL && (key == 'V' || key == 'v')) {
        on_paste_files();
        return true;
    }
    if (mods == wxMOD_CONTROL && (key == 'S' || key == 's')) {
        on_save_playlist();
        return true;
    }
    // No modifier is checked here, so Shift+Delete or Ctrl+Delete removes tracks as well.
    if (key == WXK_DELETE) {
        on_remove_track();
        return true;
    }
    return false;
}

// ---- the lists ----

void AudioTasks::set_playlist_names() {
    std::vector<std::string> names;
    for (const auto& entry : main_.playlists) names.push_back(entry.first);
    set_rows(main_.playlist_list, names, std::nullopt);
    // set_rows asks for row 0 when it is given no selection, so that choice is taken back here.
    // Callers pick the row afterwards. The rows stand in the order of main_.playlists, which
    // get_selected_playlist_name depends on.
    main_.playlist_list->SetSelection(wxNOT_FOUND);
}

void AudioTasks::populate_playlists() {
    bind_audio_controls();
    if (!main_.playlist_list) return;
    set_playlist_names();
    // An open folder view keeps its own tracks on show, and no playlist row is selected in that
    // case. Otherwise the first playlist is chosen.
    if (main_.folder_playback_view_active && active_folder_playback) {
        refresh_active_folder_track_list();
    } else if (!main_.playlists.empty()) {
        main_.playlist_list->SetSelection(0);
        refresh_tracks_for_selected_playlist();
    } else {
        visible_tracks.clear();
        marked_track_paths.clear();
        main_.track_list->Clear();
    }
}

std::optional<std::string> AudioTasks::get_selected_playlist_name() const {
    const int row = list_selection(main_.playlist_list);
    // The row is used directly as an index into main_.playlists, so one past its end counts as no
    // selection.
    if (row < 0 || row >= static_cast<int>(main_.playlists.size())) return std::nullopt;
    return main_.playlists[static_cast<std::size_t>(row)].first;
}

// The pointer leads into main_.playlists and must not be kept across adding or deleting a
// playlist. It is null when no playlist row is selected.
std::vector<std::string>* AudioTasks::selected_playlist() {
    const auto name = get_selected_playlist_name();
    if (!name) return nullptr;
    for (auto& [n, paths] : main_.playlists)
        if (n == *name) return &paths;
    return nullptr;
}

// A returned row is a valid index into visible_tracks at that moment, so callers use it without
// another check.
std::optional<int> AudioTasks::get_selected_track_index() const {
    const int row = list_selection(main_.track_list);
    if (row < 0 || row >= static_cast<int>(visible_tracks.size())) return std::nullopt;
    return row;
}

// Walks the shown tracks rather than the set of marks, so the result is in list order whatever
// order the marks were made in.
std::vector<AudioTrack> AudioTasks::get_marked_tracks() const {
    std::vector<AudioTrack> marked;
    for (const auto& track : visible_tracks)
        if (marked_track_paths.count(track.path)) marked.push_back(track);
    return marked;
}

std::vector<std::string> AudioTasks::track_list_labels() const {
    std::vector<std::string> labels;
    for (const auto& track : visible_tracks) labels.push_back(track.display_name());
    return labels;
}

void AudioTasks::set_rows(wxListBox* list, const std::vector<std::string>& labels,
                          std::optional<int> selection) {
    // The wanted row is clamped to the rows there are: row 5 with 3 labels becomes row 2. An empty
    // list gets no focus at all, since clamping to an upper bound of -1 is undefined.
    std::optional<size_t> focus;
    if (!labels.empty())
        focus = static_cast<size_t>(
            std::clamp(selection.value_or(0), 0, static_cast<int>(labels.size()) - 1));
    // In place, so a sort or a move is heard as the focused row, not as every row.
    shell::replace_items(list, labels, focus);
}

void AudioTasks::refresh_tracks_for_selected_playlist(std::optional<int> selection) {
    if (main_.folder_playback_view_active && active_folder_playback) {
        refresh_active_folder_track_list(selection);
        return;
    }
    const std::vector<std::string>* playlist = selected_playlist();
    if (!playlist) {
        visible_tracks.clear();
        marked_track_paths.clear();
        main_.track_list->Clear();
        return;
    }
    // Without a wanted row the current row number is kept, even when another playlist is being
    // shown. set_rows then brings it into range.
    if (!selection) {
        const int row = list_selection(main_.track_list);
        selection = row < 0 ? 0 : row;
    }
    visible_tracks.clear();
    for (const auto& path : *playlist) visible_tracks.push_back({path, ""});
    // Marks survive only for paths in the playlist now shown. Switching playlists thus drops marks
    // the user can no longer see, and they do not come back on switching again.
    std::set<std::string> kept;
    for (const auto& path : *playlist)
        if (marked_track_paths.count(path)) kept.insert(path);
    marked_track_paths = std::move(kept);
    set_rows(main_.track_list, track_list_labels(), selection);
}

// Selects the first row with this path. When the path is not on show, the selection stays where it
// was.
void AudioTasks::select_track_path(const std::string& path) {
    for (std::size_t i = 0; i < visible_tracks.size(); ++i)
        if (visible_tracks[i].path == path) {
            main_.track_list->SetSelection(static_cast<int>(i));
            // The folder list is given the same row number, but only if it has that many rows.
            if (main_.folder_playback_list->GetCount() > i)
                main_.folder_playback_list->SetSelection(static_cast<int>(i));
            return;
        }
}

// ---- marks ----

void AudioTasks::toggle_mark() {
    const auto row = get_selected_track_index();
    if (!row) {
        speak("No track selected.");
        return;
    }
    // Marks are kept by path and not by row, so they stay with a track when the order changes.
    const AudioTrack& track = visible_tracks[*row];
    const bool now_marked = !marked_track_paths.count(track.path);
    if (now_marked)
        marked_track_paths.insert(track.path);
    else
        marked_track_paths.erase(track.path);
    speak(mark_toggle_text(track.display_name(), now_marked, marked_track_paths.size()));
}

void AudioTasks::clear_marks() {
    if (marked_track_paths.empty()) {
        speak("No tracks selected.");
        return;
    }
    marked_track_paths.clear();
    speak("Selection cleared.");
}

void AudioTasks::report_marks() {
    std::vector<std::string> names;
    for (const auto& track : get_marked_tracks()) names.push_back(track.display_name());
    speak(marks_report_text(names));
}

// ---- playlist commands ----

void AudioTasks::on_new_playlist() {
    const auto typed = ask_text("Type the playlist name.", "New Playlist");
    if (!typed) return;
    // A name of blanks only is treated like a cancelled prompt, and " Jazz " finds an existing
    // "Jazz" instead of making a second playlist.
    const std::string name = base::trim(*typed);
    if (name.empty()) return;
    const bool exists = std::any_of(main_.playlists.begin(), main_.playlists.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (!exists) main_.playlists.emplace_back(name, std::vector<std::string>{});
    // One already there may still be unsaved from a save that failed: it is tried again.
    const bool saved = exists && !main_.playlist_dirty ? true : save_playlists_now();
    set_playlist_names();
    // The names were just rebuilt with no row selected. The refresh below reads the selection, so
    // the row has to be chosen before it.
    main_.playlist_list->SetStringSelection(wxString::FromUTF8(name));
    refresh_tracks_for_selected_playlist();
    if (saved) speak("Playlist created.");
}

void AudioTasks::on_new_playlist_shortcut() {
    // The new playlist is made where the user can see and fill it.
    if (main_.current_task() != "Audio and Playlists") main_.show_task("Audio and Playlists");
    on_new_playlist();
}

void AudioTasks::on_delete_playlist() {
    const auto name = get_selected_playlist_name();
    if (!name) {
        speak("No playlist selected.");
        return;
    }
    if (!shell::ask_yes_no(&main_, "Delete playlist " + *name + "?", "Delete Playlist")) return;
    // The name is a copy, so it stays valid for the comparison while the entry it came from is
    // being erased.
    std::erase_if(main_.playlists, [&](const auto& entry) { return entry.first == *name; });
    const bool saved = save_playlists_now();
    // The list is rebuilt even if the save failed, because the playlist is already gone from
    // memory.
    populate_playlists();
    if (saved) speak("Playlist deleted.");
}

// Returns how many files were added. Files that are not playable, do not exist or are already in
// the playlist are passed over silently. The rest go in as one block, in the order given.
int AudioTasks::add_paths_to_selected_playlist(const std::vector<std::string>& paths, bool save_now,
                                               std::optional<int> insert_at) {
    std::vector<std::string>* playlist = selected_playlist();
    if (!playlist) {
        speak("No playlist selected.");
        return 0;
    }
    std::vector<std::string> batch;
    for (const auto& given : paths) {
        // Normalising works on the text alone, so "music/./a.mp3" and "music/a.mp3" compare as the
        // same file in the duplicate test below.
        const std::string path = fs::path(given).lexically_normal().string();
        // With an error code, a path that cannot be examined counts as not being a file instead of
        // throwing and losing the whole batch.
        std::error_code error;
        if (!is_playable_media_file(path) || !fs::is_regular_file(path, error)) continue;
        // The batch is searched too, because the same file may be given twice in one call and
        // neither copy is in the playlist yet.
        if (std::find(playlist->begin(), playlist->end(), path) != playlist->end() ||
            std::find(batch.begin(), batch.end(), path) != batch.end())
            continue;
        batch.push_back(path);
    }
    // With nothing to add, the playlist, the unsaved mark and the focus all stay as they are.
    if (batch.empty()) return 0;
    // New files go in front of the given row: two files put at row 2 of five take rows 2 and 3,
    // and the old row 2 becomes row 4. Without a row they go to the end.
    const int at = insert_at ? std::clamp(*insert_at, 0, static_cast<int>(playlist->size()))
                             : static_cast<int>(playlist->size());
    playlist->insert(playlist->begin() + at, batch.begin(), batch.end());
    if (save_now) {
        // A failed save has already set playlist_dirty, so only success needs handling here.
        if (save_playlists_now()) main_.playlist_dirty = false;
    } else {
        main_.playlist_dirty = true;
    }
    refresh_tracks_for_selected_playlist(at);
    main_.track_list->SetFocus();
    return static_cast<int>(batch.size());
}

void AudioTasks::on_add_files() {
    // on_new_playlist reports nothing back, so the selection is tested again to learn whether a
    // playlist was made or the prompt was cancelled.
    if (!get_selected_playlist_name()) on_new_playlist();
    if (!get_selected_playlist_name()) return;
    shell::FileRequest request;
    request.title = "Add playable media files";
    request.wildcard =
        "Playable media files "
        "(*.mp3;*.m4a;*.m4b;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4;*.mkv;*.m4v;*.mov;*.avi;"
        "*.webm;*.wmv;*.3gp)|*.mp3;*.m4a;*.m4b;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4;*.mkv;"
        "*.m4v;*.mov;*.avi;*.webm;*.wmv;*.3gp|All files (*.*)|*.*";
    request.multiple = true;
    const auto chosen = shell::prompts().choose_open_files(&main_, request);
    if (!chosen) return;
    const int added = add_paths_to_selected_playlist(*chosen, true, std::nullopt);
    speak(std::to_string(added) + " files added.");
}

void AudioTasks::on_add_folder() {
    if (!get_selected_playlist_name()) on_new_playlist();
    if (!get_selected_playlist_name()) return;
    const auto folder = shell::choose_existing_folder(
        &main_, "Choose a folder containing playable media files", "");
    if (!folder) return;
    bool subfolders =
        shell::ask_yes_no(&main_, "Include playable media files in subfolders?", "Add Folder");
    // A scan that throws is logged and counts as finding nothing, so the user still gets the
    // second question or the closing message.
    auto collect = [&](bool tree) {
        try {
            return collect_playable_media_paths_from_folder(*folder, tree, "Add folder");
        } catch (const std::exception& error) {
            shell::write_diagnostic(std::string("Add folder scan failed. ") + error.what());
            return std::vector<std::string>{};
        }
    };
    std::vector<std::string> found = collect(subfolders);
    if (!subfolders && found.empty() &&
        shell::ask_yes_no(&main_,
                          "No playable media files were found directly in that folder. Search "
                          "subfolders as well?",
                          "Add Folder")) {
        // Set as well as searched, because the message below is worded by it.
        subfolders = true;
        found = collect(true);
    }
    const int added = add_paths_to_selected_playlist(found, true, std::nullopt);
    // Three outcomes are told apart: files were added, files were found but none were new, or
    // nothing playable was found.
    std::string message;
    if (added > 0)
        message = std::to_string(added) + (subfolders ? " files added from folder and subfolders."
                                                      : " files added from folder.");
    else if (!found.empty())
        message =
            "No new playable media files were added. The matching files may already be in the "
            "playlist.";
    else
        message = "No playable media files were added. Supported extensions include " +
                  supported_extensions_list() + ".";
    show_and_speak(message);
}

void AudioTasks::on_paste_files() {
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard->Open()) {
        speak("Could not open the clipboard.");
        return;
    }
    wxFileDataObject files;
    const bool has_files = clipboard->IsSupported(wxDF_FILENAME) && clipboard->GetData(files);
    // The file names are already copied into files, so the clipboard is released on both outcomes
    // before the paths are checked on disk.
    clipboard->Close();
    if (!has_files) {
        speak("No files are on the clipboard.");
        return;
    }
    std::vector<std::string> paths;
    for (const auto& name : files.GetFilenames()) paths.push_back(name.utf8_string());
    // The files are pasted in front of the selected track, or at the end when no track is
    // selected. The paste is not saved here; it only sets the unsaved mark until Control+S.
    const auto row = get_selected_track_index();
    const int added = add_paths_to_selected_playlist(paths, false, row);
    show_and_speak(added > 0 ? std::to_string(added) + " files pasted. Press Control+S to save."
                             : "No playable media files were pasted.");
}

void AudioTasks::on_save_playlist() {
    // The name serves the check and the message; the save itself writes every playlist.
    const auto name = get_selected_playlist_name();
    if (!name) {
        speak("No playlist selected.");
        return;
    }
    // A failed save keeps the unsaved mark, so the close tries again.
    if (!save_playlists_now()) return;
    main_.playlist_dirty = false;
    show_and_speak("Playlist " + *name + " saved.");
}

void AudioTasks::on_remove_track() {
    // Marked tracks take precedence. The selected row is removed only when nothing is marked, so a
    // selected but unmarked track stays if others are marked.
    std::set<std::string> remove;
    for (const auto& track : get_marked_tracks()) remove.insert(track.path);
    const auto row = get_selected_track_index();
    if (remove.empty() && row) remove.insert(visible_tracks[*row].path);
    std::vector<std::string>* playlist = selected_playlist();
    if (!playlist || remove.empty()) {
        speak("No track selected.");
        return;
    }
    std::erase_if(*playlist, [&](const std::string& path) { return remove.count(path) != 0; });
    for (const auto& path : remove) marked_track_paths.erase(path);
    const bool saved = save_playlists_now();
    // The list box still shows the old rows, so its row number is reused. After removing row 2 of
    // five the selection lands on the track that followed it, and after removing the last row
    // set_rows clamps to the new last one.
    refresh_tracks_for_selected_playlist(
        list_selection(main_.track_list) < 0 ? 0 : list_selection(main_.track_list));
    main_.track_list->SetFocus();
    if (saved)
        speak(remove.size() == 1 ? "Track removed."
                                 : std::to_string(remove.size()) + " tracks removed.");
}

// A direction of -1 moves up and 1 moves down. move_playlist_tracks works out the new order, the
// row to select and the message, or the reason for refusing.
void AudioTasks::move_track(int direction) {
    std::vector<std::string>* playlist = selected_playlist();
    const auto row = get_selected_track_index();
    if (!playlist || !row) {
        speak("No track selected.");
        return;
    }
    std::set<std::string> marked;
    for (const auto& track : get_marked_tracks()) marked.insert(track.path);
    const MoveOutcome outcome = move_playlist_tracks(*playlist, marked, *row, direction);
    // Done before the refusal is handled, so the marks can be cleared even when nothing moves.
    if (outcome.clear_marks) marked_track_paths.clear();
    if (!outcome.move) {
        speak(outcome.refusal);
        return;
    }
    *playlist = outcome.move->order;
    // The new order is shown whether or not it could be written, since memory already holds it.
    // Only the message waits for a successful save.
    const bool saved = save_playlists_now();
    refresh_tracks_for_selected_playlist(outcome.move->selection);
    main_.track_list->SetFocus();
    if (saved) show_and_speak(outcome.move->message);
}

void AudioTasks::on_play_track() {
    const auto row = get_selected_track_index();
    if (!row) {
        speak("No track selected.");
        return;
    }
    play_shown_track(*row);
}

// The row must be a valid index into visible_tracks. The whole shown list becomes the queue, so
// with ten tracks and row 3 playback starts at index 3 and goes on to 4. The list is queued in its
// shown order even when Shuffle is chosen.
void AudioTasks::play_shown_track(int row) {
    std::vector<std::string> paths;
    for (const auto& track : visible_tracks) paths.push_back(track.path);
    playlist_queue = paths;
    playlist_queue_index = row;
    const std::string& path = paths[static_cast<std::size_t>(row)];
    // A book's track starts at its beginning and becomes the book's place.
    if (active_folder_playback && active_folder_playback->paths == paths) {
        save_active_folder_playback_position(path, 0, true);
        play_audio_file(path, false, true, true, true, 0, book_heading(path));
        return;
    }
    play_audio_file(path, false, true, true, true);
}

// Gives no heading when no folder is active, when the path is not one of its entries, or when its
// display name is empty.
std::optional<std::string> AudioTasks::book_heading(const std::string& path) const {
    if (!active_folder_playback) return std::nullopt;
    const auto found = active_folder_playback->display_names.find(path);
    if (found == active_folder_playback->display_names.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

void AudioTasks::on_play_playlist() {
    if (visible_tracks.empty()) {
        speak("No tracks in playlist.");
        return;
    }
    // The shown paths are copied before the folder book is ended and the view switched, so the
    // queue does not depend on what those calls do to the lists.
    playlist_queue.clear();
    for (const auto& track : visible_tracks) playlist_queue.push_back(track.path);
    end_folder_book();
    set_folder_playback_view(false, false);
    // Only the queue is shuffled; the shown list and the saved playlist keep their order.
    if (playlist_order() == "Shuffle") {
        std::random_device seed;
        std::mt19937 random(seed());
        std::shuffle(playlist_queue.begin(), playlist_queue.end(), random);
    }
    playlist_queue_index = 0;
    // After a shuffle the first queue entry can be at any row, so the row is found by path and not
    // by index.
    select_track_path(playlist_queue.front());
    play_audio_file(playlist_queue.front(), false, true, true, true);
}

void AudioTasks::on_playlist_order() {
    main_.user_data["playlist_order"] = playlist_order();
    save_settings();
}

// ---- the play order ----

std::string AudioTasks::playlist_order() const {
    // A missing control or no selected row counts as "Sequential".
    const int row = main_.playlist_order_choice ? main_.playlist_order_choice->GetSelection() : -1;
    if (row < 0 || row >= static_cast<int>(ORDERS.size())) return ORDERS.front();
    return ORDERS[static_cast<std::size_t>(row)];
}

// Plays the queue entry at index and returns false if there is none. With Repeat the ends join up:
// for four tracks, -1 becomes 3 and 4 becomes 0. Otherwise a step past either end is refused and
// playlist_queue_index stays unchanged.
bool AudioTasks::play_playlist_queue_index(int index, bool speak_refusal, bool take_focus) {
    const int length = static_cast<int>(playlist_queue.size());
    const bool repeat = playlist_order() == "Repeat";
    if (length == 0) {
        if (speak_refusal) speak("No playlist is playing.");
        return false;
    }
    if (index < 0) {
        if (!repeat) {
            if (speak_refusal) speak("Already at the first track.");
            return false;
        }
        index = length - 1;
    } else if (index >= length) {
        if (!repeat) {
            if (speak_refusal) speak("Already at the last track.");
            return false;
        }
        index = 0;
    }
    playlist_queue_index = index;
    // A copy, so the path stays valid even if a call below changes the queue.
    const std::string path = playlist_queue[static_cast<std::size_t>(index)];
    select_track_path(path);
    // For a folder book the new track becomes the saved place and starts at 0. Without one, start
    // stays empty and the starting point is left to play_audio_file.
    std::optional<long long> start;
    if (active_folder_playback) {
        save_active_folder_playback_position(path, 0, true);
        start = 0;
    }
    play_audio_file(path, false, true, take_focus, false, start, book_heading(path));
    return true;
}

void AudioTasks::play_previous_playlist_track() {
    play_playlist_queue_index(playlist_queue_index - 1);
}

void AudioTasks::play_next_playlist_track() { play_playlist_queue_index(playlist_queue_index + 1); }

// Picks what follows a finished track. Entries in playback_queue come first and leave
// playlist_queue_index alone, so the playlist goes on from its own place once they are used up.
void AudioTasks::on_player_finished() {
    if (!playback_queue.empty()) {
        const std::string next = playback_queue.front();
        playback_queue.erase(playback_queue.begin());
        // While consumed_while_open_ is set, entries taken off here are noted in it, so its owner
        // can tell which ones have already been played.
        if (consumed_while_open_) consumed_while_open_->push_back(next);
        play_audio_file(next, false, true, false, true);
        return;
    }
    if (playlist_queue.empty()) return;
    const int next = playlist_queue_index + 1;
    shell::write_diagnostic("Playlist advance: current=" + std::to_string(playlist_queue_index) +
                            " next=" + std::to_string(next) + " length=" +
                            std::to_string(playlist_queue.size()) + " order=" + playlist_order());
    // With three tracks and index 2 playing, next is 3 and the playlist is over unless Repeat
    // starts it again at 0.
    if (next >= static_cast<int>(playlist_queue.size())) {
        if (playlist_order() == "Repeat") {
            play_playlist_queue_index(0, false, false);
            return;
        }
        if (active_folder_playback) {
            // The saved place is cleared while the book is still the active one; a finished book
            // therefore does not keep its last track as its place.
            clear_active_folder_playback_position();
            end_folder_book();
        }
        // With the queue empty, a later previous or next step is answered with "No playlist is
        // playing." instead of an index message. This also comes before the player window updates
        // its controls.
        playlist_queue.clear();
        playlist_queue_index = -1;
        show_and_speak("Playlist finished.");
        if (player_frame) player_frame->update_control_visibility();
        return;
    }
    // The step was not asked for by the user, so no refusal is spoken and the focus is not taken.
    play_playlist_queue_index(next, false, false);
}

// Returns one label for each queue entry in queue order, so a label's position is also its queue
// index. Shown names are looked up by path because a shuffled queue does not follow the rows.
std::vector<std::string> AudioTasks::playback_sequence_labels() const {
    std::map<std::string, std::string> shown;
    for (const auto& track : visible_tracks) shown.emplace(track.path, track.display_name());
    // Gives headings an empty map to refer to when no folder is active; being static, it outlives
    // the call.
    static const std::map<std::string, std::string> none;
    const auto& headings = active_folder_playback ? active_folder_playback->display_names : none;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < playlist_queue.size(); ++i)
        labels.push_back(
            playback_sequence_label(playlist_queue[i], static_cast<int>(i), headings, shown));
    return labels;
}

}  // namespace quilmo::media
