// What the player remembers per item in the settings map, without a window: the
// saved position, a podcast's listening percentage and the named bookmarks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

/// Within this much of the end an item counts as heard to the end.
inline constexpr long long NEAR_END_MS = 5000;

struct Bookmark {
    std::string name;
    long long time_ms = 0;
    bool operator==(const Bookmark&) const = default;
};

/// The position to store for an item stopped at `elapsed_ms`: none when the time is
/// unknown, 0 within the last five seconds of a known length.
std::optional<long long> position_to_store(long long elapsed_ms, long long length_ms);

/// The listening percentage, 100 when `ended` or within the last five seconds; none
/// when the time or the length is unknown. Halves round to the even neighbour.
std::optional<int> podcast_progress_percent(long long elapsed_ms, long long length_ms, bool ended);

/// The bookmarks under the lookup keys, cleaned (names trimmed, empty ones dropped,
/// times whole and at least 0, (case-folded name, time) pairs once) and sorted by time.
/// `merged` is set when records came from a key other than the first.
std::vector<Bookmark> read_bookmarks(const UserData& data, const std::vector<std::string>& keys,
                                     bool* merged = nullptr);

/// Stores `bookmarks` as the records under `key`.
void store_bookmarks(UserData& data, const std::string& key,
                     const std::vector<Bookmark>& bookmarks);

/// Adds a bookmark under `key`, replacing any whose name matches case-folded.
void add_bookmark(UserData& data, const std::string& key, const Bookmark& bookmark);

}  // namespace quilmo::media
