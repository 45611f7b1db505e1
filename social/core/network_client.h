// The one interface through which every window and worker talks to an
// account's network, the records that travel through it (JSON objects with the
// Mastodon API's field names and the program's underscore keys), and the
// factory that picks the implementation for an account.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "social/core/accounts.h"
#include "social/core/http_layer.h"

namespace quilmo::social {

using StatusRecord = Json;
using AccountRecord = Json;
using NotificationRecord = Json;

/// An operation the account's network does not offer; its text is a sentence.
struct UnsupportedOperationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Thrown in the place of a request for an account that needs a new sign-in
/// (needs_sign_in): nothing is sent, and no later try can pass it.
struct SignInNeeded : ValueError {
    explicit SignInNeeded(const Account& account);
};

/// Throws SignInNeeded when the account needs a new sign-in.
void require_sign_in(const Account& account);

/// The account record the clients of one account share, with the lock that
/// guards what they write into it (the learnt id, renewed tokens).
struct SharedAccount {
    explicit SharedAccount(Account a) : account(std::move(a)) {}
    mutable std::mutex lock;
    /// Held by the one thread renewing the account's session; others wait on it.
    std::mutex renewal_lock;
    Account account;
    /// A copy taken under the lock.
    Account snapshot() const {
        std::lock_guard guard(lock);
        return account;
    }
};

/// A key made once for a write that may be retried (a post, a message, an
/// upload) and kept with it, so every try is the same request: Mastodon's
/// Idempotency-Key and the Bluesky record key. Its form is therefore a TID, the
/// record key Bluesky posts take (the microseconds now and a random clock id).
std::string new_write_key();
/// Whether `key` has the form new_write_key makes; a key read back from a file
/// the user can edit is sent only then.
bool is_write_key(std::string_view key);

struct PostRequest {
    std::string text;
    std::string reply_to_id;
    std::string visibility;
    std::string quoted_status_id;
    std::string spoiler_text;
    std::vector<std::string> media_ids;
    std::string scheduled_at;
    /// {options, expires_in, multiple, hide_totals}; null for none.
    Json poll;
    /// new_write_key's key of this post; empty: the server makes a new post each try.
    std::string write_key;
};

class NetworkClient {
  public:
    virtual ~NetworkClient() = default;
    virtual std::string base_url() const = 0;
    virtual bool is_bluesky() const { return false; }

    virtual std::vector<Json> timeline(const std::string& area, int limit = 100) = 0;
    virtual Json lists() = 0;
    virtual Json create_list(const std::string& title, const std::string& replies_policy,
                             bool exclusive) = 0;
    virtual Json update_list(const std::string& id, const std::string& title,
                             const std::string& replies_policy, bool exclusive) = 0;
    virtual Json delete_list(const std::string& id) = 0;
    virtual std::vector<Json> list_timeline(const std::string& id, int limit = 100) = 0;
    virtual Json list_accounts(const std::string& id) = 0;
    virtual Json add_account_to_list(const std::string& list_id, const std::string& account_id) = 0;
    virtual Json remove_account_from_list(const std::string& list_id,
                                          const std::string& account_id) = 0;
    virtual Json filters() = 0;
    virtual Json create_filter(const std::string& title, const std::vector<std::string>& contexts,
                               const std::string& action, const std::string& keyword,
                               bool whole_word, std::optional<long long> expires_in = {}) = 0;
    virtual Json delete_filter(const std::string& id) = 0;
    virtual int status_character_limit() = 0;
    virtual Json poll_limits() = 0;
    virtual bool quote_posts_supported() = 0;
    virtual Json post_status(const PostRequest& post) = 0;
    virtual Json vote_poll(const std::string& poll_id, const std::vector<int>& choices) = 0;
    /// With a write key a retried upload is the same upload.
    virtual Json upload_media(const std::filesystem::path& file,
                              const std::string& description = "",
                              const std::string& write_key = "") = 0;
    virtual Json edit_status(const std::string& id, const std::string& text,
                             const std::string& spoiler_text = "") = 0;
    virtual Json status(const std::string& id) = 0;
    virtual Json delete_status(const std::string& id) = 0;
    virtual Json verify_credentials() = 0;
    virtual Json update_credentials(const Json& profile_update) = 0;
    virtual Json account(const std::string& id) = 0;
    virtual Json favourite(const std::string& id) = 0;
    virtual Json unfavourite(const std::string& id) = 0;
    virtual Json reblog(const std::string& id) = 0;
    virtual Json unreblog(const std::string& id) = 0;
    virtual Json bookmark(const std::string& id) = 0;
    virtual Json unbookmark(const std::string& id) = 0;
    virtual Json pin_status(const std::string& id) = 0;
    virtual Json unpin_status(const std::string& id) = 0;
    virtual std::vector<Json> conversation(const std::string& id) = 0;
    virtual Json account_lookup(const std::string& name) = 0;
    virtual Json relationship(const std::string& account_id) = 0;
    virtual std::vector<Json> account_statuses(const std::string& account_id, int limit = 100,
                                               bool pinned = false) = 0;
    virtual std::vector<Json> account_following(const std::string& account_id, int limit = 80) = 0;
    virtual std::vector<Json> account_followers(const std::string& account_id, int limit = 80) = 0;
    virtual std::vector<Json> user_timeline(const std::string& name, int limit = 100) = 0;
    virtual std::vector<Json> pinned_statuses(const std::string& account_id, int limit = 40) = 0;
    virtual std::vector<Json> scheduled_statuses(int limit = 100) = 0;
    virtual Json delete_scheduled_status(const std::string& id) = 0;
    virtual std::vector<Json> blocked_accounts(int limit = 200) = 0;
    virtual std::vector<Json> muted_accounts(int limit = 200) = 0;
    virtual std::vector<Json> followed_tags(int limit = 200) = 0;
    virtual std::vector<Json> trending_statuses(int limit = 100) = 0;
    virtual std::vector<Json> trending_tags(int limit = 200) = 0;
    virtual std::vector<Json> trending_links(int limit = 100) = 0;
    virtual std::vector<Json> hashtag_timeline(const std::string& hashtag, int limit = 100) = 0;
    virtual Json report(const std::string& account_id, const std::vector<std::string>& status_ids,
                        const std::string& comment, const std::string& category, bool forward) = 0;
    virtual std::vector<Json> public_instance_timeline(const std::string& server,
                                                       int limit = 100) = 0;
    virtual std::vector<Json> search_accounts(const std::string& query) = 0;
    virtual std::vector<Json> search(const std::string& query, const std::string& type = "",
                                     int limit = 40) = 0;
    virtual Json resolve_status(const Json& status) = 0;
    virtual Json follow(const std::string& account_id, std::optional<bool> show_boosts = {}) = 0;
    virtual Json unfollow(const std::string& account_id) = 0;
    virtual Json mute_user(const std::string& account_id) = 0;
    virtual Json unmute_user(const std::string& account_id) = 0;
    virtual Json block_user(const std::string& account_id) = 0;
    virtual Json unblock_user(const std::string& account_id) = 0;
    virtual Json mute_conversation(const std::string& status_id) = 0;
};

/// Called after a client renewed the account's session tokens (save them).
using SessionChanged = std::function<void()>;

/// The Bluesky client for a "bluesky" account, the Mastodon client otherwise.
std::unique_ptr<NetworkClient> create_client(std::shared_ptr<SharedAccount> account,
                                             SessionChanged session_changed = {});

}  // namespace quilmo::social
