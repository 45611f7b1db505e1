// The Bluesky implementation of the network-client interface: XRPC calls to
// the account's service (and through it to the chat service), the silent,
// single-flight renewal of an expired session, the mapping of Bluesky's views
// to the shared records, posting with facets, and account discovery. One source
// per topic: bluesky_client (the session and the refusals), bluesky_mapping,
// bluesky_reading, bluesky_posting and bluesky_discovery.
#pragma once

#include <memory>
#include <string>

#include "social/core/network_client.h"

namespace quilmo::social {

/// The network's addresses; settings whose defaults are the public network's.
struct BlueskySettings {
    // Used when an account names no instance and when login gets an empty service.
    std::string default_service = "https://bsky.social";
    // Sent in the atproto-proxy header of each chat_request: a DID and, after the #, the id of one
    // service in its document.
    std::string chat_proxy_did = "did:web:api.bsky.chat#bsky_chat";
    std::string public_web = "https://bsky.app";
};
BlueskySettings bluesky_settings();
// Replaces the whole struct. To change one field, start from the value of bluesky_settings(), or
// the others fall back to their defaults. base_url and chat_request read the settings on each
// call, so a change also reaches existing clients.
void set_bluesky_settings(BlueskySettings settings);

inline constexpr const char* BLUESKY_SESSION_EXPIRED =
    "Bluesky session has expired. Use Reauthenticate Bluesky Account from More Actions.";

/// The session could not be renewed; the user signs in again.
struct BlueskySessionExpired : std::runtime_error {
    // The base gets the fixed text for what(), the member the renewal's own message. In the
    // initialiser the outer cause is the member and the inner one the parameter.
    BlueskySessionExpired(std::string cause)
        : std::runtime_error(BLUESKY_SESSION_EXPIRED), cause(std::move(cause)) {}
    std::string cause;  // the renewal's own failure
};

// ---- the mapping to shared records ----
std::string bluesky_post_text(const Json& object);
// Discovery reads id, acct, username and display_name from the result, so those keys must keep
// their names: the first three identify an account, and display_name, or else acct, orders equal
// scores.
Json profile_to_account(const Json& profile);
Json attachments_from_post(const Json& post_view);
Json status_from_post(const Json& post_view);
Json status_from_feed_item(const Json& item);
Json notification_from_item(const Json& item);
Json message_row(const Json& conversation);
std::string bluesky_profile_link(const std::string& handle, const std::string& did);
std::string bluesky_hashtag_link(const std::string& tag);

// A client works on a shared account record and its requests may come from several threads: each
// takes its token from a snapshot, and a renewal writes the new tokens back to the record for the
// other holders to use.
class BlueskyClient : public NetworkClient {
  public:
    // account must not be null, as the methods use it without a test. changed may be left empty;
    // otherwise it is called after each successful renewal, which is the moment to save the new
    // tokens.
    explicit BlueskyClient(std::shared_ptr<SharedAccount> account, SessionChanged changed = {});

    /// A new account record from a sign-in; stores nothing.
    static Account login(const std::string& identifier, const std::string& app_password,
                         const std::string& service = "");

    std::string base_url() const override;
    bool is_bluesky() const override { return true; }

    // ---- transport ----
    std::optional<Json> request(const std::string& method_id,
                                const std::string& http_method = "GET",
                                const Form& params = Form::object(), const Json* body = nullptr);
    // Takes the same path as request, renewal included, plus the proxy header. body is only
    // borrowed and must stay valid until the call returns, since a repeat reads it again.
    std::optional<Json> chat_request(const std::string& method_id,
                                     const std::string& http_method = "GET",
                                     const Form& params = Form::object(),
                                     const Json* body = nullptr);
    std::optional<Json> blob_request(const std::filesystem::path& file);
    bool should_refresh_after_error(const HttpStatusError& error) const;
    /// Renews the session with the refresh token; throws when it cannot.
    void refresh_session();

    // ---- reading ----
    std::vector<Json> timeline(const std::string& area, int limit = 100) override;
    std::vector<Json> messages_timeline(int limit = 100);
    Json status(const std::string& id) override;
    Json get_post(const std::string& uri);
    std::vector<Json> conversation(const std::string& id) override;
    Json verify_credentials() override;
    Json account(const std::string& id) override;
    Json account_lookup(const std::string& actor) override;
    Json raw_profile();
    Json relationship(const std::string& account_id) override;
    // Default arguments follow the static type: a call through a NetworkClient pointer or
    // reference uses the defaults declared there, not the ones in this class.
    std::vector<Json> user_timeline(const std::string& actor, int limit = 100) override;
    std::vector<Json> account_statuses(const std::string& account_id, int limit = 100,
                                       bool pinned = false) override;
    std::vector<Json> account_following(const std::string& account_id, int limit = 80) override;
    std::vector<Json> account_followers(const std::string& account_id, int limit = 80) override;
    std::vector<Json> blocked_accounts(int limit = 200) override;
    std::vector<Json> muted_accounts(int limit = 200) override;
    std::vector<Json> search_accounts(const std::string& query) override;
    // limit has no default, so a call with the query alone picks the interface's overload.
    // Interest discovery asks for 50 through this one.
    std::vector<Json> search_accounts(const std::string& query, int limit);
    std::vector<Json> search(const std::string& query, const std::string& type = "",
                             int limit = 40) override;
    std::vector<Json> hashtag_timeline(const std::string& tag, int limit = 100) override;
    // Bluesky's own limit for a post, counted in graphemes rather than bytes. It is a constant, so
    // asking for it sends no request.
    int status_character_limit() override { return 300; }
    Json poll_limits() override;
    bool quote_posts_supported() override { return true; }
    // Empty instead of refused: a caller that loads the lists simply gets none, while create_list
    // and list_timeline throw.
    Json lists() override { return Json::array(); }
    Json filters() override { return Json::array(); }
    // Answers empty without a request, whatever the account; pin_status and unpin_status are
    // refused.
    std::vector<Json> pinned_statuses(const std::string&, int = 40) override { return {}; }
    void save_home_marker(const std::string&) {}
    Json resolve_status(const Json& status) override { return status; }

