/*
 * Builds the texts that describe the current item: a sentence to share, its source and location,
 * and a status report of several lines. The functions keep no playback state; the item, settings
 * and readings are passed in. The report draws on the location text and the saved-copy check, and
 * that check looks at the disk, so its answer can change between two calls with the same input.
 * Missing items and settings lead to fallback words or empty lists.
 */
#include "mediacentre/player/status_texts.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/podcast_downloads.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/media_keys.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace status_text_detail {

// A title that is only the file name of an address.
bool looks_like_url_file_name(const std::string& title) {
    const std::string lower = base::to_lower_ascii(title);
    return title.find('?') != std::string::npos || lower.starts_with("default.") ||
           lower.find("rss_feed") != std::string::npos;
}

std::string sentence(const std::string& title) {
    return title.empty() ? std::string() : "I am listening to " + title + ".";
}

// Returns a reference, so the shared empty array is static and stays valid after the call.
// Otherwise the reference points into settings and holds while that entry is not changed or
// removed. A missing key, a wrong type or an absent entry gives the empty array, so callers can
// count and loop without tests.
const nlohmann::ordered_json& list_under(const UserData& settings, const char* map,
                                         const std::optional<std::string>& key) {
    static const nlohmann::ordered_json none = nlohmann::ordered_json::array();
    if (!key || !settings.is_object()) return none;
    const auto found = settings.find(map);
    if (found == settings.end() || !found->is_object()) return none;
    const auto entry = found->find(*key);
    return entry != found->end() && entry->is_array() ? *entry : none;
}

std::string shortest_decimal(double value) {
    char text[32];
    // Drops trailing zeros, so 1.0 gives "1" and 1.25 gives "1.25". Fifteen digits also hide
    // binary rounding: 0.1 stays "0.1".
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

bool inside(const fs::path& path, const fs::path& folder) {
    const std::string p = resolved_path_key(path.string());
    std::string f = resolved_path_key(folder.string());
    // The closing slash makes the match end at a folder boundary. Without it,
    // "/data/podcasts2/a.mp3" would count as inside "/data/podcasts".
    if (!f.empty() && f.back() != '/') f += '/';
    return p.starts_with(f);
}

}  // namespace status_text_detail

// White space is collapsed first, so a name made up of spaces counts as empty. A playing title
// that looks like an address is dropped before the choice by kind, and the item's own name is used
// where there is one.
std::string listening_status_text(const std::optional<Station>& item,
                                  const std::string& now_playing_title) {
    if (!item) return {};
    const std::string name = base::collapse_white_space(item->name);
    std::string now_playing = base::collapse_white_space(now_playing_title);
    if (status_text_detail::looks_like_url_file_name(now_playing)) now_playing.clear();
    switch (media_kind(*item)) {
        case MediaKind::Podcast: {
            const std::string podcast = base::collapse_white_space(item->category);
            // The category is put before the episode name unless it is just the word "podcast",
            // which would tell the listener nothing.
            if (!podcast.empty() && base::to_lower_ascii(podcast) != "podcast" && !name.empty())
                return status_text_detail::sentence(podcast + ": " + name);
            return status_text_detail::sentence(!name.empty() ? name : now_playing);
        }
        case MediaKind::AudioFile: {
            if (!name.empty()) return status_text_detail::sentence(name);
            if (!now_playing.empty()) return status_text_detail::sentence(now_playing);
            return status_text_detail::sentence(
                base::collapse_white_space(fs::path(item->stream_url).stem().string()));
        }
        case MediaKind::Radio:
            break;
    }
    // Radio names both title and station when they differ. The comparison ignores case, so a
    // stream that sends its own name as the title gives the station name once.
    if (!now_playing.empty() && !name.empty() &&
        base::casefold(now_playing) != base::casefold(name))
        return "I am listening to " + now_playing + " on " + name + ".";
    return status_text_detail::sentence(!name.empty() ? name : now_playing);
}

std::string current_source_text(const Station& item, const std::string& podcast_source_url) {
    // An episode can be playing from a local copy, so its address comes from the caller and not
    // from stream_url.
    if (media_kind(item) == MediaKind::Podcast) return "Episode audio URL: " + podcast_source_url;
    return "File path: " + item.stream_url;
}

std::string current_playback_location_text(const std::optional<Station>& item) {
    if (!item) return "Unknown";
    switch (media_kind(*item)) {
        case MediaKind::AudioFile:
            return "Local file";
        case MediaKind::Podcast:
            return names_existing_file(item->stream_url) ? "Local temporary playback copy"
                                                         : "Streaming";
        case MediaKind::Radio:
            break;
    }
    return "Streaming";
}

