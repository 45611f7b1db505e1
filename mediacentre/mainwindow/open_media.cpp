// Opening media and folders, the tag editors, the converter, the cart file and
// the queue manager.
#include <filesystem>
#include <functional>
#include <map>

#include <quilmo/platform/paths.h>
#include <wx/listbox.h>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/dialogs/conversion_dialog.h"
#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/dialogs/tag_dialogs.h"
#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/audio_tasks.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/playlist_rules.h"
#include "mediacentre/mainwindow/queue_dialog.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/routing_rules.h"
#include "shell/diagnostics.h"
#include "shell/foreground.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// folder. The same holds for is_file below.
bool is_folder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool is_file(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// A remembered folder that has since been deleted or unplugged fails the check, and the home
// folder is used instead.
std::string start_folder(const UserData& data) {
    const std::string stored = base::json_string(data, "last_open_media_folder");
    return is_folder(stored) ? stored
                             : platform::known_folder(platform::KnownFolder::Home).string();
}

}  // namespace

// Replaces the playlist with this one file and defers its metadata. The parameter order differs
// from play_audio_file: here take_focus comes before force_internal, there it comes after, so
// check the position when adding a call.
void AudioTasks::play_single_item(const std::string& path, bool take_focus, bool force_internal) {
    play_audio_file(path, true, force_internal, take_focus, true);
}

// Does nothing unless force_focus is set, so callers can pass their flag straight through.
void AudioTasks::bring_forward(bool force_focus) {
    if (!force_focus) return;
    main_.restore_from_tray();
    main_.show_task("Audio and Playlists");
    // Goes through later() with a delay of 0 instead of running inline, after the restore and the
    // task switch have been requested.
    later(0, [this] { shell::set_foreground_native(shell::window_handle(&main_)); });
}

// ---- opening ----

void AudioTasks::on_open_media() {
    OpenMediaDialog dialog(&main_, start_folder(main_.user_data));
    if (dialog.ShowModal() != wxID_OK) return;
    // A stream address wins: when one is given, the file and folder fields are not read and the
    // remembered folder stays as it was.
    const std::string url = dialog.get_stream_url();
    if (!url.empty()) {
        main_.radio->play_direct_stream_url(url);
        return;
    }
    const std::string file = dialog.get_audio_file();
    const std::string folder = dialog.get_audio_folder();
    // Remembered even when no file was chosen, so the next dialog opens there.
    if (!folder.empty()) {
        main_.user_data["last_open_media_folder"] = folder;
        save_settings();
    }
    if (file.empty()) return;
    play_single_item(file, true, false);
}

// Looks in the folder itself first and asks before searching the whole tree, which can take much
// longer. An empty result can mean that nothing was found, that the user declined or that a scan
// failed; callers can't tell these apart.
std::vector<std::string> AudioTasks::playable_paths_for_folder_with_optional_subfolders(
    const std::string& folder, const std::string& title) {
    // A scan that throws is logged and becomes an empty list, so a failed direct scan also leads
    // to the question about subfolders.
    auto scan = [&](bool tree, const std::string& label) {
        try {
            return collect_playable_media_paths_from_folder(folder, tree, label);
        } catch (const std::exception& error) {
            shell::write_diagnostic(label + " scan failed. " + error.what());
            return std::vector<std::string>{};
        }
    };
    auto direct = scan(false, title);
    if (!direct.empty()) return direct;
    if (!shell::ask_yes_no(&main_,
                           "No playable media files were found directly in that folder. Search "
                           "subfolders as well?",
                           title))
        return {};
    // The label marks which scan failed: with the title "Open Folder" the log line starts "Open
    // Folder subfolders scan failed."
    return scan(true, title + " subfolders");
}

void AudioTasks::on_open_folder() {
    const auto folder = shell::choose_existing_folder(&main_, "Choose a folder to play",
                                                      start_folder(main_.user_data));
    if (!folder) return;
    // Saved before the scan, so a folder without playable files is still the starting point next
    // time.
    main_.user_data["last_open_media_folder"] = *folder;
    save_settings();
    const auto paths = playable_paths_for_folder_with_optional_subfolders(*folder, "Open Folder");
    if (paths.empty()) {
        // The status text carries the full list of extensions, while the spoken message is kept
        // short.
        set_status_text("No playable media files were found. Supported extensions include " +
                        supported_extensions_list() + ".");
        speak("No playable media files were found.");
        return;
    }
    play_folder_paths(*folder, paths, true);
}

// ---- tags ----

void AudioTasks::on_edit_tags() {
    const auto row = get_selected_track_index();
    if (!row) {
        speak("No audio file selected.");
        return;
    }
    // The row is used directly as an index, so visible_tracks must be in the same order as the
    // rows of the list.
    edit_tags_for_path(visible_tracks[static_cast<std::size_t>(*row)].path, false);
}

