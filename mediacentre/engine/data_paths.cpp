/*
 * Holds the one active set of data paths for the whole process. The set is built from a single
 * folder, at first the default one, and is replaced as a whole under a mutex, so a reader never
 * sees paths from two folders mixed.
 */
#include "mediacentre/engine/data_paths.h"

#include <mutex>
#include <optional>

#include <quilmo/platform/paths.h>

#include "mediacentre/engine/media_variant.h"
#include "shell/program_context.h"

namespace quilmo::media {
namespace fs = std::filesystem;
namespace {

std::mutex& paths_mutex() {
    static std::mutex m;
    return m;
}

// Use only while holding paths_mutex().
std::optional<DataPaths>& active_paths() {
    static std::optional<DataPaths> paths;
    return paths;
}

}  // namespace

fs::path default_user_data_dir() { return platform::map_windows_path(DEFAULT_USER_DATA_DIR); }

// Based on the default folder and not the active one, so it can be found wherever the data has
// moved.
fs::path data_location_pointer_file() {
    return default_user_data_dir() / DATA_LOCATION_POINTER_FILE_NAME;
}

// Only composes names; nothing is created on disk.
DataPaths data_paths_for(const fs::path& folder) {
    DataPaths p;
    p.user_data_dir = folder;
    p.user_data_file = folder / "settings.json";
    p.cached_station_file = folder / "radio_stations.json";
    p.podcast_data_file = folder / "podcasts.json";
    p.playlist_data_file = folder / "playlists.json";
    p.show_notes_file = folder / "show_notes.html";
    // The files the shell's units write for the media centre, named in its record.
    const shell::ShellVariant& v = media_centre_variant();
    p.single_instance_command_file = folder / v.single_instance.command_file;
    p.diagnostic_log_file = folder / v.diagnostics.log_file;
    p.jaws_guard_diagnostic_file = folder / v.guard.report.file;
    p.quilmo_social_share_diagnostic_file = folder / v.diagnostics.share_log_file;
    p.podcast_download_dir = folder / "Downloads";
    p.podcast_listening_cache_dir = folder / "PodcastCache";
    p.audio_edit_preview_dir = folder / "AudioEditPreviews";
    p.preset_dir = folder / "Presets";
    return p;
}

DataPaths data_paths() {
    std::lock_guard lock(paths_mutex());
    auto& active = active_paths();
    if (!active) active = data_paths_for(default_user_data_dir());
    return *active;
}

void update_data_paths(const fs::path& folder) {
    {
        // The lock ends with this block, so the shell call below runs without it. The mutex is not
        // recursive, and a call to data_paths() from there would otherwise deadlock.
        std::lock_guard lock(paths_mutex());
        active_paths() = data_paths_for(folder);
    }
    shell::set_program_data_folder(folder);
}

}  // namespace quilmo::media
