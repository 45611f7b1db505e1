// The Mastodon implementation of the network-client interface: each operation
// becomes calls of the Mastodon REST API through the HTTP layer. Server
// information is cached for the process, an hour per server.
#pragma once

#include <memory>

#include "social/core/clock.h"
#include "social/core/network_client.h"

namespace quilmo::social {

inline constexpr int INSTANCE_INFO_CACHE_TTL_SECONDS = 3600;

class MastodonClient : public NetworkClient {
  public:
    explicit MastodonClient(std::shared_ptr<SharedAccount> account,
                            std::shared_ptr<Clock> clock = system_clock_source());

    std::string base_url() const override { return base_url_; }

    std::vector<Json> timeline(const std::string& area, int limit = 100) override;
    Json lists() override;
    Json create_list(const std::string& title, const std::string& replies_policy,
                     bool exclusive) override;
    Json update_list(const std::string& id, const std::string& title,
                     const std::string& replies_policy, bool exclusive) override;
    Json delete_list(const std::string& id) override;
    std::vector<Json> list_timeline(const std::string& id, int limit = 100) override;
    Json list_accounts(const std::string& id) override;
    Json add_account_to_list(const std::string& list_id, const std::string& account_id) override;
    Json remove_account_from_list(const std::string& list_id,
                                  const std::string& account_id) override;
    Json filters() override;
    Json create_filter(const std::string& title, const std::vector<std::string>& contexts,
                       const std::string& action, const std::string& keyword, bool whole_word,
                       std::optional<long long> expires_in = {}) override;
    Json delete_filter(const std::string& id) override;
    int status_character_limit() override;
    Json poll_limits() override;
    bool quote_posts_supported() override;
    Json post_status(const PostRequest& post) override;
    Json vote_poll(const std::string& poll_id, const std::vector<int>& choices) override;
    Json upload_media(const std::filesystem::path& file, const std::string& description = "",
                      const std::string& write_key = "") override;
    Json edit_status(const std::string& id, const std::string& text,
                     const std::string& spoiler_text = "") override;
    Json status(const std::string& id) override;
    Json delete_status(const std::string& id) override;
    Json verify_credentials() override;
    Json update_credentials(const Json& profile_update) override;
    Json account(const std::string& id) override;
    Json favourite(const std::string& id) override;
    Json unfavourite(const std::string& id) override;
    Json reblog(const std::string& id) override;
    Json unreblog(const std::string& id) override;
    Json bookmark(const std::string& id) override;
    Json unbookmark(const std::string& id) override;
    Json pin_status(const std::string& id) override;
    Json unpin_status(const std::string& id) override;
    std::vector<Json> conversation(const std::string& id) override;
    Json account_lookup(const std::string& name) override;
    Json relationship(const std::string& account_id) override;
    std::vector<Json> account_statuses(const std::string& account_id, int limit = 100,
                                       bool pinned = false) override;
    std::vector<Json> account_following(const std::string& account_id, int limit = 80) override;
    std::vector<Json> account_followers(const std::string& account_id, int limit = 80) override;
    std::vector<Json> user_timeline(const std::string& name, int limit = 100) override;
    std::vector<Json> pinned_statuses(const std::string& account_id, int limit = 40) override;
    std::vector<Json> scheduled_statuses(int limit = 100) override;
    Json delete_scheduled_status(const std::string& id) override;
    std::vector<Json> blocked_accounts(int limit = 200) override;
    std::vector<Json> muted_accounts(int limit = 200) override;
    std::vector<Json> followed_tags(int limit = 200) override;
    std::vector<Json> trending_statuses(int limit = 100) override;
    std::vector<Json> trending_tags(int limit = 200) override;
    std::vector<Json> trending_links(int limit = 100) override;
    std::vector<Json> hashtag_timeline(const std::string& hashtag, int limit = 100) override;
    Json report(const std::string& account_id, const std::vector<std::string>& status_ids,
                const std::string& comment, const std::string& category, bool forward) override;
    std::vector<Json> public_instance_timeline(const std::string& server, int limit = 100) override;
    std::vector<Json> search_accounts(const std::string& query) override;
    std::vector<Json> search(const std::string& query, const std::string& type = "",
                             int limit = 40) override;
    Json resolve_status(const Json& status) override;
    Json follow(const std::string& account_id, std::optional<bool> show_boosts = {}) override;
    Json unfollow(const std::string& account_id) override;
    Json mute_user(const std::string& account_id) override;
    Json unmute_user(const std::string& account_id) override;
    Json block_user(const std::string& account_id) override;
    Json unblock_user(const std::string& account_id) override;
    Json mute_conversation(const std::string& status_id) override;

    // ---- Mastodon alone ----
    /// GET /api/v2/instance through the process-wide cache; {} for a non-object answer.
    Json instance_info(bool force = false);
    /// What instance_info would answer from its cache, without asking the server.
    std::optional<Json> cached_instance_info() const;
    /// The limits an instance record names, the defaults where it names none.
    static int character_limit_of(const Json& info);
    static Json poll_limits_of(const Json& info);
    Json account_limits();
    std::vector<Json> status_reblogged_by(const std::string& id, int limit = 80);
    std::vector<Json> status_favourited_by(const std::string& id, int limit = 80);
    /// The account found through a resolving search; {} when none matches.
    Json resolve_remote_account(const std::string& name);
    std::string resolve_status_id(const Json& status);
    Json follow_tag(const std::string& tag);
    Json unfollow_tag(const std::string& tag);
    /// Asks for the media every 2 s until it has a url, at most 15 times.
    Json wait_for_media(const std::string& id);
    /// The own account id, learnt once with verify_credentials when unknown.
    std::string own_account_id();

    /// Forgets every cached server's information (tests).
    static void clear_instance_cache();

  private:
    std::string token() const;
    std::string url(const std::string& path) const { return base_url_ + path; }
    Json get(const std::string& path, const Form& query = Form::object(), long timeout_s = 30);
    Json send(const std::string& method, const std::string& path, const Form* form = nullptr);
    std::vector<Json> paged(const std::string& path, const Form& fixed, int limit,
                            bool conversations = false);
    std::vector<Json> link_paged(const std::string& path, int limit, int default_limit);
    Json status_action(const std::string& id, const std::string& action);
    Json account_action(const std::string& id, const std::string& action);

    std::shared_ptr<SharedAccount> account_;
    std::shared_ptr<Clock> clock_;
    std::string base_url_;
};

/// Whole numbers "A.B" at the start of a version text: quotes from 4.5 on.
bool version_supports_quotes(const Json& instance);

}  // namespace quilmo::social

namespace quilmo::social {

/// The program's registration at a server (POST /api/v1/apps).
struct MastodonApp {
    std::string client_id;
    std::string client_secret;
};
MastodonApp register_mastodon_app(const std::string& instance);
/// The out-of-band authorisation page the user opens to get a code.
std::string mastodon_authorize_url(const std::string& instance, const MastodonApp& app);
/// The access token for the code pasted from the authorisation page.
std::string exchange_mastodon_code(const std::string& instance, const MastodonApp& app,
                                   const std::string& code);
/// The account record of a finished sign-in: verify_credentials gives the name and id.
Account signed_in_mastodon_account(const std::string& instance, const MastodonApp& app,
                                   const std::string& access_token);

}  // namespace quilmo::social
