/*
 * Loads the media centre's settings into one JSON object that starts from a full set of defaults,
 * and writes it back. Loading lays the stored members over the defaults, moves seen episodes to
 * their own file, repairs value by value through Loader, and saves at once only when the version,
 * the shortcuts or that move call for it. Two flags, set by the loads, record a file that could
 * neither be used nor moved aside, and the writers refuse while theirs is set. Loading therefore
 * has to come before saving, for settings and seen episodes alike.
 */
#include "mediacentre/engine/user_data.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <set>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/shortcut_actions.h"
#include "shell/data_files.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Choices are stored as these exact texts and compared with case, so rewording one sends a setting
// saved with the old text back to its default. The same holds for the other lists passed to
// require_in.
const std::vector<std::string_view> PLAYER_CHOICES = {"Winamp", "Foobar", "VLC",
                                                      "Quilmo Media Player"};
const std::vector<std::string_view> RECORDING_FORMATS = {"MP3 96K", "MP3 128K", "MP3 192K",
                                                         "MP3 320K", "WAV"};
const std::vector<std::string_view> CONVERSION_FORMATS = {
    "WAV", "MP3 128K", "MP3 192K", "MP3 320K", "FLAC", "M4A AAC 192K", "OGG Vorbis 192K"};
const std::vector<std::string_view> CD_IMPORT_METHODS = {"iTunes"};
const std::vector<std::string_view> LEGACY_CD_IMPORT_METHODS = {"Native CD import, experimental",
                                                                "fre:ac native, experimental"};
const std::vector<std::pair<std::string_view, long long>> SKIP_AMOUNTS = {
    {"1 second", 1000},     {"5 seconds", 5000},     {"10 seconds", 10000},
    {"30 seconds", 30000},  {"1 minute", 60000},     {"5 minutes", 300000},
    {"10 minutes", 600000}, {"30 minutes", 1800000}, {"1 hour", 3600000},
};
// Twelve entries, from "5 minutes" = 300000 to "55 minutes", then "1 hour" = 3600000. The default
// of auto_resume_minimum_length must remain one of them.
const std::vector<std::pair<std::string, long long>> AUTO_RESUME_LENGTHS = [] {
    std::vector<std::pair<std::string, long long>> lengths;
    for (int m = 5; m <= 55; m += 5)
        lengths.emplace_back(std::to_string(m) + " minutes", m * 60000LL);
    lengths.emplace_back("1 hour", 3600000);
    return lengths;
}();
const std::vector<std::string_view> SPEED_CHOICES = {"0.5",  "0.75", "1.0", "1.25", "1.5",
                                                     "1.75", "2.0",  "2.5", "3.0"};
const std::vector<std::string_view> EQUALIZER_PRESETS = {
    "Off",  "Speech clarity", "Bass boost",  "Treble boost",
    "Warm", "Brighter",       "Reduce bass", "Custom"};
const std::vector<EqualizerGains> EQUALIZER_PRESET_GAINS = {
    {"Off", 0, 0},   {"Speech clarity", -2, 4}, {"Bass boost", 5, 0},   {"Treble boost", 0, 5},
    {"Warm", 3, -1}, {"Brighter", -1, 3},       {"Reduce bass", -5, 1},
};
const std::vector<std::string_view> TASK_CHOICES = {"Radio", "Podcasts", "Audio and Playlists",
                                                    "Sound Control"};
const std::vector<std::string_view> STATION_CATEGORIES = {
    "Public Community and Speech", "Classical", "Country",  "Folk",   "Oldies", "Pop",
    "Praise and Worship",          "Smooth",    "Soul/R&B", "Variety"};
const std::vector<std::string_view> PODCAST_EPISODE_ORDERS = {"Newest first", "Newest last"};
const std::vector<std::string_view> PLAYLIST_ORDERS = {"Sequential", "Shuffle", "Repeat"};

