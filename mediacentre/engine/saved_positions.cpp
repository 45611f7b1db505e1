/*
 * Decides what to remember about an item's playback position and keeps its named bookmarks in the
 * settings map. The position functions are plain arithmetic on milliseconds. The bookmark
 * functions share the "media_bookmarks" object, in which each lookup key holds an array of name
 * and time records. Reading tolerates malformed data and leaves the map as it is, while the
 * writers create the object on demand and replace only the array under their own key.
 */
#include "mediacentre/engine/saved_positions.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/text.h"

namespace quilmo::media {

namespace {

using json = nlohmann::ordered_json;

// Stable, so bookmarks at the same time keep the order in which they were read.
void sort_by_time(std::vector<Bookmark>& bookmarks) {
    std::stable_sort(bookmarks.begin(), bookmarks.end(),
                     [](const Bookmark& a, const Bookmark& b) { return a.time_ms < b.time_ms; });
}

json bookmark_record(const Bookmark& bookmark) {
    json record = json::object();
    record["name"] = bookmark.name;
    record["time"] = bookmark.time_ms;
    return record;
}

long long whole_time(const json& value) {
    if (!value.is_number()) return 0;
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) && d > 0 ? static_cast<long long>(d) : 0;
    }
    if (value.is_number_unsigned()) return static_cast<long long>(value.get<unsigned long long>());
    return std::max(0LL, value.get<long long>());
}

// Indexing a missing name inserts null, which fails is_object() and is replaced too, so callers
// can index the result by key at once.
json& bookmark_object(UserData& data) {
    if (!data["media_bookmarks"].is_object()) data["media_bookmarks"] = json::object();
    return data["media_bookmarks"];
}

}  // namespace

std::optional<long long> position_to_store(long long elapsed_ms, long long length_ms) {
    if (elapsed_ms < 0) return std::nullopt;
    // The max keeps the threshold from going negative for items shorter than NEAR_END_MS. At a
    // length of 60000 the threshold is 55000: 54999 is stored as it is, 55000 becomes 0. An
    // unknown length skips this test.
    if (length_ms > 0 && elapsed_ms >= std::max(0LL, length_ms - NEAR_END_MS)) return 0;
    return elapsed_ms;
}

std::optional<int> podcast_progress_percent(long long elapsed_ms, long long length_ms, bool ended) {
    if (elapsed_ms <= 0 || length_ms <= 0) return std::nullopt;
    if (ended || elapsed_ms >= std::max(0LL, length_ms - NEAR_END_MS)) return 100;
    // 25000 of 200000 ms is 12.5 and gives 12; 75000 of 200000 is 37.5 and gives 38.
    const double percent =
        std::nearbyint(static_cast<double>(elapsed_ms) / static_cast<double>(length_ms) * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::vector<Bookmark> read_bookmarks(const UserData& data, const std::vector<std::string>& keys,
                                     bool* merged) {
    if (merged) *merged = false;
    std::vector<Bookmark> out;
    const auto all = data.find("media_bookmarks");
    if (keys.empty() || all == data.end() || !all->is_object()) return out;
    std::set<std::pair<std::string, long long>> seen;
    // Key order decides between duplicates: the record under the earlier key wins and its spelling
    // of the name is kept.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto records = all->find(keys[k]);
        if (records == all->end() || !records->is_array()) continue;
        for (const json& record : *records) {
            if (!record.is_object()) continue;
            const auto name_value = record.find("name");
            std::string name;
            // A name that is not a string is shown as its JSON text, so the number 12 becomes
            // "12".
            if (name_value != record.end())
                name = base::trim(name_value->is_string() ? name_value->get<std::string>()
                                                          : name_value->dump());
            if (name.empty()) continue;
            const auto time_value = record.find("time");
            const long long time = time_value == record.end() ? 0 : whole_time(*time_value);
            if (!seen.emplace(base::casefold(name), time).second) continue;
            out.push_back({name, time});
            // Reached only by records that passed the duplicate test, so a later key holding
            // nothing but copies does not count as merged.
            if (k > 0 && merged) *merged = true;
        }
    }
    sort_by_time(out);
    return out;
}

// Replaces the whole array and stores the order given; sorting is left to read_bookmarks.
void store_bookmarks(UserData& data, const std::string& key,
                     const std::vector<Bookmark>& bookmarks) {
    json records = json::array();
    for (const Bookmark& bookmark : bookmarks) records.push_back(bookmark_record(bookmark));
    bookmark_object(data)[key] = std::move(records);
}

void add_bookmark(UserData& data, const std::string& key, const Bookmark& bookmark) {
    json& all = bookmark_object(data);
    if (!all.contains(key) || !all[key].is_array()) all[key] = json::array();
    // Other records stay as stored; the reader cleans them.
    std::vector<json> kept;
    const std::string folded = base::casefold(bookmark.name);
    for (const json& record : all[key]) {
        const bool same = record.is_object() && record.contains("name") &&
                          record["name"].is_string() &&
                          base::casefold(base::trim(record["name"].get<std::string>())) == folded;
        if (!same) kept.push_back(record);
    }
    kept.push_back(bookmark_record(bookmark));
    auto time_of = [](const json& record) {
        return record.is_object() && record.contains("time") ? whole_time(record["time"]) : 0;
    };
    // A record without a usable time sorts as 0, so it moves to the front instead of being lost.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const json& a, const json& b) { return time_of(a) < time_of(b); });
    all[key] = json(kept);
}

}  // namespace quilmo::media
