/*
 * Works out the volume and speed an item starts with and edits the per-item overrides in the
 * user's settings. A caller first gets an override key, which depends on the item's kind and on
 * whether it is the current one, and passes it to speed_label_for_station or volume_for_station.
 * Those try the stored override, then the settings, then a fixed value. No state is held here;
 * everything lives in the UserData passed in.
 */
#include "mediacentre/player/item_levels.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace quilmo::media {

using json = nlohmann::ordered_json;

int max_volume(const UserData& data) {
    const auto found = data.find("allow_volume_boost");
    // Only a JSON true lifts the ceiling; a missing key, a 1 or a quoted "true" leaves it at 100.
    return found != data.end() && found->is_boolean() && found->get<bool>() ? 200 : 100;
}

int clamp_volume(const json& value, const UserData& data) {
    long long number = 80;
    if (value.is_number_integer() || value.is_number_unsigned()) {
        number = value.get<long long>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The cast drops the fraction, so 79.9 becomes 79; NaN and infinity have no whole number
        // and become 80.
        number = std::isfinite(d) ? static_cast<long long>(d) : 80;
    }
    // A stored 150 comes out as 100, or stays 150 with the boost on; -5 becomes 0.
    return static_cast<int>(std::clamp<long long>(number, 0, max_volume(data)));
}

std::string speed_label_or_normal(const std::string& label) {
    return std::find(SPEED_CHOICES.begin(), SPEED_CHOICES.end(), label) != SPEED_CHOICES.end()
               ? label
               : std::string("1.0");
}

std::string speed_number_text(const std::string& label) {
    std::string text = label;
    // Without this test a label such as "10" would lose its zero and become "1".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

std::string volume_setting_key_for_station(const Station& item) {
    switch (media_kind(item)) {
        case MediaKind::Podcast:
            return "podcast_volume";
        case MediaKind::AudioFile:
            return "audio_volume";
        case MediaKind::Radio:
            break;
    }
    return "radio_volume";
}

std::optional<std::string> speed_setting_key(const Station& item) {
    switch (media_kind(item)) {
        case MediaKind::Podcast:
            return "podcast_playback_speed";
        case MediaKind::AudioFile:
            return "audio_playback_speed";
        case MediaKind::Radio:
            break;
    }
    return std::nullopt;
}

namespace {

// The rules both override keys share, then volume's own last rule.
std::optional<std::string> override_key(const std::optional<Station>& item,
                                        const OverrideKeyContext& context, bool for_volume) {
    if (!item) return std::nullopt;
    const MediaKind kind = media_kind(*item);
    if (!for_volume && kind == MediaKind::Radio) return std::nullopt;
    // A current file played from a folder book uses the book's key, so the whole book shares one
    // volume and one speed. A blank key counts as none.
    if (kind == MediaKind::AudioFile && context.is_current && context.folder_book_key) {
        const std::string book = base::trim(*context.folder_book_key);
        if (!book.empty()) return book;
    }
    if (context.is_current) {
        // A current file or podcast ends here; radio has no media key and falls through to the
        // "stream:" key below.
        if (auto key = current_media_key(item, context.lookup)) return key;
    }
    if (kind == MediaKind::AudioFile) return resolved_path_key(item->stream_url);
    if (kind == MediaKind::Podcast) {
        const std::string url = context.is_current
                                    ? current_podcast_source_url(item, context.lookup)
                                    : item->stream_url;
        if (url.empty()) return std::nullopt;
        return base::casefold("podcast:" + url);
    }
    const std::string url = base::trim(item->stream_url);
    if (url.empty()) return std::nullopt;
    return base::casefold("stream:" + url);
}

const json* member(const UserData& data, const char* object_key, const std::string& key) {
    const auto object = data.find(object_key);
    // A value that is not an object is treated as missing. The returned pointer points into data
    // and must not be kept across a change to it.
    if (object == data.end() || !object->is_object()) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> volume_override_key_for_station(const std::optional<Station>& item,
                                                           const OverrideKeyContext& context) {
    return override_key(item, context, true);
}

std::optional<std::string> speed_override_key_for_station(const std::optional<Station>& item,
                                                          const OverrideKeyContext& context) {
    return override_key(item, context, false);
}

std::string speed_label_for_station(const Station& item, const std::optional<std::string>& key,
                                    const UserData& data) {
    if (key) {
        const json* stored = member(data, "media_speed_overrides", *key);
        if (stored && stored->is_string()) {
            const std::string label = stored->get<std::string>();
            // A stored label outside SPEED_CHOICES is turned into "1.0", fails this comparison and
            // leaves the choice to the settings.
            if (speed_label_or_normal(label) == label) return label;
        }
    }
    std::string label;
    switch (media_kind(item)) {
        case MediaKind::Podcast:
            label = speed_choice_text(data.value("podcast_playback_speed", json()));
            if (label.empty()) label = speed_choice_text(data.value("playback_speed", json()));
            break;
        case MediaKind::AudioFile:
            label = speed_choice_text(data.value("audio_playback_speed", json()));
            break;
        case MediaKind::Radio:
            break;
    }
    return speed_label_or_normal(label);
}

int volume_for_station(const Station& item, const std::optional<std::string>& key,
                       const UserData& data) {
    if (key) {
        // A stored override ends the search whatever its type, while a setting that is null is
        // passed over for the next one.
        if (const json* stored = member(data, "media_volume_overrides", *key))
            return clamp_volume(*stored, data);
    }
    for (const std::string& name : {volume_setting_key_for_station(item), std::string("volume")}) {
        const auto found = data.find(name);
        if (found != data.end() && !found->is_null()) return clamp_volume(*found, data);
    }
    return clamp_volume(80, data);
}

void remember_override(UserData& data, const std::string& object_key, const std::string& key,
                       const json& value, std::size_t limit) {
    json& object = data[object_key];
    if (!object.is_object()) object = json::object();
    // An ordered object keeps a member's place when it is assigned again, so the key is erased
    // first to make it the newest. With members a, b, c and a limit of 2, remembering a gives b,
    // c, a and then drops b.
    object.erase(key);
    object[key] = value;
    while (object.size() > limit) object.erase(object.begin());
}

bool clear_override(UserData& data, const std::string& object_key, const std::string& key) {
    const auto object = data.find(object_key);
    if (object == data.end() || !object->is_object()) return false;
    return object->erase(key) > 0;
}

}  // namespace quilmo::media