namespace {

// A JSON number (fraction cut towards zero) or a text holding a whole decimal
// number; flags, null, words and lists are not numbers.
std::optional<long long> as_whole_number(const json& v) {
    // is_number_integer is true for unsigned values as well, so the unsigned case is split off
    // inside to cap anything above LLONG_MAX instead of letting it wrap negative.
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<unsigned long long>();
            return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                                  : static_cast<long long>(u);
        }
        return v.get<long long>();
    }
    // Such a number is cut to an end of the range, and its sign picks which one.
    if (base::is_big_integer(v))
        return base::big_integer_digits(v)[0] == '-' ? LLONG_MIN : LLONG_MAX;
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        // Converting a double outside the long long range is undefined; 9.2e18 lies a little below
        // 2^63, about 9.223e18, so anything that reaches the cast fits.
        if (d >= 9.2e18) return LLONG_MAX;
        if (d <= -9.2e18) return LLONG_MIN;
        return static_cast<long long>(std::trunc(d));
    }
    if (!v.is_string()) return std::nullopt;
    std::string_view s = base::trim_view(v.get_ref<const std::string&>());
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // " +15 " gives 15, while "1.5", "12 ms" and a lone sign give no number.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    long long n = 0;
    for (char c : s) {
        // While n is at most (LLONG_MAX - 9) / 10, n * 10 + 9 still fits; above that the result is
        // capped before it can overflow.
        if (n > (LLONG_MAX - 9) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

bool in_list(const json& v, const std::vector<std::string_view>& list) {
    return v.is_string() &&
           std::find(list.begin(), list.end(), v.get_ref<const std::string&>()) != list.end();
}

template <class Pairs>
bool is_label(const json& v, const Pairs& pairs) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == s; });
}

std::string text_of(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return base::to_python_json(v, {.indent = -1, .ensure_ascii = false});
}

bool is_blank_text(const json& v) {
    return !v.is_string() || base::trim_view(v.get_ref<const std::string&>()).empty();
}

// Repairs single keys of data in place, taking a replacement from defaults. It keeps references
// only, so both objects must outlive it. A key passed in must exist in default_user_data, since
// operator[] on a const object may not be used for a missing key.
class Loader {
  public:
    Loader(json& data, const json& defaults) : data_(data), defaults_(defaults) {}

    void reset(const char* key) { data_[key] = defaults_[key]; }
    // Only true and false pass; a stored 1 or "true" goes back to the default.
    void require_flag(const char* key) {
        if (!data_[key].is_boolean()) reset(key);
    }
    void require_object(const char* key) {
        if (!data_[key].is_object()) reset(key);
    }
    void require_list(const char* key) {
        if (!data_[key].is_array()) reset(key);
    }
    // A list of records read entry by entry: what is not a record is left out, and
    // counted in the diagnostics, so no reader meets a value of another shape.
    void require_records(const char* key) {
        require_list(key);
        json& list = data_[key];
        const auto skipped = static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [](const json& e) { return !e.is_object(); }));
        if (skipped == 0) return;
        json kept = json::array();
        for (json& entry : list)
            if (entry.is_object()) kept.push_back(std::move(entry));
        shell::write_diagnostic(std::to_string(skipped) + " entries of " + key +
                                " skipped: not records.");
        list = std::move(kept);
    }
    void require_text(const char* key) {
        if (!data_[key].is_string()) reset(key);
    }
    void require_in(const char* key, const std::vector<std::string_view>& list) {
        if (!in_list(data_[key], list)) reset(key);
    }
    void require_folder(const char* key) {
        if (is_blank_text(data_[key])) reset(key);
    }
    // Writes the value back as an integer whatever form it had: for a range of 0 to 200, "250"
    // becomes 200 and 80.9 becomes 80. A value that is no number takes the fallback, which is not
    // itself limited to the range.
    long long clamp(const char* key, long long lo, long long hi, long long fallback) {
        auto n = as_whole_number(data_[key]);
        long long value = n ? std::clamp(*n, lo, hi) : fallback;
        data_[key] = value;
        return value;
    }

  private:
    json& data_;
    const json& defaults_;
};

// Unlike single settings, an unreadable entry is dropped rather than given a default; 250 is kept
// as 200.
json clean_volume_overrides(const json& stored) {
    json cleaned = json::object();
    if (!stored.is_object()) return cleaned;
    for (const auto& [key, value] : stored.items())
        if (auto n = as_whole_number(value)) cleaned[key] = std::clamp(*n, 0LL, 200LL);
    return cleaned;
}

// An override that is not one of SPEED_CHOICES is dropped; the rest are stored as text.
json clean_speed_overrides(const json& stored) {
    json cleaned = json::object();
    if (!stored.is_object()) return cleaned;
    for (const auto& [key, value] : stored.items())
        if (std::string speed = speed_choice_text(value); !speed.empty()) cleaned[key] = speed;
    return cleaned;
}

