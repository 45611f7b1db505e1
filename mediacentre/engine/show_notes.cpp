#include "mediacentre/engine/show_notes.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <gumbo.h>

#include "base/text.h"
#include "mediacentre/engine/podcast_text.h"

namespace quilmo::media {

namespace {

const std::set<std::string, std::less<>> ALLOWED_TAGS = {"p",  "br", "b",  "i",  "em", "strong", "ul", "ol",
                                                         "li", "h1", "h2", "h3", "h4", "h5",     "h6", "blockquote",
                                                         "a",  "img"};
// Elements whose content goes with them (the rest give up only their tags).
const std::set<std::string, std::less<>> DROPPED_WITH_CONTENT = {
    "script", "style", "iframe", "object", "embed", "svg", "math", "template", "noscript", "frameset", "frame",
    "applet", "head", "title", "textarea", "select", "audio", "video", "canvas", "form"};

// A link target that may stay: http, https (and mailto for links), after
// removing what browsers ignore inside a scheme.
std::string safe_address(std::string_view value, bool allow_mailto) {
    std::string compact;
    for (char c : value)
        if ((unsigned char)c > 0x20 && c != 0x7f) compact += c;
    const std::string lower = base::to_lower_ascii(compact);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 ||
        (allow_mailto && lower.rfind("mailto:", 0) == 0))
        return compact;
    return {};
}

void write_node(const GumboNode* node, std::string& out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        out += html_escape(node->v.text.text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
    const GumboElement& element = node->v.element;
    std::string tag = gumbo_normalized_tagname(element.tag);
    if (element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece original = element.original_tag;
        gumbo_tag_from_original_text(&original);
        tag = base::to_lower_ascii(std::string_view(original.data, original.length));
    }
    if (DROPPED_WITH_CONTENT.count(tag) || element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
    const bool kept = ALLOWED_TAGS.count(tag) > 0;
    std::string attributes;
    if (kept && (tag == "a" || tag == "img")) {
        const char* wanted = tag == "a" ? "href" : "src";
        if (const GumboAttribute* attr = gumbo_get_attribute(&element.attributes, wanted)) {
            const std::string address = safe_address(attr->value, tag == "a");
            if (!address.empty()) attributes = std::string(" ") + wanted + "=\"" + html_escape(address) + "\"";
        }
        if (tag == "img") {
            if (attributes.empty()) return;  // an image without a safe source shows nothing
            if (const GumboAttribute* alt = gumbo_get_attribute(&element.attributes, "alt"))
                attributes += " alt=\"" + html_escape(alt->value) + "\"";
        } else if (!attributes.empty()) {
            attributes += " rel=\"noopener noreferrer\"";
        }
    }
    if (kept) out += "<" + tag + attributes + ">";
    if (tag == "br" || tag == "img") return;
    for (unsigned i = 0; i < element.children.length; ++i)
        write_node(static_cast<const GumboNode*>(element.children.data[i]), out);
    if (kept) out += "</" + tag + ">";
}

const GumboNode* find_body(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) return nullptr;
    if (node->v.element.tag == GUMBO_TAG_BODY) return node;
    for (unsigned i = 0; i < node->v.element.children.length; ++i)
        if (const GumboNode* found = find_body(static_cast<const GumboNode*>(node->v.element.children.data[i])))
            return found;
    return nullptr;
}

}  // namespace

bool looks_like_html(std::string_view text) {
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != '<') continue;
        size_t j = i + 1;
        if (text[j] == '/') ++j;
        if (j >= text.size() || !std::isalpha((unsigned char)text[j])) continue;
        // Whatever stands between the letter and the next ">" belongs to the tag.
        if (text.find('>', j + 1) != std::string_view::npos) return true;
    }
    return false;
}

std::string linkify_plain_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const bool link = text.substr(i, 7) == "http://" || text.substr(i, 8) == "https://";
        if (link) {
            size_t end = i;
            while (end < text.size() && text[end] != '<' && !std::isspace((unsigned char)text[end])) ++end;
            const std::string address = html_escape(text.substr(i, end - i));
            out += "<a href=\"" + address + "\">" + address + "</a>";
            i = end;
            continue;
        }
        size_t next = text.size();
        for (const char* scheme : {"http://", "https://"})
            if (size_t at = text.find(scheme, i); at != std::string_view::npos) next = std::min(next, at);
        if (next == i) next = i + 1;
        out += html_escape(text.substr(i, next - i));
        i = next;
    }
    out = base::replace_all(base::replace_all(out, "\r\n", "\n"), "\r", "\n");
    return base::replace_all(out, "\n", "<br>\n");
}

std::string sanitize_show_notes_html(std::string_view html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::string out;
    if (const GumboNode* body = find_body(output->root)) {
        for (unsigned i = 0; i < body->v.element.children.length; ++i)
            write_node(static_cast<const GumboNode*>(body->v.element.children.data[i]), out);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return out;
}

std::string build_show_notes_html(const PodcastEpisode& episode) {
    const std::string title = html_escape(episode.title.empty() ? "Podcast episode" : episode.title);
    const std::string podcast = html_escape(episode.podcast_title.empty() ? "Podcast" : episode.podcast_title);
    const std::string date = html_escape(episode.pub_date);
    const std::string notes = base::trim(episode.html_description.empty() ? episode.description : episode.html_description);
    std::string body;
    if (notes.empty())
        body = "<p>No show notes available.</p>";
    else if (looks_like_html(notes))
        body = sanitize_show_notes_html(notes);
    else
        body = "<p>" + linkify_plain_text(notes) + "</p>";
    std::string page = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    page += SHOW_NOTES_CSP;
    page += "\">\n<title>";
    page += title;
    page += " show notes</title>\n";
    page += "<style>body { font-family: Arial, sans-serif; font-size: 18px; line-height: 1.5; "
            "max-width: 900px; margin: 2em auto; padding: 0 1em; }</style>\n</head>\n<body>\n<h1>";
    page += title;
    page += "</h1>\n<p>";
    page += podcast;
    page += "</p>\n";
    if (!date.empty()) {
        page += "<p>";
        page += date;
        page += "</p>";
    }
    page += "\n<main>\n";
    page += body;
    page += "\n</main>\n</body>\n</html>\n";
    return page;
}

}  // namespace quilmo::media
