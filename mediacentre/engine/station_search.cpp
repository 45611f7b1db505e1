/*
 * Finds stations by text or genre in the station directory, Radio Browser and Shoutcast, and turns
 * playlist addresses into stream addresses. search_online_directories runs the searches one after
 * another and drops repeated addresses, so their order decides which copy stays. Exceptions from a
 * search are not caught here, so one failing service ends the combined search. The Shoutcast
 * functions throw before any request when there is no key, while the combined search then leaves
 * Shoutcast out.
 */
#include "mediacentre/engine/station_search.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <unicode/uchar.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/engine/web_xml.h"

namespace quilmo::media {
using json = nlohmann::ordered_json;

namespace {

// Only strings count: a number or null reads as empty, just like a missing member.
std::string text_member(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return base::trim(it->get<std::string>());
}

std::string require_shoutcast_key() {
    const std::string key = web_service_settings().shoutcast_api_key;
    if (key.empty()) throw std::runtime_error(NO_SHOUTCAST_KEY_MESSAGE);
    return key;
}

std::string shoutcast_get(const std::string& path,
                          std::vector<std::pair<std::string, std::string>> query) {
    base::HttpRequest r;
    r.url = web_service_settings().shoutcast_api + path + "?" + form_encode(query);
    r.headers = {{"User-Agent", HTTP_USER_AGENT}};
    r.max_bytes = MAX_OUTSIDE_XML_BYTES;
    // Sanitised because the callers hand the body to parse_outside_xml as "UTF-8", and stray bytes
    // would contradict that.
    return base::sanitize_utf8(open_url(r, 20).body);
}

std::vector<Station> shoutcast_stations(const std::string& body, const std::string& category) {
    const XmlDocument doc = parse_outside_xml(body, "UTF-8");
    xmlNode* root = xml_root(doc);
    xmlNode* tunein = xml_first_child(root, "tunein");
    const std::string base_m3u = base::trim(xml_attribute(tunein, "base-m3u"));
    std::vector<Station> stations;
    // Without base-m3u no address can be built, so the answer counts as having no stations.
    if (base_m3u.empty()) return stations;
    const std::string host = web_service_settings().shoutcast_tunein_host;
    for (xmlNode* node : xml_children(root, "station")) {
        const std::string name = base::trim(xml_attribute(node, "name"));
        const std::string id = base::trim(xml_attribute(node, "id"));
        if (name.empty() || id.empty()) continue;
        // With a base-m3u of "/a.m3u" and the id 12, the address ends in "/a.m3u?id=12". It names
        // a playlist on the tune-in host and not the stream itself; resolve_playlist_stream_url
        // recognises that host and looks up the stream.
        stations.push_back(Station{name, category,
                                   "http://" + host + base_m3u + "?id=" + percent_encode(id),
                                   "Shoutcast"});
        if (stations.size() == MAX_ONLINE_RESULTS_PER_SOURCE) break;
    }
    return stations;
}

}  // namespace

// A letter is capitalised when the character before it is not a letter, so "hip hop" gives "Hip
// Hop", but "80s" gives "80S" and "rock'n'roll" gives "Rock'N'Roll". next_code_point moves i on,
// which is why the loop has no step of its own.
std::string title_case(std::string_view text) {
    std::string out;
    bool after_letter = false;
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = base::next_code_point(text, i);
        const bool letter = u_isalpha(UChar32(cp));
        char32_t mapped = cp;
        if (letter)
            mapped =
                after_letter ? char32_t(u_tolower(UChar32(cp))) : char32_t(u_totitle(UChar32(cp)));
        base::append_utf8(out, mapped);
        after_letter = letter;
    }
    return out;
}

std::string radio_browser_query_path(std::string_view query) {
    // "/" stays encoded and a dot-only query is encoded whole, so the query can
    // never add or climb path segments.
    const bool dots_only = !query.empty() && query.find_first_not_of('.') == std::string_view::npos;
    // A query of ".." becomes "%2E%2E", while "a.b" takes the ordinary encoding below.
    if (dots_only) return base::replace_all(query, ".", "%2E");
    return percent_encode(query);
}

std::vector<Station> search_local_stations(std::string_view query) {
    const std::string wanted = casefold(base::trim(query));
    std::vector<Station> found;
    // An empty text is found in any string, so a blank query would otherwise return the whole
    // directory.
    if (wanted.empty()) return found;
    // The loop keeps the temporary list alive, so its stations can be moved out. load_stations
    // runs anew for each search, including its attempt to download.
    for (Station& s : load_stations())
        if (casefold(s.name).find(wanted) != std::string::npos ||
            casefold(s.category).find(wanted) != std::string::npos)
            found.push_back(std::move(s));
    return found;
}

