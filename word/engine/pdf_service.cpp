#include "word/engine/pdf_service.h"

#include <quilmo/platform/secrets.h>

#include <stdexcept>

#include "base/digest.h"
#include "base/files.h"
#include "base/http.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "shell/service_addresses.h"
#include "word/engine/document_opening.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

PdfServiceSettings pdf_service_settings(const ordered_json& settings) {
    PdfServiceSettings service;
    if (!settings.is_object()) return service;
    service.base_url = base::trim(base::json_string(settings, PDFSVC_BASE_URL_SETTING));
    while (!service.base_url.empty() && service.base_url.back() == '/') service.base_url.pop_back();
    const std::string stored = base::json_string(settings, PDFSVC_API_KEY_SETTING);
    if (!stored.empty()) service.api_key = platform::unprotect_secret(stored).value_or("");
    const auto allow = settings.find(PDFSVC_ALLOW_LOOPBACK_HTTP_SETTING);
    service.allow_loopback_http =
        allow != settings.end() && allow->is_boolean() && allow->get<bool>();
    service.ca_file = shell::service_ca_file();
    return service;
}

void store_pdf_service_key(ordered_json& settings, std::string_view key) {
    if (key.empty())
        settings.erase(PDFSVC_API_KEY_SETTING);
    else
        settings[PDFSVC_API_KEY_SETTING] = platform::protect_secret(key);
}

namespace {

std::string status_reason(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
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
            return "Error";
    }
}

base::HttpRequest service_request(const std::string& url, const std::string& ca_file,
                                  long timeout) {
    base::HttpRequest request;
    request.url = url;
    request.connect_timeout_s = timeout;
    request.timeout_s = 0;
    request.low_speed_time_s = timeout;
    request.ca_file = ca_file;
    request.max_redirects = 0;
    return request;
}

void add_headers(base::HttpRequest& request, const HttpHeaders& headers) {
    for (const auto& header : headers) {
        std::erase_if(request.headers,
                      [&](const auto& h) { return base::iequals_ascii(h.first, header.first); });
        request.headers.emplace_back(header.first, header.second);
    }
}

ordered_json json_reply(const base::HttpResponse& response) {
    if (response.status >= 400)
        throw std::runtime_error("HTTP Error " + std::to_string(response.status) + ": " +
                                 status_reason(response.status));
    const std::string text = base::sanitize_utf8(response.body);
    const auto parsed = ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        if (base::trim_view(text).empty())
            throw std::runtime_error("The service returned an invalid response.");
        std::size_t bytes = 0;
        for (int count = 0; bytes < text.size() && count < 500; ++count)
            base::next_code_point(text, bytes);
        throw std::runtime_error(text.substr(0, bytes));
    }
    return parsed;
}

base::HttpResponse send_service_request(const base::HttpRequest& request) {
    try {
        return base::http_request(request);
    } catch (const base::HttpError& error) {
        throw std::runtime_error(error.what());
    }
}

bool flag(const ordered_json& reply, const char* key) {
    const auto found = reply.find(key);
    return found != reply.end() && found->is_boolean() && found->get<bool>();
}

// The text's address at the service: https, or http to this machine when allowed.
void check_download_address(const std::string& url, bool allow_loopback_http) {
    if (base::istarts_with(url, "https://")) return;
    static const base::Regex loopback(R"(^http://(127\.0\.0\.1|localhost|\[::1\])(:\d+)?(/|$))",
                                      {.caseless = true});
    if (allow_loopback_http && loopback.search(url)) return;
    throw std::runtime_error("PDFSVC returned a text address that is not secure.");
}

}  // namespace

ordered_json http_json_request(const std::string& url, const ordered_json& payload,
                               const HttpHeaders& headers, const std::string& ca_file,
                               long timeout) {
    base::HttpRequest request = service_request(url, ca_file, timeout);
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    add_headers(request, headers);
    base::JsonWriteOptions options;
    options.indent = -1;
    request.body = base::to_python_json(payload, options);
    return json_reply(send_service_request(request));
}

