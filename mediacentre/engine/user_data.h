// The media centre's settings file, settings.json: one ordered JSON object kept
// in memory as UserData, loaded with its defaults and one-time repairs and saved
// whole. Keys keep the defaults' order, then the file's own keys in their order.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/files.h"
#include "shell/data_files.h"

namespace quilmo::media {

using UserData = nlohmann::ordered_json;

constexpr int CURRENT_SETTINGS_VERSION = 8;
constexpr long long DEFAULT_VLC_NETWORK_CACHING_MS = 3000;
constexpr long long MAX_VLC_NETWORK_CACHING_MS = 60000;
constexpr std::size_t MEDIA_VOLUME_OVERRIDE_LIMIT = 500;
constexpr std::size_t MEDIA_SPEED_OVERRIDE_LIMIT = 500;
constexpr std::size_t FOLDER_PLAYBACK_POSITION_LIMIT = 100;
constexpr std::size_t RECENT_RADIO_STATION_LIMIT = 50;
constexpr std::size_t SONG_HISTORY_LIMIT = 200;
constexpr int PRESET_SLOT_COUNT = 20;

// Value lists the load checks against; the dialogs offer the same choices.
extern const std::vector<std::string_view> PLAYER_CHOICES;
extern const std::vector<std::string_view> RECORDING_FORMATS;
extern const std::vector<std::string_view> CONVERSION_FORMATS;
extern const std::vector<std::string_view> CD_IMPORT_METHODS;
extern const std::vector<std::string_view> LEGACY_CD_IMPORT_METHODS;
extern const std::vector<std::pair<std::string_view, long long>> SKIP_AMOUNTS;
extern const std::vector<std::pair<std::string, long long>> AUTO_RESUME_LENGTHS;
extern const std::vector<std::string_view> SPEED_CHOICES;
extern const std::vector<std::string_view> EQUALIZER_PRESETS;
struct EqualizerGains {
    std::string_view preset;
    int bass;
    int treble;
};
extern const std::vector<EqualizerGains> EQUALIZER_PRESET_GAINS;  // no row for "Custom"
extern const std::vector<std::string_view> TASK_CHOICES;
extern const std::vector<std::string_view> STATION_CATEGORIES;
extern const std::vector<std::string_view> PODCAST_EPISODE_ORDERS;

// Keys the defaults leave out; their readers use these when a key is absent.
constexpr std::string_view DEFAULT_CD_IMPORT_FORMAT = "MP3 192K";  // cd_import_format
constexpr std::string_view DEFAULT_PLAYLIST_ORDER = "Sequential";  // playlist_order
extern const std::vector<std::string_view> PLAYLIST_ORDERS;

/// A save that did not reach the disk; what() is the readable message.
struct SettingsSaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A fresh map of every default, in file order.
UserData default_user_data();

/// The settings of the active data folder after every repair. A missing file gives
/// the defaults; one that cannot be used is first set aside as
/// settings.json.unreadable-<stamp>, and `notice`, when given, gets the sentence to say
/// about it. Writes the file back when it is older than the current version or a
/// repair ran; a failure to create the folder or save reaches the caller.
UserData load_user_data(std::string* notice = nullptr);

/// Writes the map whole and atomically to settings.json in the active data folder
/// and marks the cached diagnostics switch stale. Throws SettingsSaveError (after
/// logging it) when the file could not be written; the caller speaks it.
void save_user_data(const UserData& data);
/// The same, the outcome returned for the window's save road instead of thrown.
shell::SaveResult write_user_data(const UserData& data);

/// Each feed's seen episode addresses (the feed's address to an array of audio
/// addresses), kept in seen_episodes.json of the active data folder: a feed can
/// list tens of thousands, which a settings save would otherwise rewrite each time.
/// Its readers and writers take one bound.
inline const shell::DataFileBound SEEN_EPISODES_BOUND{base::DATA_FILE_MAX_BYTES, {}};
std::filesystem::path seen_episodes_file();
/// The record; an empty object when there is none, or when the file could not be
/// used (it is set aside as settings.json would be, or, when it cannot be moved,
/// never written over).
UserData load_seen_episodes();
shell::SaveResult write_seen_episodes(const UserData& seen);

/// Network caching as whole milliseconds in 0..60000; 3000 for anything else.
long long clamp_vlc_network_caching(const nlohmann::ordered_json& value);

/// The speed-choice text of a stored value ("1.5" for the number 1.5 too), or empty.
std::string speed_choice_text(const nlohmann::ordered_json& value);

}  // namespace quilmo::media