// The result has three states: true for a copy in the download folder, false for a podcast episode
// without one, and none where the question does not apply. The first test comes before the kind is
// checked, so an audio file opened from that folder also gives true.
std::optional<bool> current_podcast_saved_permanently(const std::optional<Station>& item,
                                                      const UserData& settings,
                                                      const std::string& podcast_source_url) {
    if (!item) return std::nullopt;
    fs::path base;
    try {
        base = podcast_download_base_folder(settings);
    } catch (const std::exception&) {
        // If the folder cannot be worked out from the settings, an empty settings object is used
        // to get the default one.
        base = podcast_download_base_folder(UserData::object());
    }
    std::error_code ec;
    if (!item->stream_url.empty() && fs::exists(item->stream_url, ec) &&
        status_text_detail::inside(item->stream_url, base))
        return true;
    if (media_kind(*item) != MediaKind::Podcast) return std::nullopt;
    const std::string podcast = item->category.empty() ? "Podcasts" : item->category;
    const fs::path folder = base / safe_filename(podcast);
    if (!fs::is_directory(folder, ec)) return false;
    const std::string episode = safe_filename(item->name);
    std::string ext = extension_from_url(podcast_source_url);
    // An address that yields ".bin" is looked up as ".mp3". If the exact name is not there, the
    // search below still ignores the extension.
    if (base::to_lower_ascii(ext) == ".bin") ext = ".mp3";
    if (fs::exists(folder / (episode + ext), ec)) return true;
    const std::string wanted = base::casefold(episode);
    // The match is on the end of the name, so "012 - Harbour" is found for the episode "Harbour".
    // The error code is tested in the loop, so a folder that cannot be read ends the search with
    // false instead of an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (base::casefold(it->path().stem().string()).ends_with(wanted)) return true;
    return false;
}

std::string player_status_text(const std::optional<Station>& item, const UserData& settings,
                               const PlayerStatusInputs& in) {
    if (!item) return "No item is loaded.";
    const bool podcast = media_kind(*item) == MediaKind::Podcast;
    const long long elapsed = in.elapsed_ms;
    const long long total = in.total_ms;
    std::optional<long long> remaining;
    // This needs both a known length and a valid position. If the position runs past the length,
    // as with 65000 of 60000, the rest is 0 and not negative.
    if (total > 0 && elapsed >= 0) remaining = std::max(0LL, total - elapsed);

    const auto& bookmarks =
        status_text_detail::list_under(settings, "media_bookmarks", in.media_key);
    const auto& notes = status_text_detail::list_under(settings, "media_notes", in.media_key);
    std::vector<std::string> names;
    for (const auto& bookmark : bookmarks) {
        const std::string name =
            bookmark.is_object() ? base::trim(base::json_string(bookmark, "name")) : "";
        // Bookmarks without a name are left out of this list but still count in the "Bookmarks"
        // line, so the two can differ.
        if (!name.empty()) names.push_back(name);
    }
    std::string resume = "No";
    if (base::json_bool(settings, "auto_resume_saved_position", false)) {
        std::string length = base::json_string(settings, "auto_resume_minimum_length");
        if (length.empty()) length = "5 minutes";
        resume = "Yes, for files longer than " + length;
    }
    const std::optional<bool> saved =
        current_podcast_saved_permanently(item, settings, in.podcast_source_url);

    std::vector<std::string> lines;
    lines.push_back(std::string(podcast ? "Episode title" : "Title") + ": " +
                    (item->name.empty() ? "Unknown" : item->name));
    if (podcast)
        lines.push_back("Podcast: " + (item->category.empty() ? "Podcast" : item->category));
    lines.push_back("Playback position: " +
                    format_milliseconds(elapsed >= 0 ? std::optional(elapsed) : std::nullopt));
    lines.push_back("Total duration: " +
                    (total > 0 ? format_milliseconds(total) : std::string("unknown")));
    lines.push_back("Time remaining: " +
                    (remaining ? format_milliseconds(*remaining) : std::string("unknown")));
    lines.push_back("Playback speed: " + status_text_detail::shortest_decimal(in.rate));
    lines.push_back("Source type: " + current_playback_location_text(item));
    // The empty state is tested before the value is read, so "Not applicable" stays apart from
    // "No".
    lines.push_back(std::string("Saved permanently: ") + (!saved   ? "Not applicable"
                                                          : *saved ? "Yes"
                                                                   : "No"));
    lines.push_back("Bookmarks: " + std::to_string(bookmarks.size()));
    lines.push_back("Audio notes: " + std::to_string(notes.size()));
    if (!names.empty()) lines.push_back("Bookmark names: " + base::join(names, ", "));
    lines.push_back("Resume playback enabled: " + resume);
    return base::join(lines, "\r\n");
}

}  // namespace quilmo::media
