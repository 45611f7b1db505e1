/*
 * Reads identities, types and dates out of loosely shaped JSON records and uses them to merge,
 * filter, sort and cut lists of items. The small readers answer with an empty text or a null
 * pointer for a missing or mistyped member, so the identity functions can try one source after
 * another. Those identities then drive the duplicate checks in merging and sorting, and the key
 * search behind the display window. Merging, filtering, sorting and cutting pass on the same
 * shared records rather than copies. Nothing is kept between calls.
 */
#include "social/timeline/timeline_items.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "base/text.h"
#include "social/core/constants.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

// The result points into `object`, so it holds only while that object lives and is not
// restructured. A missing member, a JSON null and a plain text all give null.
const Json* record_member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// An empty `reblog` object counts as no boost, just like a null one, so callers never take
// identity or date from a boost without content.
const Json* boosted_post(const Json& post) {
    const Json* boost = record_member(post, "reblog");
    return boost && !boost->empty() ? boost : nullptr;
}

// The prefix keeps a scheduled row apart from a post with the same number: id 42 becomes
// "scheduled:42". Both the `_result_type` marker and the nested record with an id are needed, else
// the text is empty.
std::string scheduled_id(const Json& item) {
    if (!item.is_object()) return "";
    const auto type = item.find("_result_type");
    if (type == item.end() || !type->is_string() || *type != "scheduled") return "";
    const Json* scheduled = record_member(item, "scheduled");
    if (!scheduled) return "";
    const std::string id = id_member(*scheduled, "id");
    return id.empty() ? "" : "scheduled:" + id;
}

std::string text_or_id(const Json& object, const char* key) {
    return base::python_strip(id_member(object, key));
}

// Reads a number or numeric text, with 0 standing for "no usable value". With fallback 100 and
// highest 400, "250" gives 250, 10 is raised to 40, 900 is cut to 400, and "12a", a boolean or a
// missing member gives 100.
int limit_setting(const Json& settings, const char* key, int fallback, int highest) {
    long long value = 0;
    if (settings.is_object()) {
        const auto it = settings.find(key);
        if (it != settings.end()) {
            if (it->is_number_integer()) {
                value = it->get<long long>();
            } else if (it->is_number_unsigned()) {
                value = (long long)std::min<unsigned long long>(it->get<unsigned long long>(),
                                                                1u << 30);
            } else if (it->is_number_float()) {
                const double d = it->get<double>();
                // Bounded before the cast, because converting a double outside the integer's range
                // is undefined; infinities and NaN become 0 and so take the fallback.
                value = std::isfinite(d) ? (long long)std::clamp(d, -1e9, 1e9) : 0;
            } else if (it->is_string()) {
                const std::string text = base::python_strip(it->get<std::string>());
                try {
                    size_t used = 0;
                    value = std::stoll(text, &used);
                    // `stoll` stops quietly at the first character it can't read, so "100 posts"
                    // would pass as 100 without this length check. Text with no number or one too
                    // large throws instead and ends as 0 too.
                    if (used != text.size()) value = 0;
                } catch (...) {
                    value = 0;
                }
            }
        }
    }
    // Must come before the clamp, which would otherwise turn an absent setting into 40 instead of
    // the fallback.
    if (value == 0) value = fallback;
    return int(std::clamp<long long>(value, 40, highest));
}

}  // namespace

TimelineItem make_item(Json value) { return std::make_shared<Json>(std::move(value)); }

TimelineItems items_from_json(const Json& array) {
    TimelineItems items;
    if (!array.is_array()) return items;
    items.reserve(array.size());
    for (const auto& element : array) items.push_back(make_item(element));
    return items;
}

TimelineItems items_from_json(Json&& array) {
    TimelineItems items;
    if (!array.is_array()) return items;
    items.reserve(array.size());
    // Each element is left as a JSON null in the caller's array, which keeps its length but not
    // its content.
    for (auto& element : array) items.push_back(make_item(std::move(element)));
    return items;
}

// Null pointers are left out, so the array can be shorter than the list; an empty list gives an
// empty array, not a JSON null.
Json items_to_json(const TimelineItems& items) {
    Json array = Json::array();
    for (const auto& item : items)
        if (item) array.push_back(*item);
    return array;
}

// Later edits through the original's shared pointers don't reach these records, so the two lists
// can be used on different threads. Null pointers are dropped.
TimelineItems deep_copy(const TimelineItems& items) {
    TimelineItems copy;
    copy.reserve(items.size());
    for (const auto& item : items)
        if (item) copy.push_back(make_item(*item));
    return copy;
}

bool is_record(const TimelineItem& item) { return item && item->is_object(); }

// The id 42 and the id "42" give the same text and so compare as equal. Fractions, booleans, nulls
// and missing members give an empty text, which callers treat as no id.
std::string id_member(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    return "";
}

