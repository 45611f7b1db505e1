#include "social/core/post_html.h"

#include <algorithm>
#include <cstring>

#include "base/html.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "social/core/constants.h"
#include "social/core/post_text.h"

namespace quilmo::social {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool iequals_at(std::string_view text, size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i]) return false;
    return true;
}

// One start tag from `<` at `at`; returns the index after its `>`, or npos when
// the document ends inside it.
size_t parse_start_tag(std::string_view html, size_t at, std::string& name,
                       std::vector<HtmlAttribute>& attributes, bool& self_closing) {
    size_t i = at + 1;
    const size_t name_start = i;
    while (i < html.size() && !is_html_space(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '\0')
        ++i;
    name = base::to_lower_ascii(html.substr(name_start, i - name_start));
    attributes.clear();
    self_closing = false;
    for (;;) {
        while (i < html.size() && (is_html_space(html[i]) || html[i] == '/')) {
            if (html[i] == '/' && i + 1 < html.size() && html[i + 1] == '>') self_closing = true;
            ++i;
        }
        if (i >= html.size()) return std::string_view::npos;
        if (html[i] == '>') return i + 1;
        self_closing = false;
        const size_t attr_start = i;
        ++i;  // the first character may be "="
        while (i < html.size() && !is_html_space(html[i]) && html[i] != '/' && html[i] != '=' &&
               html[i] != '>')
            ++i;
        HtmlAttribute attribute{base::to_lower_ascii(html.substr(attr_start, i - attr_start)), ""};
        size_t j = i;
        while (j < html.size() && is_html_space(html[j])) ++j;
        if (j < html.size() && html[j] == '=') {
            ++j;
            while (j < html.size() && is_html_space(html[j])) ++j;
            if (j >= html.size()) return std::string_view::npos;
            if (html[j] == '"' || html[j] == '\'') {
                const size_t close = html.find(html[j], j + 1);
                if (close == std::string_view::npos) return std::string_view::npos;
                attribute.value = base::html_unescape(html.substr(j + 1, close - j - 1));
                i = close + 1;
            } else {
                size_t end = j;
                while (end < html.size() && !is_html_space(html[end]) && html[end] != '>') ++end;
                attribute.value = base::html_unescape(html.substr(j, end - j));
                i = end;
            }
        }
        attributes.push_back(std::move(attribute));
    }
}

struct TextCollector final : HtmlHandler {
    bool multiline = false;
    std::string out;

    bool collected_is_blank() const {
        for (size_t i = 0; i < out.size();) {
            const char32_t c = base::next_code_point(out, i);
            if (!base::is_python_space(c)) return false;
        }
        return true;
    }
    static bool is_block(std::string_view name) {
        return name == "p" || name == "li" || name == "div";
    }
    void start_tag(std::string_view name, const std::vector<HtmlAttribute>&) override {
        if (!multiline) {
            if (name == "p" || name == "br" || name == "div") out += ' ';
        } else if (name == "br") {
            out += '\n';
        } else if (is_block(name) && !collected_is_blank()) {
            out += "\n\n";
        }
    }
    void end_tag(std::string_view name) override {
        if (is_block(name)) out += multiline ? "\n\n" : " ";
    }
    void text(std::string_view text) override { out.append(text); }
};

// The multi-line form's tidying of line breaks and blanks.
std::string tidy_multiline(std::string_view text) {
    std::string lf = base::replace_all(base::replace_all(text, "\r\n", "\n"), "\r", "\n");
    std::string out;
    out.reserve(lf.size());
    bool pending_blank = false;
    for (char c : lf) {
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            pending_blank = true;
            continue;
        }
        if (c == '\n') {
            pending_blank = false;  // blanks before a line break go
            const size_t n = out.size();
            if (n >= 2 && out[n - 1] == '\n' && out[n - 2] == '\n') continue;
            out += '\n';
            continue;
        }
        // Blanks after a line break go too.
        if (pending_blank && !out.empty() && out.back() != '\n') out += ' ';
        pending_blank = false;
        out += c;
    }
    return base::replace_all(base::python_strip(out), "\n", "\r\n");
}

