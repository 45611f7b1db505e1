// Reading through the Bluesky client: the timelines, posts and threads,
// profiles and relationships, the follow graph, blocks and mutes, and search.
#include <algorithm>
#include <functional>

#include "base/text.h"
#include "social/core/bluesky_client.h"
#include "social/core/bluesky_fields.h"

namespace quilmo::social {

using namespace bluesky_fields;

namespace {

// Trims before stripping so that a space in front can't hide the character: " ##cats " with '#'
// becomes "cats". Text made only of that character comes back empty, which hashtag_timeline()
// checks for.
std::string strip_leading(std::string text, char c) {
    text = base::trim(text);
    while (!text.empty() && text[0] == c) text.erase(0, 1);
    return text;
}

}  // namespace

// Picks the endpoint by the area's exact name and builds the rows with the converter that fits the
// answer. An area with no branch here gives an empty list and sends no request.
std::vector<Json> BlueskyClient::timeline(const std::string& area, int limit) {
    const std::string count = std::to_string(limit);
    if (area == "Home") {
        // When request() gives no value, a null Json takes its place, here and in most readers
        // below, so the caller isn't told of the failure separately.
        const Json answer =
            request("app.bsky.feed.getTimeline", "GET", Form{{"limit", count}}).value_or(Json());
        std::vector<Json> rows;
        for (const auto& item : objects_in(answer, "feed"))
            rows.push_back(status_from_feed_item(item));
        return rows;
    }
    if (area == "Notifications" || area == "Mentions") {
        const Json answer =
            request("app.bsky.notification.listNotifications", "GET", Form{{"limit", count}})
                .value_or(Json());
        std::vector<Json> rows;
        for (const auto& item : objects_in(answer, "notifications")) {
            const std::string reason = text_of(item, "reason");
            const bool mention = reason == "reply" || reason == "mention";
            // Both areas read the same endpoint and are split here: replies and mentions go to
            // "Mentions", other reasons to "Notifications". The limit applies before the split, so
            // of 40 items with 12 replies or mentions, "Mentions" gets 12 rows and "Notifications"
            // 28.
            if (mention == (area == "Mentions")) rows.push_back(notification_from_item(item));
        }
        return rows;
    }
    if (area == "Sent") return user_timeline(own_handle(), limit);
    if (area == "Messages") return messages_timeline(limit);
    if (area == "Bookmarks") {
        const Json answer = request("app.bsky.bookmark.getBookmarks", "GET", Form{{"limit", count}})
                                .value_or(Json());
        std::vector<Json> rows;
        if (!answer.is_object()) return rows;
        // The post sits inside the bookmark under "item"; a bookmark where that is absent or not
        // an object gives no row.
        for (const auto& bookmark : objects_in(answer, "bookmarks"))
            if (bookmark.contains("item") && bookmark["item"].is_object())
                rows.push_back(status_from_post(bookmark["item"]));
        return rows;
    }
    if (area == "Favourites") {
        const std::string actor = own_did().empty() ? account_->snapshot().display_name : own_did();
        const Json answer =
            request("app.bsky.feed.getActorLikes", "GET", Form{{"actor", actor}, {"limit", count}})
                .value_or(Json());
        std::vector<Json> rows;
        for (const auto& item : objects_in(answer, "feed"))
            rows.push_back(status_from_feed_item(item));
        return rows;
    }
    return {};
}

// Gives one row per conversation, not per message, and goes through chat_request() instead of
// request(). A conversation without a lastMessage object is left out, so fewer than `limit` rows
// can come back.
std::vector<Json> BlueskyClient::messages_timeline(int limit) {
    const Json answer =
        chat_request("chat.bsky.convo.listConvos", "GET", Form{{"limit", std::to_string(limit)}})
            .value_or(Json());
    std::vector<Json> rows;
    for (const auto& convo : objects_in(answer, "convos"))
        if (convo.contains("lastMessage") && convo["lastMessage"].is_object())
            rows.push_back(message_row(convo));
    return rows;
}

Json BlueskyClient::status(const std::string& id) { return get_post(id); }

// Asks for the thread with no replies and no parents, which leaves just the post itself.
Json BlueskyClient::get_post(const std::string& uri) {
    const Json answer = request("app.bsky.feed.getPostThread", "GET",
                                Form{{"uri", uri}, {"depth", "0"}, {"parentHeight", "0"}})
                            .value_or(Json());
    const Json& post = member(member(answer, "thread"), "post");
    // Without a post the caller still gets an object with the requested id; the empty "cid" tells
    // it apart from a post that was found.
    if (post.empty()) return Json{{"id", uri}, {"cid", ""}};
    return status_from_post(post);
}

// Flattens the thread into reading order: ancestors from the top down, the post itself, then
// replies depth first. For post C under B under A, with replies D (answered by E) and F, the rows
// are A, B, C, D, E, F.
std::vector<Json> BlueskyClient::conversation(const std::string& id) {
    const Json answer = request("app.bsky.feed.getPostThread", "GET",
                                Form{{"uri", id}, {"depth", "20"}, {"parentHeight", "20"}})
                            .value_or(Json());
    const Json& thread = member(answer, "thread");
    std::vector<Json> ancestors;
    // Climbs from the nearest parent upwards until a node has no parent. The pointers refer to
    // nodes that already exist, so `answer` must stay alive until the walk is done. A parent
    // without a post adds no row but doesn't stop the climb.
    for (const Json* node = &member(thread, "parent"); !node->empty();
         node = &member(*node, "parent"))
        if (!member(*node, "post").empty()) ancestors.push_back(status_from_post((*node)["post"]));
    // The climb collected B before A, so the reversed copy puts the oldest post first.
    std::vector<Json> rows(ancestors.rbegin(), ancestors.rend());
    if (!member(thread, "post").empty()) rows.push_back(status_from_post(thread["post"]));
    // A std::function, because the lambda has to call itself by name. A reply without a post adds
    // no row, but its own replies are still visited.
    std::function<void(const Json&)> walk = [&](const Json& node) {
        for (const auto& reply : objects_in(node, "replies")) {
            if (!member(reply, "post").empty()) rows.push_back(status_from_post(reply["post"]));
            walk(reply);
        }
    };
    walk(thread);
    return rows;
}

// Prefers the DID and falls back to the handle while no DID is known.
Json BlueskyClient::verify_credentials() {
    const std::string did = own_did();
    return account_lookup(did.empty() ? own_handle() : did);
}

Json BlueskyClient::account(const std::string& id) { return account_lookup(id); }

Json BlueskyClient::account_lookup(const std::string& actor) {
    return profile_to_account(
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", actor}}).value_or(Json()));
}

// Returns the profile as the server sent it, without profile_to_account(). A failed request gives
// an empty object, not null, so the result can still be used as an object.
Json BlueskyClient::raw_profile() {
    const std::string did = own_did();
    return request("app.bsky.actor.getProfile", "GET",
                   Form{{"actor", did.empty() ? own_handle() : did}})
        .value_or(Json::object());
}

Json BlueskyClient::relationship(const std::string& account_id) {
    const Json profile =
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", account_id}}).value_or(Json());
    // The server puts the follow record's address in viewer.following when the signed-in user
    // follows the account, so any non-empty text there means true.
    return Json{{"following", !text_of(member(profile, "viewer"), "following").empty()}};
}

std::vector<Json> BlueskyClient::user_timeline(const std::string& actor, int limit) {
    const Json answer = request("app.bsky.feed.getAuthorFeed", "GET",
                                Form{{"actor", actor}, {"limit", std::to_string(limit)}})
                            .value_or(Json());
    std::vector<Json> rows;
    for (const auto& item : objects_in(answer, "feed")) rows.push_back(status_from_feed_item(item));
    return rows;
}

std::vector<Json> BlueskyClient::account_statuses(const std::string& account_id, int limit,
                                                  bool pinned) {
    // Pinned posts aren't fetched: asking for them gives an empty list and sends no request.
    if (pinned) return {};
    return user_timeline(account_id, limit);
}

// Follows the server's cursor from page to page until enough accounts are collected, the answer
// isn't an object, or no cursor comes back.
std::vector<Json> BlueskyClient::graph_collection(const std::string& method,
                                                  const std::string& list_member,
                                                  const std::string& actor, int limit) {
    // A limit of 0 means 80 and a negative one becomes 1. For 250, each request asks for 100: two
    // full pages give 200 accounts, and the third is cut off after 50.
    const int wanted = std::max(1, limit == 0 ? 80 : limit);
    const int page = std::min(100, wanted);
    std::vector<Json> accounts;
    std::string cursor;
    while (int(accounts.size()) < wanted) {
        Form params{{"actor", actor}, {"limit", std::to_string(page)}};
        if (!cursor.empty()) params["cursor"] = cursor;
        const Json answer = request(method, "GET", params).value_or(Json());
        if (!answer.is_object()) break;
        for (const auto& profile : objects_in(answer, list_member.c_str())) {
            accounts.push_back(profile_to_account(profile));
            if (int(accounts.size()) >= wanted) break;
        }
        cursor = text_of(answer, "cursor");
        if (cursor.empty()) break;
    }
    if (int(accounts.size()) > wanted) accounts.resize(size_t(wanted));
    return accounts;
}

// Pages like graph_collection(), but for lists that belong to the signed-in user, so no actor is
// sent. A limit of 0 or less returns an empty list without a request.
std::vector<Json> BlueskyClient::paged_list(const std::string& method,
                                            const std::string& list_member, int limit) {
    std::vector<Json> accounts;
    std::string cursor;
    while (int(accounts.size()) < limit) {
        // Asks only for what is still lacking, at most 100 at a time: a limit of 250 asks for 100,
        // 100 and 50 when the pages come back full.
        Form params{{"limit", std::to_string(std::min(100, limit - int(accounts.size())))}};
        if (!cursor.empty()) params["cursor"] = cursor;
        const Json answer = request(method, "GET", params).value_or(Json());
        if (!answer.is_object()) break;
        for (const auto& profile : objects_in(answer, list_member.c_str()))
            accounts.push_back(profile_to_account(profile));
        cursor = text_of(answer, "cursor");
        if (cursor.empty()) break;
    }
    return accounts;
}

std::vector<Json> BlueskyClient::account_following(const std::string& id, int limit) {
    return graph_collection("app.bsky.graph.getFollows", "follows", id, limit);
}
std::vector<Json> BlueskyClient::account_followers(const std::string& id, int limit) {
    return graph_collection("app.bsky.graph.getFollowers", "followers", id, limit);
}
std::vector<Json> BlueskyClient::blocked_accounts(int limit) {
    return paged_list("app.bsky.graph.getBlocks", "blocks", limit);
}
std::vector<Json> BlueskyClient::muted_accounts(int limit) {
    return paged_list("app.bsky.graph.getMutes", "mutes", limit);
}

std::vector<Json> BlueskyClient::search_accounts(const std::string& query) {
    return search_accounts(query, 10);
}

// The limit is forced into 1 to 100 before it is sent, so 0 asks for 1 and 500 asks for 100.
std::vector<Json> BlueskyClient::search_accounts(const std::string& query, int limit) {
    const Json answer =
        request("app.bsky.actor.searchActors", "GET",
                Form{{"q", query}, {"limit", std::to_string(std::clamp(limit, 1, 100))}})
            .value_or(Json());
    std::vector<Json> accounts;
    for (const auto& actor : objects_in(answer, "actors"))
        accounts.push_back(profile_to_account(actor));
    return accounts;
}

// An empty type runs all three searches, and the rows come in the order posts, accounts, hashtag.
// Account and hashtag rows are wrapped with a "_result_type"; posts are added just as
// status_from_post() returns them.
std::vector<Json> BlueskyClient::search(const std::string& query, const std::string& type,
                                        int limit) {
    std::vector<Json> rows;
    if (!type.empty() && type != "statuses" && type != "accounts" && type != "hashtags")
        return rows;
    if (type.empty() || type == "statuses") {
        const Json answer = request("app.bsky.feed.searchPosts", "GET",
                                    Form{{"q", query}, {"limit", std::to_string(limit)}})
                                .value_or(Json());
        for (const auto& post : objects_in(answer, "posts")) rows.push_back(status_from_post(post));
    }
    // Accounts are held to 10 whatever `limit` says. The returned vector lives as long as the
    // loop, so each account can be moved out of it.
    if (type.empty() || type == "accounts")
        for (auto& account : search_accounts(query, 10))
            rows.push_back(Json{{"_result_type", "user"}, {"account", std::move(account)}});
    // The hashtag row is built from the query itself, without a request, so it says nothing about
    // whether posts use the tag. "##cats" gives "cats", and a query of only '#' gives no row.
    if (type.empty() || type == "hashtags") {
        std::string tag = query;
        while (!tag.empty() && tag[0] == '#') tag.erase(0, 1);
        if (!tag.empty())
            rows.push_back(Json{{"_result_type", "hashtag"},
                                {"hashtag", {{"name", tag}, {"url", bluesky_hashtag_link(tag)}}}});
    }
    return rows;
}

// Searches posts for the tag with exactly one '#' in front, however many were passed in. A tag
// that is empty after stripping returns before a request is made.
std::vector<Json> BlueskyClient::hashtag_timeline(const std::string& tag, int limit) {
    const std::string clean = strip_leading(tag, '#');
    if (clean.empty()) return {};
    const Json answer = request("app.bsky.feed.searchPosts", "GET",
                                Form{{"q", "#" + clean}, {"limit", std::to_string(limit)}})
                            .value_or(Json());
    std::vector<Json> rows;
    for (const auto& post : objects_in(answer, "posts")) rows.push_back(status_from_post(post));
    return rows;
}

// Fixed values, answered without a request; the zero maximums leave no room for poll options.
Json BlueskyClient::poll_limits() {
    return Json{{"max_options", 0},
                {"max_characters_per_option", 0},
                {"min_expiration", 300},
                {"max_expiration", 2629746}};
}

}  // namespace quilmo::social
