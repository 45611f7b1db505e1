// Every web request of the media centre goes through open_url: one TLS setup,
// the program's user agent, redirects, time-outs and error wording. Service
// addresses are settings so the program can be pointed elsewhere (and tests at
// loopback servers).
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

inline constexpr const char* HTTP_USER_AGENT = "Quilmo Media Centre/0.1";
inline constexpr const char* PLAYER_LIKE_USER_AGENT = "VLC/3.0 LibVLC/3.0";

/// The one podcast site whose episode links need a different download address.
struct PodcastHostRule {
    std::string host;
    std::string prefix;
    std::string display_name;
};

/// Hosts of the services (scheme and authority, no trailing slash), the CA
/// bundle and the service keys. Keys are never written to a log.
struct WebServiceSettings {
    std::string maker_server = "https://www.quilmo.net";
    std::string radio_browser_api = "https://all.api.radio-browser.info";
    std::string shoutcast_api = "http://api.shoutcast.com";
    std::string shoutcast_tunein_host = "yp.shoutcast.com";
    std::string itunes_search = "https://itunes.apple.com";
    std::string assemblyai_api = "https://api.assemblyai.com";
    std::string assemblyai_gateway = "https://llm-gateway.assemblyai.com";
    std::string openai_api = "https://api.openai.com";
    PodcastHostRule podcast_host{"podcastplace.net", "pp", "Podcast Place"};
    std::string ca_bundle;  // empty: the shared TLS context's roots
    std::string shoutcast_api_key;
    std::string assemblyai_api_key;
};

/// A copy of the current settings; safe from any thread.
WebServiceSettings web_service_settings();
void set_web_service_settings(const WebServiceSettings& settings);
/// Takes the hosts from the settings map (keys "maker_server_url",
/// "radio_browser_api_url", "shoutcast_api_url", "shoutcast_tunein_host",
/// "itunes_search_url", "assemblyai_api_url", "assemblyai_gateway_url",
/// "openai_api_url", "ca_bundle_file") and the keys from their protected
/// forms ("shoutcast_api_key_protected", "assemblyai_api_key_protected");
/// absent or empty values keep the defaults.
void apply_web_service_settings(const UserData& data);

/// The shared TLS client setup, built once per process.
struct HttpsContext {
    std::string ca_file;  // the shipped bundle, or empty for the system's store
};
const HttpsContext& get_https_context();

/// An HTTP error status; what() is "HTTP Error <code>: <reason>".
struct HttpStatusError : std::runtime_error {
    HttpStatusError(long status, std::string url, std::string body);
    long status;
    std::string url;
    std::string body;
};

/// Sends a request the caller prepared. The time-out (seconds) applies to
/// connecting and to each read; up to 10 redirects are followed. Throws
/// HttpStatusError for a status of 400 or more, base::HttpError otherwise.
base::HttpResponse open_url(base::HttpRequest request, int timeout = 20);

/// A GET with the program's user agent, the body decoded as UTF-8 with a
/// byte-order mark skipped and invalid bytes replaced.
std::string fetch_text(const std::string& url, int timeout, std::size_t max_bytes = 0);

std::string podcast_host_playback_url(const std::string& url);
/// The address the player should open; never fails.
std::string resolve_stream_url_for_playback(const std::string& url);
std::string describe_url_error(const std::exception& error);

/// What a GET of a stream's address found once its first byte came: the address
/// reached after the redirects, or why it could not be reached (a sentence).
struct StreamReach {
    bool reached = false;
    std::string final_url;
    std::string reason;
};
/// Never throws; `stop`, when set, ends the request at its next progress.
StreamReach reach_stream(const std::string& url, int timeout,
                         const std::atomic<bool>* stop = nullptr);

// Address helpers.
/// Percent-encodes UTF-8 bytes; letters, digits, "_.-~" and `safe` stay.
std::string percent_encode(std::string_view text, std::string_view safe = "");
/// application/x-www-form-urlencoded pairs, a space as "+".
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);
/// Host (without port, lower case) and path (without query or fragment) of an address.
std::string url_host(std::string_view url);
std::string url_path(std::string_view url);

}  // namespace quilmo::media
