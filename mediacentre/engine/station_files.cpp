/*
 * Loads and saves the station directory, the podcast feeds and the playlists as JSON, and merges
 * feeds from ini text into the saved ones. Reads of the user's files go through read_list_file and
 * writes through save_list_file, and the two share stuck_files: a read that leaves an unusable
 * file in place marks it, and saves to it are refused until a later read finds it writable.
 * Loading drops entries without the needed fields. Feeds and playlists are sorted by casefolded
 * name on loading and again on saving.
 */
#include "mediacentre/engine/station_files.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/web_access.h"
#include "shell/data_files.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// A value as text: text itself, numbers and flags as JSON writes them, null as nothing.
std::string value_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    // Lists and objects give empty text as well, so a nested value where a title belongs fails the
    // callers' emptiness tests, while a title stored as the number 1984 reads as "1984".
    if (v.is_null() || v.is_structured()) return {};
    return base::to_python_json(v, {-1});
}

std::string member_text(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? std::string() : value_text(*it);
}

// This overload throws on failure, unlike the error-code form in read_list_file. load_station_json
// calls it outside its try block, so a missing data folder is reported to the caller instead of
// leading to a saved copy.
void ensure_data_folder() { fs::create_directories(data_paths().user_data_dir); }

// Files found unusable that could not be moved aside: nothing may write over them.
std::mutex stuck_guard;
// Holds full paths and is touched only under stuck_guard. It lives in memory and starts empty, so
// a file is guarded only once it has been read in this run; load before saving.
std::set<std::string> stuck_files;

// Reads a list file through the data road: an unusable one is set aside and its
// notice handed back once.
shell::DataFileRead read_list_file(const fs::path& file, shell::JsonShape shape,
                                   std::string* notice) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    shell::DataFileRead read = shell::read_json_data_file(file, {shape});
    const std::string said = shell::set_aside_notice(read);
    // Overwritten on each read, also with an empty sentence, so an old notice does not linger in
    // the caller's string.
    if (notice) *notice = said;
    const std::lock_guard hold(stuck_guard);
    // The mark follows the latest read: a file that has become writable again is released here,
    // and saving works from then on.
    if (read.writable())
        stuck_files.erase(file.string());
    else
        stuck_files.insert(file.string());
    return read;
}

// A refusal comes back as a failed SaveResult and is not thrown, so callers have to look at the
// result.
shell::SaveResult save_list_file(const fs::path& file, const json& value,
                                 const base::JsonWriteOptions& options) {
    {
        // The inner block releases the lock before the disk write, so a slow write does not hold
        // up reads of other lists.
        const std::lock_guard hold(stuck_guard);
        if (stuck_files.contains(file.string()))
            return shell::SaveResult::failure(
                file, file.filename().string() +
                          " could not be read and was left as it is, so it was not written over.");
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return shell::write_json_data_file(file, value, options);
}

// Logs just the count and the file name, and nothing when no entry was skipped.
void log_skipped(std::size_t skipped, const char* what, const fs::path& file) {
    if (skipped)
        shell::write_diagnostic(std::to_string(skipped) + " " + what + " of " +
                                file.filename().string() + " skipped: not of the stored form.");
}

const base::JsonWriteOptions LIST_FILE{2, false, false, true};
const base::JsonWriteOptions CACHE_FILE{2, false, false, false};

// Titles that differ only in case compare equal, and the stable sort keeps them in their earlier
// order.
void sort_feeds(std::vector<PodcastFeed>& feeds) {
    std::stable_sort(feeds.begin(), feeds.end(), [](const PodcastFeed& a, const PodcastFeed& b) {
        return casefold(a.title) < casefold(b.title);
    });
}

}  // namespace

fs::path station_file() {
    return platform::program_install_folder("QuilmoMediaCentre") / "Data" / "radio_stations.json";
}
std::string remote_station_url() {
    return web_service_settings().maker_server + REMOTE_STATION_PATH;
}
std::string recommended_podcasts_url() {
    return web_service_settings().maker_server + RECOMMENDED_PODCASTS_PATH;
}