    // ---- writing ----
    Json post_status(const PostRequest& post) override;
    Json send_direct_message_text(const std::string& text);
    Json facets_for_text(const std::string& text);
    /// With a record key the record is made under it, and a try that finds it
    /// already there (an earlier try the server kept) counts as made.
    Json create_record(const std::string& collection, const Json& record,
                       const std::string& rkey = "");
    std::optional<Json> delete_record(const std::string& uri);
    Json delete_status(const std::string& id) override;
    Json favourite(const std::string& id) override;
    Json unfavourite(const std::string& id) override;
    Json reblog(const std::string& id) override;
    Json unreblog(const std::string& id) override;
    Json bookmark(const std::string& id) override;
    Json unbookmark(const std::string& id) override;
    Json follow(const std::string& account_id, std::optional<bool> show_boosts = {}) override;
    Json unfollow(const std::string& account_id) override;
    Json mute_user(const std::string& account_id) override;
    Json unmute_user(const std::string& account_id) override;
    Json block_user(const std::string& account_id) override;
    Json unblock_user(const std::string& account_id) override;
    Json raw_profile_record();
    Json update_credentials(const Json& profile_update) override;

    // ---- discovery ----
    std::vector<Json> suggested_follows_for_actor(const std::string& actor, int limit = 100);
    // Returns account records, best first, with two extra keys: _discovery_score, an int, and
    // _discovery_reason, up to three reasons joined by "; ". A blank subject gives an empty list
    // without a request.
    std::vector<Json> suggested_follows_for_interest(const std::string& subject, int limit = 100);
    std::vector<Json> search_starter_packs(const std::string& query, int limit = 8);
    static std::string starter_pack_name(const Json& pack);
    // Sends a request only when the pack does not carry its profiles; a pack with neither profiles
    // nor a URI gives an empty list.
    std::vector<Json> starter_pack_profiles(const Json& pack);

    // ---- refused before any request ----
    Json create_list(const std::string&, const std::string&, bool) override;
    Json update_list(const std::string&, const std::string&, const std::string&, bool) override;
    Json delete_list(const std::string&) override;
    std::vector<Json> list_timeline(const std::string&, int = 100) override;
    Json list_accounts(const std::string&) override;
    Json add_account_to_list(const std::string&, const std::string&) override;
    Json remove_account_from_list(const std::string&, const std::string&) override;
    Json create_filter(const std::string&, const std::vector<std::string>&, const std::string&,
                       const std::string&, bool, std::optional<long long> = {}) override;
    Json delete_filter(const std::string&) override;
    Json vote_poll(const std::string&, const std::vector<int>&) override;
    Json upload_media(const std::filesystem::path&, const std::string& = "",
                      const std::string& = "") override;
    Json edit_status(const std::string&, const std::string&, const std::string& = "") override;
    Json pin_status(const std::string&) override;
    Json unpin_status(const std::string&) override;
    std::vector<Json> scheduled_statuses(int = 100) override;
    Json delete_scheduled_status(const std::string&) override;
    std::vector<Json> followed_tags(int = 200) override;
    std::vector<Json> trending_statuses(int = 100) override;
    std::vector<Json> trending_tags(int = 200) override;
    std::vector<Json> trending_links(int = 100) override;
    Json report(const std::string&, const std::vector<std::string>&, const std::string&,
                const std::string&, bool) override;
    std::vector<Json> public_instance_timeline(const std::string&, int = 100) override;
    Json mute_conversation(const std::string&) override;

  private:
    using Send = std::function<std::optional<Json>(const std::string& token)>;
    /// Sends with the current token; an expired session is renewed once (one
    /// renewal however many threads meet it) and the call repeated.
    std::optional<Json> with_renewal(const Send& send);
    // method_id is appended as it stands; only params are encoded, and without any the question
    // mark is left out.
    std::string xrpc_url(const std::string& method_id, const Form& params) const;
    std::string own_did() const;
    std::string own_handle() const;
    std::string own_repo() const;
    std::vector<Json> graph_collection(const std::string& method, const std::string& member,
                                       const std::string& actor, int limit);
    std::vector<Json> paged_list(const std::string& method, const std::string& member, int limit);

    // The record comes with two locks: lock for its fields, renewal_lock for one renewal at a
    // time. with_renewal takes renewal_lock and refresh_session then takes lock inside it; code
    // that needs both must keep that order, or two threads can block each other.
    std::shared_ptr<SharedAccount> account_;
    // Runs on the thread that renewed and, when with_renewal started it, while renewal_lock is
    // still held. It must therefore start no call that could itself renew, and slow work in it
    // delays the threads waiting for the new token.
    SessionChanged changed_;
};

}  // namespace quilmo::social