// Checks the file and reads its tags before touching the window, so a path that can't be edited is
// reported without bringing the program forward.
void AudioTasks::edit_tags_for_path(const std::string& path, bool force_focus) {
    if (!is_file(path)) {
        speak("No audio file loaded.");
        return;
    }
    if (!is_editable_tag_file(path)) {
        speak("Tag editing is available for MP3, M4A, FLAC, OGG, and Opus files.");
        return;
    }
    shell::write_diagnostic("Tag editor opened: " + path);
    AudioTags tags;
    try {
        tags = read_audio_tags(path);
    } catch (const std::exception& error) {
        shell::write_diagnostic(std::string("Tag read failed: ") + error.what());
        shell::show_error_box(&main_, std::string("Could not read tags. ") + error.what(),
                              "Edit Tags");
        speak("Could not read tags.");
        return;
    }
    bring_forward(force_focus);
    // Written before the dialog closes, so a failed save keeps every typed tag.
    EditAudioTagsDialog dialog(&main_, path, tags, [path](const AudioTags& edited) {
        // The returned string is the error text; an empty one means the tags were written.
        try {
            write_audio_tags(path, edited);
            return std::string();
        } catch (const std::exception& error) {
            shell::write_diagnostic(std::string("Tag save failed: ") + error.what());
            return std::string(error.what());
        }
    });
    // Scheduled before ShowModal, which does not return until the dialog has closed.
    if (force_focus)
        shell::schedule_foreground_activation(&dialog, nullptr, media_centre_variant().foreground);
    if (dialog.ShowModal() != wxID_OK) return;
    // Uses the tags as the dialog holds them, without reading the file a second time.
    refresh_after_tag_save(path, dialog.get_tags());
    show_and_speak("Tags saved.");
}

// Carries the new title to the places that show it: the track list, the current station and the
// player window. The station and the player are matched by comparing stream_url with path as exact
// strings, so pass the path in the form in which it was played.
void AudioTasks::refresh_after_tag_save(const std::string& path, const AudioTags& tags) {
    const std::string title = display_title_from_tags(tags, fs::path(path));
    shell::write_diagnostic("Tag editor refreshed title: " + title);
    if (!visible_tracks.empty()) {
        // The selected row is handed back to set_rows with the new labels; wxNOT_FOUND becomes an
        // empty optional, meaning no selection.
        const int row = main_.track_list->GetSelection();
        set_rows(main_.track_list, track_list_labels(),
                 row == wxNOT_FOUND ? std::optional<int>() : row);
    }
    if (current_station && current_station->stream_url == path) {
        // One changed copy is assigned to both current_station and the player's station, so their
        // name and title_resolved agree.
        Station renamed = *current_station;
        renamed.name = title;
        renamed.title_resolved = true;
        current_station = renamed;
        // Checked separately, because the player window may be absent or hold another item.
        if (player_frame && player_frame->station && player_frame->station->stream_url == path) {
            player_frame->station = renamed;
            player_frame->last_window_title = title;
            player_frame->set_player_title(title);
            if (player_frame->player) player_frame->player->current_file_shell_title = title;
        }
    }
}

void AudioTasks::on_batch_tag_editor() {
    BatchTagEditorDialog dialog(&main_, &main_.speaker);
    dialog.ShowModal();
}

// ---- the converter ----

void AudioTasks::on_audio_converter(const std::vector<std::string>& initial_paths) {
    AudioConversionDialog dialog(&main_, &main_.speaker, main_.user_data, initial_paths);
    dialog.ShowModal();
}

void AudioTasks::open_audio_converter_window(bool force_focus) {
    bring_forward(force_focus);
    AudioConversionDialog dialog(&main_, &main_.speaker, main_.user_data);
    if (force_focus)
        shell::schedule_foreground_activation(&dialog, nullptr, media_centre_variant().foreground);
    dialog.ShowModal();
}

// Accepts a file or a folder. Each way out calls close_program when close_after is set, errors
// included, so a start made just for converting does not leave the program running.
void AudioTasks::open_audio_converter_for_file(const std::string& path, bool close_after,
                                               bool force_focus) {
    std::error_code error;
    if (path.empty() || !fs::exists(path, error)) {
        main_.show_error("Audio file or folder not found: " + path);
        if (close_after) close_program();
        return;
    }
    std::vector<std::string> files;
    std::string folder;
    // Either folder or files is filled, not both. The extension is casefolded before the lookup,
    // so the case in the file name does not matter.
    if (is_folder(path)) {
        folder = path;
    } else if (CONVERTIBLE_AUDIO_EXTENSIONS.count(casefolded_extension(path))) {
        files.push_back(path);
    } else {
        main_.show_error(
            "The Quilmo Audio Converter can convert MP3, M4A, AAC, WAV, FLAC, OGG, Opus, WMA and "
            "MP4 files and folders containing those file types.");
        if (close_after) close_program();
        return;
    }
    // With close_after alone, neither branch runs and the main window stays as it is, hidden or
    // not.
    if (force_focus) {
        bring_forward(true);
    } else if (!close_after) {
        main_.restore_from_tray();
        main_.show_task("Audio and Playlists");
    }
    {
        // The inner block destroys the dialog before close_program runs, so its parent window is
        // not closed beneath it.
        AudioConversionDialog dialog(&main_, &main_.speaker, main_.user_data, files, folder);
        if (force_focus)
            shell::schedule_foreground_activation(&dialog, nullptr,
                                                  media_centre_variant().foreground);
        dialog.ShowModal();
    }
    if (close_after) close_program();
}