// Tries download, cache and shipped file in that order, and returns a JSON array from the first
// that has one. The download is tried on each call, so the cache serves only when it fails.
json load_station_json(std::string* notice) {
    ensure_data_folder();
    const fs::path cache = data_paths().cached_station_file;
    try {
        json data = base::parse_json(fetch_text(remote_station_url(), 12));
        // Thrown inside the try block, so an answer of the wrong shape falls back to the cache
        // just as a failed download does, and does not overwrite that cache.
        if (!data.is_array()) throw std::runtime_error("Station directory is not a list.");
        // A cache that cannot be written is only logged: the download is in hand.
        static_cast<void>(save_list_file(cache, data, CACHE_FILE));
        // The notice is left untouched on this path, as it is written only when the cache is read.
        // A caller should pass in an empty string.
        return data;
    } catch (const std::exception& e) {
        shell::write_diagnostic("Could not download the station directory; using a saved copy. " +
                                shell::describe_error(e));
    }
    // A damaged cache is set aside and must not hide the shipped list.
    shell::DataFileRead cached = read_list_file(cache, shell::JsonShape::Array, notice);
    // A member of a local object is not moved on return by itself; without std::move the whole
    // list would be copied.
    if (cached.read()) return std::move(cached.value);
    const fs::path shipped = station_file();
    std::error_code ec;
    if (fs::is_regular_file(shipped, ec)) {
        json data = base::parse_json(base::read_file_bytes(shipped));
        if (data.is_array()) return data;
    }
    throw std::runtime_error("Station file not found: " + shipped.string());
}

std::vector<Station> load_stations(std::string* notice) {
    std::vector<Station> stations;
    for (const json& item : load_station_json(notice)) {
        if (!item.is_object()) continue;
        Station s;
        s.name = base::trim(member_text(item, "name"));
        s.category = base::trim(member_text(item, "category"));
        s.stream_url = base::trim(member_text(item, "stream_url"));
        s.source = "Quilmo";
        // A station needs a name, a category and a web address. Others are left out without being
        // counted, unlike the feeds and playlists below.
        if (s.name.empty() || s.category.empty() || !base::is_web_address(s.stream_url)) continue;
        stations.push_back(std::move(s));
    }
    // Sorts by category first and by name within it, both casefolded: "Jazz / Zoo" comes before
    // "news / Alpha".
    std::stable_sort(stations.begin(), stations.end(), [](const Station& a, const Station& b) {
        const std::string ca = casefold(a.category), cb = casefold(b.category);
        if (ca != cb) return ca < cb;
        return casefold(a.name) < casefold(b.name);
    });
    return stations;
}

std::vector<PodcastFeed> load_podcast_feeds(std::string* notice) {
    std::vector<PodcastFeed> feeds;
    const fs::path file = data_paths().podcast_data_file;
    const shell::DataFileRead read = read_list_file(file, shell::JsonShape::Array, notice);
    std::size_t skipped = 0;
    // When nothing could be read, the result is an empty list and not an exception. Saving that
    // list later is still refused if the file could not be moved aside.
    if (read.read())
        for (const json& item : read.value) {
            if (!item.is_object()) {
                ++skipped;
                continue;
            }
            PodcastFeed f{member_text(item, "title"), member_text(item, "url"),
                          member_text(item, "last_seen")};
            // The title is trimmed only for this test and kept as stored, while the address is
            // tested as it stands.
            if (base::trim(f.title).empty() || !base::is_web_address(f.url)) {
                ++skipped;
                continue;
            }
            feeds.push_back(std::move(f));
        }
    log_skipped(skipped, "podcast feeds", file);
    sort_feeds(feeds);
    return feeds;
}

// Sorts a copy, so the caller's list keeps its own order.
shell::SaveResult save_podcast_feeds(const std::vector<PodcastFeed>& feeds) {
    std::vector<PodcastFeed> sorted = feeds;
    sort_feeds(sorted);
    json out = json::array();
    for (const auto& f : sorted)
        out.push_back(json{{"title", f.title}, {"url", f.url}, {"last_seen", f.last_seen}});
    return save_list_file(data_paths().podcast_data_file, out, LIST_FILE);
}

Playlists load_playlists(std::string* notice) {
    Playlists playlists;
    const fs::path file = data_paths().playlist_data_file;
    const shell::DataFileRead read = read_list_file(file, shell::JsonShape::Object, notice);
    std::size_t skipped = 0;
    if (read.read())
        for (auto it = read.value.begin(); it != read.value.end(); ++it) {
            const std::string name = base::trim(it.key());
            if (name.empty() || !it.value().is_array()) {
                ++skipped;
                continue;
            }
            std::vector<std::string> entries;
            for (const json& entry : it.value()) {
                // Entries may be numbers or flags, which become text. Blank ones are dropped
                // without counting, and a playlist left with no entries is still kept.
                std::string text = base::trim(value_text(entry));
                if (!text.empty()) entries.push_back(std::move(text));
            }
            // Trimming can make two keys equal: "Rock" and " Rock " become one playlist, holding
            // the entries of the later key in the place of the earlier one.
            auto existing = std::find_if(playlists.begin(), playlists.end(),
                                         [&](const auto& p) { return p.first == name; });
            if (existing != playlists.end())
                existing->second = std::move(entries);
            else
                playlists.emplace_back(name, std::move(entries));
        }
    log_skipped(skipped, "playlists", file);
    std::stable_sort(playlists.begin(), playlists.end(), [](const auto& a, const auto& b) {
        return casefold(a.first) < casefold(b.first);
    });
    return playlists;
}