std::vector<Station> search_radio_browser(std::string_view query) {
    base::HttpRequest r;
    r.url = web_service_settings().radio_browser_api + "/json/stations/byname/" +
            radio_browser_query_path(query) + "?hidebroken=true&limit=50";
    r.headers = {{"User-Agent", HTTP_USER_AGENT}};
    const std::string body = open_url(r, 20).body;
    // Invalid text is refused here, not repaired as in shoutcast_get.
    if (!base::is_valid_utf8(body))
        throw base::JsonError("The Radio Browser answer is not valid UTF-8.");
    const json data = base::parse_json(body, base::BomPolicy::Reject);
    std::vector<Station> stations;
    if (!data.is_array()) return stations;
    for (const json& item : data) {
        if (!item.is_object()) continue;
        const std::string name = text_member(item, "name");
        std::string url = text_member(item, "url_resolved");
        // Falls back to the listed address when the resolved one is missing or blank.
        if (url.empty()) url = text_member(item, "url");
        const std::string tags = text_member(item, "tags");
        // Only the first tag becomes the category: "jazz,smooth" gives "Jazz". Without a comma the
        // whole text is taken, and without tags the fixed name below is used.
        std::string category = base::trim(tags.substr(0, tags.find(',')));
        category = category.empty() ? "Online Directory" : title_case(category);
        if (name.empty() || !base::is_web_address(url)) continue;
        stations.push_back(Station{name, category, url, "Radio Browser"});
        // Tested after adding, so the limit counts accepted stations and not skipped entries.
        if (stations.size() == MAX_ONLINE_RESULTS_PER_SOURCE) break;
    }
    return stations;
}

std::vector<Station> search_shoutcast(std::string_view query) {
    const std::string key = require_shoutcast_key();
    return shoutcast_stations(
        shoutcast_get("/legacy/stationsearch", {{"k", key}, {"search", std::string(query)}}),
        "Shoutcast");
}

std::vector<std::string> get_shoutcast_categories() {
    const std::string key = require_shoutcast_key();
    const XmlDocument doc =
        parse_outside_xml(shoutcast_get("/legacy/genrelist", {{"k", key}}), "UTF-8");
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (xmlNode* node : xml_children(xml_root(doc), "genre")) {
        const std::string name = base::trim(xml_attribute(node, "name"));
        // Only exact repeats are dropped; "Rock" and "rock" both stay and end up side by side
        // after the casefolded sort.
        if (!name.empty() && seen.insert(name).second) names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return casefold(a) < casefold(b); });
    return names;
}

// The genre asked for becomes the category of the stations, where search_shoutcast uses a fixed
// name.
std::vector<Station> search_shoutcast_category(std::string_view genre) {
    const std::string key = require_shoutcast_key();
    return shoutcast_stations(
        shoutcast_get("/legacy/genresearch", {{"k", key}, {"genre", std::string(genre)}}),
        std::string(genre));
}

std::vector<Station> search_online_directories(std::string_view query) {
    std::vector<Station> all = search_local_stations(query);
    for (Station& s : search_radio_browser(query)) all.push_back(std::move(s));
    // Tested here because search_shoutcast throws without a key, which would lose the results
    // already gathered.
    if (!web_service_settings().shoutcast_api_key.empty())
        for (Station& s : search_shoutcast(query)) all.push_back(std::move(s));
    std::vector<Station> unique;
    std::set<std::string> seen;
    // The first copy of an address stays, so the station directory wins over Radio Browser, and
    // that over Shoutcast. Case is ignored in the comparison.
    for (Station& s : all)
        if (seen.insert(casefold(s.stream_url)).second) unique.push_back(std::move(s));
    return unique;
}

std::optional<std::string> extract_first_stream_url(std::string_view playlist_text) {
    for (const std::string& raw : base::split_lines(playlist_text)) {
        std::string line = base::trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        const size_t eq = line.find('=');
        // Handles both plain lists and "File1=address" lines. A line that is itself an address is
        // not split, as its "=" belongs to the query. Other keys, such as "Title1", stay whole and
        // fail the address test below.
        if (eq != std::string::npos && !base::is_web_address_any_case(line)) {
            if (base::to_lower_ascii(base::trim(line.substr(0, eq))).rfind("file", 0) == 0)
                line = base::trim(line.substr(eq + 1));
        }
        if (base::is_web_address_any_case(line)) return line;
    }
    return std::nullopt;
}

std::string resolve_playlist_stream_url(const std::string& url) {
    const std::string address = base::trim(url);
    // Anything that is not a web address, such as a local path, comes back trimmed and without a
    // request.
    if (!base::is_web_address_any_case(address)) return address;
    const std::string host = casefold(url_host(address));
    const std::string path = casefold(url_path(address));
    const std::string tunein = casefold(web_service_settings().shoutcast_tunein_host);
    auto ends = [&](const char* s) { return base::iends_with(path, s); };
    // The test for an empty tune-in host is needed because an empty text is found in any host, and
    // each address would then be fetched as a playlist.
    const bool playlist = (!tunein.empty() && host.find(tunein) != std::string::npos) ||
                          ends(".m3u") || ends(".m3u8") || ends(".pls");
    if (!playlist) return address;
    base::HttpRequest r;
    r.url = address;
    r.headers = {{"User-Agent", HTTP_USER_AGENT}};
    // A playlist is small: a longer answer (a stream sent in its place) is read
    // no further than its first 262144 bytes.
    r.max_bytes = 262144;
    r.keep_first_bytes = true;
    const std::string body = open_url(r, 15).body;
    if (auto found = extract_first_stream_url(base::sanitize_utf8(body))) return *found;
    // A playlist without a full web address, for instance one listing only relative names, is
    // handed back as its own address.
    return address;
}

}  // namespace quilmo::media