// The item's own id comes before its status's, so a boost answers with the boost's id, not that of
// the post inside it.
std::string startup_item_id(const Json& item) {
    if (!item.is_object()) return "";
    if (std::string scheduled = scheduled_id(item); !scheduled.empty()) return scheduled;
    if (std::string own = id_member(item, "id"); !own.empty()) return own;
    if (const Json* status = record_member(item, "status")) return id_member(*status, "id");
    return "";
}

// Names the post a reader sees: {id: 7, reblog: {id: 3}} gives "3", where startup_item_id gives
// "7". A wrapper with a notification but no status record has no such post and gives an empty
// text.
std::string display_item_id(const Json& item) {
    if (!item.is_object()) return "";
    if (std::string scheduled = scheduled_id(item); !scheduled.empty()) return scheduled;
    const Json* post = item.contains("notification") ? record_member(item, "status") : &item;
    if (!post) return "";
    if (const Json* boost = boosted_post(*post)) return id_member(*boost, "id");
    return id_member(*post, "id");
}

// A notification's id wins over its post's, so two notifications about one post remain two rows.
// Later sources are tried only while the earlier ones are empty.
std::string timeline_item_identity(const Json& item) {
    if (!item.is_object()) return "";
    if (const Json* notification = record_member(item, "notification")) {
        if (std::string id = id_member(*notification, "id"); !id.empty()) return id;
    }
    if (std::string scheduled = scheduled_id(item); !scheduled.empty()) return scheduled;
    if (std::string id = startup_item_id(item); !id.empty()) return id;
    return display_item_id(item);
}

// A boost and the post it boosts get the same identity, since each key is read from the boosted
// post first and from the outer one only if that is empty. The key order matters too: a `uri` on
// either record is preferred to a `url`, and the `id` comes last.
std::string canonical_status_identity(const Json& status) {
    if (!status.is_object()) return "";
    const Json* boost = boosted_post(status);
    const Json& shown = boost ? *boost : status;
    for (const char* key : {"uri", "url", "id"}) {
        std::string value = text_or_id(shown, key);
        if (value.empty()) value = text_or_id(status, key);
        if (!value.empty()) return "status:" + value;
    }
    return "";
}

std::string united_timeline_item_identity(const Json& item) {
    if (!item.is_object()) return "";
    const Json* notification = record_member(item, "notification");
    // A bare notification, with no wrapper around it, is recognised by its own `type` member.
    if (!notification && item.contains("type")) notification = &item;
    const Json* status = record_member(item, "status");
    if (notification) {
        const Json* post = status ? status : record_member(*notification, "status");
        const auto type = notification->find("type");
        const bool mention = type != notification->end() && type->is_string() && *type == "mention";
        // A mention takes the identity of its post, so the same post arriving from another source
        // folds into it. Other notification types keep their own "notification:" identity and stay
        // beside the post they concern.
        if (mention && post && !post->empty()) {
            if (std::string canonical = canonical_status_identity(*post); !canonical.empty())
                return canonical;
        }
        if (std::string id = id_member(*notification, "id"); !id.empty())
            return "notification:" + id;
    }
    if (std::string canonical = canonical_status_identity(status ? *status : item);
        !canonical.empty())
        return canonical;
    if (std::string identity = timeline_item_identity(item); !identity.empty())
        return "item:" + identity;
    return "";
}

// Gives every form under which a position may have been stored, without repeats. For {id: 7,
// reblog: {id: 3, uri: "U"}} the keys are "7", "3" and "status:U".
std::vector<std::string> timeline_item_position_keys(const Json& item) {
    std::vector<std::string> keys;
    for (std::string key : {timeline_item_identity(item), display_item_id(item),
                            startup_item_id(item), united_timeline_item_identity(item)}) {
        key = base::python_strip(key);
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    }
    return keys;
}

// A record without an identity still adds an empty text, while an entry that is no record adds
// nothing, so indexes match the input only when every entry is a record.
std::vector<std::string> timeline_item_identities(const TimelineItems& items) {
    std::vector<std::string> identities;
    for (const auto& item : items)
        if (is_record(item)) identities.push_back(timeline_item_identity(*item));
    return identities;
}

std::string cached_item_notification_type(const Json& item) {
    if (const Json* notification = record_member(item, "notification")) {
        // A `type` present on the notification settles the answer even when it isn't text; the
        // item's own `type` is read only if the notification has none.
        if (const auto type = notification->find("type"); type != notification->end())
            return type->is_string() ? type->get<std::string>() : "";
    }
    if (!item.is_object()) return "";
    const auto type = item.find("type");
    return type != item.end() && type->is_string() ? type->get<std::string>() : "";
}

