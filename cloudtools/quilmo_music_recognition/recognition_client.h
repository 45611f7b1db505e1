// The music-recognition service: the sample uploaded, the job polled until it is
// done, and the first match made into a sentence to speak and an HTML page. Every
// request is a POST with the bearer token and browser-like headers, through
// Debian's curl when it is there (the token never on its command line), else
// through our own HTTPS client.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"

namespace quilmo::cloudtools::music {

using Json = nlohmann::ordered_json;

inline constexpr int RECORD_SECONDS = 30;
inline constexpr int MAX_POLLS = 25;
inline constexpr std::chrono::milliseconds POLL_DELAY{900};
inline constexpr const char* APP_TEMP_DIR = R"(C:\QuilmoData\MusicRecognition\Temp)";
inline constexpr const char* SETTINGS_FILE = R"(C:\QuilmoData\MusicRecognition\settings.json)";
inline constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 "
    "Safari/537.36";

struct RecognitionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Where the service is and the token it takes (from the settings file).
struct ServiceSettings {
    std::string base_url;  // scheme and host
    std::string token;
    bool ready() const { return !base_url.empty() && !token.empty(); }
};
/// Reads the settings, storing a plain token protected once.
ServiceSettings load_service_settings();
/// Stores the address and, when not empty, the token (protected), keeping the
/// file's other keys. A failure is returned, never thrown.
shell::SaveResult save_service_settings(const std::string& base_url, const std::string& token);

/// `curl` of the search path (Debian's /usr/bin/curl), or empty.
std::filesystem::path find_curl();

class RecognitionClient {
  public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    /// `curl` empty: our own HTTPS client.
    RecognitionClient(ServiceSettings settings, std::filesystem::path curl);

    Json multipart_upload(const std::filesystem::path& wav);
    Json poll_results(const std::string& job_uuid);
    void set_sleep(Sleep sleep) { sleep_ = std::move(sleep); }

    /// The headers every request carries, in order, Authorization last.
    std::vector<std::pair<std::string, std::string>> request_headers() const;

  private:
    Json read_json(const std::string& url, const std::string& content_type,
                   const std::string& body);
    Json run_curl_json(std::vector<std::string> arguments);
    std::string origin() const;

    ServiceSettings settings_;
    std::filesystem::path curl_;
    Sleep sleep_;
};

std::string extract_uuid(const Json& answer);
/// The match, or an empty object.
Json first_track(const Json& answer);
std::map<std::string, std::string> song_metadata(const Json& track);
/// Label and address in their order.
std::vector<std::pair<std::string, std::string>> collect_links(const Json& track);
std::string result_summary(const Json& answer);
/// The page's text (CR LF line ends).
std::string results_html(const Json& answer);
/// Writes the page into APP_TEMP_DIR; its path.
std::filesystem::path write_results_html(const Json& answer);

}  // namespace quilmo::cloudtools::music
