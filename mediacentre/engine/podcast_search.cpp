/*
 * Queries the iTunes directory over HTTP and turns the JSON answer into podcast records. The
 * search builds the address and hands the downloaded body to the parser, which keeps the service's
 * order and passes over entries it cannot use. An answer without a "results" array gives an empty
 * list, while invalid UTF-8 throws.
 */
#include "mediacentre/engine/podcast_search.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/web_access.h"

namespace quilmo::media {

namespace {

// A missing or null member gives an empty string; a value that is not a string is given as its
// JSON text, so the number 12 becomes "12".
std::string text_of(const nlohmann::ordered_json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    return base::trim(it->is_string() ? it->get<std::string>() : it->dump());
}

}  // namespace

std::vector<PodcastSearchResult> parse_itunes_search_results(std::string_view body) {
    if (!base::is_valid_utf8(body))
        throw base::JsonError("The podcast search answer is not valid UTF-8.");
    const auto data = base::parse_json(body, base::BomPolicy::Reject);
    std::vector<PodcastSearchResult> results;
    if (!data.is_object() || !data.contains("results") || !data["results"].is_array())
        return results;
    for (const auto& item : data["results"]) {
        if (!item.is_object()) continue;
        PodcastSearchResult r;
        r.title = text_of(item, "collectionName");
        r.feed_url = text_of(item, "feedUrl");
        r.artist = text_of(item, "artistName");
        // The first key with text left after trimming wins; an entry where all four are empty is
        // still kept.
        for (const char* key :
             {"description", "shortDescription", "longDescription", "collectionCensoredName"}) {
            r.description = text_of(item, key);
            if (!r.description.empty()) break;
        }
        if (r.title.empty() ||
            !(r.feed_url.rfind("http://", 0) == 0 || r.feed_url.rfind("https://", 0) == 0))
            continue;
        r.description = strip_html(r.description);
        results.push_back(std::move(r));
    }
    return results;
}

std::vector<PodcastSearchResult> search_itunes_podcasts(std::string_view query) {
    base::HttpRequest r;
    r.url = web_service_settings().itunes_search + "/search?" +
            form_encode({{"term", std::string(query)},
                         {"media", "podcast"},
                         {"entity", "podcast"},
                         {"limit", "50"}});
    r.headers = {{"User-Agent", HTTP_USER_AGENT}};
    return parse_itunes_search_results(open_url(r, 25).body);
}

}  // namespace quilmo::media
