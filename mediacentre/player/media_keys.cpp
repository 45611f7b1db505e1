/*
 * Sorts items into kinds and builds the text keys under which their volume, speed and bookmarks
 * are stored. Paths go through resolved_path_key, so different spellings of one file meet in one
 * key. A podcast played from a local copy is traced back through the lookup to its episode
 * address, so the copy and the online episode share a key. The bookmark functions build on the
 * media key.
 */
#include "mediacentre/player/media_keys.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"

namespace quilmo::media {

namespace fs = std::filesystem;

MediaKind media_kind(const Station& station) {
    if (station.source == "Audio File") return MediaKind::AudioFile;
    if (station.source == "Podcast") return MediaKind::Podcast;
    return MediaKind::Radio;
}

std::string resolved_path_key(const std::string& location) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(location), error);
    // An empty location stays empty, so it can never turn into the current directory.
    if (error || location.empty()) return location;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    // When links cannot be followed, the path is still tidied as text: "/a/./b/../c" becomes
    // "/a/c".
    if (error) return absolute.lexically_normal().string();
    return resolved.string();
}

bool names_existing_file(const std::string& location) {
    if (location.empty()) return false;
    std::error_code error;
    return fs::is_regular_file(fs::path(location), error) && !error;
}

std::string current_podcast_source_url(const std::optional<Station>& item,
                                       const SourceUrlLookup& lookup) {
    if (!item) return {};
    if (lookup) {
        // The lookup is asked by resolved path, so its entries must be stored in that form too.
        if (auto source = lookup(resolved_path_key(item->stream_url))) return *source;
    }
    return item->stream_url;
}

std::optional<std::string> current_media_key(const std::optional<Station>& item,
                                             const SourceUrlLookup& lookup) {
    if (!item) return std::nullopt;
    switch (media_kind(*item)) {
        case MediaKind::AudioFile:
            return resolved_path_key(item->stream_url);
        case MediaKind::Podcast:
            return base::casefold("podcast:" + current_podcast_source_url(item, lookup));
        case MediaKind::Radio:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> current_bookmark_key(const std::optional<Station>& item,
                                                const SourceUrlLookup& lookup) {
    if (!item) return std::nullopt;
    const MediaKind kind = media_kind(*item);
    if (kind == MediaKind::AudioFile ||
        (kind == MediaKind::Podcast && names_existing_file(item->stream_url)))
        return current_media_key(item, lookup);
    // Radio and podcasts streamed from an address get no bookmark key.
    return std::nullopt;
}

std::vector<std::string> current_bookmark_keys(const std::optional<Station>& item,
                                               const SourceUrlLookup& lookup) {
    std::vector<std::string> keys;
    const auto key = current_bookmark_key(item, lookup);
    if (!key) return keys;
    keys.push_back(*key);
    if (media_kind(*item) == MediaKind::Podcast) {
        // A bookmark may also be filed under the copy's own path, so "/tmp/Ep.mp3" adds that path
        // and "podcast:/tmp/ep.mp3". Without a known source the latter can equal the first key,
        // hence the duplicate check.
        const std::string path_key = resolved_path_key(item->stream_url);
        for (const std::string& more : {path_key, base::casefold("podcast:" + path_key)})
            if (!more.empty() && std::find(keys.begin(), keys.end(), more) == keys.end())
                keys.push_back(more);
    }
    return keys;
}

}  // namespace quilmo::media
