// The keys under which the player files what it remembers per item: the media
// key, the bookmark keys and a podcast's source address.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

enum class MediaKind { AudioFile, Podcast, Radio };

/// "Audio File" is a local file, "Podcast" an episode, anything else radio.
MediaKind media_kind(const Station& station);

/// The location made absolute with links, "." and ".." resolved (the file need not
/// exist). Not case-folded: this file system tells names apart by case.
std::string resolved_path_key(const std::string& location);

/// A podcast's `stream_url` names an existing regular file; any error means no.
bool names_existing_file(const std::string& location);

/// The episode address a temporary playback copy was made from, by its path key.
using SourceUrlLookup = std::function<std::optional<std::string>(const std::string& path_key)>;

/// The current item's episode address: the cached copy's source, else its `stream_url`;
/// empty without an item.
std::string current_podcast_source_url(const std::optional<Station>& item,
                                       const SourceUrlLookup& lookup);

/// A file's path key, "podcast:" + the episode address (case-folded); none for radio.
std::optional<std::string> current_media_key(const std::optional<Station>& item,
                                             const SourceUrlLookup& lookup);

/// The media key of a local file or a podcast played from a local copy.
std::optional<std::string> current_bookmark_key(const std::optional<Station>& item,
                                                const SourceUrlLookup& lookup);

/// The bookmark key, then for a local podcast copy its path key and "podcast:" + path key.
std::vector<std::string> current_bookmark_keys(const std::optional<Station>& item,
                                               const SourceUrlLookup& lookup);

}  // namespace quilmo::media
