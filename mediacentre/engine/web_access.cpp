/*
 * Sends the media centre's web requests and keeps the one shared copy of the service addresses,
 * keys and certificate choice. Settings read from the settings map are merged into that copy under
 * a mutex, and later requests take a snapshot of it, so a change affects the next request and not
 * one already running. Page fetches, playback address resolving and stream checks all go through
 * open_url, which fills in limits and certificates and turns any status of 400 or above into an
 * exception. They differ in what they do with a failure: fetch_text lets it reach the caller,
 * resolve_stream_url_for_playback falls back to the address it was given, and reach_stream returns
 * a reason in words. The address and encoding helpers work on text alone and touch no shared
 * state.
 */
#include "mediacentre/engine/web_access.h"

#include <mutex>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/secrets.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;

namespace {

std::mutex& settings_mutex() {
    static std::mutex m;
    return m;
}

// Hands out a bare reference, so the caller must hold settings_mutex() for as long as it uses it.
WebServiceSettings& settings_slot() {
    static WebServiceSettings s;
    return s;
}

std::string reason_phrase(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 410:
            return "Gone";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // Codes without a row still get a phrase: 418 gives "Client Error", 599 gives "Server
            // Error".
            return status >= 500 ? "Server Error" : "Client Error";
    }
}

bool has_header(const base::HttpRequest& r, std::string_view name) {
    for (const auto& [key, value] : r.headers)
        if (base::iequals_ascii(key, name)) return true;
    return false;
}

// Authority part of an address: after "scheme://", up to the path.
std::string_view authority_of(std::string_view url) {
    auto scheme = url.find("://");
    // Text without a scheme has no authority here, so url_host gives an empty host for
    // "example.org/a".
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

// Returns a copy made under the lock, so callers can read it at leisure while another thread
// replaces the settings.
WebServiceSettings web_service_settings() {
    std::lock_guard lock(settings_mutex());
    return settings_slot();
}

void set_web_service_settings(const WebServiceSettings& settings) {
    std::lock_guard lock(settings_mutex());
    settings_slot() = settings;
}

void apply_web_service_settings(const UserData& data) {
    // Starts from the settings in force, so a key that is absent, not a string or blank leaves its
    // current value alone and does not clear it.
    WebServiceSettings s = web_service_settings();
    auto text = [&](const char* key, std::string& target) {
        auto it = data.find(key);
        if (it != data.end() && it->is_string() && !base::trim(it->get<std::string>()).empty())
            target = base::trim(it->get<std::string>());
    };
    text("maker_server_url", s.maker_server);
    text("radio_browser_api_url", s.radio_browser_api);
    text("shoutcast_api_url", s.shoutcast_api);
    text("shoutcast_tunein_host", s.shoutcast_tunein_host);
    text("itunes_search_url", s.itunes_search);
    text("assemblyai_api_url", s.assemblyai_api);
    text("assemblyai_gateway_url", s.assemblyai_gateway);
    text("openai_api_url", s.openai_api);
    text("ca_bundle_file", s.ca_bundle);
    // Keys are stored protected, never in clear; one that cannot be read is no key.
    auto secret = [&](const char* key, std::string& target) {
        // Going through text() gives the stored blob the same string and blank checks; target
        // changes only when unprotecting succeeds.
        std::string blob;
        text(key, blob);
        if (blob.empty()) return;
        if (auto plain = platform::unprotect_secret(blob)) target = base::trim(*plain);
    };
    secret("shoutcast_api_key_protected", s.shoutcast_api_key);
    secret("assemblyai_api_key_protected", s.assemblyai_api_key);
    // Published in one assignment after every key is read, so no reader sees a half-applied set.
    // The mutex is not recursive, so it must not be held here.
    set_web_service_settings(s);
}

const HttpsContext& get_https_context() {
    // Static initialisation is thread-safe: built exactly once.
    static const HttpsContext context = [] {
        HttpsContext c;
        std::error_code ec;
        const fs::path shipped =
            platform::program_install_folder("QuilmoMediaCentre") / "Data" / "cacert.pem";
        // The error_code overload reports a failed lookup as false instead of throwing. The result
        // is kept for the life of the process, so a bundle added after the first call is not
        // picked up.
        if (fs::is_regular_file(shipped, ec)) c.ca_file = shipped.string();
        return c;
    }();
    return context;
}

HttpStatusError::HttpStatusError(long status_code, std::string address, std::string answer)
    : std::runtime_error("HTTP Error " + std::to_string(status_code) + ": " +
                         reason_phrase(status_code)),
      status(status_code),
      url(std::move(address)),
      body(std::move(answer)) {}

// Takes the request by value because it rewrites several fields; limits, redirects and peer
// checking set by the caller are overridden.
base::HttpResponse open_url(base::HttpRequest request, int timeout) {
    request.connect_timeout_s = timeout;
    request.low_speed_time_s = timeout;
    // The seconds given bound connecting and stalling, not the whole transfer, so a long download
    // that keeps moving is not held to them.
    request.timeout_s = 0;
    request.max_redirects = 10;
    // Order of choice: the request's own bundle, then the one from the settings, then the shipped
    // file.
    if (request.ca_file.empty()) {
        const std::string override_bundle = web_service_settings().ca_bundle;
        request.ca_file = override_bundle.empty() ? get_https_context().ca_file : override_bundle;
    }
    request.verify_peer = true;
    // The agent moves to its own field and leaves the header list, so it is not present in both.
    if (has_header(request, "User-Agent")) {
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
            if (base::iequals_ascii(it->first, "User-Agent")) {
                request.user_agent = it->second;
                request.headers.erase(it);
                // Erasing invalidates the iterator, so the loop has to end here.
                break;
            }
        }
    }
    base::HttpResponse response = base::http_request(request);
    // The exception carries the address asked for, not the one a redirect led to, along with the
    // body of the error answer.
    if (response.status >= 400)
        throw HttpStatusError(response.status, request.url, std::move(response.body));
    return response;
}