std::string pdfsvc_multipart_body(std::string_view boundary, std::string_view field_name,
                                  std::string_view file_name, std::string_view content_type,
                                  std::string_view bytes) {
    auto quoted = [](std::string_view name) {
        std::string out;
        for (char c : name)
            out += c == '"' ? "%22" : c == '\r' ? "%0D" : c == '\n' ? "%0A" : std::string(1, c);
        return out;
    };
    const std::string b(boundary);
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + quoted(field_name) +
           "\"; filename=\"" + quoted(file_name) +
           "\"\r\nContent-Type: " + std::string(content_type) + "\r\n\r\n" + std::string(bytes) +
           "\r\n--" + b + "--\r\n";
}

ordered_json http_multipart_upload(const std::string& url, const fs::path& file,
                                   const std::string& field_name, const std::string& content_type,
                                   const HttpHeaders& headers, const std::string& ca_file,
                                   long timeout) {
    const std::string boundary = "----QuilmoWord" + base::uuid4_hex();
    base::HttpRequest request = service_request(url, ca_file, timeout);
    request.method = "POST";
    request.body = pdfsvc_multipart_body(boundary, field_name, file.filename().string(),
                                         content_type, base::read_file_bytes(file));
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.headers.emplace_back("Content-Length", std::to_string(request.body.size()));
    add_headers(request, headers);
    return json_reply(send_service_request(request));
}

namespace {

// The service's text before the clean-up; its errors may still hold the key.
std::string pdfsvc_raw_text(const fs::path& path, const PdfServiceSettings& settings) {
    if (settings.base_url.empty() || settings.api_key.empty())
        throw std::runtime_error(
            "Enhanced PDF detection is not set up: the service's address and key are missing "
            "from the options.");
    const HttpHeaders key = {{"x-api-key", settings.api_key}};
    const ordered_json uploaded =
        http_multipart_upload(settings.base_url + "/v1/file/upload", path, "file",
                              "application/pdf", key, settings.ca_file);
    if (flag(uploaded, "error")) {
        const std::string message = base::json_string(uploaded, "message");
        throw std::runtime_error(message.empty() ? "PDFSVC upload failed." : message);
    }
    const std::string file_url = base::json_string(uploaded, "url");
    if (file_url.empty()) throw std::runtime_error("PDFSVC upload did not return a file URL.");
    const ordered_json converted = http_json_request(settings.base_url + "/v1/pdf/convert/to/text",
                                                     {{"url", file_url}}, key, settings.ca_file);
    if (flag(converted, "error")) {
        const std::string message = base::json_string(converted, "message");
        throw std::runtime_error(message.empty() ? "PDFSVC text extraction failed." : message);
    }
    std::string text = base::json_string(converted, "body");
    const std::string text_url = base::json_string(converted, "url");
    if (text.empty() && !text_url.empty()) {
        // Fetched without the key, which belongs to the service's own address only.
        check_download_address(text_url, settings.allow_loopback_http);
        base::HttpRequest request =
            service_request(text_url, settings.ca_file, PDFSVC_TIMEOUT_SECONDS);
        request.max_bytes = PDFSVC_DOWNLOAD_LIMIT;
        const base::HttpResponse response = send_service_request(request);
        if (response.status >= 400)
            throw std::runtime_error("HTTP Error " + std::to_string(response.status) + ": " +
                                     status_reason(response.status));
        text = base::sanitize_utf8(response.body);
    }
    return text;
}

}  // namespace

std::string pdfsvc_extract_pdf_text(const fs::path& path, const PdfServiceSettings& settings) {
    if (document_suffix(path) != ".pdf")
        throw std::runtime_error("Enhanced PDF detection is only available for PDF files.");
    std::string text;
    try {
        text = pdfsvc_raw_text(path, settings);
    } catch (const std::exception& error) {
        throw std::runtime_error(without_secret(error.what(), settings.api_key));
    }
    std::string cleaned = clean_pdfsvc_extracted_text(text);
    if (base::trim_view(cleaned).empty())
        throw std::runtime_error("PDFSVC did not return readable text.");
    return cleaned;
}

