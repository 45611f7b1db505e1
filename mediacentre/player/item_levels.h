// Which volume and speed an item starts with: the kind settings, the volume
// ceiling and the per-item overrides with their 500-member, oldest-first limit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mediacentre/engine/user_data.h"
#include "mediacentre/player/media_keys.h"

namespace quilmo::media {

inline constexpr std::size_t MAX_MEDIA_VOLUME_OVERRIDES = MEDIA_VOLUME_OVERRIDE_LIMIT;
inline constexpr std::size_t MAX_MEDIA_SPEED_OVERRIDES = MEDIA_SPEED_OVERRIDE_LIMIT;

/// 200 with `allow_volume_boost`, else 100.
int max_volume(const UserData& data);
/// A whole number in 0..max_volume; anything that is not a number counts as 80.
int clamp_volume(const nlohmann::ordered_json& value, const UserData& data);

/// One of the nine speed labels, else "1.0".
std::string speed_label_or_normal(const std::string& label);
/// The label's number without trailing zeros: "1.0" gives "1", "2.50" gives "2.5".
std::string speed_number_text(const std::string& label);

/// `podcast_volume`, `audio_volume` or `radio_volume`.
std::string volume_setting_key_for_station(const Station& item);
/// `podcast_playback_speed`, `audio_playback_speed`, or none for radio.
std::optional<std::string> speed_setting_key(const Station& item);

/// What an override key depends on beyond the item.
struct OverrideKeyContext {
    bool is_current = false;                     // the item is the player's current one
    std::optional<std::string> folder_book_key;  // of the folder book being played
    SourceUrlLookup lookup;
};

std::optional<std::string> volume_override_key_for_station(const std::optional<Station>& item,
                                                           const OverrideKeyContext& context);
std::optional<std::string> speed_override_key_for_station(const std::optional<Station>& item,
                                                          const OverrideKeyContext& context);

/// The remembered speed when it is a label, else the kind setting; a label always.
std::string speed_label_for_station(const Station& item, const std::optional<std::string>& key,
                                    const UserData& data);
/// The remembered volume, else the kind setting, `volume`, 80; clamped.
int volume_for_station(const Station& item, const std::optional<std::string>& key,
                       const UserData& data);

/// Puts `key` last (newest) in `data[object_key]` with `value`, then drops the
/// oldest members beyond `limit`.
void remember_override(UserData& data, const std::string& object_key, const std::string& key,
                       const nlohmann::ordered_json& value, std::size_t limit);
/// Removes `key`; false when it was not there.
bool clear_override(UserData& data, const std::string& object_key, const std::string& key);

}  // namespace quilmo::media
