/*
 * Sends the program's web requests and turns the answers into JSON, or into exceptions that can be
 * told to the user. The request functions put headers and body together and hand them to
 * open_url_verified, which checks them, sends them, follows redirects by its own rules and returns
 * only for a 2xx status. Other outcomes leave it as HttpStatusError, NetworkError or ValueError.
 * The last functions read those errors again, to choose a sentence, to decide whether a later try
 * makes sense and how long to wait for it. The state shared between requests is the certificate
 * bundle path, guarded by a mutex and read once at the start of each request.
 */
#include "social/core/http_layer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "base/digest.h"
#include "base/files.h"
#include "base/http.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "social/core/constants.h"
#include "social/core/post_html.h"

namespace fs = std::filesystem;

namespace quilmo::social {

namespace {

// 65,536 bytes. It applies to error pages of streamed requests; an ordinary answer is bounded by
// SOCIAL_ANSWER_LIMIT instead.
constexpr size_t ERROR_BODY_LIMIT = 64 * 1024;

// Guards ca_file, which one thread may set while another is starting a request. Go through
// set_ca_bundle and ca_bundle and do not touch the path directly.
std::mutex ca_mutex;
fs::path ca_file;

// Declared ahead because reason_of, just below, calls it before its definition.
const char* reason_phrase(int code);

// The server's own words from its status line; HTTP/2 sends none, and then the
// usual phrase stands in, so that the error's text still names what happened.
std::string reason_of(const base::HttpResponse& response) {
    return response.reason.empty() ? std::string(reason_phrase(int(response.status)))
                                   : response.reason;
}

// An unlisted code gives an empty string, not null, because reason_of builds a std::string from
// the result.
const char* reason_phrase(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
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
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 413:
            return "Payload Too Large";
        case 418:
            return "I'm a Teapot";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

// Other 3xx codes, such as 304, are left out on purpose of this test: open_url_verified then
// reports them as an HttpStatusError like any other status outside 2xx.
bool is_redirect(int code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// The address a Location header names, from the address it answered.
std::string resolve_location(const std::string& base_url, const std::string& location) {
    // The forms are tried from most to least complete: a full address, one lacking only the
    // scheme, a path from the root, and a relative name. The "//" test has to come before the "/"
    // test, or a different host would be taken for a path on the old one.
    const base::UrlParts target = base::split_url(location);
    if (!target.scheme.empty()) return location;
    const base::UrlParts from = base::split_url(base_url);
    if (location.rfind("//", 0) == 0) return from.scheme + ":" + location;
    const std::string origin = from.scheme + "://" + from.netloc;
    if (!location.empty() && location[0] == '/') return origin + location;
    // Keeps the path up to and including its last slash, so "c" answered from /a/b leads to /a/c.
    // With no slash, rfind gives npos, adding 1 wraps to 0, and the empty folder becomes "/".
    std::string folder = from.path.substr(0, from.path.rfind('/') + 1);
    if (folder.empty()) folder = "/";
    return origin + folder + location;
}

// A header name or value with a control character would end its line early and
// start headers of its own (a stored token "x\r\nX-Other: y"): never sent.
void refuse_control_characters(const RawRequest& request) {
    // Tab is allowed. The cast matters where char is signed: bytes from 0x80 up would otherwise be
    // negative and be refused as control characters, and with them any UTF-8 text.
    for (const auto& [name, value] : request.headers)
        for (const std::string* text : {&name, &value})
            for (const char c : *text)
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                    throw ValueError(
                        "The sign-in stored for this account cannot be used. Sign in again.");
}

// The order of the tests decides the kind. A timeout while still connecting has sent nothing and
// so counts as unreachable; the timeout kind is kept for requests that had gone out. Only the
// unreachable kind leads friendly_error_message to suggest checking the internet connection.
NetworkError network_error(const base::HttpError& error) {
    // An answer past the cap did arrive: told in its own words, not as no answer.
    if (error.kind == base::HttpErrorKind::size_cap)
        return NetworkError(NetworkError::Kind::connection, error.what());
    if (!error.request_sent) return NetworkError(NetworkError::Kind::unreachable, error.what());
    if (error.kind == base::HttpErrorKind::timeout)
        return NetworkError(NetworkError::Kind::timeout, error.what());
    return NetworkError(NetworkError::Kind::connection, error.what());
}

// A token never crosses the network unencrypted: only this machine may be spoken
// to in plain http with one.
void refuse_plain_token(const RawRequest& request) {
    // Runs for each step of a redirect chain, because the address changes while the header may
    // stay. A missing and an empty Authorization header both count as no token, and such a request
    // may use plain http.
    const bool has_token = !header_value(request.headers, "Authorization").empty();
    const base::UrlParts parts = base::split_url(request.url);
    if (has_token && parts.scheme == "http" && !is_loopback_host(parts.hostname()))
        // A refusal of ours, not a failure of the network: told as it is and
        // never tried again, since no later try can pass it.
        throw ValueError("QuilmoSocial does not send a sign-in over an unencrypted connection to " +
                         parts.hostname() + ".");
}

// Removes every header of that name in any letter case, so a caller that appends its own
// afterwards ends up with exactly one.
void remove_header(Headers& headers, std::string_view name) {
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [&](const auto& h) { return base::iequals_ascii(h.first, name); }),
                  headers.end());
}

// An empty body and a JSON null both come back as nullopt, so callers have one case for "nothing
// was returned", for example after a 204. Text that is not UTF-8 and text that is not JSON both
// become JsonParseError, whatever the parser itself throws.
std::optional<Json> parse_body(const std::string& body) {
    if (body.empty()) return std::nullopt;
    if (!base::is_valid_utf8(body)) throw JsonParseError("The answer is not UTF-8 text.");
    Json value;
    try {
        value = base::parse_json(body, base::BomPolicy::Reject);
    } catch (const std::exception& error) {
        throw JsonParseError(error.what());
    }
    if (value.is_null()) return std::nullopt;
    return value;
}

// With an empty token the Authorization header is left out altogether, which is how requests that
// need no sign-in are made.
Headers common_headers(const std::string& token) {
    Headers headers = {{"User-Agent", APP_NAME}};
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    return headers;
}

// These sentences are shared by the functions that explain an error from its exception and from
// its text, so one status reads the same by either route.
const char* const SENTENCE_5XX =
    "The server is having a problem at the moment. Please try again later.";
const char* const SENTENCE_401 =
    "The server says this account is not authorised. You may need to sign in again.";
const char* const SENTENCE_403 =
    "The server says this action is not allowed for this account or post.";
const char* const SENTENCE_404 =
    "The server could not find that post or item. It may have been deleted, moved or "
    "unavailable from your instance.";
const char* const SENTENCE_422 =
    "The server could not accept that request. Please check the post and try again.";
const char* const SENTENCE_429 =
    "The server is limiting requests at the moment. Please wait a little and try again.";

// Names stand between double quotes in a part's header, so a quote would end the name early and a
// line break would start another header. A file called a"b.png is sent as a%22b.png. The percent
// sign itself is not escaped.
std::string multipart_escape(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

}  // namespace

// Two addresses have the same origin when scheme, host and port text agree, with the host's case
// ignored. A port that is written out differs from one left implicit, even if it is the default;
// for a redirect this means the token is dropped.
std::string url_origin(std::string_view url) {
    const base::UrlParts parts = base::split_url(url);
    return parts.scheme + "://" + base::to_lower_ascii(parts.netloc);
}

// Returns the first match in any letter case. A missing header and one with an empty value look
// the same to the caller.
std::string header_value(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (base::iequals_ascii(key, name)) return value;
    return "";
}

// The base class is initialised before the members, so the message is built from the reason before
// that is moved away. The opening "HTTP Error 404: " is also what friendly_error_message and
// failure_sentence look for in plain text; changing it here breaks them.
HttpStatusError::HttpStatusError(int code, std::string reason, Headers headers, std::string body)
    : std::runtime_error("HTTP Error " + std::to_string(code) + ": " + reason),
      code(code),
      reason(std::move(reason)),
      headers(std::move(headers)),
      body(std::move(body)) {}

// Takes effect for requests started afterwards. One already running keeps the path it read at its
// start, through all its redirects.
void set_ca_bundle(const fs::path& file) {
    std::lock_guard lock(ca_mutex);
    ca_file = file;
}

// The file is looked at on each call, so a bundle deleted since it was set gives an empty path.
// The error_code form keeps a failing file system query from throwing, and the path is copied
// while the lock is held.
fs::path ca_bundle() {
    std::lock_guard lock(ca_mutex);
    std::error_code ec;
    return !ca_file.empty() && fs::is_regular_file(ca_file, ec) ? ca_file : fs::path();
}

bool is_loopback_host(std::string_view host) {
    const std::string h = base::to_lower_ascii(host);
    // IPv6 is listed with and without brackets, so either way of writing the host matches.
    // ".localhost" is 10 characters long, and the size test asks for something before it:
    // "app.localhost" matches, the bare suffix does not.
    return h == "localhost" || h == "::1" || h == "[::1]" || h.rfind("127.", 0) == 0 ||
           (h.size() > 10 && h.compare(h.size() - 10, 10, ".localhost") == 0);
}

std::string normalize_instance_url(std::string_view typed, std::string_view service) {
    const std::string what(service);
    std::string text = base::trim(typed);
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (text.empty()) throw ValueError("Enter a " + what + " address.");
    // Any case: "HTTPS://host" is an address with a scheme, not a host name.
    if (!base::istarts_with(text, "http://") && !base::istarts_with(text, "https://"))
        text = "https://" + text;
    const base::UrlParts parts = base::split_url(text);
    if (parts.hostname().empty()) throw ValueError("Enter a valid " + what + " address.");
    // The same rule that refuse_plain_token applies when sending, checked here so that an
    // unsuitable address is turned down when it is entered and not at the first request. Plain
    // http stays possible for a server on this machine.
    if (parts.scheme == "http" && !is_loopback_host(parts.hostname()))
        throw ValueError("Use an https:// address for the " + what +
                         ". QuilmoSocial does not sign in over an unencrypted connection.");
    return text;
}

// Takes the request by value because following a redirect rewrites its address, method, body and
// headers. Each turn of the loop sends one request and then returns, throws, or goes round again
// with the rewritten one.
RawAnswer open_url_verified(RawRequest request) {
    // A bundle named by the request takes precedence over the shared one. It is chosen once,
    // before the loop, so all steps of a redirect chain are checked against the same certificates.
    const fs::path bundle = request.ca_file.empty() ? ca_bundle() : request.ca_file;
    // Once is enough, since the loop below only ever removes headers.
    refuse_control_characters(request);
    for (int redirects = 0;; ++redirects) {
        refuse_plain_token(request);
        base::HttpRequest send;
        send.method = request.method;
        send.url = request.url;
        send.headers = request.headers;
        send.body = request.body;
        send.connect_timeout_s = request.timeout_s;
        send.timeout_s = 0;  // the limit is per step: connecting, and each read
        send.low_speed_time_s = request.timeout_s;
        // Redirects are not left to the transport, because the rules further down on tokens,
        // methods and unencrypted addresses have to be applied at each step.
        send.max_redirects = 0;
        send.ca_file = bundle.string();
        send.max_bytes = SOCIAL_ANSWER_LIMIT;
        int status = 0;
        std::string error_body;
        // For a streamed request the status has to be known before the first chunk: chunks of a
        // 2xx answer go to the caller, the others into error_body. The status starts at 0 for each
        // step, so the page sent along with a redirect never reaches the caller's stream.
        if (request.on_body) {
            send.max_bytes = 0;  // a stream's reader bounds what it keeps
            send.on_headers = [&](long code, const Headers&) { status = int(code); };
            send.on_body = [&](std::string_view chunk) {
                if (status >= 200 && status < 300) return request.on_body(chunk);
                // An error page is kept only as far as anyone reads one.
                if (error_body.size() < ERROR_BODY_LIMIT)
                    error_body.append(chunk.substr(0, ERROR_BODY_LIMIT - error_body.size()));
                return true;
            };
        }
        base::HttpResponse response;
        try {
            response = base::http_request(send);
        } catch (const base::HttpError& error) {
            throw network_error(error);
        }
        // Puts the collected error page where the HttpStatusError below picks it up. After a
        // successful stream it is empty, as the caller has had the data already.
        if (request.on_body) response.body = error_body;
        const int code = int(response.status);
        if (is_redirect(code)) {
            const std::string location = base::http_header(response, "Location").value_or("");
            // 307 and 308 ask for the same method and body to be sent again, which is not done for
            // a POST. Methods such as PUT and DELETE are not followed at all; the redirect is then
            // reported as an error.
            const bool method_may_follow = request.method == "GET" || request.method == "HEAD" ||
                                           (request.method == "POST" && code != 307 && code != 308);
            // The counter starts at 0, so ten redirects are followed and the eleventh is thrown as
            // an error. This is what ends a loop between two addresses.
            if (location.empty() || !method_may_follow || redirects >= 10)
                throw HttpStatusError(code, reason_of(response), response.headers, response.body);
            const std::string next = resolve_location(request.url, location);
            // Never from https down to http, and a token only to where it was meant.
            if (base::split_url(request.url).scheme == "https" &&
                base::split_url(next).scheme != "https")
                throw HttpStatusError(code, reason_of(response), response.headers, response.body);
            // The header is gone for the rest of the chain: a later redirect back to the first
            // server goes without it as well. The comparison needs the old address, so it has to
            // come before request.url is replaced.
            if (url_origin(next) != url_origin(request.url))
                remove_header(request.headers, "Authorization");
            // A POST answered with 301, 302 or 303 continues as a GET of the new address. Its body
            // is dropped, and the Content-Type that described the body has to go with it.
            if (request.method == "POST") {
                request.method = "GET";
                request.body.clear();
                remove_header(request.headers, "Content-Type");
            }
            request.url = next;
            continue;
        }
        if (code < 200 || code >= 300)
            throw HttpStatusError(code, reason_of(response), response.headers, response.body);
        // The last field is the address that finally answered, which differs from the one asked
        // for after a redirect.
        return RawAnswer{code, reason_of(response), response.headers, std::move(response.body),
                         request.url};
    }
}

std::string encode_form(const Form& form) {
    std::string out;
    // percent_encode is told to leave spaces alone, and they become "+" afterwards. A plus sign
    // put in beforehand would itself be encoded.
    auto add = [&](const std::string& key, const std::string& value) {
        if (!out.empty()) out += '&';
        out += base::replace_all(base::percent_encode(key, " "), " ", "+");
        out += '=';
        out += base::replace_all(base::percent_encode(value, " "), " ", "+");
    };
    if (!form.is_object()) return out;
    for (const auto& [key, value] : form.items()) {
        // An array repeats its key once per item, so "media_ids[]" with 7 and 8 gives
        // media_ids%5B%5D=7&media_ids%5B%5D=8, and an empty array adds nothing. Values that are
        // not strings are written as JSON, for example true or 5.
        if (value.is_array()) {
            for (const auto& item : value)
                add(key, item.is_string() ? item.get<std::string>() : item.dump());
        } else {
            add(key, value.is_string() ? value.get<std::string>() : value.dump());
        }
    }
    return out;
}

std::pair<std::optional<Json>, Headers> http_json_with_headers(const std::string& url,
                                                               const std::string& method,
                                                               const std::string& token,
                                                               const Form* form, long timeout_s,
                                                               const Headers& extra_headers) {
    // The two empty fields at the end are the stream callback and the certificate bundle: the
    // answer is collected whole and the shared bundle applies.
    RawRequest request{method, url, common_headers(token), "", timeout_s, {}, {}};
    request.headers.insert(request.headers.end(), extra_headers.begin(), extra_headers.end());
    // A null form means no body and no Content-Type. A form that is present but empty still sends
    // the Content-Type, with an empty body.
    if (form) {
        request.body = encode_form(*form);
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    RawAnswer answer = open_url_verified(std::move(request));
    return {parse_body(answer.body), std::move(answer.headers)};
}

std::optional<Json> http_json(const std::string& url, const std::string& method,
                              const std::string& token, const Form* form, long timeout_s,
                              const Headers& extra_headers) {
    return http_json_with_headers(url, method, token, form, timeout_s, extra_headers).first;
}

// Here the caller's headers come first and are then adjusted: a User-Agent is added only if
// missing, while a token and a JSON body replace any Authorization and Content-Type the caller
// gave. Without a token the caller's own Authorization header stays, which leaves room for other
// schemes.
std::optional<Json> http_json_request(const std::string& url, const std::string& method,
                                      const std::string& token, const Json* body,
                                      const Headers& extra_headers, long timeout_s,
                                      const fs::path& ca_file) {
    RawRequest request{method, url, extra_headers, "", timeout_s, {}, ca_file};
    if (header_value(request.headers, "User-Agent").empty())
        request.headers.emplace_back("User-Agent", APP_NAME);
    if (!token.empty()) {
        remove_header(request.headers, "Authorization");
        request.headers.emplace_back("Authorization", "Bearer " + token);
    }
    if (body) {
        remove_header(request.headers, "Content-Type");
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body->dump();
    }
    return parse_body(open_url_verified(std::move(request)).body);
}

// The bytes are the entire body, with no form or JSON around them, so content_type has to describe
// them directly. The answer is read as JSON like that of the other requests.
std::optional<Json> http_blob_json_request(const std::string& url, const std::string& token,
                                           const std::string& bytes,
                                           const std::string& content_type, long timeout_s) {
    RawRequest request{"POST",
                       url,
                       {{"Authorization", "Bearer " + token},
                        {"Content-Type", content_type},
                        {"User-Agent", APP_NAME}},
                       bytes,
                       timeout_s,
                       {},
                       {}};
    return parse_body(open_url_verified(std::move(request)).body);
}

// Returns the boundary with the body because the request's Content-Type has to name the same one.
// It contains a new random identifier each time, so that it does not turn up within the data; the
// data is not searched for it.
std::pair<std::string, std::string> multipart_body(
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::vector<std::pair<std::string, fs::path>>& files) {
    const std::string boundary = "----QuilmoSocial" + base::uuid4_hex();
    std::string body;
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\n";
        // The empty line ends the part's headers. The line break after the value belongs to the
        // next boundary and is not part of the value.
        body += "Content-Disposition: form-data; name=\"" + multipart_escape(name) + "\"\r\n\r\n";
        body += value + "\r\n";
    }
    for (const auto& [name, path] : files) {
        // A file type that media_type_for_path does not know is sent as general binary data, so
        // the part always has a Content-Type.
        std::string type = media_type_for_path(path.string());
        if (type.empty()) type = "application/octet-stream";
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + multipart_escape(name) +
                "\"; filename=\"" + multipart_escape(path.filename().string()) + "\"\r\n";
        body += "Content-Type: " + type + "\r\n\r\n";
        // Each file is read whole into the body, so memory use grows with the total size of the
        // attachments.
        body += base::read_file_bytes(path) + "\r\n";
    }
    // The two dashes after the boundary mark the end of the last part; without them the receiver
    // would take the body for cut short.
    body += "--" + boundary + "--\r\n";
    return {boundary, body};
}

std::optional<Json> http_multipart_json(
    const std::string& url, const std::string& token,
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::vector<std::pair<std::string, fs::path>>& files, const std::string& method,
    long timeout_s, const Headers& extra_headers) {
    auto [boundary, body] = multipart_body(fields, files);
    RawRequest request{method,
                       url,
                       {{"Authorization", "Bearer " + token},
                        {"Content-Type", "multipart/form-data; boundary=" + boundary},
                        {"User-Agent", APP_NAME}},
                       std::move(body),
                       timeout_s,
                       {},
                       {}};
    // Appended and not merged: a name already set above would be sent twice, so extra headers
    // should be ones this function does not set itself.
    request.headers.insert(request.headers.end(), extra_headers.begin(), extra_headers.end());
    return parse_body(open_url_verified(std::move(request)).body);
}

// The header lists addresses in angle brackets, each with a rel value, as servers do for paging.
// Asked for "next", this returns the address of the piece marked rel="next", or an empty string
// when there is none, which a caller can take as the last page.
std::string link_header_url(const Headers& headers, std::string_view relation) {
    static const base::Regex piece_rule(R"re(<([^>]*)>;\s*rel="([^"]*)")re");
    for (const std::string& raw : base::split(header_value(headers, "Link"), ',')) {
        const std::string piece = base::trim(raw);
        const auto m = piece_rule.search(piece);
        if (m && m->group(piece, 2) == relation) return std::string(m->group(piece, 1));
    }
    return "";
}

Form mastodon_form_data(const Form& fields) {
    Form out = Form::object();
    if (!fields.is_object()) return out;
    for (const auto& [key, value] : fields.items()) {
        std::string name = key;
        // Mastodon expects list parameters to carry "[]": an array under media_ids is renamed to
        // media_ids[], and a name that already ends that way is kept. The length test comes first
        // because size() - 2 would wrap round for a name of one letter.
        if (value.is_array() && (name.size() < 2 || name.compare(name.size() - 2, 2, "[]") != 0))
            name += "[]";
        out[name] = value;
    }
    return out;
}

// For errors that are at hand only as text. The marker may stand anywhere in it, so a message with
// words in front of "HTTP Error 404" is still recognised. Other text comes back trimmed, including
// that of a 5xx error, which failure_sentence handles.
std::string friendly_error_message(std::string_view text) {
    const std::string trimmed = base::python_strip(text);
    const std::pair<const char*, const char*> markers[] = {{"HTTP Error 404", SENTENCE_404},
                                                           {"HTTP Error 403", SENTENCE_403},
                                                           {"HTTP Error 401", SENTENCE_401},
                                                           {"HTTP Error 422", SENTENCE_422},
                                                           {"HTTP Error 429", SENTENCE_429}};
    for (const auto& [marker, sentence] : markers)
        if (trimmed.find(marker) != std::string::npos) return sentence;
    return trimmed.empty() ? "An error occurred." : trimmed;
}

std::string failure_sentence(std::string_view text) {
    const std::string_view trimmed = base::python_strip_view(text);
    // "HTTP Error " is 11 characters long, so the three from position 11 are the status: "HTTP
    // Error 503: Service Unavailable" gives 503. The first 12 characters are compared beforehand,
    // so that position is known to exist. Unlike the markers above, this has to open the text.
    const std::string_view code =
        trimmed.substr(0, 12) == "HTTP Error 5" ? trimmed.substr(11, 3) : std::string_view();
    if (code.size() == 3 &&
        std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return SENTENCE_5XX;
    return friendly_error_message(text);
}

// Goes by the type and status of the exception before falling back to its text. A status without a
// sentence of its own is told by number, so 418 reads "The server returned error 418."
std::string friendly_error_message(const std::exception& error) {
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&error)) {
        switch (status->code) {
            case 401:
                return SENTENCE_401;
            case 403:
                return SENTENCE_403;
            case 404:
                return SENTENCE_404;
            case 422:
                return SENTENCE_422;
            case 429:
                return SENTENCE_429;
            default:
                break;
        }
        if (status->code >= 500 && status->code <= 599) return SENTENCE_5XX;
        return "The server returned error " + std::to_string(status->code) + ".";
    }
    // Timeouts and broken connections are not covered here and keep their own message, which the
    // last line passes to the overload that takes text.
    if (const auto* network = dynamic_cast<const NetworkError*>(&error);
        network && network->kind == NetworkError::Kind::unreachable)
        return "The server could not be reached. Please check your internet connection and try "
               "again.";
    return friendly_error_message(std::string_view(error.what()));
}

// Worth another try are 429, any 5xx and every NetworkError. Other statuses, such as 401 or 422,
// would meet the same answer again.
bool is_transient_send_error(const std::exception& error) {
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&error))
        return status->code == 429 || (status->code >= 500 && status->code <= 599);
    return dynamic_cast<const NetworkError*>(&error) != nullptr;
}

// A usable Retry-After header decides the delay and the attempt number is then ignored; otherwise
// the delay doubles with each attempt. The current time is a parameter, so a date in the header is
// measured against the caller's clock reading.
int retry_delay_seconds_for_error(const std::exception& error, int attempt,
                                  std::chrono::system_clock::time_point now) {
    auto clamp = [](long long seconds) {
        // Whatever the server asks for is held between 15 seconds and the outbox maximum: "5"
        // becomes 15, as does a negative number.
        return int(std::clamp<long long>(seconds, 15, OUTBOX_MAX_RETRY_SECONDS));
    };
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&error)) {
        const std::string after = base::trim(header_value(status->headers, "Retry-After"));
        if (!after.empty()) {
            char* end = nullptr;
            const double number = std::strtod(after.c_str(), &end);
            // The end pointer must have reached the end of the value, so "120" counts as seconds
            // while a date goes on to the next step. strtod also accepts "inf" and "nan", which
            // cannot be turned into a whole number and are kept out here.
            if (end && *end == '\0' && std::isfinite(number)) return clamp((long long)number);
            // curl_getdate gives -1 for what it cannot read as a date, and the doubling below then
            // applies. A date already past yields a negative difference, which clamp raises to 15
            // seconds.
            const time_t when = curl_getdate(after.c_str(), nullptr);
            if (when != -1)
                return clamp(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::from_time_t(when) - now)
                                 .count());
        }
    }
    // Attempts 0 to 4 multiply the default delay by 1, 2, 4, 8 and 16, and later ones stay at 16.
    // The limit also keeps the shift within the width of an int for a large or negative attempt
    // number.
    const int n = std::clamp(attempt, 0, 4);
    return std::min(OUTBOX_DEFAULT_RETRY_SECONDS * (1 << n), OUTBOX_MAX_RETRY_SECONDS);
}

}  // namespace quilmo::social