const base::Regex& quote_paragraph_rule() {
    static const base::Regex r(
        R"(<p\b[^>]*\bclass\s*=\s*"[^"]*\bquote-inline\b[^"]*"[^>]*>.*?</p>)", {true, false, true});
    return r;
}
const base::Regex& quote_element_rule() {
    static const base::Regex r(
        R"(<([a-z][a-z0-9]*)\b[^>]*\bclass\s*=\s*(["'])[^"']*quote-inline[^"']*\2[^>]*>(.*?)</\1\s*>)",
        {true, false, true});
    return r;
}
const base::Regex& re_paragraph_rule() {
    static const base::Regex r(R"(<p>\s*RE:\s*<a\b[^>]*>.*?</a>\s*</p>)", {true, false, true});
    return r;
}
const base::Regex& re_break_tail_rule() {
    static const base::Regex r(R"((?:<br\s*/?>\s*)+RE:\s*<a\b[^>]*>.*?</a>\s*$)",
                               {true, false, true});
    return r;
}

const base::Regex& web_address_only() {
    static const base::Regex r(R"(https?://\S+)", {true});
    return r;
}

std::vector<nlohmann::ordered_json> attachments_of_type(const StatusRecord& status,
                                                        const char* type) {
    std::vector<nlohmann::ordered_json> out;
    if (!status.is_object()) return out;
    const auto it = status.find("media_attachments");
    if (it == status.end() || !it->is_array()) return out;
    for (const auto& attachment : *it)
        if (attachment.is_object() && text_member(attachment, "type") == type)
            out.push_back(attachment);
    return out;
}

// The extension of a path's last segment from its last dot; "" for none or a
// segment that only begins with a dot.
std::string last_segment_extension(std::string_view path) {
    const std::string decoded = base::percent_decode(path);
    std::string_view segment = decoded;
    if (const auto slash = segment.rfind('/'); slash != std::string_view::npos)
        segment.remove_prefix(slash + 1);
    const auto dot = segment.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "";
    return base::to_lower_ascii(segment.substr(dot));
}

std::string first_address(const nlohmann::ordered_json& attachment) {
    for (const char* key : {"url", "remote_url", "preview_url"}) {
        std::string address = base::python_strip(text_member(attachment, key));
        if (!address.empty()) return address;
    }
    return "";
}

}  // namespace

std::string text_member(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void read_html(std::string_view html, HtmlHandler& handler) {
    std::string pending;  // text whose references are decoded when it ends
    auto flush = [&] {
        if (pending.empty()) return;
        handler.text(base::html_unescape(pending));
        pending.clear();
    };
    std::string name;
    std::vector<HtmlAttribute> attributes;
    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            pending.append(html.substr(i));
            break;
        }
        pending.append(html.substr(i, lt - i));
        i = lt;
        const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
        if (is_ascii_alpha(next)) {
            bool self_closing = false;
            const size_t end = parse_start_tag(html, lt, name, attributes, self_closing);
            if (end == std::string_view::npos) {
                pending.append(html.substr(lt));  // a tag cut off by the end is text
                break;
            }
            flush();
            handler.start_tag(name, attributes);
            if (self_closing) {
                handler.end_tag(name);
            } else if (name == "script" || name == "style") {
                // Raw text up to the element's end tag.
                size_t close = end;
                while ((close = html.find("</", close)) != std::string_view::npos &&
                       !iequals_at(html, close + 2, name))
                    close += 2;
                const size_t stop = close == std::string_view::npos ? html.size() : close;
                if (stop > end) handler.text(html.substr(end, stop - end));
                i = stop;
                continue;
            }
            i = end;
        } else if (next == '/') {
            const size_t gt = html.find('>', lt + 2);
            if (gt == std::string_view::npos) {
                pending.append(html.substr(lt));
                break;
            }
            flush();
            if (lt + 2 < html.size() && is_ascii_alpha(html[lt + 2])) {
                size_t e = lt + 2;
                while (e < gt && !is_html_space(html[e]) && html[e] != '/') ++e;
                handler.end_tag(base::to_lower_ascii(html.substr(lt + 2, e - lt - 2)));
            }
            i = gt + 1;
        } else if (next == '!' || next == '?') {
            size_t end;
            if (html.substr(lt, 4) == "<!--") {
                end = html.find("-->", lt + 4);
                end = end == std::string_view::npos ? end : end + 3;
            } else {
                end = html.find('>', lt + 2);
                end = end == std::string_view::npos ? end : end + 1;
            }
            if (end == std::string_view::npos) {
                pending.append(html.substr(lt));
                break;
            }
            flush();
            i = end;
        } else {
            pending += '<';
            i = lt + 1;
        }
    }
    flush();
}

