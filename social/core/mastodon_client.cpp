/*
 * Talks to one account's Mastodon server over its REST API and holds the sign-in steps that
 * produce such an account. A call builds a path and a form, takes the token from a fresh account
 * snapshot, and goes through a few shared request and paging helpers that hand back JSON, null
 * where there was no answer. Instance details sit in one locked, process-wide cache keyed by
 * server address. Write keys made here travel as Idempotency-Key headers on posts and uploads.
 * Sign-in has a fixed order: register the app, open the authorize address, exchange the code, then
 * read the account.
 */
#include "social/core/mastodon_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "base/digest.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "social/core/bluesky_client.h"
#include "social/core/constants.h"

namespace quilmo::social {

namespace {

// Maps a client's base address to the time its answer was stored and the answer itself. The time
// comes from the monotonic clock, so changing the wall clock neither ages nor renews an entry.
// Entries are not removed when they expire: readers compare the age themselves. Take the lock
// before touching the map.
struct InstanceCache {
    std::mutex lock;  // INSTANCE_INFO_CACHE_LOCK
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, Json>> entries;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so every client in the process shares the same object.
InstanceCache& instance_cache() {
    static InstanceCache cache;
    return cache;
}

std::string segment(const std::string& text) { return base::percent_encode(text); }

// Request paths begin with a slash, so a base that kept its own would give a double one. All of
// them go: "host//" becomes "host", and a text of slashes alone becomes empty.
std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Ids may arrive as text or as integers: "12" and 12 both give "12". Anything else (null, a
// fraction, an object) gives the empty string, which callers read as having no id.
std::string id_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    return "";
}

std::string member_id(const Json& object) {
    if (!object.is_object()) return "";
    const auto it = object.find("id");
    return it == object.end() ? "" : id_text(*it);
}

std::string flag(bool value) { return value ? "true" : "false"; }

// Lenient reading of a flag: booleans as they are, numbers by being non-zero, and the words true,
// 1, yes and on in any ASCII case with blanks around them, so " Yes " counts as set. A missing
// key, null, an array or any other word is false.
bool json_flag(const Json& object, const char* key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) {
        const std::string v = base::to_lower_ascii(base::trim(it->get<std::string>()));
        return v == "true" || v == "1" || v == "yes" || v == "on";
    }
    return false;
}

// Missing and null both become the empty string, so callers cannot tell them apart. Other
// non-strings are written as JSON text: 300 gives "300" and true gives "true".
std::string json_text(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Walks down nested objects and gives nullptr at the first key that is missing or whose parent is
// not an object. The pointer leads into the value passed in, so that value must outlive it. A null
// found at the end of the path is still returned as a pointer, which is why callers check the type
// as well.
const Json* dig(const Json& value, std::initializer_list<const char*> path) {
    const Json* at = &value;
    for (const char* key : path) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

// Copies out the elements that are objects and drops the rest; an answer that is not an array
// gives an empty list. Callers can therefore look up keys in each element without checking its
// type again.
std::vector<Json> objects_of(const Json& answer) {
    std::vector<Json> out;
    if (answer.is_array())
        for (const auto& item : answer)
            if (item.is_object()) out.push_back(item);
    return out;
}

// Leading signs alone are removed: "@name@host" becomes "name@host". The inner one stays, because
// account_lookup takes it as the mark of a name on another server.
std::string strip_at(const std::string& name) {
    std::string text = base::trim(name);
    while (!text.empty() && text[0] == '@') text.erase(0, 1);
    return text;
}

std::string clean_tag(const std::string& tag) {
    std::string text = base::trim(tag);
    while (!text.empty() && text[0] == '#') text.erase(0, 1);
    return text;
}

}  // namespace

// The parameter has been moved from by the time the base address is worked out, so that step reads
// the member account_, which must be declared before base_url_. The address is taken once here,
// while the token is read from a new snapshot on each call.
MastodonClient::MastodonClient(std::shared_ptr<SharedAccount> account, std::shared_ptr<Clock> clock)
    : account_(std::move(account)),
      clock_(std::move(clock)),
      base_url_(without_trailing_slashes(account_->snapshot().instance)) {}

// Empties the cache for every server, not just this client's, so other clients will also ask their
// server again on their next instance_info.
void MastodonClient::clear_instance_cache() {
    auto& cache = instance_cache();
    std::lock_guard lock(cache.lock);
    cache.entries.clear();
}

// Throws SignInNeeded when the account needs a new sign-in. Request methods ask for the token
// while building their call, so such an account fails before anything is sent.
std::string MastodonClient::token() const {
    const Account account = account_->snapshot();
    require_sign_in(account);
    return account.access_token;
}

// The query is joined with "?" or, when the path already carries one, with "&"; an empty query
// adds nothing. Having no answer value turns into JSON null, so callers test the type of the
// result before using it.
Json MastodonClient::get(const std::string& path, const Form& query, long timeout_s) {
    std::string address = url(path);
    const std::string encoded = encode_form(query);
    if (!encoded.empty()) address += (address.find('?') == std::string::npos ? "?" : "&") + encoded;
    return http_json(address, "GET", token(), nullptr, timeout_s).value_or(Json());
}

Json MastodonClient::send(const std::string& method, const std::string& path, const Form* form) {
    return http_json(url(path), method, token(), form).value_or(Json());
}

// Pages backwards with max_id until enough items are gathered. A limit of zero or less means 100,
// and a page asks for at most 40: for 100 the requests ask for 40, 40 and 20. With conversations
// set, entries without a last status are skipped, so the result can be shorter than the limit even
// when more pages were read.
std::vector<Json> MastodonClient::paged(const std::string& path, const Form& fixed, int limit,
                                        bool conversations) {
    const int wanted = std::max(1, limit <= 0 ? 100 : limit);
    const int page_size = std::min(40, wanted);
    std::vector<Json> items;
    std::string max_id;
    while (int(items.size()) < wanted) {
        Form query = fixed;
        query["limit"] = std::to_string(std::min(page_size, wanted - int(items.size())));
        if (!max_id.empty()) query["max_id"] = max_id;
        const Json page = get(path, query);
        if (!page.is_array() || page.empty()) break;
        for (const auto& item : page) {
            if (!item.is_object()) continue;
            if (!conversations) {
                items.push_back(item);
                continue;
            }
            const auto last = item.find("last_status");
            if (last == item.end() || !last->is_object()) continue;
            // The conversation's last status stands in for the conversation, so the conversation's
            // own id, accounts and unread flag are kept on it under underscore keys. Without them
            // a caller would have just the status id, which does not name the conversation.
            Json status = *last;
            status["_conversation_id"] = member_id(item);
            const auto accounts = item.find("accounts");
            status["_conversation_accounts"] =
                accounts != item.end() && accounts->is_array() ? *accounts : Json::array();
            status["_unread_conversation"] = json_flag(item, "unread");
            items.push_back(std::move(status));
        }
        // The next cursor comes from the page's last raw entry, not from the items gathered. For
        // conversations these differ: the list is paged by conversation id, while the gathered
        // item carries the status id. A page shorter than the page size, or a last entry without
        // an id, ends the loop, as there is nothing further to ask from.
        const Json& last = page.back();
        if (!last.is_object() || member_id(last).empty() || int(page.size()) < page_size) break;
        max_id = member_id(last);
    }
    // The server may send more than was asked for, so the surplus is cut off at the end.
    if (int(items.size()) > wanted) items.resize(size_t(wanted));
    return items;
}

// For lists whose next page is named by the Link header instead of by the ids of the items. A
// limit of 0 means the default; a negative one is raised to 1. Pages hold at most 80, and the
// limit is set on the first address alone, since later ones are used as the server gives them. For
// 200 wanted, full pages bring 80, 160, then 240 items, and the list is cut to 200.
std::vector<Json> MastodonClient::link_paged(const std::string& path, int limit,
                                             int default_limit) {
    const int wanted = std::max(1, limit == 0 ? default_limit : limit);
    const int page_size = std::min(80, wanted);
    std::vector<Json> items;
    std::string next = url(path) + "?limit=" + std::to_string(page_size);
    while (!next.empty() && int(items.size()) < wanted) {
        auto [answer, headers] = http_json_with_headers(next, "GET", token());
        if (!answer || !answer->is_array() || answer->empty()) break;
        for (auto& item : objects_of(*answer)) items.push_back(std::move(item));
        // The raw length is compared, not the count of objects kept, so a full page holding a
        // stray non-object does not look like the last one.
        if (int(answer->size()) < page_size) break;
        next = link_header_url(headers, "next");
        // A next page elsewhere would be handed this account's token.
        if (!next.empty() && url_origin(next) != url_origin(base_url_)) break;
    }
    if (int(items.size()) > wanted) items.resize(size_t(wanted));
    return items;
}

// Gives the cached id, or asks the server once and stores it in the shared account. If the answer
// has no id, the stored value stays empty, the result is empty, and the next call asks again.
std::string MastodonClient::own_account_id() {
    {
        // The lock is held just for this read. Keeping it through the request below would block
        // every other user of the account for as long as the server takes; the price is that two
        // threads may both ask.
        std::lock_guard lock(account_->lock);
        if (!account_->account.account_id.empty()) return account_->account.account_id;
    }
    const std::string id = member_id(verify_credentials());
    std::lock_guard lock(account_->lock);
    // Written once: a thread that got there first keeps its (equal) value.
    if (account_->account.account_id.empty()) account_->account.account_id = id;
    return account_->account.account_id;
}

// Maps an area name to its endpoint; a name that matches none of the cases falls through to the
// home timeline. Mentions and Notifications read the same endpoint and split it between them: one
// asks for mentions, the other for everything else. Sent may cost an extra request the first time,
// to learn the account's own id.
std::vector<Json> MastodonClient::timeline(const std::string& area, int limit) {
    if (area == "Mentions")
        return paged("/api/v1/notifications", Form{{"types[]", "mention"}}, limit);
    if (area == "Notifications")
        return paged("/api/v1/notifications", Form{{"exclude_types[]", "mention"}}, limit);
    if (area == "Messages") return paged("/api/v1/conversations", Form::object(), limit, true);
    if (area == "Local") return paged("/api/v1/timelines/public", Form{{"local", "true"}}, limit);
    if (area == "Federated") return paged("/api/v1/timelines/public", Form::object(), limit);
    if (area == "Bookmarks") return paged("/api/v1/bookmarks", Form::object(), limit);
    if (area == "Favourites") return paged("/api/v1/favourites", Form::object(), limit);
    if (area == "Sent")
        return paged("/api/v1/accounts/" + segment(own_account_id()) + "/statuses", Form::object(),
                     limit);
    return paged("/api/v1/timelines/home", Form::object(), limit);
}

Json MastodonClient::lists() { return get("/api/v1/lists"); }

Json MastodonClient::create_list(const std::string& title, const std::string& replies_policy,
                                 bool exclusive) {
    const Form form{
        {"title", title}, {"replies_policy", replies_policy}, {"exclusive", flag(exclusive)}};
    return send("POST", "/api/v1/lists", &form);
}

Json MastodonClient::update_list(const std::string& id, const std::string& title,
                                 const std::string& replies_policy, bool exclusive) {
    const Form form{
        {"title", title}, {"replies_policy", replies_policy}, {"exclusive", flag(exclusive)}};
    return send("PUT", "/api/v1/lists/" + segment(id), &form);
}

Json MastodonClient::delete_list(const std::string& id) {
    return send("DELETE", "/api/v1/lists/" + segment(id));
}

std::vector<Json> MastodonClient::list_timeline(const std::string& id, int limit) {
    return paged("/api/v1/timelines/list/" + segment(id), Form::object(), limit);
}

// A limit of 0 asks Mastodon for all members in one answer, so no paging is needed here.
Json MastodonClient::list_accounts(const std::string& id) {
    return get("/api/v1/lists/" + segment(id) + "/accounts", Form{{"limit", "0"}});
}

Json MastodonClient::add_account_to_list(const std::string& list_id,
                                         const std::string& account_id) {
    const Form form{{"account_ids[]", Json::array({account_id})}};
    return send("POST", "/api/v1/lists/" + segment(list_id) + "/accounts", &form);
}

Json MastodonClient::remove_account_from_list(const std::string& list_id,
                                              const std::string& account_id) {
    const Form form{{"account_ids[]", Json::array({account_id})}};
    return send("DELETE", "/api/v1/lists/" + segment(list_id) + "/accounts", &form);
}

Json MastodonClient::filters() { return get("/api/v2/filters"); }

// The keyword goes in as the first entry of the nested keyword list; with an empty keyword both
// keyword fields are left out and whole_word has no effect. An expiry that is absent or 0 is not
// sent either.
Json MastodonClient::create_filter(const std::string& title,
                                   const std::vector<std::string>& contexts,
                                   const std::string& action, const std::string& keyword,
                                   bool whole_word, std::optional<long long> expires_in) {
    Form form = Form::object();
    form["title"] = title;
    form["context[]"] = contexts;
    form["filter_action"] = action;
    if (!keyword.empty()) {
        form["keywords_attributes[0][keyword]"] = keyword;
        form["keywords_attributes[0][whole_word]"] = flag(whole_word);
    }
    if (expires_in && *expires_in != 0) form["expires_in"] = std::to_string(*expires_in);
    return send("POST", "/api/v2/filters", &form);
}

Json MastodonClient::delete_filter(const std::string& id) {
    return send("DELETE", "/api/v2/filters/" + segment(id));
}

// Gives the cached answer while it is younger than the cache time, unless force is set. The lock
// is released before the request and taken again to store, so a slow server does not hold up
// clients of other servers; two threads may fetch at once, and the later one's answer stays. An
// answer that is not an object gives an empty object and is not stored, leaving any earlier entry
// in place.
Json MastodonClient::instance_info(bool force) {
    auto& cache = instance_cache();
    if (!force) {
        std::lock_guard lock(cache.lock);
        const auto it = cache.entries.find(base_url_);
        if (it != cache.entries.end() && clock_->monotonic() - it->second.first <
                                             std::chrono::seconds(INSTANCE_INFO_CACHE_TTL_SECONDS))
            return it->second.second;
    }
    const Json answer = get("/api/v2/instance");
    if (!answer.is_object()) return Json::object();
    std::lock_guard lock(cache.lock);
    cache.entries[base_url_] = {clock_->monotonic(), answer};
    return answer;
}

// Never goes to the network: a missing or expired entry gives nullopt. The age test must stay the
// exact opposite of the one in instance_info, or the two would disagree about which entries are
// fresh.
std::optional<Json> MastodonClient::cached_instance_info() const {
    auto& cache = instance_cache();
    std::lock_guard lock(cache.lock);
    const auto it = cache.entries.find(base_url_);
    if (it == cache.entries.end() || clock_->monotonic() - it->second.first >=
                                         std::chrono::seconds(INSTANCE_INFO_CACHE_TTL_SECONDS))
        return std::nullopt;
    return it->second.second;
}

// Does not throw: if the details cannot be fetched, even because a sign-in is needed, an empty
// object is passed on and gives the default of 500. The first call may wait on the network.
int MastodonClient::status_character_limit() {
    try {
        return character_limit_of(instance_info());
    } catch (...) {
    }
    return character_limit_of(Json::object());
}

Json MastodonClient::poll_limits() {
    try {
        return poll_limits_of(instance_info());
    } catch (...) {
    }
    return poll_limits_of(Json::object());
}

// Accepts a JSON number alone: 5000 gives 5000, while a missing value, null or the text "5000"
// gives 500.
int MastodonClient::character_limit_of(const Json& info) {
    try {
        const Json* value = dig(info, {"configuration", "statuses", "max_characters"});
        if (value && value->is_number()) return value->get<int>();
    } catch (...) {
    }
    return 500;
}

// Starts from defaults and replaces them key by key, so a server that names just some limits keeps
// the rest. Text is parsed, so "600" counts as 600. A value that cannot be converted throws and
// ends the loop: with max_options 8 and an unreadable min_expiration, the result has 8 options,
// and both expiration limits keep their defaults.
Json MastodonClient::poll_limits_of(const Json& info) {
    Json limits = {{"max_options", 4},
                   {"max_characters_per_option", 50},
                   {"min_expiration", 300},
                   {"max_expiration", 2629746}};
    try {
        const Json* polls = dig(info, {"configuration", "polls"});
        if (!polls || !polls->is_object()) return limits;
        for (const char* key :
             {"max_options", "max_characters_per_option", "min_expiration", "max_expiration"}) {
            const auto it = polls->find(key);
            if (it == polls->end() || it->is_null()) continue;
            limits[key] =
                it->is_string() ? std::stoll(it->get<std::string>()) : it->get<long long>();
        }
    } catch (...) {
    }
    return limits;
}

Json MastodonClient::account_limits() {
    Json limits = {{"max_display_name_length", 30},
                   {"max_note_length", 500},
                   {"max_fields", 4},
                   {"max_field_name_length", 255},
                   {"max_field_value_length", 255}};
    try {
        // The pointer taken on the next line leads into this object, so it has to be a named
        // local; pointing into the temporary returned by the call would leave it dangling.
        const Json info = instance_info();
        const Json* accounts = dig(info, {"configuration", "accounts"});
        if (!accounts || !accounts->is_object()) return limits;
        for (const char* key : {"max_display_name_length", "max_note_length", "max_fields",
                                "max_field_name_length", "max_field_value_length"}) {
            // The display name limit is also accepted under the key max_display_name_lenth when
            // the usual key is missing. The value is stored under the usual key either way, so
            // callers need to know one name.
            auto it = accounts->find(key);
            if (it == accounts->end() && std::string(key) == "max_display_name_length")
                it = accounts->find("max_display_name_lenth");
            if (it == accounts->end() || it->is_null()) continue;
            limits[key] =
                it->is_string() ? std::stoll(it->get<std::string>()) : it->get<long long>();
        }
    } catch (...) {
    }
    return limits;
}

// Two ways to qualify: a Mastodon API level of 7 or more, or else a version of at least 4.5. A low
// or missing level is not a refusal; the version still gets its say. The parts are compared as
// numbers, so "4.10.0" passes, "4.4.3" fails and "5.0" passes. Anything unreadable means no.
bool version_supports_quotes(const Json& instance) {
    try {
        const Json* api = dig(instance, {"api_versions", "mastodon"});
        long long level = 0;
        if (api && api->is_number()) level = api->get<long long>();
        if (api && api->is_string() && !api->get<std::string>().empty())
            level = std::stoll(api->get<std::string>());
        if (level >= 7) return true;
        const Json* version = dig(instance, {"version"});
        if (!version || !version->is_string()) return false;
        static const base::Regex numbers(R"((\d+)\.(\d+))");
        const std::string text = version->get<std::string>();
        // The first pair of dotted numbers decides, so a text such as "2.7.2 (compatible; Other
        // 4.9)" is judged as 2.7.
        const auto m = numbers.search(text);
        if (!m) return false;
        const int major = std::stoi(std::string(m->group(text, 1)));
        const int minor = std::stoi(std::string(m->group(text, 2)));
        return major > 4 || (major == 4 && minor >= 5);
    } catch (...) {
        return false;
    }
}

// A failed request counts as no support, so callers get a plain answer and need no handler of
// their own.
bool MastodonClient::quote_posts_supported() {
    try {
        return version_supports_quotes(instance_info());
    } catch (...) {
        return false;
    }
}

namespace {

// A key read back from the outbox is outside input: only the form we make goes
// into a header.
Headers idempotency_headers(const std::string& key) {
    // Takes off a "-media" ending before the check, since upload_media adds it to the post's key:
    // 19 characters are checked by their first 13. The header still carries the full key. An empty
    // or malformed key gives no header, and the request then goes out without protection against
    // being repeated.
    const std::string_view post_key = std::string_view(key).substr(
        0, key.size() > 6 && key.ends_with("-media") ? key.size() - 6 : key.size());
    if (!is_write_key(post_key)) return {};
    return {{"Idempotency-Key", key}};
}

}  // namespace

// The text is sent even when empty, while the other fields are left out when they have no value.
// The same write key should be passed when one post is tried again, as that is how the server
// recognises a repeat.
Json MastodonClient::post_status(const PostRequest& post) {
    Form form = Form::object();
    form["status"] = post.text;
    auto optional = [&](const char* key, const std::string& value) {
        if (!value.empty()) form[key] = value;
    };
    optional("in_reply_to_id", post.reply_to_id);
    optional("visibility", post.visibility);
    optional("quoted_status_id", post.quoted_status_id);
    optional("spoiler_text", post.spoiler_text);
    if (!post.media_ids.empty()) form["media_ids"] = post.media_ids;
    optional("scheduled_at", post.scheduled_at);
    if (post.poll.is_object()) {
        // The option list starts empty, so a poll without options still sends the field. Options
        // that are not text are written as JSON: 2024 becomes "2024".
        Json options = Json::array();
        if (const auto it = post.poll.find("options"); it != post.poll.end() && it->is_array())
            for (const auto& option : *it)
                options.push_back(option.is_string() ? option.get<std::string>() : option.dump());
        form["poll[options]"] = options;
        const std::string expires = json_text(post.poll, "expires_in");
        // A lifetime that is missing, null or empty becomes "86400"; any other value is passed on
        // as given.
        form["poll[expires_in]"] = expires.empty() ? "86400" : expires;
        form["poll[multiple]"] = flag(json_flag(post.poll, "multiple"));
        form["poll[hide_totals]"] = flag(json_flag(post.poll, "hide_totals"));
    }
    const Form marked = mastodon_form_data(form);
    // Calls http_json directly, because send has no way to pass the idempotency header.
    return http_json(url("/api/v1/statuses"), "POST", token(), &marked, 30,
                     idempotency_headers(post.write_key))
        .value_or(Json());
}

Json MastodonClient::vote_poll(const std::string& poll_id, const std::vector<int>& choices) {
    Json list = Json::array();
    for (int choice : choices) list.push_back(std::to_string(choice));
    const Form form{{"choices[]", list}};
    return send("POST", "/api/v1/polls/" + segment(poll_id) + "/votes", &form);
}

// Uploads one file and, if needed, waits until the server has processed it. Calling this can
// therefore block well beyond the upload itself, so keep it off threads that must stay responsive.
// An empty write key sends no idempotency header.
Json MastodonClient::upload_media(const std::filesystem::path& file, const std::string& description,
                                  const std::string& write_key) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (!description.empty()) fields.emplace_back("description", description);
    // The upload's key differs from its post's: the server keeps them apart.
    const Json media =
        http_multipart_json(url("/api/v2/media"), token(), fields, {{"file", file}}, "POST", 120,
                            idempotency_headers(write_key.empty() ? "" : write_key + "-media"))
            .value_or(Json());
    // An id without a url means the server has taken the file but is still processing it. An
    // answer that has a url, or lacks an id to ask about, is returned as it is.
    if (media.is_object() && !member_id(media).empty() && json_text(media, "url").empty())
        return wait_for_media(member_id(media));
    return media;
}

// Asks up to 15 times, pausing 2 seconds before each, so a file that never gets ready costs about
// 30 seconds plus the requests. It then returns the last object seen, which still has no url, or
// an empty object if none came; callers must look for the url. An error thrown by a request ends
// the wait at once.
Json MastodonClient::wait_for_media(const std::string& id) {
    Json last = Json::object();
    for (int attempt = 0; attempt < 15; ++attempt) {
        clock_->wait_for(std::chrono::seconds(2), nullptr);
        const Json media = get("/api/v1/media/" + segment(id), Form::object(), 30);
        if (!media.is_object()) continue;
        last = media;
        if (!json_text(media, "url").empty()) return media;
    }
    return last;
}

// Both fields are sent even when empty, so an empty spoiler_text takes an existing content warning
// away instead of leaving it.
Json MastodonClient::edit_status(const std::string& id, const std::string& text,
                                 const std::string& spoiler_text) {
    const Form form{{"status", text}, {"spoiler_text", spoiler_text}};
    return send("PUT", "/api/v1/statuses/" + segment(id), &form);
}

Json MastodonClient::status(const std::string& id) {
    return get("/api/v1/statuses/" + segment(id));
}

// One request without paging: the limit goes to the server as given, and what fits in a single
// answer is all that comes back.
std::vector<Json> MastodonClient::status_reblogged_by(const std::string& id, int limit) {
    return objects_of(get("/api/v1/statuses/" + segment(id) + "/reblogged_by",
                          Form{{"limit", std::to_string(limit)}}));
}

std::vector<Json> MastodonClient::status_favourited_by(const std::string& id, int limit) {
    return objects_of(get("/api/v1/statuses/" + segment(id) + "/favourited_by",
                          Form{{"limit", std::to_string(limit)}}));
}

Json MastodonClient::delete_status(const std::string& id) {
    return send("DELETE", "/api/v1/statuses/" + segment(id));
}

Json MastodonClient::verify_credentials() { return get("/api/v1/accounts/verify_credentials"); }

// The profile must be complete. Nearly every field is sent whether or not it is present: a missing
// note goes out as empty text and a missing locked as "false", which overwrites what the server
// has. The exceptions are the quote policy and the two pictures, which are left out when empty.
Json MastodonClient::update_credentials(const Json& profile) {
    std::vector<std::pair<std::string, std::string>> fields;
    fields.emplace_back("display_name", json_text(profile, "display_name"));
    fields.emplace_back("note", json_text(profile, "note"));
    for (const char* key :
         {"locked", "bot", "discoverable", "hide_collections", "indexable", "show_featured"})
        fields.emplace_back(key, flag(json_flag(profile, key)));
    fields.emplace_back("source[privacy]", json_text(profile, "privacy"));
    fields.emplace_back("source[sensitive]", flag(json_flag(profile, "sensitive")));
    fields.emplace_back("source[language]", json_text(profile, "language"));
    const std::string quote_policy = base::trim(json_text(profile, "quote_policy"));
    if (!quote_policy.empty()) fields.emplace_back("source[quote_policy]", quote_policy);
    if (const auto it = profile.find("fields"); it != profile.end() && it->is_array()) {
        size_t i = 0;
        for (const auto& entry : *it) {
            // Each entry gets its own number, giving fields_attributes[0][name],
            // fields_attributes[0][value], then [1] and so on. The numbers tie a name to its
            // value, and they keep the keys distinct when the list is later turned into a form.
            const std::string prefix = "fields_attributes[" + std::to_string(i++) + "]";
            fields.emplace_back(prefix + "[name]", json_text(entry, "name"));
            fields.emplace_back(prefix + "[value]", json_text(entry, "value"));
        }
    }
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    for (const char* key : {"avatar", "header"}) {
        // The profile names local files under avatar_path and header_path. An empty path leaves
        // that picture untouched.
        const std::string path = json_text(profile, (std::string(key) + "_path").c_str());
        if (!path.empty()) files.emplace_back(key, path);
    }
    // Files need a multipart body; without any, the same fields go as an ordinary form to the same
    // endpoint.
    if (!files.empty())
        return http_multipart_json(url("/api/v1/accounts/update_credentials"), token(), fields,
                                   files, "PATCH")
            .value_or(Json());
    Form form = Form::object();
    for (const auto& [key, value] : fields) form[key] = value;
    return send("PATCH", "/api/v1/accounts/update_credentials", &form);
}

Json MastodonClient::account(const std::string& id) {
    return get("/api/v1/accounts/" + segment(id));
}

// The id is encoded but the action is put into the path as it stands, so pass one of the fixed
// words used by the methods below, not text from outside.
Json MastodonClient::status_action(const std::string& id, const std::string& action) {
    return send("POST", "/api/v1/statuses/" + segment(id) + "/" + action);
}

Json MastodonClient::favourite(const std::string& id) { return status_action(id, "favourite"); }
Json MastodonClient::unfavourite(const std::string& id) { return status_action(id, "unfavourite"); }
Json MastodonClient::reblog(const std::string& id) { return status_action(id, "reblog"); }
Json MastodonClient::unreblog(const std::string& id) { return status_action(id, "unreblog"); }
Json MastodonClient::bookmark(const std::string& id) { return status_action(id, "bookmark"); }
Json MastodonClient::unbookmark(const std::string& id) { return status_action(id, "unbookmark"); }
Json MastodonClient::pin_status(const std::string& id) { return status_action(id, "pin"); }
Json MastodonClient::unpin_status(const std::string& id) { return status_action(id, "unpin"); }
Json MastodonClient::mute_conversation(const std::string& id) { return status_action(id, "mute"); }

// The context answer leaves out the status it was asked about, so that one is fetched separately
// and placed between what came before it and the replies. This takes two requests, and an error in
// either one ends the call.
std::vector<Json> MastodonClient::conversation(const std::string& id) {
    const Json context = get("/api/v1/statuses/" + segment(id) + "/context");
    const Json self = status(id);
    std::vector<Json> thread;
    auto add_list = [&](const char* key) {
        if (!context.is_object()) return;
        const auto it = context.find(key);
        if (it != context.end())
            for (auto& item : objects_of(*it)) thread.push_back(std::move(item));
    };
    add_list("ancestors");
    if (self.is_object()) thread.push_back(self);
    add_list("descendants");
    return thread;
}

// Tries the server's own lookup first and turns to search when that does not know the name. The
// result is an account with content or an exception, either the HTTP error or a ValueError, never
// an empty object from the search.
Json MastodonClient::account_lookup(const std::string& name) {
    try {
        return get("/api/v1/accounts/lookup", Form{{"acct", name}});
    } catch (const HttpStatusError& error) {
        // Search can help just with a name on another server. "@name" has no sign left after
        // stripping, so its 404 is passed on, while "name@host" goes on to the search below.
        // Errors other than 404 are passed on for both.
        if (error.code != 404 || strip_at(name).find('@') == std::string::npos) throw;
    }
    const Json found = resolve_remote_account(name);
    if (found.is_object() && !found.empty()) return found;
    throw ValueError("Could not find account " + name + ".");
}

// Prefers the first result whose acct or username equals the name, ignoring case and leading
// signs, so "@Name@host" finds "name@host". Without such a match a single result is accepted, but
// several are ambiguous and give an empty object, as does an empty name.
Json MastodonClient::resolve_remote_account(const std::string& name) {
    const std::string wanted = strip_at(name);
    if (wanted.empty()) return Json::object();
    const auto results = search_accounts(wanted);
    for (const auto& result : results)
        for (const char* key : {"acct", "username"})
            if (base::to_lower_unicode(strip_at(json_text(result, key))) ==
                base::to_lower_unicode(wanted))
                return result;
    if (results.size() == 1) return results.front();
    return Json::object();
}

// The endpoint takes a list of ids and answers with an array, so one id goes in and the first
// element comes out. No usable element gives an empty object.
Json MastodonClient::relationship(const std::string& account_id) {
    const Json answer =
        get("/api/v1/accounts/relationships", Form{{"id[]", Json::array({account_id})}});
    if (answer.is_array() && !answer.empty() && answer.front().is_object()) return answer.front();
    return Json::object();
}

std::vector<Json> MastodonClient::account_statuses(const std::string& account_id, int limit,
                                                   bool pinned) {
    Form fixed{{"exclude_replies", "false"}, {"exclude_reblogs", "false"}};
    if (pinned) fixed["pinned"] = "true";
    return paged("/api/v1/accounts/" + segment(account_id) + "/statuses", fixed, limit);
}

std::vector<Json> MastodonClient::account_following(const std::string& account_id, int limit) {
    return link_paged("/api/v1/accounts/" + segment(account_id) + "/following", limit, 80);
}

std::vector<Json> MastodonClient::account_followers(const std::string& account_id, int limit) {
    return link_paged("/api/v1/accounts/" + segment(account_id) + "/followers", limit, 80);
}

// Needs the account's id, so it makes a lookup first; a name that cannot be found surfaces as the
// exception from account_lookup, not as an empty timeline.
std::vector<Json> MastodonClient::user_timeline(const std::string& name, int limit) {
    return account_statuses(member_id(account_lookup(name)), limit);
}

std::vector<Json> MastodonClient::pinned_statuses(const std::string& account_id, int limit) {
    return account_statuses(account_id, limit, true);
}

std::vector<Json> MastodonClient::scheduled_statuses(int limit) {
    return paged("/api/v1/scheduled_statuses", Form::object(), limit);
}

Json MastodonClient::delete_scheduled_status(const std::string& id) {
    return send("DELETE", "/api/v1/scheduled_statuses/" + segment(id));
}

std::vector<Json> MastodonClient::blocked_accounts(int limit) {
    return link_paged("/api/v1/blocks", limit, 200);
}
std::vector<Json> MastodonClient::muted_accounts(int limit) {
    return link_paged("/api/v1/mutes", limit, 200);
}
std::vector<Json> MastodonClient::followed_tags(int limit) {
    return link_paged("/api/v1/followed_tags", limit, 200);
}

// A tag that is empty once blanks and leading hash signs are gone is refused before any request,
// because the path would otherwise have no tag in it. hashtag_timeline gives an empty list in the
// same case instead of throwing.
Json MastodonClient::follow_tag(const std::string& tag) {
    const std::string clean = clean_tag(tag);
    if (clean.empty()) throw ValueError("Enter a hashtag to follow.");
    return send("POST", "/api/v1/tags/" + segment(clean) + "/follow");
}

Json MastodonClient::unfollow_tag(const std::string& tag) {
    const std::string clean = clean_tag(tag);
    if (clean.empty()) throw ValueError("Enter a hashtag to unfollow.");
    return send("POST", "/api/v1/tags/" + segment(clean) + "/unfollow");
}

std::vector<Json> MastodonClient::trending_statuses(int limit) {
    return paged("/api/v1/trends/statuses", Form::object(), limit);
}
std::vector<Json> MastodonClient::trending_tags(int limit) {
    return link_paged("/api/v1/trends/tags", limit, 200);
}
std::vector<Json> MastodonClient::trending_links(int limit) {
    return link_paged("/api/v1/trends/links", limit, 100);
}

std::vector<Json> MastodonClient::hashtag_timeline(const std::string& hashtag, int limit) {
    const std::string clean = clean_tag(hashtag);
    if (clean.empty()) return {};
    return paged("/api/v1/timelines/tag/" + segment(clean), Form::object(), limit);
}

// An empty category is sent as "other", and the list of statuses is left out when empty, which
// reports the account alone.
Json MastodonClient::report(const std::string& account_id,
                            const std::vector<std::string>& status_ids, const std::string& comment,
                            const std::string& category, bool forward) {
    Form form = Form::object();
    form["account_id"] = account_id;
    form["comment"] = comment;
    form["category"] = category.empty() ? "other" : category;
    form["forward"] = flag(forward);
    if (!status_ids.empty()) form["status_ids[]"] = status_ids;
    return send("POST", "/api/v1/reports", &form);
}

std::vector<Json> MastodonClient::public_instance_timeline(const std::string& server, int limit) {
    // No token is read in this method, so the sign-in check that token() would make is done here
    // by hand.
    require_sign_in(account_->snapshot());
    const std::string clean = normalize_instance_url(server);
    const std::string host = base::split_url(clean).netloc;
    // The request goes to a different server, so neither this account's token nor its base address
    // is used.
    const Json answer =
        http_json(without_trailing_slashes(clean) + "/api/v1/timelines/public?" +
                  encode_form(Form{{"local", "true"}, {"limit", std::to_string(limit)}}))
            .value_or(Json());
    std::vector<Json> statuses = objects_of(answer);
    for (auto& status : statuses) {
        // Ids in these posts belong to the other server and mean nothing on the account's own. The
        // host is noted on the post and on the post it boosts, so that resolve_status_id knows to
        // look up the local id before acting on either.
        status["_source_instance"] = host;
        if (auto it = status.find("reblog"); it != status.end() && it->is_object())
            (*it)["_source_instance"] = host;
    }
    return statuses;
}

std::vector<Json> MastodonClient::search_accounts(const std::string& query) {
    const Json answer =
        get("/api/v2/search",
            Form{{"q", query}, {"type", "accounts"}, {"limit", "10"}, {"resolve", "true"}});
    if (!answer.is_object()) return {};
    const auto it = answer.find("accounts");
    return it == answer.end() ? std::vector<Json>() : objects_of(*it);
}

// Results come in a fixed order: statuses, accounts, hashtags. Statuses are returned bare, while
// accounts and hashtags are wrapped with a _result_type so that a mixed list can be told apart. An
// empty type asks for all three kinds; a type other than these gives an empty list.
std::vector<Json> MastodonClient::search(const std::string& query, const std::string& type,
                                         int limit) {
    Form form{{"q", query}, {"limit", std::to_string(limit)}, {"resolve", "true"}};
    if (!type.empty()) form["type"] = type;
    const Json answer = get("/api/v2/search", form);
    std::vector<Json> results;
    if (!answer.is_object()) return results;
    auto list = [&](const char* key) {
        const auto it = answer.find(key);
        return it == answer.end() ? std::vector<Json>() : objects_of(*it);
    };
    if (type.empty() || type == "statuses")
        for (auto& status : list("statuses")) results.push_back(std::move(status));
    if (type.empty() || type == "accounts")
        for (auto& account : list("accounts"))
            results.push_back(Json{{"_result_type", "user"}, {"account", std::move(account)}});
    if (type.empty() || type == "hashtags")
        for (auto& tag : list("hashtags"))
            results.push_back(Json{{"_result_type", "hashtag"}, {"hashtag", std::move(tag)}});
    return results;
}

// Searches for the post's address so that the account's server returns its own copy, with an id
// valid there. The url is tried, or the uri when there is no url. A result with exactly that
// address wins, otherwise the first one is taken. With no address or no result, the status comes
// back unchanged.
Json MastodonClient::resolve_status(const Json& status) {
    std::string address = json_text(status, "url");
    if (address.empty()) address = json_text(status, "uri");
    if (address.empty()) return status;
    const auto results = search(address, "statuses", 5);
    if (results.empty()) return status;
    for (const auto& result : results)
        if (json_text(result, "url") == address || json_text(result, "uri") == address)
            return result;
    return results.front();
}

// The post's own id is used without a request when no source host is noted or the noted host is
// this account's, ignoring case. A post marked as coming from another host is looked up by its
// address, provided it has one.
std::string MastodonClient::resolve_status_id(const Json& status) {
    const std::string own_id = member_id(status);
    const std::string source = json_text(status, "_source_instance");
    const std::string own_host = base::split_url(base_url_).netloc;
    if (!own_id.empty() && (source.empty() || base::iequals_ascii(source, own_host))) return own_id;
    if (json_text(status, "url").empty() && json_text(status, "uri").empty()) return own_id;
    const std::string resolved = member_id(resolve_status(status));
    return resolved.empty() ? own_id : resolved;
}

// Without a value the server receives no setting for boosts at all; true or false is sent
// explicitly. Following an account again with a value is thus a way to change the setting.
Json MastodonClient::follow(const std::string& account_id, std::optional<bool> show_boosts) {
    if (!show_boosts) return account_action(account_id, "follow");
    const Form form{{"reblogs", flag(*show_boosts)}};
    return send("POST", "/api/v1/accounts/" + segment(account_id) + "/follow", &form);
}

Json MastodonClient::account_action(const std::string& id, const std::string& action) {
    return send("POST", "/api/v1/accounts/" + segment(id) + "/" + action);
}

Json MastodonClient::unfollow(const std::string& id) { return account_action(id, "unfollow"); }
Json MastodonClient::mute_user(const std::string& id) { return account_action(id, "mute"); }
Json MastodonClient::unmute_user(const std::string& id) { return account_action(id, "unmute"); }
Json MastodonClient::block_user(const std::string& id) { return account_action(id, "block"); }
Json MastodonClient::unblock_user(const std::string& id) { return account_action(id, "unblock"); }

namespace {
// The 32 digits stand in ascending character order, so keys of equal length sort as text in the
// same order as their numbers.
constexpr std::string_view TID_DIGITS = "234567abcdefghijklmnopqrstuvwxyz";
}  // namespace

std::string new_write_key() {
    // Two keys made in one microsecond still differ.
    static std::atomic<long long> last{0};
    long long micros = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Claims a time no earlier call has used. If the last one was 1000 and the clock also says
    // 1000, this call takes 1001; a clock set back still moves forward by one. When another thread
    // gets in between, the failed exchange reloads seen and the maximum is taken again.
    long long seen = last.load();
    do {
        micros = std::max(micros, seen + 1);
    } while (!last.compare_exchange_weak(seen, micros));
    const unsigned long long clock_id = std::stoull(base::random_hex(2), nullptr, 16) & 0x3FF;
    // The low 53 bits of the time sit above ten random bits, 63 bits in all. The time being on top
    // makes later keys larger; the random part separates keys made by different processes at the
    // same moment.
    const unsigned long long value =
        ((static_cast<unsigned long long>(micros) & ((1ULL << 53) - 1)) << 10) | clock_id;
    std::string key(13, '2');
    // Writes 13 digits of five bits, highest first, with shifts running from 60 down to 0. A value
    // of 33, being 1 times 32 plus 1, would give eleven '2's followed by "33".
    for (int i = 0; i < 13; ++i) key[size_t(i)] = TID_DIGITS[(value >> (5 * (12 - i))) & 31];
    return key;
}

// Checks the form alone, not whether the key was ever issued. Thirteen digits of five bits make
// 65, one more than a 64-bit number holds, so the first digit must be among the lowest 16, '2' to
// 'j'.
bool is_write_key(std::string_view key) {
    if (key.size() != 13 || TID_DIGITS.substr(0, 16).find(key[0]) == std::string_view::npos)
        return false;
    for (const char c : key)
        if (TID_DIGITS.find(c) == std::string_view::npos) return false;
    return true;
}

// Being a ValueError, it is also caught by handlers for that type; code that wants to offer a new
// sign-in must catch this one first.
SignInNeeded::SignInNeeded(const Account& account)
    : ValueError(account_label(account) + " needs a new sign-in before QuilmoSocial can use it.") {}

void require_sign_in(const Account& account) {
    if (needs_sign_in(account)) throw SignInNeeded(account);
}

// Picks the client from the account's kind; whatever is not Bluesky gets the Mastodon client. The
// callback for a changed session goes to the Bluesky client alone and is dropped for Mastodon.
std::unique_ptr<NetworkClient> create_client(std::shared_ptr<SharedAccount> account,
                                             SessionChanged session_changed) {
    if (is_bluesky_account(account->snapshot()))
        return std::make_unique<BlueskyClient>(std::move(account), std::move(session_changed));
    return std::make_unique<MastodonClient>(std::move(account));
}

}  // namespace quilmo::social

namespace quilmo::social {

// First step of the sign-in, made without a token. Both the id and the secret must come back,
// since the later steps need them; an answer lacking either one throws.
MastodonApp register_mastodon_app(const std::string& instance) {
    const std::string base = without_trailing_slashes(instance);
    const Form form{
        {"client_name", APP_NAME}, {"redirect_uris", OOB_REDIRECT_URI}, {"scopes", DEFAULT_SCOPES}};
    const Json answer = http_json(base + "/api/v1/apps", "POST", "", &form).value_or(Json());
    MastodonApp app{json_text(answer, "client_id"), json_text(answer, "client_secret")};
    if (app.client_id.empty() || app.client_secret.empty())
        throw ValueError("The server did not register QuilmoSocial.");
    return app;
}

// Builds the address without sending anything. The redirect address and scopes must agree with
// those given at registration, and the redirect again with the one in the code exchange, so change
// these constants in all three places together.
std::string mastodon_authorize_url(const std::string& instance, const MastodonApp& app) {
    return without_trailing_slashes(instance) + "/oauth/authorize?" +
           encode_form(Form{{"response_type", "code"},
                            {"client_id", app.client_id},
                            {"redirect_uri", OOB_REDIRECT_URI},
                            {"scope", DEFAULT_SCOPES}});
}

// Trades the code the user was shown for an access token, ignoring blanks around it. Under OAuth a
// code is good for one exchange, so after a success or a refusal the user has to authorize again
// to get another. A missing token throws instead of returning empty text.
std::string exchange_mastodon_code(const std::string& instance, const MastodonApp& app,
                                   const std::string& code) {
    const Form form{{"grant_type", "authorization_code"}, {"code", base::trim(code)},
                    {"client_id", app.client_id},         {"client_secret", app.client_secret},
                    {"redirect_uri", OOB_REDIRECT_URI},   {"scope", DEFAULT_SCOPES}};
    const Json answer =
        http_json(without_trailing_slashes(instance) + "/oauth/token", "POST", "", &form)
            .value_or(Json());
    const std::string token = json_text(answer, "access_token");
    if (token.empty()) throw ValueError("The server did not give an access token.");
    return token;
}

// Last step: a temporary client asks the server who the token belongs to, so a refused token
// throws here and no account is returned. Keeping the id now spares own_account_id its request
// later.
Account signed_in_mastodon_account(const std::string& instance, const MastodonApp& app,
                                   const std::string& access_token) {
    Account account{without_trailing_slashes(instance),
                    app.client_id,
                    app.client_secret,
                    access_token,
                    "",
                    "",
                    "mastodon"};
    MastodonClient client(std::make_shared<SharedAccount>(account));
    const Json me = client.verify_credentials();
    account.display_name = json_text(me, "acct");
    // An answer without a handle still leaves the account with a name to show, its server's
    // address.
    if (account.display_name.empty()) account.display_name = account.instance;
    account.account_id = member_id(me);
    return account;
}

}  // namespace quilmo::social
