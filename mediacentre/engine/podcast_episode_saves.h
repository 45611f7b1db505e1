// Saving podcast episodes as files: the ranges of ten that Save Multiple Episodes
// offers with their labels, previews and numbered name prefixes, and carrying an
// episode's bookmarks, audio notes and saved position over to its saved file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

inline constexpr std::size_t PODCAST_EPISODE_RANGE_SIZE = 10;

/// (start, end) pairs over `count` episodes: episodes start+1 to end, ten at a time.
std::vector<std::pair<std::size_t, std::size_t>> podcast_episode_ranges(std::size_t count);

/// `number` with leading zeros to the width of `total`, at least two digits.
std::string padded_episode_number(std::size_t number, std::size_t total);

/// "Episodes 1 to 10, <first title> through to <last title>" (or only the first title
/// when the two are equal or one is empty).
std::string podcast_episode_range_label(const std::vector<PodcastEpisode>& episodes,
                                        std::pair<std::size_t, std::size_t> range);

/// "Selected episodes:" and one "<padded number>. <title>" line per episode, CR LF
/// between lines; "No episodes selected." without a range.
std::string podcast_episode_range_preview(
    const std::vector<PodcastEpisode>& episodes,
    const std::optional<std::pair<std::size_t, std::size_t>>& range);

/// Where marks are read from, in order: the episode key, then the copy's path key and
/// "podcast:" + that key case-folded, each once and only when not empty.
std::vector<std::string> episode_mark_source_keys(const std::string& episode_key,
                                                  const std::string& copy_path_key);

/// Copies the bookmarks and audio notes of the source keys (distinct by name and time,
/// notes by id, name and time) and the first saved position found to `target_key`.
/// Does nothing when either the first source or the target is empty.
void copy_episode_marks(UserData& data, const std::vector<std::string>& source_keys,
                        const std::string& target_key);

}  // namespace quilmo::media
