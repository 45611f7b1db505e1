// Every web request of QuilmoSocial: fixed headers, verified TLS, per-step
// time-outs, redirects followed here (never leaking a token to another origin),
// the wording of failures, which failed sends are retried and how long to wait.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using Headers = std::vector<std::pair<std::string, std::string>>;

/// "scheme://host:port" of an address, lower case.
std::string url_origin(std::string_view url);

/// The header's value (first of that name, any case); "" when absent.
std::string header_value(const Headers& headers, std::string_view name);

/// The server answered with a status outside 2xx.
struct HttpStatusError : std::runtime_error {
    HttpStatusError(int code, std::string reason, Headers headers, std::string body);
    int code;
    std::string reason;
    Headers headers;
    std::string body;
};

/// No answer could be had.
struct NetworkError : std::runtime_error {
    enum class Kind { unreachable, timeout, connection };
    NetworkError(Kind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
    Kind kind;
};

/// A body that is not UTF-8 or not JSON.
struct JsonParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A value typed or given that cannot be used; its text is a user sentence.
struct ValueError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

inline constexpr int OUTBOX_CHECK_INTERVAL_SECONDS = 15;
inline constexpr int OUTBOX_DEFAULT_RETRY_SECONDS = 120;
inline constexpr int OUTBOX_MAX_RETRY_SECONDS = 1800;
/// The most of one answer's body taken into memory: far above any page of
/// records, far below what a hostile server could send.
inline constexpr size_t SOCIAL_ANSWER_LIMIT = size_t(16) << 20;

/// The CA bundle requests verify against: the setting's file when it exists,
/// else the system's store.
void set_ca_bundle(const std::filesystem::path& file);
std::filesystem::path ca_bundle();

/// Whether a host is this machine (127.0.0.0/8, ::1, localhost).
bool is_loopback_host(std::string_view host);

/// "https://" put in front unless a scheme (any case) is given; trailing "/"
/// and blanks go. Refuses an empty or hostless address, and http:// to any
/// host but this machine (a token would cross the network unencrypted), in
/// sentences that name the `service`.
std::string normalize_instance_url(std::string_view typed,
                                   std::string_view service = "Mastodon instance");

/// One request as the layer sends it.
struct RawRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    long timeout_s = 30;
    /// With a body delivered as it arrives (streams): the chunks go here.
    std::function<bool(std::string_view)> on_body;
    /// The certificates to verify against instead of the layer's bundle (a service
    /// outside the social networks with a CA file of its own); empty: the bundle.
    std::filesystem::path ca_file;
};
struct RawAnswer {
    int status = 0;
    std::string reason;
    Headers headers;
    std::string body;
    std::string url;  // after redirects
};
/// Sends it with redirects followed by the rules of the layer; a status outside
/// 2xx raises HttpStatusError (its body read first), a transport failure NetworkError.
RawAnswer open_url_verified(RawRequest request);

using Form = Json;  // an object of text values or lists of texts, in order

std::optional<Json> http_json(const std::string& url, const std::string& method = "GET",
                              const std::string& token = "", const Form* form = nullptr,
                              long timeout_s = 30, const Headers& extra_headers = {});
std::pair<std::optional<Json>, Headers> http_json_with_headers(
    const std::string& url, const std::string& method = "GET", const std::string& token = "",
    const Form* form = nullptr, long timeout_s = 30, const Headers& extra_headers = {});
std::optional<Json> http_json_request(const std::string& url, const std::string& method = "GET",
                                      const std::string& token = "", const Json* body = nullptr,
                                      const Headers& extra_headers = {}, long timeout_s = 60,
                                      const std::filesystem::path& ca_file = {});
std::optional<Json> http_blob_json_request(const std::string& url, const std::string& token,
                                           const std::string& bytes,
                                           const std::string& content_type, long timeout_s = 120);
std::optional<Json> http_multipart_json(
    const std::string& url, const std::string& token,
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::vector<std::pair<std::string, std::filesystem::path>>& files,
    const std::string& method = "POST", long timeout_s = 120, const Headers& extra_headers = {});

/// The multipart body and its boundary, as http_multipart_json sends it.
std::pair<std::string, std::string> multipart_body(
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::vector<std::pair<std::string, std::filesystem::path>>& files);
/// "a=1&types%5B%5D=x": form fields encoded in order, lists one pair each.
std::string encode_form(const Form& form);

std::string link_header_url(const Headers& headers, std::string_view relation);
/// List fields' keys end in "[]".
Form mastodon_form_data(const Form& fields);

std::string friendly_error_message(const std::exception& error);
std::string friendly_error_message(std::string_view text);
/// A failure that came by as text (a live update's "HTTP Error 503: …"), worded
/// as friendly_error_message words the server's answer itself.
std::string failure_sentence(std::string_view text);
bool is_transient_send_error(const std::exception& error);
int retry_delay_seconds_for_error(
    const std::exception& error, int attempt = 0,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quilmo::social
