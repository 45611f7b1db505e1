// The iTunes podcast directory search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

/// Results in the service's order; network, HTTP and JSON failures reach the caller.
std::vector<PodcastSearchResult> search_itunes_podcasts(std::string_view query);
/// The results of one answer body (strict UTF-8 JSON).
std::vector<PodcastSearchResult> parse_itunes_search_results(std::string_view body);

}  // namespace quilmo::media