std::string collapse_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending = false;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const bool space = byte < 0x80 ? (base::is_python_space(byte) && (++i, true))
                                       : base::is_python_space(base::next_code_point(text, i));
        if (space) {
            pending = !out.empty();
            continue;
        }
        if (byte < 0x80) ++i;
        if (pending) out += ' ';
        pending = false;
        out.append(text.substr(at, i - at));
    }
    return out;
}

std::string html_to_text(std::string_view html, bool multiline) {
    if (html.empty()) return "";
    TextCollector collector;
    collector.multiline = multiline;
    collector.out.reserve(html.size());
    read_html(html, collector);
    const std::string decoded = base::html_unescape(collector.out);
    return multiline ? tidy_multiline(decoded) : collapse_spaces(decoded);
}

std::string strip_inline_quote_text(std::string_view html, bool multiline) {
    std::string cleaned(html);
    for (const base::Regex* rule : {&quote_paragraph_rule(), &quote_element_rule(),
                                    &re_paragraph_rule(), &re_break_tail_rule()})
        cleaned = rule->replace(cleaned, " ");
    std::string text = html_to_text(cleaned, multiline);
    static const base::Regex address_tail(R"(\s+RE:\s*https?://\S+\s*$)");
    static const base::Regex quoting_tail(R"(\s+RE:\s*Quoting.*$)", {false, false, true});
    text = address_tail.replace(text, "");
    text = quoting_tail.replace(text, "");
    return base::python_strip(text);
}

std::string inline_quote_fallback_text(std::string_view html) {
    std::vector<std::string> candidates;
    for (const auto& m : quote_element_rule().find_all(html))
        candidates.emplace_back(m.group(html, 3));
    if (candidates.empty())
        for (const auto& m : re_paragraph_rule().find_all(html))
            candidates.emplace_back(m.text(html));
    static const base::Regex leading_re(R"(^RE:\s*)");
    for (const auto& candidate : candidates) {
        std::string text =
            base::python_strip(leading_re.replace(html_to_text(candidate, false), ""));
        if (text.empty() || web_address_only().full_match(text)) continue;
        if (base::istarts_with(text, "quoting "))
            return "Quoted post by " + base::python_strip(text.substr(8));
        return text;
    }
    return "";
}

std::string media_type_for_path(std::string_view path) {
    static const std::pair<const char*, const char*> types[] = {
        {".png", "image/png"},        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},      {".jpe", "image/jpeg"},
        {".gif", "image/gif"},        {".webp", "image/webp"},
        {".bmp", "image/bmp"},        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},      {".ico", "image/vnd.microsoft.icon"},
        {".svg", "image/svg+xml"},    {".heic", "image/heic"},
        {".avif", "image/avif"},      {".mp3", "audio/mpeg"},
        {".m4a", "audio/mp4"},        {".aac", "audio/aac"},
        {".wav", "audio/x-wav"},      {".ogg", "audio/ogg"},
        {".oga", "audio/ogg"},        {".opus", "audio/opus"},
        {".flac", "audio/flac"},      {".mp4", "video/mp4"},
        {".m4v", "video/mp4"},        {".mov", "video/quicktime"},
        {".webm", "video/webm"},      {".txt", "text/plain"},
        {".json", "application/json"}};
    std::string_view name = path;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "";
    const std::string extension = base::to_lower_ascii(name.substr(dot));
    for (const auto& [ext, type] : types)
        if (extension == ext) return type;
    return "";
}

