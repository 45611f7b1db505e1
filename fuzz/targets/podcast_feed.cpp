// A podcast feed's body: its episodes (with a filter) and its preview.
#include <cstdint>
#include <string_view>

#include "mediacentre/engine/podcast_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const quilmo::media::PodcastFeed feed{"Feed", "https://example.invalid/feed.xml"};
    // If the unfiltered reading throws, the filtered one is skipped for this input.
    try {
        (void)quilmo::media::parse_podcast_episodes(body, feed);
        (void)quilmo::media::parse_podcast_episodes(body, feed, "news");
    } catch (const std::exception&) {
    }
    // The preview has its own try block, so it is read even when the episodes were refused.
    try {
        (void)quilmo::media::parse_podcast_preview(body);
    } catch (const std::exception&) {
    }
    return 0;
}