namespace {

const char* const FIELD_LABELS =
    "Tel No|Email|Web|Order Number|Order Date|Account Ref|Total Net Amount|Carriage|"
    "Total Tax Amount|Order Total";
const char* const ORDER_LABELS =
    "Order Number|Order Date|Account Ref|Total Net Amount|Carriage|Total Tax Amount|Order Total";

long characters(std::string_view text) {
    long count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::vector<std::string> filtered_lines(std::string_view text) {
    static const base::Regex link(R"(^\[\s*link\s*\]$)", {.caseless = true});
    static const base::Regex graphic(R"(\b(?:graphic|grafik|grafikelement|grafikelemente)\b)",
                                     {.caseless = true});
    static const base::Regex blanks(R"(\s{2,})");
    std::string unified(text);
    base::unify_line_breaks(unified);
    std::vector<std::string> kept;
    for (const std::string& raw : base::split(unified, '\n')) {
        const std::string line = base::python_strip(raw);
        if (link.search(line)) continue;
        if (characters(line) < 60 && graphic.search(line)) continue;
        const std::string squeezed = blanks.replace(line, " ");
        if (!squeezed.empty() && !kept.empty() && kept.back() == squeezed) continue;
        kept.push_back(squeezed);
    }
    return kept;
}

bool split_word_line(const std::string& line) {
    static const base::Regex word(R"(^\p{L}[\p{L}'.,()&-]*$)");
    static const base::Regex label(std::string("^(?:") + FIELD_LABELS + R"()\b)",
                                   {.caseless = true});
    return !line.empty() && characters(line) <= 18 && word.search(line) && !label.search(line);
}

std::string fields_and_split_words(const std::vector<std::string>& lines) {
    static const base::Regex stray_m(R"(^M\s+(?=End User:|[A-Za-z0-9._%+-]+@))");
    static const base::Regex embedded(std::string(R"(\s()") + ORDER_LABELS + R"()\b *:? *)",
                                      {.caseless = true});
    static const base::Regex leading(std::string("^(") + FIELD_LABELS + R"()\b *:? *)",
                                     {.caseless = true});
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.empty()) {
            if (!out.empty() && !out.back().empty()) out.emplace_back();
            continue;
        }
        if (const auto m = stray_m.search(line)) line = line.substr(m->end);
        if (const auto m = embedded.search(line)) {
            const std::string before = base::python_strip(line.substr(0, m->start));
            const std::string value = base::python_strip(line.substr(m->end));
            if (!before.empty()) out.push_back(before);
            const std::string label(m->group(line, 1));
            out.push_back(value.empty() ? label : label + ": " + value);
            continue;
        }
        if (const auto m = leading.search(line)) {
            const std::string label(m->group(line, 1));
            const std::string value = base::python_strip(line.substr(m->end));
            if (!value.empty()) {
                out.push_back(label + ": " + value);
            } else if (i + 1 < lines.size() && !lines[i + 1].empty()) {
                out.push_back(label + ": " + base::python_strip(lines[i + 1]));
                ++i;
            } else {
                out.push_back(label);
            }
            continue;
        }
        std::size_t run = i;
        while (run < lines.size() && split_word_line(lines[run])) ++run;
        if (run - i >= 3) {
            std::vector<std::string> words(lines.begin() + static_cast<long>(i),
                                           lines.begin() + static_cast<long>(run));
            out.push_back(base::join(words, " "));
            i = run - 1;
            continue;
        }
        out.push_back(line);
    }
    return base::join(out, "\n");
}

std::string joined_text_repairs(const std::string& text) {
    static const base::Regex letter_before_address(R"(^[A-Z]\n(?=[a-z][^\n]*@))",
                                                   {.multiline = true});
    static const base::Regex letter_before_user(
        R"((?:^[^\S\n]*\n)*^[^\S\n]*[A-Z][^\S\n]*\n(?=[^\S\n]*(?:End User:|[A-Za-z0-9._%+-]+@)))",
        {.multiline = true});
    static const base::Regex label(std::string(R"((^|\n)(?:[^\S\n]*\n)*[^\S\n]*()") + FIELD_LABELS +
                                   R"()[^\S\n]*:[^\S\n]*)");
    static const base::Regex breaks(R"(\n(?:[^\S\n]*\n){2,})");
    std::string out = letter_before_address.replace(text, "");
    out = letter_before_user.replace(out, "");
    out = label.replace(out, [&](const base::Regex::Match& m) {
        return std::string(m.group(out, 1)) + std::string(m.group(out, 2)) + ": ";
    });
    out = breaks.replace(out, "\n\n");
    std::vector<std::string> lines = base::split(out, '\n');
    for (std::string& line : lines) line = base::python_rstrip(line);
    return base::python_strip(base::join(lines, "\n"));
}

}  // namespace

std::string clean_pdfsvc_extracted_text(std::string_view text) {
    return joined_text_repairs(fields_and_split_words(filtered_lines(text)));
}

}  // namespace quilmo::word