bool is_image_path(std::string_view path) {
    return media_type_for_path(path).rfind("image/", 0) == 0;
}

std::vector<nlohmann::ordered_json> status_image_attachments(const StatusRecord& status) {
    return attachments_of_type(status, "image");
}

std::vector<nlohmann::ordered_json> status_audio_attachments(const StatusRecord& status) {
    return attachments_of_type(status, "audio");
}

std::string status_image_text(const StatusRecord& status, bool multiline) {
    const auto images = status_image_attachments(status);
    if (images.empty()) return "";
    std::vector<std::string> entries;
    for (size_t n = 0; n < images.size(); ++n) {
        std::string description = base::python_strip(text_member(images[n], "description"));
        if (description.empty()) description = base::python_strip(text_member(images[n], "alt"));
        if (description.empty()) continue;
        const std::string label = images.size() == 1
                                      ? std::string("Image description")
                                      : "Image " + std::to_string(n + 1) + " description";
        entries.push_back(label + ": " + collapse_spaces(description));
    }
    if (entries.empty()) return "Image attached";
    return base::join(entries, multiline ? "\r\n" : " ");
}

std::string append_status_extra(std::string_view body, std::string_view extra, bool multiline) {
    const std::string trimmed_extra = base::python_strip(extra);
    if (trimmed_extra.empty()) return base::python_strip(body);
    return base::python_strip(std::string(body) + (multiline ? "\r\n\r\n" : " ") + trimmed_extra);
}

bool is_likely_audio_url(std::string_view url) {
    const base::UrlParts parts = base::split_url(url);
    if ((parts.scheme != "http" && parts.scheme != "https") || parts.hostname().empty())
        return false;
    return audio_url_extensions().count(last_segment_extension(parts.path)) > 0;
}

bool is_possible_stream_url(std::string_view url) {
    const base::UrlParts parts = base::split_url(url);
    const std::string host = parts.hostname();
    if ((parts.scheme != "http" && parts.scheme != "https") || host.empty()) return false;
    if (is_likely_audio_url(url)) return true;
    std::string_view path = parts.path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (parts.port() && !path.empty()) return true;
    const std::string haystack = base::to_lower_ascii(host + "/" + parts.path);
    for (const char* word : {"stream", "live", "listen", "radio", "audio"})
        if (haystack.find(word) != std::string::npos) return true;
    return false;
}

std::string media_attachment_label(const nlohmann::ordered_json& attachment, int position) {
    std::string description = base::python_strip(text_member(attachment, "description"));
    if (!description.empty()) return description;
    for (const char* key : {"url", "remote_url", "preview_url"}) {
        const std::string address = base::python_strip(text_member(attachment, key));
        if (address.empty()) continue;
        const std::string path = base::percent_decode(base::split_url(address).path);
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!name.empty()) return name;
        break;
    }
    return "Audio attachment " + std::to_string(position);
}

std::vector<Link> extract_playable_media(const StatusRecord& status) {
    std::vector<Link> items;
    const auto audio = status_audio_attachments(status);
    for (size_t n = 0; n < audio.size(); ++n) {
        const std::string address = first_address(audio[n]);
        if (!address.empty())
            items.emplace_back(media_attachment_label(audio[n], int(n) + 1), address);
    }
    const auto links = extract_external_links(status);
    for (const auto& link : links)
        if (is_likely_audio_url(link.second)) items.push_back(link);
    if (items.empty())
        for (const auto& link : links)
            if (is_possible_stream_url(link.second)) items.push_back(link);
    std::vector<Link> unique;
    for (auto& item : items)
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const Link& kept) { return kept.second == item.second; }))
            unique.push_back(std::move(item));
    return unique;
}

}  // namespace quilmo::social
