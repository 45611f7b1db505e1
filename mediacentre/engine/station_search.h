// Finding stations: the station directory, Radio Browser and SHOUTcast, the
// SHOUTcast genres, and the first stream of a tune-in playlist.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

inline constexpr std::size_t MAX_ONLINE_RESULTS_PER_SOURCE = 100;
inline constexpr const char* NO_SHOUTCAST_KEY_MESSAGE = "No SHOUTcast developer key is configured.";

/// Local matches, then Radio Browser, then SHOUTcast (skipped while no key is
/// configured), each stream address once.
std::vector<Station> search_online_directories(std::string_view query);
std::vector<Station> search_local_stations(std::string_view query);
std::vector<Station> search_radio_browser(std::string_view query);
/// The SHOUTcast calls fail with NO_SHOUTCAST_KEY_MESSAGE, before sending, without a key.
std::vector<Station> search_shoutcast(std::string_view query);
std::vector<std::string> get_shoutcast_categories();
std::vector<Station> search_shoutcast_category(std::string_view genre);

/// Radio Browser's path for a query: every byte but letters, digits and "_.-~"
/// encoded, "/" included, and a dot-only query encoded whole.
std::string radio_browser_query_path(std::string_view query);
/// "hip-hop" -> "Hip-Hop", "80s" -> "80S".
std::string title_case(std::string_view text);

std::optional<std::string> extract_first_stream_url(std::string_view playlist_text);
std::string resolve_playlist_stream_url(const std::string& url);

}  // namespace quilmo::media