std::string fetch_text(const std::string& url, int timeout, std::size_t max_bytes) {
    base::HttpRequest r;
    r.url = url;
    r.headers = {{"User-Agent", HTTP_USER_AGENT}};
    r.max_bytes = max_bytes;
    std::string body = open_url(r, timeout).body;
    // Drops a leading UTF-8 byte order mark, which would otherwise stay as an invisible first
    // character and upset parsers.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    return base::sanitize_utf8(body);
}

// Rewrites a matching episode address to the host's download address; anything else comes back
// exactly as given, untrimmed, which callers rely on to tell whether a rewrite happened. With
// prefix "Show", the path "/show_12_podcast.mp3" becomes the file name "Show 12 podcast.mp3",
// percent-encoded into the query.
std::string podcast_host_playback_url(const std::string& url) {
    const PodcastHostRule rule = web_service_settings().podcast_host;
    const std::string address = base::trim(url);
    if (rule.host.empty() || rule.prefix.empty()) return url;
    const std::string host = url_host(address);
    const std::string wanted = base::to_lower_ascii(rule.host);
    if (host != wanted && host != "www." + wanted) return url;
    // "/<prefix>_<digits>_podcast.mp3", any case.
    const std::string path = base::to_lower_ascii(url_path(address));
    const std::string head = "/" + base::to_lower_ascii(rule.prefix) + "_";
    const std::string tail = "_podcast.mp3";
    // The length test comes first: it demands at least one character between head and tail and
    // keeps the subtraction below from wrapping. For "/show_" (6) and "_podcast.mp3" (12), a path
    // of 18 or fewer is refused, while "/show_12_podcast.mp3" (20) leaves the two digits.
    if (path.size() <= head.size() + tail.size() || path.rfind(head, 0) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return url;
    const std::string digits = path.substr(head.size(), path.size() - head.size() - tail.size());
    for (char c : digits)
        if (c < '0' || c > '9') return url;
    // Uses the prefix in the rule's own letter case, although the match ignored case.
    const std::string file_name = rule.prefix + " " + digits + " podcast.mp3";
    return "https://www." + rule.host + "/bin/xdlc.php?get=" + percent_encode(file_name);
}

// A podcast rewrite is returned without contacting the server. Otherwise a HEAD request follows
// redirects, and any failure, including a server that refuses HEAD with a 405, is logged and gives
// back the original address.
std::string resolve_stream_url_for_playback(const std::string& url) {
    const std::string rewritten = podcast_host_playback_url(url);
    if (rewritten != url) {
        shell::write_diagnostic("Resolved " + web_service_settings().podcast_host.display_name +
                                " podcast URL: original=" + url + "; resolved=" + rewritten);
        return rewritten;
    }
    try {
        base::HttpRequest r;
        r.method = "HEAD";
        r.url = url;
        r.headers = {{"User-Agent", HTTP_USER_AGENT}};
        const base::HttpResponse response = open_url(r, 15);
        // Without a redirect the address stays as given (the library may have normalised it).
        if (response.redirect_count > 0 && !response.effective_url.empty() &&
            response.effective_url != url) {
            shell::write_diagnostic("Resolved playback URL: original=" + url +
                                    "; resolved=" + response.effective_url);
            return response.effective_url;
        }
    } catch (const std::exception& e) {
        shell::write_diagnostic(
            std::string("Could not resolve playback URL before streaming. ") + e.what(), true);
    }
    return url;
}

std::string describe_url_error(const std::exception& error) {
    const std::string text = error.what();
    // The cast gives null for other exception types; the text search then still recognises a
    // certificate failure by its message.
    const auto* http = dynamic_cast<const base::HttpError*>(&error);
    if ((http && http->kind == base::HttpErrorKind::tls_verify) ||
        text.find("CERTIFICATE_VERIFY_FAILED") != std::string::npos)
        return "This computer could not verify the security certificate for this online content. "
               "The app is using its own certificate list, but this computer may still have a "
               "local HTTPS, proxy, VPN, or security software issue. Technical details: " +
               text;
    return text;
}

// Failures come back in reason instead of being thrown, with reached set only once open_url has
// returned.
StreamReach reach_stream(const std::string& url, int timeout, const std::atomic<bool>* stop) {
    StreamReach reach;
    try {
        base::HttpRequest r;
        r.url = url;
        r.headers = {{"User-Agent", HTTP_USER_AGENT}};
        // A stream never ends: its first byte shows it answers.
        r.max_bytes = 1;
        r.keep_first_bytes = true;
        // The lambda keeps the pointer, so the flag must outlive this call; once it is set, the
        // callback returns false.
        if (stop) r.progress = [stop](std::size_t) { return !stop->load(); };
        const base::HttpResponse response = open_url(r, timeout);
        reach.reached = true;
        reach.final_url = response.effective_url.empty() ? url : response.effective_url;
    } catch (const HttpStatusError& error) {
        reach.reason = "Its server answered " + std::to_string(error.status) + " (" +
                       reason_phrase(error.status) + ").";
    } catch (const base::HttpError& error) {
        reach.reason = error.what();
    } catch (const std::exception& error) {
        // The raw message goes to the log and the listener gets a plain sentence.
        shell::write_diagnostic(std::string("Stream check failed. ") + error.what());
        reach.reason = "Its address could not be opened.";
    }
    return reach;
}

std::string percent_encode(std::string_view text, std::string_view safe) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes from 0x80 up give table indexes 0 to 15 and not negative ones: the bytes
    // C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        // The test on c keeps a zero byte escaped even if safe contains one.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '.' || c == '-' || c == '~' ||
            (c && safe.find(char(c)) != std::string_view::npos)) {
            out += char(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        // Spaces pass through as safe and only then become "+"; a real plus is already "%2B" by
        // that time, so the two stay distinct. The value "a b+c" gives "a+b%2Bc".
        out += base::replace_all(percent_encode(key, " "), " ", "+");
        out += '=';
        out += base::replace_all(percent_encode(value, " "), " ", "+");
    }
    return out;
}

std::string url_host(std::string_view url) {
    std::string_view authority = authority_of(url);
    // Login details end at the last "@", so one inside a password does not cut the host short.
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    // A bracketed IPv6 host contains colons, so it is cut at the bracket and not at the port:
    // "[::1]:8000" gives "[::1]".
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        return base::to_lower_ascii(
            authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
    }
    return base::to_lower_ascii(authority.substr(0, authority.find(':')));
}

std::string url_path(std::string_view url) {
    auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    if (scheme != std::string_view::npos) {
        auto slash = rest.find_first_of("/?#");
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    return std::string(rest.substr(0, rest.find_first_of("?#")));
}

}  // namespace quilmo::media
