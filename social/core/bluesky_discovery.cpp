// Finding accounts through the Bluesky client: suggested follows for an actor,
// and accounts for an interest ranked from profiles, posts and starter packs.
#include <algorithm>
#include <map>

#include "base/text.h"
#include "social/core/bluesky_client.h"
#include "social/core/bluesky_fields.h"

namespace quilmo::social {

using namespace bluesky_fields;

// The actor's own suggestions come first and the general ones step in when there are none; a blank
// actor goes straight to the general ones. Only an empty answer leads to the fallback: an
// exception from request reaches the caller.
std::vector<Json> BlueskyClient::suggested_follows_for_actor(const std::string& actor, int limit) {
    // Held between 1 and 100 for the request: 0 asks for 1, 500 for 100. The answer is not cut
    // afterwards.
    const std::string count = std::to_string(std::clamp(limit, 1, 100));
    auto general = [&] {
        const Json answer = request("app.bsky.actor.getSuggestions", "GET", Form{{"limit", count}})
                                .value_or(Json());
        auto found = objects_in(answer, "actors");
        if (found.empty()) found = objects_in(answer, "suggestions");
        return found;
    };
    std::vector<Json> found;
    const std::string who = base::trim(actor);
    if (who.empty()) {
        found = general();
    } else {
        const Json answer = request("app.bsky.graph.getSuggestedFollowsByActor", "GET",
                                    Form{{"actor", who}, {"limit", count}})
                                .value_or(Json());
        found = objects_in(answer, "suggestions");
        if (found.empty()) found = objects_in(answer, "actors");
        if (found.empty()) found = general();
    }
    std::vector<Json> accounts;
    for (const auto& profile : found) accounts.push_back(profile_to_account(profile));
    return accounts;
}

std::vector<Json> BlueskyClient::search_starter_packs(const std::string& query, int limit) {
    const Json answer =
        request("app.bsky.graph.searchStarterPacks", "GET",
                Form{{"q", query}, {"limit", std::to_string(std::clamp(limit, 1, 25))}})
            .value_or(Json());
    return objects_in(answer, "starterPacks");
}

std::string BlueskyClient::starter_pack_name(const Json& pack) {
    // Tried in this order; a name of spaces alone counts as missing, so the next one gets its
    // turn.
    for (const std::string& name : {text_of(member(pack, "record"), "name"), text_of(pack, "name"),
                                    text_of(pack, "displayName")}) {
        const std::string trimmed = base::trim(name);
        if (!trimmed.empty()) return trimmed;
    }
    return "";
}

std::vector<Json> BlueskyClient::starter_pack_profiles(const Json& pack) {
    // Even an empty profiles array is taken as the answer, with no request.
    if (pack.contains("profiles") && pack["profiles"].is_array())
        return objects_in(pack, "profiles");
    std::string uri = text_of(pack, "uri");
    if (uri.empty()) uri = text_of(pack, "starterPack");
    if (uri.empty()) return {};
    const Json answer = request("app.bsky.graph.getStarterPack", "GET", Form{{"starterPack", uri}})
                            .value_or(Json());
    // Covers a null answer too, since contains is false on it.
    if (!answer.contains("profiles") || !answer["profiles"].is_array())
        throw std::runtime_error("The starter pack lists no profiles.");
    return objects_in(answer, "profiles");
}

std::vector<Json> BlueskyClient::suggested_follows_for_interest(const std::string& subject,
                                                                int limit) {
    const std::string topic = base::trim(subject);
    if (topic.empty()) return {};
    std::vector<Json> ranked;
    std::map<std::string, size_t> index;
    // Merges one find into ranked: a new account is appended, a known one has its score raised. A
    // profile match, one post and one starter pack come to 100 + 20 + 60 = 180.
    auto add = [&](const Json& object, int score, const std::string& reason) {
        // A Bluesky profile is told by one of these keys and gets mapped; anything else is taken
        // as a record already mapped.
        const bool raw =
            object.contains("did") || object.contains("handle") || object.contains("displayName");
        Json account = raw ? profile_to_account(object) : object;
        // The id, else acct, else username, casefolded so that a difference in case does not split
        // one account in two. An account with none of them is dropped.
        std::string key = text_of(account, "id");
        if (key.empty()) key = text_of(account, "acct");
        if (key.empty()) key = text_of(account, "username");
        key = base::casefold(key);
        if (key.empty()) return;
        const auto seen = index.find(key);
        if (seen == index.end()) {
            account["_discovery_score"] = score;
            account["_discovery_reason"] = reason;
            // Taken before push_back, so it equals the new element's position. A position stays
            // right when the vector grows; a pointer would not.
            index[key] = ranked.size();
            ranked.push_back(std::move(account));
            return;
        }
        Json& stored = ranked[seen->second];
        stored["_discovery_score"] = stored["_discovery_score"].get<int>() + score;
        std::vector<std::string> reasons;
        for (const auto& piece : base::split(stored["_discovery_reason"].get<std::string>(), ';')) {
            const std::string trimmed = base::trim(piece);
            if (!trimmed.empty()) reasons.push_back(trimmed);
        }
        // Repeats add score but no text: an author with three matching posts gains 60 and one
        // reason. Only the first three different reasons are kept.
        if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(reason);
        if (reasons.size() > 3) reasons.resize(3);
        stored["_discovery_reason"] = base::join(reasons, "; ");
    };
    // Outside any try, so an error here ends the method. The posts and packs below only add to the
    // result, and their errors leave what was found so far.
    for (const auto& account : search_accounts(topic, 50)) add(account, 100, "Profile match");
    try {
        const Json posts =
            request("app.bsky.feed.searchPosts", "GET", Form{{"q", topic}, {"limit", "50"}})
                .value_or(Json());
        for (const auto& post : objects_in(posts, "posts"))
            if (post.contains("author") && post["author"].is_object())
                add(post["author"], 20, "Posted about this subject");
    } catch (...) {
    }
    try {
        for (const auto& pack : search_starter_packs(topic, 8)) {
            const std::string name = starter_pack_name(pack);
            auto members = starter_pack_profiles(pack);
            if (members.size() > 25) members.resize(25);
            for (const auto& profile : members)
                add(profile, 60, name.empty() ? "Starter pack" : "Starter pack: " + name);
        }
    } catch (...) {
    }
    // Highest score first, equal scores by casefolded name. The sort moves the elements, so the
    // positions in index no longer hold and add must not be called after it.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Json& a, const Json& b) {
        const int sa = a["_discovery_score"].get<int>(), sb = b["_discovery_score"].get<int>();
        if (sa != sb) return sa > sb;
        auto name = [](const Json& account) {
            std::string n = text_of(account, "display_name");
            if (n.empty()) n = text_of(account, "acct");
            return base::casefold(n);
        };
        return name(a) < name(b);
    });
    // Cut only after the sort, so the lowest go. A limit of zero or less gives an empty list.
    if (int(ranked.size()) > limit) ranked.resize(size_t(std::max(0, limit)));
    return ranked;
}

}  // namespace quilmo::social
