// A thin, thread-safe libcurl wrapper for one HTTP(S) request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::base {

// What a call takes into memory when it names no cap of its own; an answer meant
// to be JSON takes at most HTTP_JSON_LIMIT. An error answer (4xx, 5xx) is kept to
// its first HTTP_ERROR_BODY_LIMIT bytes whatever the cap: only a sentence comes of it.
inline constexpr size_t HTTP_MEMORY_LIMIT = size_t(64) << 20;
inline constexpr size_t HTTP_JSON_LIMIT = size_t(8) << 20;
inline constexpr size_t HTTP_ERROR_BODY_LIMIT = size_t(64) << 10;

struct HttpRequest {
    std::string method = "GET";  // "HEAD" sends no body request
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long connect_timeout_s = 15;  // 0 or less = 15
    // Whole transfer; 0 = none, and then a stall limit holds (60 s unless given).
    long timeout_s = 30;
    long low_speed_time_s = 0;  // abort when under 1 byte/s this long; 0 = off
    int max_redirects = 10;     // 0 = do not follow
    // Body cap; 0 = HTTP_MEMORY_LIMIT for a body kept in memory, none otherwise.
    size_t max_bytes = 0;
    // With max_bytes: keep the first max_bytes of a longer body and end the
    // transfer there, without an error.
    bool keep_first_bytes = false;
    std::string user_agent;
    std::string ca_file;  // empty = system bundle
    bool verify_peer = true;
    bool https_only = false;               // refuse http, also in redirects
    std::function<bool(size_t)> progress;  // bytes received so far; false cancels
    // When set, the body goes to this file (through a temporary beside it,
    // renamed on a 2xx answer); otherwise it is kept in HttpResponse::body.
    std::filesystem::path download_to;
    // When set, the body goes to this function as it arrives, after the status
    // and headers (`on_headers` first); false ends the transfer as cancelled.
    std::function<bool(std::string_view chunk)> on_body;
    std::function<void(long status, const std::vector<std::pair<std::string, std::string>>&)>
        on_headers;
    // When set, a POST's body comes from this function as it is sent, in place of
    // `body`, with `read_body_size` (its exact length) as Content-Length, never in
    // chunks: it fills up to `size` bytes and returns how many; nullopt cancels.
    std::function<std::optional<size_t>(char* buffer, size_t size)> read_body;
    std::uint64_t read_body_size = 0;
};

struct HttpResponse {
    long status = 0;
    std::string body;  // with download_to: empty on 2xx, the error body otherwise
    std::vector<std::pair<std::string, std::string>> headers;  // of the final answer
    std::string reason;  // the status line's reason phrase, as the server sent it
    std::string effective_url;
    long redirect_count = 0;  // redirects followed to reach the final answer
};

enum class HttpErrorKind { timeout, tls_verify, size_cap, cancelled, network };

struct HttpError : std::runtime_error {
    HttpError(HttpErrorKind kind, int curl_code, const std::string& message,
              bool request_sent = false)
        : std::runtime_error(message),
          kind(kind),
          curl_code(curl_code),
          request_sent(request_sent) {}
    HttpErrorKind kind;
    int curl_code;  // CURLcode
    // Whether the request had gone out (the failure came while waiting or reading).
    bool request_sent;
    std::string detail;
};

// Any HTTP status is a response; transport failures throw HttpError, whose what()
// is a sentence for the user naming the service's host (never the whole address,
// which may carry a key) and whose `detail` is the transfer's own text, for logs.
HttpResponse http_request(const HttpRequest& request);

// Case-insensitive header lookup (the first of that name).
std::optional<std::string> http_header(const HttpResponse& response, std::string_view name);

// A refused call's answer as one short sentence for the user: the `message` of
// the body's JSON `error` object, else the body's text with markup taken out and
// cut short (a JSON body only whole and short), else `fallback`, else the status
// line. Never longer than a few hundred characters, never built by recursion.
std::string http_error_text(const HttpResponse& response, std::string_view fallback = {});

// A success answer that is not what the call reads (a proxy's page in place of
// JSON): "The answer from <who> could not be read (status 200, text/html)."
std::string http_unreadable_text(const HttpResponse& response, std::string_view who);

// Outside text as at most `max_chars` characters of plain text: markup taken out
// (a page's title when it has one), white space folded, cut at a word with "...".
std::string short_plain_text(std::string_view text, size_t max_chars = 300);

// The host (and port) of `url` alone, without user, path or query, for sentences.
std::string url_host(std::string_view url);

// Starts with "http://" or "https://"; the _any_case form also takes "HTTP://".
bool is_web_address(std::string_view text);
bool is_web_address_any_case(std::string_view text);

}  // namespace quilmo::base
