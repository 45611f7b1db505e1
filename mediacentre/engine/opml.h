// OPML 2.0 export and import of the podcast list.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

std::string build_opml(const std::vector<PodcastFeed>& feeds);
/// Every outline with a web feed address, in document order. Throws the XML
/// failure, or "No podcast feeds were found in the OPML file.".
std::vector<PodcastFeed> parse_opml_feeds(const std::filesystem::path& path);

}  // namespace quilmo::media