// Missing, null or empty text counts as 0; other non-numbers drop the entry.
std::optional<long long> position_number(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return 0;
    if (it->is_string() && base::trim_view(it->get_ref<const std::string&>()).empty()) return 0;
    auto n = as_whole_number(*it);
    // No result here makes clean_folder_positions drop the whole entry.
    if (!n) return std::nullopt;
    return std::max(*n, 0LL);
}

// Builds each entry anew from six known members, so others are lost. Folder and path must hold
// text after trimming; book_title and updated may be empty.
json clean_folder_positions(const json& stored) {
    json cleaned = json::object();
    if (!stored.is_object()) return cleaned;
    for (const auto& [key, value] : stored.items()) {
        if (!value.is_object()) continue;
        std::string folder = base::trim(text_of(value.value("folder", json())));
        std::string path = base::trim(text_of(value.value("path", json())));
        if (folder.empty() || path.empty()) continue;
        auto index = position_number(value, "index");
        auto position = position_number(value, "position");
        if (!index || !position) continue;
        json entry = json::object();
        entry["folder"] = folder;
        entry["path"] = path;
        entry["index"] = *index;
        entry["position"] = *position;
        entry["book_title"] = base::trim(text_of(value.value("book_title", json())));
        entry["updated"] = base::trim(text_of(value.value("updated", json())));
        cleaned[key] = std::move(entry);
    }
    return cleaned;
}

// Keeps the last `limit` entries, in their order.
json keep_last(const json& map, std::size_t limit) {
    // ordered_json keeps members in insertion order, so the last are those added latest: with 5
    // entries and a limit of 3 the first 2 are skipped. A sorted JSON type would keep the last by
    // key instead.
    if (map.size() <= limit) return map;
    json kept = json::object();
    std::size_t skip = map.size() - limit, i = 0;
    for (const auto& [key, value] : map.items())
        if (i++ >= skip) kept[key] = value;
    return kept;
}

// Set when settings.json could not be used nor moved aside: it is never written over.
std::atomic<bool> settings_stuck{false};
// The same for seen_episodes.json; set on each load_seen_episodes and read by write_seen_episodes.
std::atomic<bool> seen_episodes_stuck{false};

// A non-number version (or none) reads as 0; a fraction is cut.
long long loaded_version_of(const json& file) {
    auto it = file.find("settings_version");
    // A version held as text, such as "5", also reads as 0, although as_whole_number would accept
    // it.
    if (it == file.end() || !(it->is_number() || base::is_big_integer(*it))) return 0;
    return as_whole_number(*it).value_or(0);
}

}  // namespace

// Empty text means the value is no choice; the caller then picks its own fallback. The comparison
// is by text, so "1" does not match "1.0".
std::string speed_choice_text(const json& value) {
    if (value.is_boolean() || value.is_null() || value.is_structured()) return {};
    std::string text = base::trim(text_of(value));
    return std::find(SPEED_CHOICES.begin(), SPEED_CHOICES.end(), text) != SPEED_CHOICES.end()
               ? text
               : std::string();
}

long long clamp_vlc_network_caching(const json& value) {
    auto n = as_whole_number(value);
    return std::clamp(n.value_or(DEFAULT_VLC_NETWORK_CACHING_MS), 0LL, MAX_VLC_NETWORK_CACHING_MS);
}

