/*
 * Talks to the recognition service and turns its answers into text for the user. A caller loads
 * the settings, builds a RecognitionClient, uploads the sample, takes the job's identifier from
 * the answer with extract_uuid and hands it to poll_results, whose final answer feeds
 * result_summary and write_results_html. Requests go through run_curl_json when curl_ holds a path
 * and through read_json otherwise; both give parsed JSON, or throw RecognitionError when the
 * service cannot be reached or its answer is not JSON. The functions that read a match turn
 * missing fields into empty text or leave them out, so a partial match still makes a page.
 */
#include "cloudtools/quilmo_music_recognition/recognition_client.h"

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include <thread>

#include "base/files.h"
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "base/uuid.h"
#include "cloudtools/cloud_settings.h"
#include "shell/service_addresses.h"

namespace quilmo::cloudtools::music {

namespace fs = std::filesystem;

namespace {

// A value of another type, null included, counts as missing, so callers test for empty text alone.
std::string as_text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// The pointer goes into the object passed in and is valid only as long as that object lives
// unchanged. Null stands both for a missing key and for a value that is no object, which lets
// lookups be chained without a throw.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string hex_uuid() { return base::replace_all(base::random_uuid(), "-", ""); }

// A value for curl's configuration: in double quotes, backslash and quote escaped.
std::string config_value(const std::string& text) {
    // Backslashes are doubled first; in the other order the ones put before quotes would be
    // doubled too. The text a"b comes out as "a\"b" with its outer quotes.
    return "\"" + base::replace_all(base::replace_all(text, "\\", "\\\\"), "\"", "\\\"") + "\"";
}

}  // namespace

// Reads the file afresh on each call, so a change made in the settings dialog counts from the next
// recognition.
ServiceSettings load_service_settings() {
    const fs::path file = platform::map_windows_path(SETTINGS_FILE);
    Json settings = load_json(file);
    ServiceSettings s;
    // Trailing slashes go because the request paths are appended with a leading slash of their
    // own.
    s.base_url = base::trim(settings.value("service_url", ""));
    while (!s.base_url.empty() && s.base_url.back() == '/') s.base_url.pop_back();
    s.token = read_service_key(settings, "api_key");
    // A token written in the clear is kept protected from now on.
    if (settings.contains("api_key") && settings["api_key"].is_string() && !s.token.empty()) {
        const Json protected_settings = with_protected_service_key(settings, "api_key");
        // The file is replaced only if the plain key is really gone from the new settings. The
        // result of saving is dropped on purpose: the token just read serves this run either way,
        // and the next load tries again.
        if (!protected_settings.contains("api_key")) (void)save_json(file, protected_settings);
    }
    return s;
}

// Starts from the file's present contents, so keys this function does not know are written back
// with the rest.
shell::SaveResult save_service_settings(const std::string& base_url, const std::string& token) {
    const fs::path file = platform::map_windows_path(SETTINGS_FILE);
    Json settings = load_json(file);
    settings["service_url"] = base_url;
    // An empty token means keep the old one, so neither key is touched. A new token first removes
    // the protected copy of the old one, so that the two cannot stand side by side, and is then
    // protected on the way to the file.
    if (!token.empty()) {
        settings.erase("api_key_protected");
        settings["api_key"] = token;
    }
    return save_json(file, with_protected_service_key(std::move(settings), "api_key"));
}

// The order of directories decides first; within one directory curl.exe is tried before curl. The
// result is a full path, so later runs do not depend on the search path.
fs::path find_curl() {
    const std::string path = base::env("PATH");
    for (const auto& dir : base::split(path.empty() ? std::string("/usr/bin:/bin") : path, ':')) {
        // An empty entry in PATH traditionally means the current directory; skipping it keeps a
        // curl lying there from being picked up.
        if (dir.empty()) continue;
        for (const char* name : {"curl.exe", "curl"}) {
            const fs::path candidate = fs::path(dir) / name;
            std::error_code ec;
            // The error_code form makes an unreadable directory count as no match instead of
            // throwing. A directory named curl, or a file without execute permission, is passed
            // over as well.
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return {};
}

// The wait between polls is a stored function so that set_sleep can replace it; by default the
// calling thread really sleeps.
RecognitionClient::RecognitionClient(ServiceSettings settings, fs::path curl)
    : settings_(std::move(settings)),
      curl_(std::move(curl)),
      sleep_([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

std::string RecognitionClient::origin() const {
    // The base address without a path.
    const auto scheme = settings_.base_url.find("://");
    // The search starts after the "://", or its own slashes would be taken for the path. With
    // https the mark is found at 5 and the search starts at 8, the first letter of the host. With
    // no slash after that, the whole address is the origin.
    const auto path = settings_.base_url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? settings_.base_url : settings_.base_url.substr(0, path);
}

std::vector<std::pair<std::string, std::string>> RecognitionClient::request_headers() const {
    return {{"Accept", "application/json"}, {"Accept-Language", "en-US,en;q=0.9"},
            {"Origin", origin()},           {"Referer", origin() + "/"},
            {"User-Agent", USER_AGENT},     {"Authorization", "Bearer " + settings_.token}};
}

// The way without curl: one blocking POST of a body already built in memory. Network failures,
// error statuses and bodies that are not JSON all become RecognitionError, so callers have one
// type to expect.
Json RecognitionClient::read_json(const std::string& url, const std::string& content_type,
                                  const std::string& body) {
    base::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = request_headers();
    request.headers.emplace_back("Content-Type", content_type);
    request.body = body;
    request.connect_timeout_s = 90;
    request.timeout_s = 90;
    request.max_bytes = base::HTTP_JSON_LIMIT;
    request.ca_file = shell::service_ca_file();
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        throw RecognitionError(std::string("Could not contact the recognition service. ") +
                               error.what());
    }
    // Cleaned before use, since the text may go into an error message as well as into the parser.
    const std::string text = base::sanitize_utf8(response.body);
    // Checked before parsing, because an error page is often HTML and would otherwise be reported
    // as bad JSON with its status lost.
    if (response.status >= 400)
        throw RecognitionError("The recognition service returned error " +
                               std::to_string(response.status) + ". " +
                               base::short_plain_text(text, 250));
    try {
        return base::parse_json(text);
    } catch (const base::JsonError&) {
        throw RecognitionError("The recognition service returned a response that was not JSON.");
    }
}

namespace {

// curl's exit codes (its manual's EXIT CODES) in the user's words.
std::string curl_failure_words(int code) {
    // Codes that mean the same to the user share a sentence. An empty result for the rest tells
    // run_curl_json to look for words elsewhere.
    switch (code) {
        case 5:
        case 6:
            return "The recognition service's server could not be found.";
        case 7:
            return "Could not connect to the recognition service.";
        case 28:
            return "The recognition service did not answer in time.";
        case 35:
        case 60:
            return "A secure connection to the recognition service could not be made.";
        case 52:
            return "The recognition service closed the connection without answering.";
        case 55:
        case 56:
        case 18:
            return "The connection to the recognition service broke off.";
        case 26:
            return "The recorded sample could not be read.";
        case 63:
            return "The recognition service's answer was too large.";
        default:
            return {};
    }
}

}  // namespace

// Runs curl once and parses what it prints. The arguments hold what differs between requests, the
// form or data options and the address; the common options are set here.
Json RecognitionClient::run_curl_json(std::vector<std::string> arguments) {
    // The headers, the token's among them, go to curl on its standard input.
    std::string config;
    // One configuration line for each header. Command lines can be read by other processes on the
    // machine, standard input cannot, which is why the headers are not passed as -H options.
    for (const auto& [name, value] : request_headers())
        config += "header = " + config_value(name + ": " + value) + "\n";
    // The pair "--config" and "-" makes curl read its configuration from standard input, so the
    // two must stay together and the config text must be passed to the run below.
    std::vector<std::string> argv = {curl_.string(),
                                     "--silent",
                                     "--show-error",
                                     "--no-progress-meter",
                                     "--location",
                                     "--max-time",
                                     "90",
                                     "--max-filesize",
                                     std::to_string(base::HTTP_JSON_LIMIT),
                                     "--request",
                                     "POST",
                                     "--config",
                                     "-"};
    // Only a configured certificate file is passed on; without one curl uses its own defaults.
    if (!shell::service_ca_file().empty()) {
        argv.push_back("--cacert");
        argv.push_back(shell::service_ca_file());
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Ten seconds more than curl's own --max-time of 90, so a slow service normally ends with
    // curl's exit code 28 and its own sentence; the outer limit catches a curl that does not stop
    // by itself.
    const platform::CaptureResult r =
        platform::run_and_capture(argv, std::chrono::seconds(100), {}, config);
    if (r.timed_out)
        throw RecognitionError(
            "The recognition service request did not finish within 100 seconds.");
    const std::string out = base::trim(base::sanitize_utf8(r.stdout_text));
    // The detail comes from the first source that has words: the exit code, then the start of the
    // output, then a fixed sentence.
    if (r.exit_code != 0) {
        // curl's own console text is not shown; its exit code says what happened.
        std::string detail = curl_failure_words(r.exit_code);
        if (detail.empty()) detail = base::short_plain_text(out, 250);
        if (detail.empty()) detail = "No response body was returned.";
        throw RecognitionError("The recognition service request failed. " + detail);
    }
    Json answer;
    try {
        answer = base::parse_json(out);
    } catch (const base::JsonError&) {
        throw RecognitionError("The recognition service returned a response that was not JSON.");
    }
    // curl without --fail exits with 0 even when the server answers with an HTTP error, so a
    // refusal is recognised from the body. The number test matters because a job's answer also has
    // a "status", but as text such as "completed".
    if (const Json* status = member(answer, "status");
        status && status->is_number() && *status == 403) {
        std::string detail = as_text(answer.value("detail", Json()));
        if (detail.empty()) detail = as_text(answer.value("title", Json()));
        if (detail.empty()) detail = "Access denied.";
        throw RecognitionError("The recognition service returned error 403. " + detail);
    }
    return answer;
}

// Sends the sample as the form field "file". curl reads the file and builds the multipart body
// itself; without curl the same form is put together here.
Json RecognitionClient::multipart_upload(const fs::path& wav) {
    const std::string url = settings_.base_url + "/api/recognize";
    if (!curl_.empty())
        return run_curl_json({"-F", "file=@" + wav.string() + ";type=audio/wav", url});
    // The boundary must not occur inside the sound data; a random identifier makes that
    // practically impossible.
    const std::string boundary = "----QuilmoMusicRecognition" + hex_uuid();
    std::string body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + wav.filename().string() +
            "\"\r\n";
    // The empty line ends the part's headers; the file's bytes follow directly.
    body += "Content-Type: audio/wav\r\n\r\n";
    try {
        body += base::read_file_bytes(wav);
    } catch (const std::exception& error) {
        throw RecognitionError(error.what());
    }
    // The closing boundary has two more hyphens at its end; without them the form would count as
    // unfinished.
    body += "\r\n--" + boundary + "--\r\n";
    return read_json(url, "multipart/form-data; boundary=" + boundary, body);
}

// Asks until the status is "completed" in any mix of case; every other status, an empty one
// included, leads to a wait and another request. With 25 polls and 900 ms after each, the waits
// add up to 22.5 s, to which the time of the requests is added. An error in one request ends the
// polling at once.
Json RecognitionClient::poll_results(const std::string& job_uuid) {
    const std::string url = settings_.base_url + "/api/results/" + job_uuid;
    for (int poll = 0; poll < MAX_POLLS; ++poll) {
        // Both ways send a POST with an empty body; curl's --data gives it the same form content
        // type that is named for read_json.
        const Json answer = curl_.empty() ? read_json(url, "application/x-www-form-urlencoded", "")
                                          : run_curl_json({"--data", "", url});
        std::string status = as_text(answer.value("status", Json()));
        // The status at the top comes first; one inside "data" is looked at only when that is
        // empty.
        if (status.empty())
            if (const Json* data = member(answer, "data"))
                status = as_text(data->value("status", Json()));
        if (base::to_lower_ascii(status) == "completed") return answer;
        sleep_(POLL_DELAY);
    }
    throw RecognitionError("Timed out waiting for recognition results.");
}

// Looks at the top level first and then inside "data", as poll_results does for the status. No
// identifier is an error, since there would be nothing to poll.
std::string extract_uuid(const Json& answer) {
    std::string uuid = as_text(answer.value("uuid", Json()));
    if (uuid.empty())
        if (const Json* data = member(answer, "data")) uuid = as_text(data->value("uuid", Json()));
    if (uuid.empty())
        throw RecognitionError("The recognition service did not return a job identifier.");
    return uuid;
}

// Returns a copy, so it may outlive the answer. Each missing or mistyped step gives an empty
// object and not null, because the callers use value(), which throws on anything but an object.
Json first_track(const Json& answer) {
    const Json* results = member(answer, "results");
    if (!results || !results->is_array() || results->empty() || !(*results)[0].is_object())
        return Json::object();
    const Json* track = member((*results)[0], "track");
    return track && track->is_object() ? *track : Json::object();
}

std::map<std::string, std::string> song_metadata(const Json& track) {
    // The three keys stand from the start and serve as the filter below; they also let
    // results_html call at() on them without a check.
    std::map<std::string, std::string> out = {{"Album", ""}, {"Released", ""}, {"Label", ""}};
    const Json* sections = member(track, "sections");
    if (!sections || !sections->is_array()) return out;
    for (const Json& section : *sections) {
        if (as_text(section.value("type", Json())) != "SONG") continue;
        const Json* metadata = member(section, "metadata");
        if (!metadata || !metadata->is_array()) continue;
        for (const Json& item : *metadata) {
            const std::string title = as_text(item.value("title", Json()));
            // Titles outside the three are ignored. When a title comes twice, the later text wins,
            // even if it is empty.
            if (out.count(title)) out[title] = as_text(item.value("text", Json()));
        }
    }
    return out;
}

// Gathers links in a fixed order: the track's own page, the share addresses, one audio preview,
// then the hub's options and providers.
std::vector<std::pair<std::string, std::string>> collect_links(const Json& track) {
    std::vector<std::pair<std::string, std::string>> links;
    // Keeps labels unique: a repeated label gets the new address but stays in its first place. Two
    // actions under the label "Open" thus leave one entry, with the second address. A map would
    // sort the labels and lose the order.
    auto set = [&](const std::string& label, const std::string& address) {
        for (auto& [l, a] : links)
            if (l == label) {
                a = address;
                return;
            }
        links.emplace_back(label, address);
    };
    // Unlike as_text, this tells a missing value from an empty text, so a link is added only where
    // the field exists.
    auto text_of = [](const Json& object, const char* key) -> std::optional<std::string> {
        const Json* v = member(object, key);
        if (v && v->is_string()) return v->get<std::string>();
        return std::nullopt;
    };
    if (auto url = text_of(track, "url")) set("Track page", *url);
    if (const Json* share = member(track, "share"); share && share->is_object()) {
        if (auto v = text_of(*share, "href")) set("Share link", *v);
        if (auto v = text_of(*share, "html")) set("Email share", *v);
        if (auto v = text_of(*share, "snapchat")) set("Snapchat", *v);
    }
    const Json* hub = member(track, "hub");
    if (!hub || !hub->is_object()) return links;
    if (const Json* actions = member(*hub, "actions"); actions && actions->is_array())
        for (const Json& action : *actions)
            if (as_text(action.value("type", Json())) == "uri")
                if (auto uri = text_of(action, "uri")) {
                    set("Audio preview", *uri);
                    // One preview is enough. The break is reached only after a link was set, so an
                    // action of the right type without an address does not end the search.
                    break;
                }
    // All actions of one holder share its label, so through set the last one with an address is
    // kept.
    auto each_action = [&](const Json& holder, const std::string& label) {
        const Json* actions = member(holder, "actions");
        if (!actions || !actions->is_array()) return;
        for (const Json& action : *actions)
            if (auto uri = text_of(action, "uri")) set(label, *uri);
    };
    if (const Json* options = member(*hub, "options"); options && options->is_array())
        for (const Json& option : *options) {
            if (!option.is_object()) continue;
            // The more specific caption is preferred, and a fixed word stands in when there is
            // none, so that no link is without a name.
            std::string label = as_text(option.value("listcaption", Json()));
            if (label.empty()) label = as_text(option.value("caption", Json()));
            if (label.empty()) label = "Link";
            each_action(option, label);
        }
    if (const Json* providers = member(*hub, "providers"); providers && providers->is_array())
        for (const Json& provider : *providers) {
            if (!provider.is_object()) continue;
            // Providers fall back on their type before the fixed word.
            std::string label = as_text(provider.value("caption", Json()));
            if (label.empty()) label = as_text(provider.value("type", Json()));
            if (label.empty()) label = "Provider";
            each_action(provider, label);
        }
    return links;
}

// The artist is named only along with a title. Title "Blue" with subtitle "Ann" gives "Recognition
// finished. Blue by Ann."; without a title the first sentence stands alone.
std::string result_summary(const Json& answer) {
    const Json track = first_track(answer);
    const std::string title = base::trim(as_text(track.value("title", Json())));
    const std::string artist = base::trim(as_text(track.value("subtitle", Json())));
    if (title.empty()) return "Recognition finished.";
    if (artist.empty()) return "Recognition finished. " + title + ".";
    return "Recognition finished. " + title + " by " + artist + ".";
}

// Builds the page as a list of lines joined at the end. All text from the service passes through
// escape_markup before it enters the page, in attributes as well as in content; new fields must do
// the same.
std::string results_html(const Json& answer) {
    std::vector<std::string> lines = {
        "<!doctype html>",
        "<html lang=\"en\">",
        "<head>",
        "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
        "<title>Quilmo Music Recognition Results</title>",
        "<style>",
        "body{font-family:Arial,sans-serif;line-height:1.55;max-width:80ch;margin:1.5rem;}",
        "dt{font-weight:bold;margin-top:.5rem;}dd{margin-left:0;margin-bottom:.25rem;}",
        "a{overflow-wrap:anywhere;}",
        "</style>",
        "</head>",
        "<body>",
        "<main><h1>Quilmo Music Recognition</h1>"};
    const Json track = first_track(answer);
    // first_track gives an empty object when nothing matched, which is a normal outcome and still
    // makes a full page.
    if (track.empty()) {
        lines.push_back("<p>No track data found in the recognition results.</p>");
    } else {
        lines.push_back("<h2>Match</h2><dl>");
        const auto meta = song_metadata(track);
        std::string genre;
        if (const Json* genres = member(track, "genres"); genres && genres->is_object())
            genre = as_text(genres->value("primary", Json()));
        const std::vector<std::pair<std::string, std::string>> fields = {
            {"Title", as_text(track.value("title", Json()))},
            {"Artist", as_text(track.value("subtitle", Json()))},
            {"Album", meta.at("Album")},
            {"Released", meta.at("Released")},
            {"Label", meta.at("Label")},
            {"Genre", genre},
            {"ISRC", as_text(track.value("isrc", Json()))}};
        // Fields without a value get no row, so a screen reader does not read out labels with
        // nothing behind them.
        for (const auto& [label, value] : fields)
            if (!value.empty())
                lines.push_back("<dt>" + base::escape_markup(label) + "</dt><dd>" +
                                base::escape_markup(value) + "</dd>");
        lines.push_back("</dl>");
        const auto links = collect_links(track);
        if (!links.empty()) {
            lines.push_back("<h2>Links</h2><ul>");
            for (const auto& [label, address] : links) {
                // Takes the text up to and including the first colon: "HTTPS:" becomes "https:".
                // Without a colon find gives npos, adding 1 wraps it to 0, and the scheme is
                // empty, so the address is shown as text.
                const std::string scheme =
                    base::to_lower_ascii(address.substr(0, address.find(':') + 1));
                // Only web addresses become links; anything else is shown as text.
                if (scheme == "http:" || scheme == "https:")
                    lines.push_back("<li><a href=\"" + base::escape_markup(address) + "\">" +
                                    base::escape_markup(label) + "</a></li>");
                else
                    lines.push_back("<li>" + base::escape_markup(label) + ": " +
                                    base::escape_markup(address) + "</li>");
            }
            lines.push_back("</ul>");
        }
    }
    lines.push_back("</main></body></html>");
    return base::join(lines, "\r\n");
}

fs::path write_results_html(const Json& answer) {
    const fs::path dir = platform::map_windows_path(APP_TEMP_DIR);
    std::error_code ec;
    // An error here is not reported by itself; if the directory is unusable, the write below fails
    // and its message is the one passed on.
    fs::create_directories(dir, ec);
    // A random name for each result, so a page still open in the browser is not overwritten by the
    // next one.
    const fs::path page = dir / ("quilmo_music_results_" + hex_uuid() + ".html");
    try {
        base::atomic_write_file(page, results_html(answer));
    } catch (const std::exception& error) {
        throw RecognitionError(error.what());
    }
    return page;
}

}  // namespace quilmo::cloudtools::music
