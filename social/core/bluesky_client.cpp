#include "social/core/bluesky_client.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "base/url.h"
#include "social/core/date_wording.h"
#include "social/core/post_html.h"

namespace quilmo::social {

namespace {

std::mutex settings_mutex;
BlueskySettings current_settings;

std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

const Json& member(const Json& object, const char* key) {
    static const Json empty_object = Json::object();
    if (!object.is_object()) return empty_object;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty_object;
}

std::vector<Json> objects_in(const Json& object, const char* key) {
    std::vector<Json> out;
    if (!object.is_object()) return out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const auto& item : *it)
        if (item.is_object()) out.push_back(item);
    return out;
}

Json count_or_empty(const Json& profile, const char* key) {
    if (profile.is_object()) {
        const auto it = profile.find(key);
        if (it != profile.end() && !it->is_null()) return *it;
    }
    return "";
}

Json count_or_zero(const Json& view, const char* key) {
    if (view.is_object()) {
        const auto it = view.find(key);
        if (it != view.end() && it->is_number()) return *it;
    }
    return 0;
}

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

std::string strip_leading(std::string text, char c) {
    text = base::trim(text);
    while (!text.empty() && text[0] == c) text.erase(0, 1);
    return text;
}

// Local time with its UTC offset to whole seconds.
std::string created_at_now() { return mastodon_scheduled_at(std::chrono::system_clock::now()); }

std::string percent_path(const std::string& tag) { return base::percent_encode(tag, "/"); }

// Sign-in and tokens go to this machine over http, anywhere else over https only.
void refuse_plain_service(const std::string& base) {
    const base::UrlParts parts = base::split_url(base);
    if (parts.scheme != "https" && !is_loopback_host(parts.hostname()))
        throw ValueError(
            "Use an https:// address for the Bluesky service. QuilmoSocial does not sign in over "
            "an unencrypted connection.");
}

std::string utf8_bytes_before(const std::u32string& text, size_t end) {
    std::string out;
    for (size_t i = 0; i < end && i < text.size(); ++i) base::append_utf8(out, text[i]);
    return out;
}

bool is_handle_start(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_handle_char(char32_t c) { return is_handle_start(c) || c == '.' || c == '-'; }

UnsupportedOperationError refused(const char* message) {
    return UnsupportedOperationError(message);
}

}  // namespace

BlueskySettings bluesky_settings() {
    std::lock_guard lock(settings_mutex);
    return current_settings;
}

void set_bluesky_settings(BlueskySettings settings) {
    std::lock_guard lock(settings_mutex);
    current_settings = std::move(settings);
}

// ---- mapping ----

std::string bluesky_profile_link(const std::string& handle, const std::string& did) {
    return without_trailing_slashes(bluesky_settings().public_web) + "/profile/" +
           (handle.empty() ? did : handle);
}

std::string bluesky_hashtag_link(const std::string& tag) {
    return without_trailing_slashes(bluesky_settings().public_web) + "/hashtag/" +
           percent_path(tag);
}

std::string bluesky_post_text(const Json& object) {
    return text_of(member(object, "value"), "text");
}

Json profile_to_account(const Json& profile) {
    const std::string did = text_of(profile, "did");
    const std::string handle = text_of(profile, "handle");
    const std::string display = text_of(profile, "displayName");
    return Json{{"id", did},
                {"acct", handle},
                {"username", handle},
                {"display_name", display.empty() ? handle : display},
                {"followers_count", count_or_empty(profile, "followersCount")},
                {"following_count", count_or_empty(profile, "followsCount")},
                {"statuses_count", count_or_empty(profile, "postsCount")},
                {"url", bluesky_profile_link(handle, did)},
                {"note", text_of(profile, "description")},
                {"last_status_at", ""}};
}

Json attachments_from_post(const Json& post_view) {
    Json attachments = Json::array();
    for (const auto& image : objects_in(member(post_view, "embed"), "images")) {
        std::string url = text_of(image, "fullsize");
        if (url.empty()) url = text_of(image, "thumb");
        attachments.push_back(Json{{"type", "image"},
                                   {"url", url.empty() ? Json() : Json(url)},
                                   {"description", text_of(image, "alt")}});
    }
    return attachments;
}

Json status_from_post(const Json& view) {
    const Json& author = member(view, "author");
    const Json& record = member(view, "record");
    const std::string uri = text_of(view, "uri");
    const std::string handle = text_of(author, "handle");
    std::string text = text_of(record, "text");
    if (text.empty()) text = bluesky_post_text(view);
    std::string created = text_of(record, "createdAt");
    if (created.empty()) created = text_of(view, "indexedAt");
    Json status{
        {"id", uri},
        {"uri", uri},
        {"url", uri.empty() ? ""
                            : without_trailing_slashes(bluesky_settings().public_web) +
                                  "/profile/" + handle + "/post/" + uri.substr(uri.rfind('/') + 1)},
        {"cid", text_of(view, "cid")},
        {"content", text},
        {"created_at", created},
        {"account", profile_to_account(author)},
        {"mentions", Json::array()},
        {"media_attachments", attachments_from_post(view)},
        {"visibility", "public"},
        {"application", {{"name", "Bluesky"}}},
        {"viewer", member(view, "viewer")},
        {"favourites_count", count_or_zero(view, "likeCount")},
        {"reblogs_count", count_or_zero(view, "repostCount")},
        {"replies_count", count_or_zero(view, "replyCount")}};
    const Json& reply = member(record, "reply");
    if (!reply.empty() && reply.contains("parent")) {
        status["in_reply_to_id"] = text_of(member(reply, "parent"), "uri");
        status["_reply_parent"] = reply["parent"];
    }
    if (!text_of(member(reply, "root"), "uri").empty()) status["_reply_root"] = reply["root"];
    const Json& embedded = member(member(view, "embed"), "record");
    if (!embedded.empty() && member(embedded, "value").size() > 0) {
        Json quoted_view{{"uri", text_of(embedded, "uri")},
                         {"cid", text_of(embedded, "cid")},
                         {"author", member(embedded, "author")},
                         {"indexedAt", text_of(embedded, "indexedAt")},
                         {"record", member(embedded, "value")}};
        status["quoted_status"] = status_from_post(quoted_view);
    }
    return status;
}

Json status_from_feed_item(const Json& item) {
    Json status = status_from_post(member(item, "post"));
    const Json& reason = member(item, "reason");
    const std::string type = text_of(reason, "$type");
    const std::string repost = "reasonRepost";
    if (type.size() >= repost.size() &&
        type.compare(type.size() - repost.size(), repost.size(), repost) == 0) {
        status["reblog"] = status;
        status["account"] = profile_to_account(member(reason, "by"));
    }
    return status;
}

Json notification_from_item(const Json& item) {
    Json view{{"uri", text_of(item, "uri")},
              {"cid", text_of(item, "cid")},
              {"author", member(item, "author")},
              {"record", member(item, "record")},
              {"indexedAt", text_of(item, "indexedAt")}};
    Json status = status_from_post(view);
    std::string type = text_of(item, "reason");
    if (type.empty()) type = "notification";
    std::string created = text_of(item, "indexedAt");
    if (created.empty()) created = status["created_at"];
    return Json{{"id", text_of(item, "uri")},
                {"type", type},
                {"created_at", created},
                {"account", profile_to_account(member(item, "author"))},
                {"status", status}};
}

Json message_row(const Json& convo) {
    const Json& message = member(convo, "lastMessage");
    const std::string sender = text_of(member(message, "sender"), "did");
    Json account;
    for (const auto& m : objects_in(convo, "members"))
        if (text_of(m, "did") == sender) {
            account = profile_to_account(m);
            break;
        }
    if (account.is_null())
        account = Json{{"id", sender},
                       {"acct", sender},
                       {"username", sender},
                       {"display_name", sender.empty() ? "Unknown" : sender},
                       {"url", ""}};
    std::string created = text_of(message, "sentAt");
    if (created.empty()) created = text_of(convo, "lastUpdatedAt");
    const auto members = convo.find("members");
    const auto unread = convo.find("unreadCount");
    return Json{{"id", "bsky-message:" + text_of(convo, "id") + ":" + text_of(message, "id")},
                {"created_at", created},
                {"content", text_of(message, "text")},
                {"account", account},
                {"visibility", "direct"},
                {"application", {{"name", "Bluesky"}}},
                {"_conversation_id", text_of(convo, "id")},
                {"_conversation_members",
                 members != convo.end() && members->is_array() ? *members : Json::array()},
                {"_unread_conversation",
                 unread != convo.end() && unread->is_number() && unread->get<double>() != 0}};
}

// ---- the client ----

BlueskyClient::BlueskyClient(std::shared_ptr<SharedAccount> account, SessionChanged changed)
    : account_(std::move(account)), changed_(std::move(changed)) {}

std::string BlueskyClient::base_url() const {
    std::string instance = account_->snapshot().instance;
    if (instance.empty()) instance = bluesky_settings().default_service;
    return without_trailing_slashes(instance);
}

Account BlueskyClient::login(const std::string& identifier, const std::string& app_password,
                             const std::string& service) {
    const std::string base = without_trailing_slashes(normalize_instance_url(
        service.empty() ? bluesky_settings().default_service : service, "Bluesky service"));
    refuse_plain_service(base);
    const std::string handle_typed = base::trim(identifier);
    const Json body{{"identifier", handle_typed}, {"password", base::trim(app_password)}};
    const Json answer =
        http_json_request(base + "/xrpc/com.atproto.server.createSession", "POST", "", &body)
            .value_or(Json::object());
    std::string handle = text_of(answer, "handle");
    if (handle.empty()) handle = handle_typed;
    return Account{base,
                   handle,
                   text_of(answer, "refreshJwt"),
                   text_of(answer, "accessJwt"),
                   handle,
                   text_of(answer, "did"),
                   "bluesky"};
}

std::string BlueskyClient::xrpc_url(const std::string& method_id, const Form& params) const {
    std::string url = base_url() + "/xrpc/" + method_id;
    const std::string query = encode_form(params);
    if (!query.empty()) url += "?" + query;
    return url;
}

bool BlueskyClient::should_refresh_after_error(const HttpStatusError& error) const {
    if (account_->snapshot().client_secret.empty()) return false;
    if (error.code == 401) return true;
    if (error.code != 400) return false;
    const std::string body = base::sanitize_utf8(error.body);
    if (body.empty()) return false;
    try {
        const Json parsed = base::parse_json(body);
        const std::string reason = parsed.is_object() ? text_of(parsed, "error") : "";
        return reason == "AuthMissing" || reason == "ExpiredToken" || reason == "InvalidToken" ||
               reason == "AuthenticationRequired";
    } catch (...) {
        return true;
    }
}

void BlueskyClient::refresh_session() {
    const std::string refresh = account_->snapshot().client_secret;
    const auto answer = http_json_request(base_url() + "/xrpc/com.atproto.server.refreshSession",
                                          "POST", refresh, nullptr);
    if (!answer || !answer->is_object()) throw std::runtime_error("The session was not renewed.");
    {
        std::lock_guard lock(account_->lock);
        Account& a = account_->account;
        auto take = [&](const char* key, std::string& field) {
            const std::string value = text_of(*answer, key);
            if (answer->contains(key) && !value.empty()) field = value;
        };
        take("accessJwt", a.access_token);
        take("refreshJwt", a.client_secret);
        take("did", a.account_id);
        take("handle", a.display_name);
    }
    if (changed_) changed_();
}

std::optional<Json> BlueskyClient::with_renewal(const Send& send) {
    const std::string token = account_->snapshot().access_token;
    try {
        return send(token);
    } catch (const HttpStatusError& error) {
        if (!should_refresh_after_error(error)) throw;
    }
    {
        // One renewal however many threads meet the expired token: the others
        // wait here and repeat with the token it brought.
        std::lock_guard renewal(account_->renewal_lock);
        if (account_->snapshot().access_token == token) {
            try {
                refresh_session();
            } catch (const std::exception& failure) {
                throw BlueskySessionExpired(failure.what());
            }
        }
    }
    return send(account_->snapshot().access_token);
}

std::optional<Json> BlueskyClient::request(const std::string& method_id,
                                           const std::string& http_method, const Form& params,
                                           const Json* body) {
    const std::string url = xrpc_url(method_id, params);
    return with_renewal([&](const std::string& token) {
        return http_json_request(url, http_method, token, body, {}, 60);
    });
}

std::optional<Json> BlueskyClient::chat_request(const std::string& method_id,
                                                const std::string& http_method, const Form& params,
                                                const Json* body) {
    const std::string url = xrpc_url(method_id, params);
    const Headers proxy = {{"atproto-proxy", bluesky_settings().chat_proxy_did}};
    return with_renewal([&](const std::string& token) {
        return http_json_request(url, http_method, token, body, proxy, 60);
    });
}

std::optional<Json> BlueskyClient::blob_request(const std::filesystem::path& file) {
    std::string type = media_type_for_path(file.string());
    if (type.empty()) type = "application/octet-stream";
    const std::string url = base_url() + "/xrpc/com.atproto.repo.uploadBlob";
    return with_renewal([&](const std::string& token) {
        return http_blob_json_request(url, token, base::read_file_bytes(file), type, 120);
    });
}

std::string BlueskyClient::own_did() const { return account_->snapshot().account_id; }

std::string BlueskyClient::own_handle() const {
    const Account a = account_->snapshot();
    return a.display_name.empty() ? a.client_id : a.display_name;
}

std::string BlueskyClient::own_repo() const {
    const Account a = account_->snapshot();
    return a.account_id.empty() ? a.display_name : a.account_id;
}

// ---- reading ----

std::vector<Json> BlueskyClient::timeline(const std::string& area, int limit) {
    const std::string count = std::to_string(limit);
    if (area == "Home") {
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

Json BlueskyClient::get_post(const std::string& uri) {
    const Json answer = request("app.bsky.feed.getPostThread", "GET",
                                Form{{"uri", uri}, {"depth", "0"}, {"parentHeight", "0"}})
                            .value_or(Json());
    const Json& post = member(member(answer, "thread"), "post");
    if (post.empty()) return Json{{"id", uri}, {"cid", ""}};
    return status_from_post(post);
}

std::vector<Json> BlueskyClient::conversation(const std::string& id) {
    const Json answer = request("app.bsky.feed.getPostThread", "GET",
                                Form{{"uri", id}, {"depth", "20"}, {"parentHeight", "20"}})
                            .value_or(Json());
    const Json& thread = member(answer, "thread");
    std::vector<Json> ancestors;
    for (const Json* node = &member(thread, "parent"); !node->empty();
         node = &member(*node, "parent"))
        if (!member(*node, "post").empty()) ancestors.push_back(status_from_post((*node)["post"]));
    std::vector<Json> rows(ancestors.rbegin(), ancestors.rend());
    if (!member(thread, "post").empty()) rows.push_back(status_from_post(thread["post"]));
    std::function<void(const Json&)> walk = [&](const Json& node) {
        for (const auto& reply : objects_in(node, "replies")) {
            if (!member(reply, "post").empty()) rows.push_back(status_from_post(reply["post"]));
            walk(reply);
        }
    };
    walk(thread);
    return rows;
}

Json BlueskyClient::verify_credentials() {
    const std::string did = own_did();
    return account_lookup(did.empty() ? own_handle() : did);
}

Json BlueskyClient::account(const std::string& id) { return account_lookup(id); }

Json BlueskyClient::account_lookup(const std::string& actor) {
    return profile_to_account(
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", actor}}).value_or(Json()));
}

Json BlueskyClient::raw_profile() {
    const std::string did = own_did();
    return request("app.bsky.actor.getProfile", "GET",
                   Form{{"actor", did.empty() ? own_handle() : did}})
        .value_or(Json::object());
}

Json BlueskyClient::relationship(const std::string& account_id) {
    const Json profile =
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", account_id}}).value_or(Json());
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
    if (pinned) return {};
    return user_timeline(account_id, limit);
}

std::vector<Json> BlueskyClient::graph_collection(const std::string& method,
                                                  const std::string& list_member,
                                                  const std::string& actor, int limit) {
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

std::vector<Json> BlueskyClient::paged_list(const std::string& method,
                                            const std::string& list_member, int limit) {
    std::vector<Json> accounts;
    std::string cursor;
    while (int(accounts.size()) < limit) {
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
    if (type.empty() || type == "accounts")
        for (auto& account : search_accounts(query, 10))
            rows.push_back(Json{{"_result_type", "user"}, {"account", std::move(account)}});
    if (type.empty() || type == "hashtags") {
        std::string tag = query;
        while (!tag.empty() && tag[0] == '#') tag.erase(0, 1);
        if (!tag.empty())
            rows.push_back(Json{{"_result_type", "hashtag"},
                                {"hashtag", {{"name", tag}, {"url", bluesky_hashtag_link(tag)}}}});
    }
    return rows;
}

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

Json BlueskyClient::poll_limits() {
    return Json{{"max_options", 0},
                {"max_characters_per_option", 0},
                {"min_expiration", 300},
                {"max_expiration", 2629746}};
}

// ---- writing ----

Json BlueskyClient::facets_for_text(const std::string& text) {
    std::u32string chars;
    for (size_t i = 0; i < text.size();) chars.push_back(base::next_code_point(text, i));
    auto bytes_at = [&](size_t index) { return long(utf8_bytes_before(chars, index).size()); };
    std::vector<std::pair<size_t, size_t>> claimed;
    Json facets = Json::array();
    auto starts_with = [&](size_t at, std::u32string_view prefix) {
        return chars.compare(at, prefix.size(), prefix) == 0;
    };
    for (size_t i = 0; i < chars.size();) {
        if (!(starts_with(i, U"http://") || starts_with(i, U"https://"))) {
            ++i;
            continue;
        }
        size_t end = i + (starts_with(i, U"https://") ? 8 : 7);
        const size_t body = end;
        while (end < chars.size() && !base::is_python_space(chars[end]) && chars[end] != '<' &&
               chars[end] != '>' && chars[end] != '"')
            ++end;
        if (end == body) {
            i = end;
            continue;
        }
        size_t uri_end = end;
        while (uri_end > i && std::u32string_view(U".,;:!?)").find(chars[uri_end - 1]) !=
                                  std::u32string_view::npos)
            --uri_end;
        claimed.emplace_back(i, end);
        facets.push_back(
            Json{{"index", {{"byteStart", bytes_at(i)}, {"byteEnd", bytes_at(end)}}},
                 {"features",
                  {{{"$type", "app.bsky.richtext.facet#link"},
                    {"uri", utf8_bytes_before(chars, uri_end).substr(size_t(bytes_at(i)))}}}}});
        i = end;
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] != '@') continue;
        if (i > 0 && (is_handle_char(chars[i - 1]))) continue;
        if (i + 1 >= chars.size() || !is_handle_start(chars[i + 1])) continue;
        size_t end = i + 2;
        while (end < chars.size() && is_handle_char(chars[end])) ++end;
        const bool overlaps = std::any_of(claimed.begin(), claimed.end(), [&](const auto& span) {
            return i < span.second && end > span.first;
        });
        if (overlaps) continue;
        std::string handle;
        for (size_t k = i + 1; k < end; ++k) base::append_utf8(handle, chars[k]);
        try {
            const Json found = account_lookup(handle);
            const std::string did = text_of(found, "id");
            if (did.empty()) continue;
            facets.push_back(
                Json{{"index", {{"byteStart", bytes_at(i)}, {"byteEnd", bytes_at(end)}}},
                     {"features", {{{"$type", "app.bsky.richtext.facet#mention"}, {"did", did}}}}});
        } catch (...) {
            // An unknown handle stays plain text.
        }
    }
    std::stable_sort(facets.begin(), facets.end(), [](const Json& a, const Json& b) {
        return a["index"]["byteStart"].get<long>() < b["index"]["byteStart"].get<long>();
    });
    return facets;
}

Json BlueskyClient::create_record(const std::string& collection, const Json& record) {
    const Json body{{"repo", own_did()}, {"collection", collection}, {"record", record}};
    return request("com.atproto.repo.createRecord", "POST", Form::object(), &body)
        .value_or(Json::object());
}

std::optional<Json> BlueskyClient::delete_record(const std::string& uri) {
    if (uri.empty() || uri.find('/') == std::string::npos) return std::nullopt;
    const auto pieces = base::split(uri, '/');
    if (pieces.size() < 2) return std::nullopt;
    const Json body{
        {"repo", own_did()}, {"collection", pieces[pieces.size() - 2]}, {"rkey", pieces.back()}};
    return request("com.atproto.repo.deleteRecord", "POST", Form::object(), &body);
}

Json BlueskyClient::post_status(const PostRequest& post) {
    if (!post.visibility.empty() && post.visibility != "public") {
        if (post.visibility == "direct") return send_direct_message_text(post.text);
        throw refused("Bluesky posts are public. Choose Public for this account.");
    }
    if (!post.media_ids.empty())
        throw refused("Media upload is not available for Bluesky accounts yet.");
    if (!post.scheduled_at.empty())
        throw refused("Scheduling is not available for Bluesky accounts yet.");
    if (!post.poll.is_null() && !(post.poll.is_object() && post.poll.empty()))
        throw refused("Polls are not available for Bluesky accounts.");
    Json record{
        {"$type", "app.bsky.feed.post"}, {"text", post.text}, {"createdAt", created_at_now()}};
    const Json facets = facets_for_text(post.text);
    if (!facets.empty()) record["facets"] = facets;
    if (!post.reply_to_id.empty()) {
        const Json parent = get_post(post.reply_to_id);
        const Json self{{"uri", text_of(parent, "id")}, {"cid", text_of(parent, "cid")}};
        const Json root = parent.contains("_reply_root") ? parent["_reply_root"] : self;
        record["reply"] = Json{{"root", root}, {"parent", self}};
    }
    if (!post.quoted_status_id.empty()) {
        const Json quoted = get_post(post.quoted_status_id);
        record["embed"] =
            Json{{"$type", "app.bsky.embed.record"},
                 {"record", {{"uri", text_of(quoted, "id")}, {"cid", text_of(quoted, "cid")}}}};
    }
    const Json answer = create_record("app.bsky.feed.post", record);
    const Json view{{"uri", text_of(answer, "uri")},
                    {"cid", text_of(answer, "cid")},
                    {"author", raw_profile()},
                    {"record", record}};
    return status_from_post(view);
}

Json BlueskyClient::send_direct_message_text(const std::string& text) {
    const char* const usage = "Enter a Bluesky username followed by the message.";
    const std::string trimmed = base::trim(text);
    const auto blank = trimmed.find_first_of(" \t\r\n");
    if (trimmed.empty() || trimmed[0] != '@' || blank == std::string::npos) throw ValueError(usage);
    const std::string handle = base::trim(trimmed.substr(1, blank - 1));
    const std::string message = base::trim(trimmed.substr(blank + 1));
    if (handle.empty() || message.empty()) throw ValueError(usage);
    const Json recipient = account_lookup(handle);
    const std::string did = text_of(recipient, "id");
    if (did.empty()) throw ValueError("Could not find that Bluesky user.");
    const Json convo = chat_request("chat.bsky.convo.getConvoForMembers", "GET",
                                    Form{{"members", Json::array({did})}})
                           .value_or(Json());
    const std::string convo_id = text_of(member(convo, "convo"), "id");
    if (convo_id.empty()) throw ValueError("Could not open a Bluesky direct message conversation.");
    const Json body{{"convoId", convo_id}, {"message", {{"text", message}}}};
    return chat_request("chat.bsky.convo.sendMessage", "POST", Form::object(), &body)
        .value_or(Json::object());
}

Json BlueskyClient::delete_status(const std::string& id) {
    return delete_record(id).value_or(Json());
}

Json BlueskyClient::favourite(const std::string& id) {
    const Json post = get_post(id);
    return create_record(
        "app.bsky.feed.like",
        Json{{"$type", "app.bsky.feed.like"},
             {"subject", {{"uri", text_of(post, "id")}, {"cid", text_of(post, "cid")}}},
             {"createdAt", created_at_now()}});
}

Json BlueskyClient::reblog(const std::string& id) {
    const Json post = get_post(id);
    return create_record(
        "app.bsky.feed.repost",
        Json{{"$type", "app.bsky.feed.repost"},
             {"subject", {{"uri", text_of(post, "id")}, {"cid", text_of(post, "cid")}}},
             {"createdAt", created_at_now()}});
}

Json BlueskyClient::unfavourite(const std::string& id) {
    return delete_record(text_of(member(get_post(id), "viewer"), "like")).value_or(Json());
}

Json BlueskyClient::unreblog(const std::string& id) {
    return delete_record(text_of(member(get_post(id), "viewer"), "repost")).value_or(Json());
}

Json BlueskyClient::bookmark(const std::string& id) {
    const Json post = get_post(id);
    const Json body{{"uri", text_of(post, "id")}, {"cid", text_of(post, "cid")}};
    return request("app.bsky.bookmark.createBookmark", "POST", Form::object(), &body)
        .value_or(Json());
}

Json BlueskyClient::unbookmark(const std::string& id) {
    const Json body{{"uri", id}};
    return request("app.bsky.bookmark.deleteBookmark", "POST", Form::object(), &body)
        .value_or(Json());
}

Json BlueskyClient::follow(const std::string& account_id, std::optional<bool>) {
    return create_record("app.bsky.graph.follow", Json{{"$type", "app.bsky.graph.follow"},
                                                       {"subject", account_id},
                                                       {"createdAt", created_at_now()}});
}

Json BlueskyClient::block_user(const std::string& account_id) {
    return create_record("app.bsky.graph.block", Json{{"$type", "app.bsky.graph.block"},
                                                      {"subject", account_id},
                                                      {"createdAt", created_at_now()}});
}

Json BlueskyClient::unfollow(const std::string& account_id) {
    const Json profile =
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", account_id}}).value_or(Json());
    return delete_record(text_of(member(profile, "viewer"), "following")).value_or(Json());
}

Json BlueskyClient::unblock_user(const std::string& account_id) {
    const Json profile =
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", account_id}}).value_or(Json());
    return delete_record(text_of(member(profile, "viewer"), "blocking")).value_or(Json());
}

Json BlueskyClient::mute_user(const std::string& account_id) {
    const Json body{{"actor", account_id}};
    return request("app.bsky.graph.muteActor", "POST", Form::object(), &body).value_or(Json());
}

Json BlueskyClient::unmute_user(const std::string& account_id) {
    const Json body{{"actor", account_id}};
    return request("app.bsky.graph.unmuteActor", "POST", Form::object(), &body).value_or(Json());
}

Json BlueskyClient::raw_profile_record() {
    const Json answer =
        request(
            "com.atproto.repo.getRecord", "GET",
            Form{{"repo", own_repo()}, {"collection", "app.bsky.actor.profile"}, {"rkey", "self"}})
            .value_or(Json());
    return member(answer, "value");
}

Json BlueskyClient::update_credentials(const Json& update) {
    Json record = Json::object();
    try {
        record = raw_profile_record();
    } catch (const HttpStatusError& error) {
        if (error.code != 400 && error.code != 404) throw;
    }
    record["$type"] = "app.bsky.actor.profile";
    record["displayName"] = text_of(update, "display_name");
    record["description"] = text_of(update, "note");
    const std::string avatar = base::trim(text_of(update, "avatar_path"));
    if (!avatar.empty())
        if (const auto uploaded = blob_request(avatar); uploaded && uploaded->contains("blob"))
            record["avatar"] = (*uploaded)["blob"];
    std::string banner = base::trim(text_of(update, "banner_path"));
    if (banner.empty()) banner = base::trim(text_of(update, "header_path"));
    if (!banner.empty())
        if (const auto uploaded = blob_request(banner); uploaded && uploaded->contains("blob"))
            record["banner"] = (*uploaded)["blob"];
    const Json body{{"repo", own_repo()},
                    {"collection", "app.bsky.actor.profile"},
                    {"rkey", "self"},
                    {"record", record}};
    request("com.atproto.repo.putRecord", "POST", Form::object(), &body);
    return verify_credentials();
}

// ---- discovery ----

std::vector<Json> BlueskyClient::suggested_follows_for_actor(const std::string& actor, int limit) {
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
    for (const std::string& name : {text_of(member(pack, "record"), "name"), text_of(pack, "name"),
                                    text_of(pack, "displayName")}) {
        const std::string trimmed = base::trim(name);
        if (!trimmed.empty()) return trimmed;
    }
    return "";
}

std::vector<Json> BlueskyClient::starter_pack_profiles(const Json& pack) {
    if (pack.contains("profiles") && pack["profiles"].is_array())
        return objects_in(pack, "profiles");
    std::string uri = text_of(pack, "uri");
    if (uri.empty()) uri = text_of(pack, "starterPack");
    if (uri.empty()) return {};
    const Json answer = request("app.bsky.graph.getStarterPack", "GET", Form{{"starterPack", uri}})
                            .value_or(Json());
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
    auto add = [&](const Json& object, int score, const std::string& reason) {
        const bool raw =
            object.contains("did") || object.contains("handle") || object.contains("displayName");
        Json account = raw ? profile_to_account(object) : object;
        std::string key = text_of(account, "id");
        if (key.empty()) key = text_of(account, "acct");
        if (key.empty()) key = text_of(account, "username");
        key = base::casefold(key);
        if (key.empty()) return;
        const auto seen = index.find(key);
        if (seen == index.end()) {
            account["_discovery_score"] = score;
            account["_discovery_reason"] = reason;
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
        if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(reason);
        if (reasons.size() > 3) reasons.resize(3);
        stored["_discovery_reason"] = base::join(reasons, "; ");
    };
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
    if (int(ranked.size()) > limit) ranked.resize(size_t(std::max(0, limit)));
    return ranked;
}

// ---- refusals ----

Json BlueskyClient::create_list(const std::string&, const std::string&, bool) {
    throw refused("List management is not available for Bluesky accounts yet.");
}
Json BlueskyClient::update_list(const std::string&, const std::string&, const std::string&, bool) {
    throw refused("List management is not available for Bluesky accounts yet.");
}
Json BlueskyClient::delete_list(const std::string&) {
    throw refused("List management is not available for Bluesky accounts yet.");
}
std::vector<Json> BlueskyClient::list_timeline(const std::string&, int) {
    throw refused("Lists are not available for Bluesky accounts yet.");
}
Json BlueskyClient::list_accounts(const std::string&) {
    throw refused("List members are not available for Bluesky accounts yet.");
}
Json BlueskyClient::add_account_to_list(const std::string&, const std::string&) {
    throw refused("List members are not available for Bluesky accounts yet.");
}
Json BlueskyClient::remove_account_from_list(const std::string&, const std::string&) {
    throw refused("List members are not available for Bluesky accounts yet.");
}
Json BlueskyClient::create_filter(const std::string&, const std::vector<std::string>&,
                                  const std::string&, const std::string&, bool,
                                  std::optional<long long>) {
    throw refused("Filters are not available for Bluesky accounts yet.");
}
Json BlueskyClient::delete_filter(const std::string&) {
    throw refused("Filters are not available for Bluesky accounts yet.");
}
Json BlueskyClient::vote_poll(const std::string&, const std::vector<int>&) {
    throw refused("Polls are not available for Bluesky accounts.");
}
Json BlueskyClient::upload_media(const std::filesystem::path&, const std::string&) {
    throw refused("Media upload is not available for Bluesky accounts yet.");
}
Json BlueskyClient::edit_status(const std::string&, const std::string&, const std::string&) {
    throw refused("Editing posts is not available for Bluesky accounts yet.");
}
Json BlueskyClient::pin_status(const std::string&) {
    throw refused("Pinning posts is not available for Bluesky accounts yet.");
}
Json BlueskyClient::unpin_status(const std::string&) {
    throw refused("Pinning posts is not available for Bluesky accounts yet.");
}
std::vector<Json> BlueskyClient::scheduled_statuses(int) {
    throw refused("Scheduled posts are not available for Bluesky accounts yet.");
}
Json BlueskyClient::delete_scheduled_status(const std::string&) {
    throw refused("Scheduled posts are not available for Bluesky accounts yet.");
}
std::vector<Json> BlueskyClient::followed_tags(int) {
    throw refused("Followed hashtag timelines are not available for Bluesky accounts yet.");
}
std::vector<Json> BlueskyClient::trending_statuses(int) {
    throw refused("Trending posts are not available for Bluesky accounts yet.");
}
std::vector<Json> BlueskyClient::trending_tags(int) {
    throw refused("Trending hashtags are not available for Bluesky accounts yet.");
}
std::vector<Json> BlueskyClient::trending_links(int) {
    throw refused("Trending links are not available for Bluesky accounts yet.");
}
Json BlueskyClient::report(const std::string&, const std::vector<std::string>&, const std::string&,
                           const std::string&, bool) {
    throw refused("Reporting is not available for Bluesky accounts yet.");
}
std::vector<Json> BlueskyClient::public_instance_timeline(const std::string&, int) {
    throw refused("Instance timelines are not available for Bluesky accounts.");
}
Json BlueskyClient::mute_conversation(const std::string&) {
    throw refused("Muting conversations is not available for Bluesky accounts yet.");
}

}  // namespace quilmo::social