// Also the list of keys load_user_data relies on: a setting that is repaired there through Loader
// needs an entry here. Each call asks for the folders again.
UserData default_user_data() {
    const std::string home = platform::known_folder(platform::KnownFolder::Home).string();
    const std::string music = platform::known_folder(platform::KnownFolder::Music).string();
    const std::string downloads = data_paths().podcast_download_dir.string();

    json d = json::object();
    d["settings_version"] = CURRENT_SETTINGS_VERSION;
    d["player"] = "Quilmo Media Player";
    d["last_task"] = "Radio";
    d["volume"] = 80;
    d["radio_volume"] = 80;
    d["podcast_volume"] = 80;
    d["audio_volume"] = 80;
    d["allow_volume_boost"] = false;
    d["volume_step"] = 5;
    d["audio_output_device_id"] = "";
    d["audio_output_device_name"] = "Windows default";
    d["recording_folder"] = music;
    d["recording_format"] = "MP3 128K";
    d["podcast_download_folder"] = downloads;
    d["podcast_download_before_playing"] = false;
    d["auto_resume_saved_position"] = false;
    d["auto_resume_minimum_length"] = "5 minutes";
    d["announce_audio_notes"] = false;
    d["audio_converter_output_folder"] = music;
    d["audio_converter_format"] = "WAV";
    d["last_open_media_folder"] = home;
    d["cd_import_backend"] = "iTunes";
    d["vlc_network_caching_ms"] = DEFAULT_VLC_NETWORK_CACHING_MS;
    d["skip_amount"] = "30 seconds";
    d["playback_speed"] = "1.0";
    d["podcast_playback_speed"] = "1.0";
    d["audio_playback_speed"] = "1.0";
    d["equalizer_preset"] = "Off";
    d["equalizer_bass"] = 0;
    d["equalizer_treble"] = 0;
    d["favourites"] = json::array();
    d["presets"] = json::object();
    d["podcast_progress"] = json::object();
    d["podcast_episode_order"] = "Newest first";
    d["global_hotkeys"] = default_global_hotkeys();
    d["shortcuts"] = default_shortcut_settings();
    d["media_positions"] = json::object();
    d["media_bookmarks"] = json::object();
    d["media_notes"] = json::object();
    d["media_volume_overrides"] = json::object();
    d["media_speed_overrides"] = json::object();
    d["folder_playback_positions"] = json::object();
    d["suggested_chapters"] = json::object();
    d["cart_file_path"] = "";
    d["recent_station"] = nullptr;
    d["recent_radio_station"] = nullptr;
    d["recent_radio_stations"] = json::array();
    d["song_history"] = json::array();
    d["recording_schedules"] = json::array();
    d["minimize_to_tray_on_exit"] = false;
    d["player_only_mode"] = false;
    d["speech_messages"] = false;
    d["detailed_diagnostics"] = false;
    return d;
}

