// The client's session: the network's settings, sign-in, the silent renewal of
// an expired session, the XRPC, chat and blob requests, and the operations it
// refuses before any request.
#include "social/core/bluesky_client.h"

#include <mutex>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "base/url.h"
#include "social/core/bluesky_fields.h"
#include "social/core/post_html.h"

namespace quilmo::social {

namespace bluesky_fields {

// A string comes back as it is and another type as its JSON form, so 42 gives "42" and true gives
// "true". A missing key, a null or a value that is not an object gives "", so callers need only
// test for empty.
std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// Returns a reference so lookups need no copy; the static empty object gives it something lasting
// to refer to when the member is missing or not an object. Otherwise the reference points into the
// argument, which must outlive its use.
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

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Returns the exception instead of throwing it: with the throw in the caller, the compiler sees
// that the method needs no return value.
UnsupportedOperationError refused(const char* message) {
    return UnsupportedOperationError(message);
}

}  // namespace bluesky_fields

using namespace bluesky_fields;

namespace {

// Guards current_settings: both accessors hold it while they copy or replace the whole struct, so
// a reader cannot see half of a change.
std::mutex settings_mutex;
BlueskySettings current_settings;

// Sign-in and tokens go to this machine over http, anywhere else over https only.
void refuse_plain_service(const std::string& base) {
    const base::UrlParts parts = base::split_url(base);
    if (parts.scheme != "https" && !is_loopback_host(parts.hostname()))
        throw ValueError(
            "Use an https:// address for the Bluesky service. QuilmoSocial does not sign in over "
            "an unencrypted connection.");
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

// ---- the client ----

BlueskyClient::BlueskyClient(std::shared_ptr<SharedAccount> account, SessionChanged changed)
    : account_(std::move(account)), changed_(std::move(changed)) {}

// Read afresh on each call, so an account without an instance follows a change of default_service.
// Trailing slashes go because callers append "/xrpc/" to the result.
std::string BlueskyClient::base_url() const {
    std::string instance = account_->snapshot().instance;
    if (instance.empty()) instance = bluesky_settings().default_service;
    return without_trailing_slashes(instance);
}

Account BlueskyClient::login(const std::string& identifier, const std::string& app_password,
                             const std::string& service) {
    const std::string base = without_trailing_slashes(normalize_instance_url(
        service.empty() ? bluesky_settings().default_service : service, "Bluesky service"));
    // This has to come before the request below, which carries the password.
    refuse_plain_service(base);
    const std::string handle_typed = base::trim(identifier);
    const Json body{{"identifier", handle_typed}, {"password", base::trim(app_password)}};
    const Json answer =
        http_json_request(base + "/xrpc/com.atproto.server.createSession", "POST", "", &body)
            .value_or(Json::object());
    // The server's handle wins over the typed text, which may be another identifier such as an
    // e-mail address; the typed text stands in only when the answer names no handle.
    std::string handle = text_of(answer, "handle");
    if (handle.empty()) handle = handle_typed;
    // The values must follow the order of Account's fields: the refresh token lands in
    // client_secret, the access token in access_token, the handle in both client_id and
    // display_name. All are strings, so a swapped pair would still compile.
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

// Without a refresh token no renewal is possible, so the error goes on to the caller whatever its
// code. With one, a 401 qualifies at once, a 400 only by what its body says, and other codes do
// not.
bool BlueskyClient::should_refresh_after_error(const HttpStatusError& error) const {
    if (account_->snapshot().client_secret.empty()) return false;
    if (error.code == 401) return true;
    if (error.code != 400) return false;
    const std::string body = base::sanitize_utf8(error.body);
    if (body.empty()) return false;
    try {
        const Json parsed = base::parse_json(body);
        const std::string reason = parsed.is_object() ? text_of(parsed, "error") : "";
        // A 400 can also mean a bad parameter, which a new token would not cure, so only these
        // error names lead to a renewal. JSON that is not an object gives an empty reason and so
        // false.
        return reason == "AuthMissing" || reason == "ExpiredToken" || reason == "InvalidToken" ||
               reason == "AuthenticationRequired";
    } catch (...) {
        // A body that does not parse names no reason, so the renewal is tried; an empty body was
        // already turned down above.
        return true;
    }
}

// Sends the refresh token where other calls send the access token. account_->lock is not held
// during the request, only while the answer is stored.
void BlueskyClient::refresh_session() {
    const std::string refresh = account_->snapshot().client_secret;
    const auto answer = http_json_request(base_url() + "/xrpc/com.atproto.server.refreshSession",
                                          "POST", refresh, nullptr);
    if (!answer || !answer->is_object()) throw std::runtime_error("The session was not renewed.");
    {
        std::lock_guard lock(account_->lock);
        Account& a = account_->account;
        // Overwrites a field only with a value that is there and not empty. If the answer brings
        // an accessJwt but no refreshJwt, the old refresh token stays for the next renewal.
        auto take = [&](const char* key, std::string& field) {
            const std::string value = text_of(*answer, key);
            if (answer->contains(key) && !value.empty()) field = value;
        };
        take("accessJwt", a.access_token);
        take("refreshJwt", a.client_secret);
        take("did", a.account_id);
        // own_handle reads display_name before client_id, so a handle changed on the server takes
        // effect through this field.
        take("handle", a.display_name);
    }
    // Called after the block has released account_->lock, so the callback can take that lock
    // itself.
    if (changed_) changed_();
}

std::optional<Json> BlueskyClient::with_renewal(const Send& send) {
    require_sign_in(account_->snapshot());
    // Kept for the comparison under renewal_lock, which tells whether another thread has already
    // replaced the token this call failed with.
    const std::string token = account_->snapshot().access_token;
    try {
        // send may run twice, here and at the end, so it must be repeatable and use the token it
        // is given.
        return send(token);
    } catch (const HttpStatusError& error) {
        if (!should_refresh_after_error(error)) throw;
    }
    {
        // One renewal however many threads meet the expired token: the others
        // wait here and repeat with the token it brought.
        std::lock_guard renewal(account_->renewal_lock);
        // Say two threads fail with token A. The first to get the lock still finds A and renews it
        // to B; the second then finds B, skips the renewal and repeats with B. Without this test
        // it would renew a session that is already new.
        if (account_->snapshot().access_token == token) {
            try {
                refresh_session();
            } catch (const std::exception& failure) {
                throw BlueskySessionExpired(failure.what());
            }
        }
    }
    // Outside the try and the renewal lock: an error from the repeat goes straight to the caller
    // with no second renewal, and repeats do not wait for each other.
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
    // Chat calls go to the account's own service too; this header names the chat service it should
    // forward them to.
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
        // The file is read inside the callback, so a repeat after a renewal reads it again; it
        // must stay in place until the call returns.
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
    // A repository can be named by DID or by handle. The DID is preferred because it stays the
    // same when the handle changes.
    return a.account_id.empty() ? a.display_name : a.account_id;
}

// ---- refusals ----

Json BlueskyClient::create_list(const std::string&, const std::string&, bool) {
    // This method and the ones after it throw before they read the account or send anything, so
    // the message is the same whether or not the account is signed in.
    throw refused("List management is not available for Bluesky accounts yet.");
}
Json BlueskyClient::update_list(const std::string&, const std::string&, const std::string&, bool) {
    throw refused("List management is not available for Bluesky accounts yet.");
}
Json BlueskyClient::delete_list(const std::string&) {
    throw refused("List management is not available for Bluesky accounts yet.");
}
// Refuses instead of returning an empty vector, which a caller could not tell from a list without
// posts.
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
Json BlueskyClient::upload_media(const std::filesystem::path&, const std::string&,
                                 const std::string&) {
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