// ---- the cart file ----

void AudioTasks::play_cart_file() {
    // Trimmed first, so a setting of nothing but spaces counts as not set.
    const std::string path = base::trim(base::json_string(main_.user_data, "cart_file_path"));
    if (path.empty()) {
        show_and_speak("No cart file has been set.");
        return;
    }
    if (!is_file(path) || !is_playable_media_file(path)) {
        show_and_speak("Cart file not found.");
        return;
    }
    // Takes the focus if the main window is shown; from the tray the cart starts without pulling
    // the user away. The last argument forces the internal player.
    play_single_item(path, main_.IsShown(), true);
}

// ---- the queue manager ----

void AudioTasks::open_queue_manager() {
    if (playback_queue.empty()) {
        set_status_text("No songs in queue.");
        speak("No songs in queue.");
        return;
    }
    PlaybackQueueOwner owner;
    owner.speaker = &main_.speaker;
    owner.set_status_text = [this](const std::string& text) { set_status_text(text); };
    owner.play_queued_file_now = [this](const std::string& path) { play_queued_file_now(path); };
    std::vector<std::string> played;
    // While the dialog is open this points at the local list, so files taken from the queue in
    // that time can be noted and reconciled afterwards.
    consumed_while_open_ = &played;
    std::vector<std::string> edited;
    {
        PlaybackQueueDialog dialog(&main_, owner, playback_queue);
        dialog.ShowModal();
        // Taken out while the dialog still exists; it is destroyed at the end of this block.
        edited = dialog.queue_items;
    }
    // Must be cleared before this method returns, because played is a local and the pointer would
    // dangle.
    consumed_while_open_ = nullptr;
    // The edited list replaces the queue however the dialog was closed, since the result of
    // ShowModal is not read.
    playback_queue = queue_after_dialog(std::move(edited), played);
    set_status_text(std::to_string(playback_queue.size()) + " queued.");
}

// ---- commands by name, for keys and the Command Centre ----

bool AudioTasks::run_task_operation(const std::string& operation) {
    using Run = std::function<void(AudioTasks&)>;
    // Built once, on the first call. The handlers receive the object as a parameter instead of
    // capturing this, so the static table does not hold on to one instance. Some names differ from
    // the method they run: "on_move_track_up" calls move_track(-1).
    static const std::map<std::string, Run, std::less<>> table = {
        {"on_open_file", [](AudioTasks& t) { t.on_open_media(); }},
        {"on_open_folder", [](AudioTasks& t) { t.on_open_folder(); }},
        {"on_new_playlist_shortcut", [](AudioTasks& t) { t.on_new_playlist_shortcut(); }},
        {"on_delete_playlist", [](AudioTasks& t) { t.on_delete_playlist(); }},
        {"on_add_files_to_playlist", [](AudioTasks& t) { t.on_add_files(); }},
        {"on_add_folder_to_playlist", [](AudioTasks& t) { t.on_add_folder(); }},
        {"on_remove_track", [](AudioTasks& t) { t.on_remove_track(); }},
        {"on_move_track_up", [](AudioTasks& t) { t.move_track(-1); }},
        {"on_move_track_down", [](AudioTasks& t) { t.move_track(1); }},
        {"on_paste_files_to_playlist", [](AudioTasks& t) { t.on_paste_files(); }},
        {"on_save_playlist", [](AudioTasks& t) { t.on_save_playlist(); }},
        {"on_play_track", [](AudioTasks& t) { t.on_play_track(); }},
        {"on_play_playlist", [](AudioTasks& t) { t.on_play_playlist(); }},
        {"on_edit_selected_track_tags", [](AudioTasks& t) { t.on_edit_tags(); }},
        {"on_batch_tag_editor", [](AudioTasks& t) { t.on_batch_tag_editor(); }},
        {"on_audio_converter", [](AudioTasks& t) { t.on_audio_converter(); }},
        {"play_cart_file", [](AudioTasks& t) { t.play_cart_file(); }},
    };
    // Alt+A on the Audio and Playlists task adds files to the playlist.
    if (operation == "on_alt_a_shortcut") {
        // On another task this gives the same false as an unknown name, so the caller sees the key
        // as not handled.
        if (main_.current_task() != "Audio and Playlists") return false;
        on_add_files();
        return true;
    }
    // True means that a handler was found and run, not that it succeeded; a cancelled dialog also
    // gives true.
    const auto found = table.find(operation);
    if (found == table.end()) return false;
    found->second(*this);
    return true;
}

}  // namespace quilmo::media