shell::SaveResult save_playlists(const Playlists& playlists) {
    Playlists sorted = playlists;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return casefold(a.first) < casefold(b.first);
    });
    json out = json::object();
    // ordered_json keeps the order of insertion, so the sorted order reaches the file. If a name
    // occurs twice, the later entries win.
    for (const auto& [name, entries] : sorted) out[name] = entries;
    return save_list_file(data_paths().playlist_data_file, out, LIST_FILE);
}

std::vector<PodcastFeed> parse_podcast_ini_text(std::string_view text) {
    // Drops a UTF-8 byte order mark, which would otherwise become part of the first line and hide
    // a leading "[" or end up in the first title.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
    std::vector<PodcastFeed> feeds;
    std::vector<std::string> seen;
    for (const std::string& raw : base::split_lines(text)) {
        const std::string line = base::trim(raw);
        // Section headings are passed over, so the feeds of different sections land in one list.
        if (line.empty() || line[0] == '[') continue;
        // Only the first "=" splits, so an address that has its own, such as one ending in
        // "?id=5", stays whole.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string title = base::trim(line.substr(0, eq));
        const std::string url = base::trim(line.substr(eq + 1));
        if (title.empty() || !base::is_web_address(url)) continue;
        const std::string key = casefold(url);
        // The first feed with an address wins; addresses that differ only in case count as the
        // same.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        feeds.push_back(PodcastFeed{title, url, ""});
    }
    return feeds;
}

std::vector<PodcastFeed> merge_podcast_feed_lists(const std::vector<PodcastFeed>& existing,
                                                  const std::vector<PodcastFeed>& added) {
    // Python dict semantics: a later existing feed with the same address replaces
    // the earlier one in its place.
    std::vector<PodcastFeed> merged;
    // Maps a casefolded address to its position in merged. It is used up before sort_feeds runs,
    // as sorting makes the positions stale.
    std::map<std::string, size_t> index;
    for (const auto& f : existing) {
        const std::string key = casefold(f.url);
        if (auto it = index.find(key); it != index.end()) {
            merged[it->second] = f;
        } else {
            index[key] = merged.size();
            merged.push_back(f);
        }
    }
    // A feed already present wins over an added one, so its title and last_seen survive an import.
    // Existing A and B with added a and C give A, B and C.
    for (const auto& f : added) {
        const std::string key = casefold(f.url);
        if (index.count(key)) continue;
        index[key] = merged.size();
        merged.push_back(f);
    }
    sort_feeds(merged);
    return merged;
}

// Returns the feeds found in the ini file, including those already subscribed, and not the merged
// list that is saved.
std::vector<PodcastFeed> import_quilmo_podcast_ini() {
    const fs::path file = platform::map_windows_path(QUILMO_PODCAST_INI);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw std::runtime_error("Podcast file not found: " + file.string());
    const std::vector<PodcastFeed> parsed =
        parse_podcast_ini_text(base::sanitize_utf8(base::read_file_bytes(file)));
    // Loading comes first and also refreshes the mark in stuck_files, so a damaged file that could
    // not be moved aside makes this save fail, and the reason is thrown below.
    const shell::SaveResult saved =
        save_podcast_feeds(merge_podcast_feed_lists(load_podcast_feeds(), parsed));
    if (!saved) throw std::runtime_error(saved.reason());
    return parsed;
}

std::vector<PodcastFeed> import_recommended_podcast_ini() {
    const std::vector<PodcastFeed> parsed =
        parse_podcast_ini_text(fetch_text(recommended_podcasts_url(), 20));
    // An empty result is an error here, whereas import_quilmo_podcast_ini accepts one and saves
    // the existing feeds again.
    if (parsed.empty())
        throw std::runtime_error("No podcast feeds were found in the recommended podcast list.");
    const shell::SaveResult saved =
        save_podcast_feeds(merge_podcast_feed_lists(load_podcast_feeds(), parsed));
    if (!saved) throw std::runtime_error(saved.reason());
    return parsed;
}

}  // namespace quilmo::media
