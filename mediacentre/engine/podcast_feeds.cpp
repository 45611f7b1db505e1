#include "mediacentre/engine/podcast_feeds.h"

#include <stdexcept>

#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/engine/web_xml.h"

namespace quilmo::media {

namespace {

xmlNode* channel_of(const XmlDocument& doc) {
    xmlNode* channel = xml_first_child(xml_root(doc), "channel");
    if (!channel) throw std::runtime_error(NOT_RSS_MESSAGE);
    return channel;
}

std::string first_non_empty(std::initializer_list<std::string> values) {
    for (const auto& v : values)
        if (!v.empty()) return v;
    return {};
}

std::string download_feed(const std::string& url, int timeout) {
    return fetch_text(url, timeout, MAX_OUTSIDE_XML_BYTES);
}

}  // namespace

std::string child_text(const xmlNode* element, std::string_view name, std::string_view ns) {
    return base::trim_owned(xml_text(xml_first_child(element, name, ns)));
}

std::pair<std::string, std::vector<PodcastEpisode>> parse_podcast_episodes(std::string_view body,
                                                                           const PodcastFeed& feed,
                                                                           std::string_view query) {
    // Feeds are read as UTF-8 whatever they declare; bad bytes were replaced on download.
    // A valid body, the usual case, is read where it lies rather than copied.
    std::string sanitized;
    if (!base::is_valid_utf8(body)) sanitized = base::sanitize_utf8(body);
    const XmlDocument doc = parse_outside_xml(sanitized.empty() ? body : sanitized, "UTF-8");
    xmlNode* channel = channel_of(doc);
    std::string podcast_title = child_text(channel, "title");
    if (podcast_title.empty()) podcast_title = feed.title;
    const std::string wanted = casefold(base::trim(query));

    std::vector<PodcastEpisode> episodes;
    for (xmlNode* item : xml_children(channel, "item")) {
        std::string raw_title = child_text(item, "title");
        if (raw_title.empty()) raw_title = "Unknown episode";
        std::string audio = base::trim(xml_attribute(xml_first_child(item, "enclosure"), "url"));
        if (audio.empty())
            audio =
                base::trim(xml_attribute(xml_first_child(item, "content", MEDIA_RSS_NS), "url"));
        // The first that is not empty, each read only when the one before is.
        std::string notes = child_text(item, "encoded", RSS_CONTENT_NS);
        if (notes.empty()) notes = child_text(item, "description");
        if (notes.empty()) notes = child_text(item, "summary", ITUNES_NS);
        std::string plain_notes = strip_html(notes);
        if (!wanted.empty() && casefold(raw_title).find(wanted) == std::string::npos &&
            casefold(plain_notes).find(wanted) == std::string::npos)
            continue;
        if (!base::is_web_address(audio)) continue;
        PodcastEpisode e;
        e.title = strip_html(raw_title);
        e.audio_url = audio;
        e.pub_date = format_pub_date(child_text(item, "pubDate"));
        e.description = std::move(plain_notes);
        e.html_description = std::move(notes);
        e.podcast_title = podcast_title;
        e.page_url = child_text(item, "link");
        e.duration_ms = parse_podcast_duration_ms(child_text(item, "duration", ITUNES_NS));
        episodes.push_back(std::move(e));
    }
    return {podcast_title, std::move(episodes)};
}

PodcastPreview parse_podcast_preview(std::string_view body) {
    const XmlDocument doc = parse_outside_xml(base::sanitize_utf8(body), "UTF-8");
    xmlNode* channel = channel_of(doc);
    PodcastPreview preview;
    preview.title = strip_html(first_non_empty({child_text(channel, "title"), "Unknown Podcast"}));
    preview.description = strip_html(
        first_non_empty({child_text(channel, "description"),
                         child_text(channel, "summary", ITUNES_NS), "No description available."}));
    for (xmlNode* item : xml_children(channel, "item")) {
        if (preview.episodes.size() == 5) break;
        preview.episodes.emplace_back(
            strip_html(first_non_empty({child_text(item, "title"), "Unknown episode"})),
            strip_html(first_non_empty(
                {child_text(item, "description"), child_text(item, "summary", ITUNES_NS)})));
    }
    return preview;
}

std::pair<std::string, std::vector<PodcastEpisode>> fetch_podcast_episodes(const PodcastFeed& feed,
                                                                           std::string_view query) {
    return parse_podcast_episodes(download_feed(feed.url, 25), feed, query);
}

PodcastPreview fetch_podcast_preview(const std::string& feed_url) {
    return parse_podcast_preview(download_feed(feed_url, 20));
}

}  // namespace quilmo::media
