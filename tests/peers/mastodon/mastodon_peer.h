// A Mastodon server on loopback for the tests, written from Mastodon's public
// API documentation: the REST requests QuilmoSocial makes (max_id paging, Link
// headers, v2 media with delayed processing, v2 search with resolve, the v2
// instance), OAuth with the out-of-band code page, and the user stream as
// server-sent events. It keeps its state in memory, logs every request, and
// serves TLS with the certificate it is given.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::testing {

class MastodonPeer {
  public:
    using Json = nlohmann::ordered_json;
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct LoggedRequest {
        std::string method;
        std::string path;
        Fields query;  // in order, lists as repeated keys
        Fields form;   // form-encoded body fields, in order
        std::vector<std::pair<std::string, std::string>> headers;
        std::string content_type;
        std::string body;
        /// A multipart body's part names in order.
        std::vector<std::string> parts;
        std::string header(const std::string& name) const;
        std::string query_value(const std::string& key) const;
    };

    struct Options {
        std::string cert_file;  // both empty: plain http
        std::string key_file;
    };

    explicit MastodonPeer(Options options = {});
    ~MastodonPeer();
    MastodonPeer(const MastodonPeer&) = delete;
    MastodonPeer& operator=(const MastodonPeer&) = delete;

    /// Listens on a free port of 127.0.0.1 (or `port`); returns the port.
    int start(int port = 0);
    void stop();
    int port() const { return port_; }
    /// "https://127.0.0.1:<port>" (http without a certificate).
    std::string url() const;

    // ---- state ----
    /// A local account; returns its id.
    std::string add_account(const std::string& username, const std::string& display_name = "");
    /// An account of another server: found by a resolving search, not by lookup.
    std::string add_remote_account(const std::string& username, const std::string& domain);
    /// A bearer token for the account.
    std::string issue_token(const std::string& account_id);
    void revoke_token(const std::string& token);
    /// A new status of the account (newest first in every list), streamed as an
    /// update to every open user stream but the author's.
    Json post_as(const std::string& account_id, const std::string& text,
                 const std::string& visibility = "public");
    /// `count` statuses by the account.
    void add_statuses(const std::string& account_id, int count);
    /// A notification for `to` from `from`; streamed to `to`'s streams.
    Json notify(const std::string& to, const std::string& type, const std::string& from,
                const Json& status = nullptr);
    /// `account_id` boosts the status: a new status carrying it, its boost count raised.
    Json boost_as(const std::string& account_id, const std::string& status_id);
    /// Members set on a stored status (a poll, a date) and on the boosts carrying it.
    Json update_status(const std::string& status_id, const Json& fields);
    /// The status's pending quote is accepted with `quoted` on its `reads`-th read by id.
    void resolve_quote_after(const std::string& status_id, int reads, const Json& quoted);
    /// Sends a delete event to the account's open streams.
    void stream_delete(const std::string& account_id, const std::string& status_id);
    /// Every request to the path is answered with the status and an error body,
    /// and a Retry-After header when one is given.
    void fail_path(const std::string& path, int status = 500, const std::string& retry_after = "");
    /// The path is served again.
    void stop_failing(const std::string& path);
    /// The next request to the path is done as usual (a post is stored) and then
    /// answered with the status, as a server failing after its work.
    void fail_once_after_storing(const std::string& path, int status = 500);
    /// Requests to the path wait until it is released (or the server stops), then
    /// are answered as usual.
    void hold_path(const std::string& path);
    void release_path(const std::string& path);
    /// Requests waiting on held paths now.
    int held_requests() const;
    /// The instance record /api/v2/instance answers with.
    void set_instance(Json instance);
    /// What /api/v1/trends/tags answers with from now on.
    void set_trending_tags(const Json& tags);
    /// How many polls of an uploaded medium pass before it has a url.
    void set_media_processing_polls(int polls) { media_polls_ = polls; }
    /// A Link next header of the following lists points here instead (another origin).
    void set_foreign_next(const std::string& url) { foreign_next_ = url; }
    /// How often the user stream sends a heartbeat comment.
    void set_heartbeat(std::chrono::milliseconds every) { heartbeat_ = every; }

    std::vector<LoggedRequest> requests() const;
    /// The requests to one path, in order.
    std::vector<LoggedRequest> requests_to(const std::string& path) const;
    void clear_requests();
    /// Open user streams now.
    int open_streams() const;
    /// The last verification code the authorisation page showed.
    std::string last_authorization_code() const;
    Json account_json(const std::string& id) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    int port_ = 0;
    int media_polls_ = 0;
    std::string foreign_next_;
    std::chrono::milliseconds heartbeat_{200};
};

}  // namespace quilmo::testing
