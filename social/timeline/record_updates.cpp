/*
 * Finds and changes the copies of a post or an account that sit inside a timeline item kept as
 * JSON. The favourite and boost updates compare each place in an item with a set of identities,
 * such as status_identity_candidates collects, while the poll and replacement updates go by id.
 * The follow functions reduce accounts and user names to sets of keys and match on any shared one.
 * The updates work in place and return whether something matched, even if its state was already
 * right.
 */
#include "social/timeline/record_updates.h"

#include <vector>

#include "base/text.h"
#include "base/url.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Null unless `key` holds an object, so callers can chain lookups without type checks. Adding a
// member to `object` makes the pointer invalid.
Json* record_at(Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

const Json* record_at(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The four places of an item that may hold the post a change is about, deepest
// first, each found again just before its change: adding a member to an object
// moves that object's members, so a pointer taken before would dangle.
template <class Change>
bool visit_places(Json& item, Change&& change) {
    if (!item.is_object()) return false;
    // The |= below does not short-circuit, so a match in one place does not stop the others from
    // being updated.
    bool changed = false;
    if (Json* status = record_at(item, "status"))
        if (Json* boost = record_at(*status, "reblog")) changed |= change(*boost);
    if (Json* status = record_at(item, "status")) changed |= change(*status);
    if (Json* boost = record_at(item, "reblog")) changed |= change(*boost);
    changed |= change(item);
    return changed;
}

// One shared identity is enough. Empty values are skipped, so a place without any identity cannot
// match.
bool meets(const Json& place, const std::set<std::string>& candidates) {
    for (const char* key : {"id", "url", "uri"})
        if (const std::string value = id_member(place, key);
            !value.empty() && candidates.count(value))
            return true;
    return false;
}

bool flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A viewer entry counts when it holds anything but null, false or "".
bool viewer_set(const Json& place, const char* key) {
    const Json* viewer = record_at(place, "viewer");
    if (!viewer) return false;
    const auto it = viewer->find(key);
    if (it == viewer->end() || it->is_null()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_string()) return !it->get<std::string>().empty();
    return true;
}

// The count moves just when the state changes, so repeating an update does not count twice. A
// missing or non-integer count starts at 0: setting the state gives 1, and clearing it stays at 0.
void move_count(Json& place, const char* key, bool now, bool was) {
    if (now == was) return;
    long long count = 0;
    if (const auto it = place.find(key); it != place.end() && it->is_number_integer())
        count = it->get<long long>();
    count = now ? count + 1 : std::max(0LL, count - 1);
    place[key] = count;
}

// "@cat@host" yields itself, "cat@host" and "cat". A value made of @ signs alone adds just itself,
// because the search finds nothing and the min turns that into an empty rest.
void add_handle_keys(std::set<std::string>& keys, const std::string& value) {
    if (value.empty()) return;
    keys.insert(value);
    const std::string bare = value.substr(std::min(value.find_first_not_of('@'), value.size()));
    if (bare.empty()) return;
    keys.insert(bare);
    keys.insert(bare.substr(0, bare.find('@')));
}

}  // namespace

Json display_status_from_item(const Json& item) {
    if (!item.is_object()) return Json::object();
    const Json* post = &item;
    // A notification carries its post under "status"; one without a post gives an empty object.
    if (item.contains("notification")) post = record_at(item, "status");
    if (!post) return Json::object();
    if (const Json* boost = record_at(*post, "reblog")) return *boost;
    return *post;
}

std::set<std::string> status_identity_candidates(const Json& item) {
    std::set<std::string> candidates;
    const auto add = [&](const std::string& text) {
        if (std::string trimmed = base::python_strip(text); !trimmed.empty())
            candidates.insert(std::move(trimmed));
    };
    if (!item.is_object()) return candidates;
    add(startup_item_id(item));
    add(display_item_id(item));
    add(timeline_item_identity(item));
    const Json* post = item.contains("notification") ? record_at(item, "status") : &item;
    if (!post) return candidates;
    // A boost and the post inside it both give their ids, so the set matches the post whether
    // another item holds it alone or boosted.
    for (const Json* place : {post, record_at(*post, "reblog")})
        if (place)
            for (const char* key : {"id", "url", "uri"}) add(id_member(*place, key));
    return candidates;
}

bool update_favourite_state_in_item(Json& item, const std::set<std::string>& candidates,
                                    bool favourited, const Json* updated) {
    return visit_places(item, [&](Json& place) {
        if (!meets(place, candidates)) return false;
        // Read before the merge below can overwrite the old flags.
        const bool was = flag(place, "favourited") || flag(place, "favorited");
        // A full updated post brings its own counts, so moving the count as well could add the
        // change twice. Members it lacks are kept, and the flags set afterwards win over the ones
        // it carries.
        if (updated && updated->is_object())
            for (const auto& [key, value] : updated->items()) place[key] = value;
        else
            move_count(place, "favourites_count", favourited, was);
        place["favourited"] = favourited;
        place["favorited"] = favourited;
        // Looked up after the members above are added, as those may move or replace the viewer
        // object.
        if (Json* viewer = record_at(place, "viewer")) (*viewer)["like"] = favourited;
        return true;
    });
}

bool update_boost_state_in_item(Json& item, const std::set<std::string>& candidates, bool boosted) {
    return visit_places(item, [&](Json& place) {
        if (!meets(place, candidates)) return false;
        const bool was =
            flag(place, "reblogged") || flag(place, "reposted") || viewer_set(place, "repost");
        // Has to come before the flags are set and uses `was` from the old state: boosting an
        // unboosted post with count 4 gives 5, and boosting it again leaves 5.
        move_count(place, "reblogs_count", boosted, was);
        place["reblogged"] = boosted;
        place["reposted"] = boosted;
        if (Json* viewer = record_at(place, "viewer")) (*viewer)["repost"] = boosted;
        return true;
    });
}

bool update_status_poll_in_item(Json& item, const std::string& post_id, const std::string& poll_id,
                                const Json& poll) {
    if (!poll.is_object()) return false;
    return visit_places(item, [&](Json& place) {
        const Json* old = record_at(place, "poll");
        // Either id is enough, and an empty one matches nothing. The post id can add a poll to a
        // place that has none, while the poll id also reaches copies under another post id.
        const bool by_post = !post_id.empty() && id_member(place, "id") == post_id;
        const bool by_poll = !poll_id.empty() && old && id_member(*old, "id") == poll_id;
        if (!by_post && !by_poll) return false;
        place["poll"] = poll;
        return true;
    });
}

bool replace_status_in_item(Json& item, const std::string& post_id, const Json& post) {
    if (!item.is_object()) return false;
    // Unlike visit_places, this stops at the first match. The boosted post is tried before the
    // item around it, so a match there leaves the boost's own members alone.
    if (Json* boost = record_at(item, "reblog"); boost && id_member(*boost, "id") == post_id) {
        *boost = post;
        return true;
    }
    if (id_member(item, "id") == post_id) {
        // Starting from an empty object drops old members that the new post no longer has.
        item = Json::object();
        for (const auto& [key, value] : post.items()) item[key] = value;
        return true;
    }
    if (Json* status = record_at(item, "status")) {
        if (Json* boost = record_at(*status, "reblog");
            boost && id_member(*boost, "id") == post_id) {
            *boost = post;
            return true;
        }
        if (id_member(*status, "id") == post_id) {
            *status = post;
            return true;
        }
    }
    return false;
}

// For a boost this is the account that boosted, since "reblog" is not followed. Items with a
// "_result_type" give an empty string.
std::string cache_item_source_account_id(const Json& item) {
    if (!item.is_object() || item.contains("_result_type")) return "";
    const Json* post = item.contains("notification") ? record_at(item, "status") : &item;
    if (!post) return "";
    const Json* account = record_at(*post, "account");
    return account ? id_member(*account, "id") : "";
}

std::set<std::string> follow_graph_account_keys(const Json& account) {
    std::set<std::string> keys;
    if (!account.is_object()) return keys;
    for (const char* field : {"id", "acct", "username"})
        add_handle_keys(keys,
                        base::to_lower_unicode(base::python_strip(id_member(account, field))));
    const std::string url = base::python_strip(id_member(account, "url"));
    if (!url.empty()) {
        const base::UrlParts parts = base::split_url(url);
        const std::string host = parts.hostname();
        std::string last;
        // Keeps the last non-empty part, so a trailing slash does not matter. A path ending in
        // "/@Cat" gives "cat" and "cat@" with the host, which supplies a full handle even if
        // "acct" has no host.
        for (const auto& segment : base::split(parts.path, '/'))
            if (!segment.empty()) last = segment;
        last =
            base::to_lower_unicode(last.substr(std::min(last.find_first_not_of('@'), last.size())));
        if (!host.empty() && !last.empty()) {
            keys.insert(last);
            keys.insert(last + "@" + host);
        }
    }
    keys.erase("");
    return keys;
}

// The names in an account's keys are lower case, so `keys` should come from
// follow_graph_account_keys or user_name_keys, not from raw handles.
bool follow_graph_account_matches_keys(const Json& account, const std::set<std::string>& keys) {
    for (const auto& key : follow_graph_account_keys(account))
        if (keys.count(key)) return true;
    return false;
}

std::set<std::string> user_name_keys(const std::string& user_name) {
    std::string name = base::python_strip(user_name);
    // "@Cat@Host" gives "cat@host" and "cat"; blank input or @ signs alone give no keys.
    name = base::casefold(name.substr(std::min(name.find_first_not_of('@'), name.size())));
    std::set<std::string> keys;
    if (name.empty()) return keys;
    keys.insert(name);
    if (std::string part = name.substr(0, name.find('@')); !part.empty()) keys.insert(part);
    return keys;
}

bool update_user_result_following_in_item(Json& item, const std::set<std::string>& keys,
                                          bool following) {
    if (!item.is_object() || id_member(item, "_result_type") != "user") return false;
    Json* account = record_at(item, "account");
    if (!account || !follow_graph_account_matches_keys(*account, keys)) return false;
    (*account)["_relationship_following"] = following;
    if (Json* viewer = record_at(*account, "viewer"); viewer) {
        if (!following)
            (*viewer)["following"] = false;
        else if (!viewer_set(*account, "following"))
            (*viewer)["following"] = true;
    }
    return true;
}

}  // namespace quilmo::social
