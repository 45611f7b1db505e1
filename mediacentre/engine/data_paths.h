// The media centre's data folder and the files that follow it when it moves.
// update_data_paths rebinds them all together; readers take a copy.
#pragma once

#include <filesystem>
#include <string_view>

namespace quilmo::media {

constexpr std::string_view APP_DATA_FOLDER_NAME = "MediaCentre";
constexpr std::string_view QUILMO_DATA_FOLDER_NAME = "QuilmoData";
/// The default data folder as the program names it; default_user_data_dir() maps it here.
constexpr std::string_view DEFAULT_USER_DATA_DIR = "C:\\QuilmoData\\MediaCentre";
constexpr std::string_view DATA_LOCATION_POINTER_FILE_NAME = "data_location.json";

/// DEFAULT_USER_DATA_DIR on this machine.
std::filesystem::path default_user_data_dir();
/// data_location.json inside the default data folder.
std::filesystem::path data_location_pointer_file();

struct DataPaths {
    std::filesystem::path user_data_dir;
    std::filesystem::path user_data_file;                // settings.json
    std::filesystem::path cached_station_file;           // radio_stations.json
    std::filesystem::path podcast_data_file;             // podcasts.json
    std::filesystem::path playlist_data_file;            // playlists.json
    std::filesystem::path show_notes_file;               // show_notes.html
    std::filesystem::path single_instance_command_file;  // single_instance_command.json
    std::filesystem::path diagnostic_log_file;           // media_centre_diagnostics.txt
    std::filesystem::path jaws_guard_diagnostic_file;    // jaws_guard_diagnostics.txt
    std::filesystem::path
        quilmo_social_share_diagnostic_file;            // quilmo_social_share_diagnostics.txt
    std::filesystem::path podcast_download_dir;         // Downloads
    std::filesystem::path podcast_listening_cache_dir;  // PodcastCache
    std::filesystem::path audio_edit_preview_dir;       // AudioEditPreviews
    std::filesystem::path preset_dir;                   // Presets
};

/// The fourteen paths for one data folder.
DataPaths data_paths_for(const std::filesystem::path& folder);

/// The paths of the active data folder (the default folder until the first update).
DataPaths data_paths();

/// Makes `folder` the active data folder: rebinds every path above and makes it the
/// program's data folder, which the diagnostics log and the guard report follow.
/// Safe to call from the UI thread while workers read.
void update_data_paths(const std::filesystem::path& folder);

}  // namespace quilmo::media
