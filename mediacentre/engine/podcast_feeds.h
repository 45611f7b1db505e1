// RSS podcast feeds: episodes of a subscribed feed and a short preview of a found one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mediacentre/engine/media_records.h"

typedef struct _xmlNode xmlNode;

namespace quilmo::media {

inline constexpr const char* RSS_CONTENT_NS = "http://purl.org/rss/1.0/modules/content/";
inline constexpr const char* ITUNES_NS = "http://www.itunes.com/dtds/podcast-1.0.dtd";
inline constexpr const char* MEDIA_RSS_NS = "http://search.yahoo.com/mrss/";
inline constexpr const char* NOT_RSS_MESSAGE = "This feed does not look like an RSS podcast feed.";

/// Trimmed text of the first direct child `name` (in namespace `ns`, empty for none).
std::string child_text(const xmlNode* element, std::string_view name, std::string_view ns = {});

/// Episodes of a feed body (already downloaded), filtered by `query`.
std::pair<std::string, std::vector<PodcastEpisode>> parse_podcast_episodes(
    std::string_view body, const PodcastFeed& feed, std::string_view query = {});
PodcastPreview parse_podcast_preview(std::string_view body);

/// Downloads and reads the feed; network, HTTP and XML failures reach the caller.
std::pair<std::string, std::vector<PodcastEpisode>> fetch_podcast_episodes(
    const PodcastFeed& feed, std::string_view query = {});
PodcastPreview fetch_podcast_preview(const std::string& feed_url);

}  // namespace quilmo::media
