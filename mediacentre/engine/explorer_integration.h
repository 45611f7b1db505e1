// The media centre in the user's desktop: file-type verbs and associations (the
// registry store plus the freedesktop application file and mimeapps.list), the
// autostart entry, preset launchers and the hand-off of a file to Transcribe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

constexpr std::string_view LEGACY_MEDIA_PROG_ID = "QuilmoMediaCentre.Audio";
constexpr std::string_view PLAYER_QUILMO = "Quilmo Media Player";
/// The application file registration writes in the user's applications folder.
constexpr std::string_view MEDIA_CENTRE_DESKTOP_ID = "quilmo-media-centre.desktop";
constexpr std::string_view DEFAULT_PRESET_DIR = "C:\\QuilmoData\\MediaCentre\\Presets";
constexpr std::string_view TRANSCRIBE_SETTINGS_FILE =
    "C:\\QuilmoData\\QuilmoApps\\Transcribe\\transcribe_settings.json";
constexpr std::string_view TRANSCRIBE_PROGRAM =
    "C:\\Program Files\\QuilmoData\\QuilmoApps\\Transcribe\\Transcribe.exe";

struct RegistrationResult {
    std::vector<std::string> updated_legacy;
    std::vector<std::string> blocked_legacy;
};

struct UnregistrationResult {
    std::vector<std::string> blocked_defaults;
};

/// Throws std::runtime_error when a write is refused (earlier entries stay).
RegistrationResult register_file_explorer_entries();
UnregistrationResult unregister_file_explorer_entries();

std::string get_open_file_command();
std::string get_queue_file_command();
std::string get_play_files_command();
std::string get_play_folder_command();
std::string get_convert_file_command();
std::string get_convert_folder_command();

std::string media_extension_prog_id(std::string_view extension);
std::string media_extension_type_description(std::string_view extension);
/// The MIME type the desktop knows an extension by.
std::string media_extension_mime_type(std::string_view extension);

/// Arguments joined by the C run-time's quoting rules.
std::string join_command_line(const std::vector<std::string>& arguments);

// HKEY_CURRENT_USER only.
bool delete_registry_value(std::string_view key, std::string_view name);
bool delete_registry_key(std::string_view key);
bool delete_registry_tree(std::string_view key);
std::string query_registry_string(std::string_view key, std::string_view name);

/// "updated", "blocked" or "not_legacy".
std::string update_legacy_media_association(std::string_view extension, std::string_view prog_id,
                                            std::string_view legacy_prog_id);

/// Starts Transcribe on the file; its path. Throws with the readable message.
std::filesystem::path launch_transcribe_app(const std::filesystem::path& audio_path);

/// The autostart folder; empty when it cannot be known.
std::filesystem::path get_startup_folder();
std::filesystem::path get_startup_shortcut_path();
/// Throws with the readable message.
void set_startup_shortcut(bool enabled);

std::filesystem::path default_preset_dir();
/// Launchers refuse stream addresses other than http and https (std::invalid_argument).
std::filesystem::path create_preset_shortcut(int number, const Station& station,
                                             std::string_view player);
std::filesystem::path create_preset_shortcut_in_dir(int number, const Station& station,
                                                    std::string_view player,
                                                    const std::filesystem::path& folder);
std::filesystem::path create_most_recent_shortcut();
std::filesystem::path create_most_recent_shortcut_in_dir(const std::filesystem::path& folder);
std::filesystem::path create_external_player_script(int number, const Station& station,
                                                    std::string_view player,
                                                    const std::filesystem::path& folder);
void mirror_active_preset_shortcuts_to_default();
std::vector<std::string> external_player_args(std::string_view player, std::string_view stream_url);
/// The program an outside player is started as: "winamp", "foobar", "vlc".
std::string player_command_word(std::string_view player);

}  // namespace quilmo::media