// Repairs are made in memory whether or not anything is written, so callers get a complete object
// even when the file is missing or unusable.
UserData load_user_data(std::string* notice) {
    const DataPaths paths = data_paths();
    fs::create_directories(paths.user_data_dir);

    const json defaults = default_user_data();
    json data = defaults;
    // Stays 0 without a file, which is below the current version, so a first start writes the file
    // at the end.
    long long loaded_version = 0;
    std::set<std::string> loaded_keys;

    // A file that cannot be used is kept aside before the defaults can be written over it.
    shell::DataFileRead file = shell::read_json_data_file(paths.user_data_file);
    if (notice) *notice = shell::set_aside_notice(file);
    settings_stuck = !file.writable();
    if (file.read()) {
        loaded_version = loaded_version_of(file.value);
        // Moved, not copied: seen episodes and positions can hold many thousand texts.
        // Room for every member first, and for the repair flags added below: a
        // member list that grows copies each value it holds, as its keys are const.
        if (file.value.is_object())
            static_cast<json::object_t::Container&>(data.get_ref<json::object_t&>())
                .reserve(data.size() + file.value.size() + 32);
        for (auto& [key, value] : file.value.items()) {
            // Remembered because data holds defaults as well from here on; only this set tells a
            // stored value from a default.
            loaded_keys.insert(key);
            // Members this program does not know are carried along too and are written back on the
            // next save.
            data[key] = std::move(value);
        }
    }
    const auto had = [&](const char* key) { return loaded_keys.count(key) != 0; };

    // A seen record an older settings file holds moves to its own file (a feed the file
    // already has keeps the file's record, the newer), and leaves the settings only
    // once it is written there.
    bool seen_moved = false;
    if (const auto found = data.find("seen_episodes"); found != data.end() && !settings_stuck) {
        // Moved out before the erase, which ends the life of what found points to.
        json record = std::move(*found);
        data.erase(found);
        seen_moved = true;
        // An empty record or one of another shape is just removed; there is nothing to write.
        if (record.is_object() && !record.empty()) {
            // This load also sets the flag that write_seen_episodes checks, so an unusable file is
            // not written over here.
            json seen = load_seen_episodes();
            for (auto& [feed, addresses] : record.items())
                if (!seen.contains(feed)) seen[feed] = std::move(addresses);
            if (const shell::SaveResult saved = write_seen_episodes(seen); !saved) {
                shell::write_diagnostic("Seen episodes left in the settings: " + saved.reason());
                // Puts the record back, merged with what the file held, so nothing is lost and the
                // next load tries the move again.
                data["seen_episodes"] = std::move(seen);
                seen_moved = false;
            }
        }
    }

    Loader l(data, defaults);
    l.require_records("favourites");
    l.require_records("recording_schedules");
    l.require_flag("minimize_to_tray_on_exit");
    // Never carried over from the last run, whatever the file says.
    data["player_only_mode"] = false;
    l.require_flag("speech_messages");
    l.require_flag("detailed_diagnostics");
    l.require_object("presets");
    l.require_object("podcast_progress");
    l.require_flag("podcast_download_before_playing");
    l.require_flag("auto_resume_saved_position");
    if (!is_label(data["auto_resume_minimum_length"], AUTO_RESUME_LENGTHS))
        l.reset("auto_resume_minimum_length");
    l.require_in("podcast_episode_order", PODCAST_EPISODE_ORDERS);
    l.require_object("media_positions");
    l.require_object("media_bookmarks");
    l.require_object("media_notes");

    // Cleaned before it is cut, so unusable entries do not take up places within the limit.
    data["media_volume_overrides"] = keep_last(
        clean_volume_overrides(data["media_volume_overrides"]), MEDIA_VOLUME_OVERRIDE_LIMIT);
    data["media_speed_overrides"] =
        keep_last(clean_speed_overrides(data["media_speed_overrides"]), MEDIA_SPEED_OVERRIDE_LIMIT);
    data["folder_playback_positions"] = keep_last(
        clean_folder_positions(data["folder_playback_positions"]), FOLDER_PLAYBACK_POSITION_LIMIT);

    l.require_flag("announce_audio_notes");
    l.require_object("suggested_chapters");
    l.require_text("cart_file_path");
    l.require_records("recent_radio_stations");
    l.require_records("song_history");

    if (data["global_hotkeys"].is_object()) {
        // Stored keys go over the defaults, so a hotkey added to the defaults later shows up for
        // users with an older file.
        json overlaid = default_global_hotkeys();
        for (const auto& [key, value] : data["global_hotkeys"].items()) overlaid[key] = value;
        data["global_hotkeys"] = std::move(overlaid);
    } else {
        data["global_hotkeys"] = default_global_hotkeys();
    }

    // Asks what the file held, not what data holds, as data has both members by now. All three
    // must be true: an old version, no stored shortcuts, and stored hotkeys to take over.
    bool migrate_legacy_global = loaded_version < 4 && !had("shortcuts") && had("global_hotkeys");
    bool shortcuts_changed = repair_shortcut_settings(data, loaded_version, migrate_legacy_global);

    l.clamp("volume_step", 1, 20, 5);
    // Read before the three source volumes, which use it in place of a stored value that is no
    // number.
    long long volume = l.clamp("volume", 0, 200, 80);
    l.require_flag("allow_volume_boost");
    for (const char* key : {"radio_volume", "podcast_volume", "audio_volume"})
        l.clamp(key, 0, 200, volume);

    if (!is_label(data["skip_amount"], SKIP_AMOUNTS)) l.reset("skip_amount");
    std::string playback_speed = speed_choice_text(data["playback_speed"]);
    if (playback_speed.empty()) playback_speed = "1.0";
    data["playback_speed"] = playback_speed;
    // A file without a podcast speed follows the general one: playback_speed "1.5" alone gives
    // podcasts "1.5" too. Without the had check the default "1.0" already in data would win. The
    // audio speed falls back to "1.0" instead.
    std::string podcast_speed =
        had("podcast_playback_speed") ? speed_choice_text(data["podcast_playback_speed"]) : "";
    data["podcast_playback_speed"] = podcast_speed.empty() ? playback_speed : podcast_speed;
    std::string audio_speed = speed_choice_text(data["audio_playback_speed"]);
    data["audio_playback_speed"] = audio_speed.empty() ? "1.0" : audio_speed;

    l.require_in("equalizer_preset", EQUALIZER_PRESETS);
    l.clamp("equalizer_bass", -10, 10, 0);
    l.clamp("equalizer_treble", -10, 10, 0);
    const std::string preset = data["equalizer_preset"].get<std::string>();
    // A named preset overrides stored gains: "Speech clarity" sets -2 and 4 whatever the file
    // holds, while "Custom" finds no row and keeps its clamped values.
    for (const auto& row : EQUALIZER_PRESET_GAINS)
        if (row.preset == preset) {
            data["equalizer_bass"] = row.bass;
            data["equalizer_treble"] = row.treble;
        }

    l.require_in("player", PLAYER_CHOICES);
    l.require_text("audio_output_device_id");
    if (!data["audio_output_device_name"].is_string() ||
        data["audio_output_device_name"].get<std::string>().empty())
        l.reset("audio_output_device_name");
    l.require_folder("recording_folder");
    l.require_folder("podcast_download_folder");
    l.require_folder("audio_converter_output_folder");
    l.require_in("recording_format", RECORDING_FORMATS);
    l.require_in("audio_converter_format", CONVERSION_FORMATS);
    if (in_list(data["cd_import_backend"], LEGACY_CD_IMPORT_METHODS))
        data["cd_import_backend"] = "iTunes";
    l.require_in("cd_import_backend", CD_IMPORT_METHODS);
    data["vlc_network_caching_ms"] = clamp_vlc_network_caching(data["vlc_network_caching_ms"]);

    // Repairs of single values alone do not cause a write; they stay in memory until the next
    // save.
    if ((loaded_version < CURRENT_SETTINGS_VERSION || shortcuts_changed || seen_moved) &&
        !settings_stuck) {
        // Only ever raised: a newer program's version stays.
        if (loaded_version < CURRENT_SETTINGS_VERSION)
            data["settings_version"] = CURRENT_SETTINGS_VERSION;
        // A data folder that takes no writes still starts: the window's first save
        // tells the user, once.
        if (const shell::SaveResult saved = write_user_data(data); !saved)
            shell::write_diagnostic("Settings not written at load: " + saved.reason());
    }
    return data;
}