bool cache_item_matches_area(std::string_view timeline, const Json& item) {
    if (timeline == "Mentions" || timeline == "Notifications") {
        const std::string type = cached_item_notification_type(item);
        const bool mention = type == "reply" || type == "mention";
        // An item without a type belongs to neither of the two timelines.
        return timeline == "Mentions" ? mention : !type.empty() && !mention;
    }
    return true;
}

std::pair<TimelineItems, int> clean_cache_items_for_area(std::string_view timeline,
                                                         const TimelineItems& items) {
    std::pair<TimelineItems, int> result{{}, 0};
    for (const auto& item : items) {
        if (result.first.size() >= size_t(MAX_CACHED_ITEMS_PER_TIMELINE)) break;
        if (is_record(item) && cache_item_matches_area(timeline, *item))
            result.first.push_back(item);
        else
            ++result.second;
    }
    return result;
}

// Fresh records go first so that they win over cached ones: fresh 5, 4 and cached 4, 3 give 5, 4,
// 3 with the fresh 4.
TimelineItems merge_timeline_items(const TimelineItems& fresh, const TimelineItems& cached) {
    TimelineItems merged;
    std::unordered_set<std::string> seen;
    for (const TimelineItems* list : {&fresh, &cached}) {
        for (const auto& item : *list) {
            if (merged.size() >= size_t(MAX_CACHED_ITEMS_PER_TIMELINE)) return merged;
            if (!is_record(item)) continue;
            const std::string identity = timeline_item_identity(*item);
            if (!identity.empty() && !seen.insert(identity).second) continue;
            merged.push_back(item);
        }
    }
    return merged;
}

// The order of the items decides, not the order of the keys: an earlier item matching the last key
// beats a later item matching the first.
int timeline_position_index_in_items(const TimelineItems& items,
                                     const std::vector<std::string>& keys) {
    std::set<std::string> wanted;
    for (const auto& key : keys)
        if (!key.empty()) wanted.insert(key);
    if (wanted.empty()) return -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!is_record(items[i])) continue;
        for (const auto& key : timeline_item_position_keys(*items[i]))
            if (wanted.count(key)) return int(i);
    }
    return -1;
}

TimelineItems display_window(const TimelineItems& items,
                             const std::vector<std::string>& target_keys, int limit) {
    const long length = long(items.size());
    if (length <= limit) return items;
    const int target = timeline_position_index_in_items(items, target_keys);
    long start = 0;
    // With 5000 items, a limit of 2000 and the target at 2500, the window starts at 1500. With
    // 3000 items the start is held to 1000, so the window still fills up. No match gives -1, which
    // leaves the start at 0.
    if (target >= limit) start = std::max(0L, std::min(long(target) - limit / 2, length - limit));
    return TimelineItems(items.begin() + start, items.begin() + start + limit);
}

// A notification is dated by itself, not by its post. A boost takes the date of the boosted post,
// and its own only when that one is empty.
std::string timeline_item_date_text(const Json& item) {
    if (!item.is_object()) return "";
    const auto created = [](const Json& object) {
        const auto it = object.find("created_at");
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (const Json* notification = record_member(item, "notification"))
        return created(*notification);
    if (item.contains("type") && item.contains("created_at")) return created(item);
    const Json* status = record_member(item, "status");
    const Json& post = status ? *status : item;
    if (const Json* boost = boosted_post(post)) {
        if (std::string date = created(*boost); !date.empty()) return date;
    }
    return created(post);
}

TimelineItems sort_unified_items(const TimelineItems& items) {
    std::vector<std::pair<std::string, TimelineItem>> dated;
    for (const auto& item : items)
        if (is_record(item)) dated.emplace_back(timeline_item_date_text(*item), item);
    // Dates are compared as text, which follows time only where they share one layout and time
    // zone. The stable sort keeps arrival order among equal dates, and that decides which of two
    // equally dated duplicates survives below.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        if (a.first.empty() != b.first.empty()) return b.first.empty();
        return a.first > b.first;
    });
    TimelineItems sorted;
    std::unordered_set<std::string> seen;
    for (auto& [date, item] : dated) {
        if (sorted.size() >= size_t(MAX_CACHED_ITEMS_PER_TIMELINE)) break;
        const std::string identity = united_timeline_item_identity(*item);
        // Duplicates are dropped after sorting, so the copy with the latest date text is the one
        // kept.
        if (!identity.empty() && !seen.insert(identity).second) continue;
        sorted.push_back(std::move(item));
    }
    return sorted;
}

int timeline_load_limit(const Json& settings) {
    return limit_setting(settings, "timeline_limit", 100, 400);
}

// Fallback and maximum are both 2000, so the setting can only narrow the window.
int timeline_display_limit(const Json& settings) {
    return limit_setting(settings, "timeline_display_limit", 2000, 2000);
}

}  // namespace quilmo::social