// Turns a failed result into an exception; write_user_data itself reports through its return
// value.
void save_user_data(const UserData& data) {
    const shell::SaveResult saved = write_user_data(data);
    if (!saved) throw SettingsSaveError("Could not save settings. " + saved.reason());
}

shell::SaveResult write_user_data(const UserData& data) {
    const DataPaths paths = data_paths();
    // Decided before anything touches the disk, so a settings file that could not be read stays as
    // it is. The flag holds until a later load_user_data finds the file writable.
    shell::SaveResult saved =
        settings_stuck ? shell::SaveResult::failure(
                             paths.user_data_file,
                             "settings.json could not be read and was left as it is, so it "
                             "was not written over.")
                       : shell::SaveResult::success();
    if (saved) {
        // ec keeps this from throwing, so a failure to make the folder is left to the result of
        // the write that follows.
        std::error_code ec;
        fs::create_directories(paths.user_data_dir, ec);
        saved = shell::write_json_data_file(
            paths.user_data_file, data,
            {.indent = 2, .ensure_ascii = false, .crlf = false, .final_newline = true});
    }
    shell::diagnostics().forget_settings_time();
    return saved;
}

fs::path seen_episodes_file() { return data_paths().user_data_dir / "seen_episodes.json"; }

// Gives an empty object when there is no usable file. It also sets the flag that
// write_seen_episodes obeys, so load before the first write.
UserData load_seen_episodes() {
    shell::JsonReadOptions options;
    // The same byte bound is passed to the writer, so reading and writing agree on the largest
    // file.
    options.max_bytes = SEEN_EPISODES_BOUND.max_bytes;
    shell::DataFileRead file = shell::read_json_data_file(seen_episodes_file(), options);
    seen_episodes_stuck = !file.writable();
    return file.read() ? std::move(file.value) : json::object();
}

shell::SaveResult write_seen_episodes(const UserData& seen) {
    const fs::path file = seen_episodes_file();
    if (seen_episodes_stuck)
        return shell::SaveResult::failure(
            file,
            "seen_episodes.json could not be read and was left as it is, so it was not "
            "written over.");
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Compact, without the settings' indentation, which would add much to a record of many
    // thousand texts.
    return shell::write_json_data_file(file, seen,
                                       {.indent = -1, .ensure_ascii = false, .final_newline = true},
                                       SEEN_EPISODES_BOUND);
}

}  // namespace quilmo::media
