#include "mediacentre/engine/show_notes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gumbo.h>

#include "base/text.h"
#include "mediacentre/engine/podcast_text.h"

namespace quilmo::media {

namespace {

using TagSet = std::set<std::string, std::less<>>;

const TagSet ALLOWED_TAGS = {
    "p",    "br",    "b",       "i",     "em",    "strong",     "ul", "ol",  "li",  "h1",
    "h2",   "h3",    "h4",      "h5",    "h6",    "blockquote", "a",  "img", "div", "pre",
    "code", "table", "caption", "thead", "tbody", "tfoot",      "tr", "th",  "td"};
// Elements whose content goes with them (the rest give up only their tags).
const TagSet DROPPED_WITH_CONTENT = {"script", "style",  "iframe",   "object",   "embed",
                                     "svg",    "math",   "template", "noscript", "frameset",
                                     "frame",  "applet", "head",     "title",    "textarea",
                                     "select", "audio",  "video",    "canvas",   "form"};
// Elements that end a line in the browser: when their tags go, a line feed
// keeps their text apart from the next.
const TagSet SEPARATED_TAGS = {
    "address", "article",  "aside",      "center",  "details", "dialog",   "dir",    "dl", "dt",
    "dd",      "fieldset", "figcaption", "figure",  "footer",  "header",   "hgroup", "hr", "legend",
    "main",    "menu",     "nav",        "section", "summary", "colgroup", "col"};
// Parts of a table that the HTML parser ignores outside one.
const TagSet TABLE_PARTS = {"caption", "colgroup", "col", "thead", "tbody",
                            "tfoot",   "tr",       "th",  "td"};
const TagSet VOID_TAGS = {"area", "base", "br",    "col",    "embed", "hr",  "img",    "input",
                          "link", "meta", "param", "source", "track", "wbr", "keygen", "frame"};
// Elements whose content is not markup.
const TagSet RAW_TEXT_TAGS = {"script", "style",   "textarea", "title",    "xmp",
                              "iframe", "noembed", "noframes", "noscript", "plaintext"};
// Start tags that close an open paragraph.
const TagSet CLOSES_PARAGRAPH = {
    "address", "article", "aside",   "blockquote", "center",   "details",    "dialog", "dir",
    "div",     "dl",      "dd",      "dt",         "fieldset", "figcaption", "figure", "footer",
    "form",    "h1",      "h2",      "h3",         "h4",       "h5",         "h6",     "header",
    "hgroup",  "hr",      "li",      "main",       "menu",     "nav",        "ol",     "p",
    "pre",     "section", "summary", "table",      "ul"};

// The HTML parser's "special" elements (those that bound its scope walks).
const TagSet SPECIAL_TAGS = {"address",
                             "applet",
                             "area",
                             "article",
                             "aside",
                             "base",
                             "basefont",
                             "bgsound",
                             "blockquote",
                             "body",
                             "br",
                             "button",
                             "caption",
                             "center",
                             "col",
                             "colgroup",
                             "dd",
                             "details",
                             "dir",
                             "div",
                             "dl",
                             "dt",
                             "embed",
                             "fieldset",
                             "figcaption",
                             "figure",
                             "footer",
                             "form",
                             "frame",
                             "frameset",
                             "h1",
                             "h2",
                             "h3",
                             "h4",
                             "h5",
                             "h6",
                             "head",
                             "header",
                             "hgroup",
                             "hr",
                             "html",
                             "iframe",
                             "img",
                             "input",
                             "keygen",
                             "li",
                             "link",
                             "listing",
                             "main",
                             "marquee",
                             "menu",
                             "meta",
                             "nav",
                             "noembed",
                             "noframes",
                             "noscript",
                             "object",
                             "ol",
                             "p",
                             "param",
                             "plaintext",
                             "pre",
                             "script",
                             "section",
                             "select",
                             "source",
                             "style",
                             "summary",
                             "table",
                             "tbody",
                             "td",
                             "template",
                             "textarea",
                             "tfoot",
                             "th",
                             "thead",
                             "title",
                             "tr",
                             "track",
                             "ul",
                             "wbr",
                             "xmp",
                             "mi",
                             "mo",
                             "mn",
                             "ms",
                             "mtext",
                             "annotation-xml",
                             "foreignobject",
                             "desc"};
const TagSet HEADINGS = {"h1", "h2", "h3", "h4", "h5", "h6"};
// Start tags the parser merges into the document's own elements.
const TagSet DOCUMENT_TAGS = {"html", "head", "body", "frameset"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where a tag ends, from just after its name, following the HTML tokenizer's
// attribute states (so a ">" inside a quoted value does not end it); npos when
// the text ends first.
size_t tag_end(std::string_view html, size_t from) {
    enum {
        before_name,
        name,
        after_name,
        before_value,
        double_quoted,
        single_quoted,
        unquoted
    } state = before_name;
    for (size_t i = from; i < html.size(); ++i) {
        const char c = html[i];
        switch (state) {
            case before_name:
            case after_name:
                if (c == '>') return i + 1;
                if (c == '=' && state == after_name)
                    state = before_value;
                else if (!is_tag_space(c) && c != '/')
                    state = name;
                break;
            case name:
                if (c == '>') return i + 1;
                if (is_tag_space(c))
                    state = after_name;
                else if (c == '/')
                    state = before_name;
                else if (c == '=')
                    state = before_value;
                break;
            case before_value:
                if (c == '>') return i + 1;
                if (c == '"')
                    state = double_quoted;
                else if (c == '\'')
                    state = single_quoted;
                else if (!is_tag_space(c))
                    state = unquoted;
                break;
            case double_quoted:
            case single_quoted:
                if (c == (state == double_quoted ? '"' : '\'')) state = before_name;
                break;
            case unquoted:
                if (c == '>') return i + 1;
                if (is_tag_space(c)) state = before_name;
                break;
        }
    }
    return std::string_view::npos;
}

// Where a script's text ends ("</script" there), as the parser's tokenizer finds
// it: inside "<!--" a "<script" escapes once more, and the "</script>" that follows
// it ends only that, so a comment-wrapped script runs on to its own end tag.
size_t script_close(std::string_view html, size_t from) {
    enum { data, escaped, double_escaped } state = data;
    for (size_t i = from; i < html.size(); ++i) {
        if (state == data && html.compare(i, 4, "<!--") == 0) {
            state = escaped;
            i += 3;
            continue;
        }
        if (state != data && html.compare(i, 3, "-->") == 0) {
            state = data;
            i += 2;
            continue;
        }
        if (html[i] != '<') continue;
        const bool end = i + 1 < html.size() && html[i + 1] == '/';
        const size_t name_at = i + (end ? 2 : 1);
        if (!base::iequals_ascii(html.substr(name_at, 6), "script")) continue;
        const size_t after = name_at + 6;
        if (after < html.size() && !is_tag_space(html[after]) && html[after] != '/' &&
            html[after] != '>')
            continue;
        if (state == double_escaped) {
            if (end) state = escaped;
        } else if (end) {
            return i;
        } else if (state == escaped) {
            state = double_escaped;
        }
    }
    return std::string_view::npos;
}

// Rewrites outside markup so that the parser builds a bounded tree from it:
// every element is closed explicitly in nesting order (the parser then never
// reopens formatting elements on its own), start tags nested deeper than
// MAX_NOTES_DEPTH are removed with their end tags (their text stays; elements
// dropped with their content go whole), and table parts outside a table, which
// the parser would drop silently, become line feeds.
class NestingBound {
  public:
    std::string run(std::string_view html) {
        out_.reserve(html.size() + html.size() / 8);
        size_t i = 0;
        while (i < html.size()) {
            const size_t lt = html.find('<', i);
            const size_t text_end = lt == std::string_view::npos ? html.size() : lt;
            if (skipping_.empty()) out_.append(html, i, text_end - i);
            if (lt == std::string_view::npos) break;
            if (html.compare(lt, 4, "<!--") == 0) {
                const size_t end = html_comment_end(html, lt);
                if (skipping_.empty()) out_.append(html, lt, end - lt);
                i = end;
                continue;
            }
            const bool closing = html.compare(lt, 2, "</") == 0;
            const size_t name_at = lt + (closing ? 2 : 1);
            if (name_at >= html.size() || !is_ascii_letter(html[name_at])) {
                if (skipping_.empty()) out_ += '<';
                i = lt + 1;
                continue;
            }
            size_t name_end = name_at;
            while (name_end < html.size() && !is_tag_space(html[name_end]) &&
                   html[name_end] != '/' && html[name_end] != '>')
                ++name_end;
            const std::string name = base::to_lower_ascii(html.substr(name_at, name_end - name_at));
            const size_t end = tag_end(html, name_end);
            // A tag the text ends inside is no tag: the parser drops it, and it must not
            // take the end tags written after it as its own text.
            if (end == std::string_view::npos) break;
            const std::string_view tag = html.substr(lt, end - lt);
            i = end;
            if (!skipping_.empty()) {
                if (name == skipping_) skip_depth_ += closing ? -1 : 1;
                if (skip_depth_ == 0) skipping_.clear();
            } else if (closing) {
                end_tag(name, tag);
            } else if (RAW_TEXT_TAGS.count(name)) {
                i = raw_text(html, name, tag, i);
            } else {
                start_tag(name, tag);
            }
        }
        while (!open_.empty()) close_top();
        return std::move(out_);
    }

  private:
    std::string out_;
    std::vector<std::string> open_;
    std::map<std::string, int, std::less<>> removed_;
    std::string skipping_;  // an element dropped whole, with its own nesting
    int skip_depth_ = 0;

    bool table_open() const {
        return std::find(open_.begin(), open_.end(), "table") != open_.end();
    }

    void close_top() {
        out_ += "</" + open_.back() + ">";
        open_.pop_back();
    }

    // Closes, from the innermost, up to the nearest open element named in
    // `names`, unless an element in `stops` comes first.
    void close_to(std::initializer_list<std::string_view> names, const TagSet& stops,
                  std::initializer_list<std::string_view> not_stops = {}) {
        for (size_t k = open_.size(); k-- > 0;) {
            if (std::find(names.begin(), names.end(), open_[k]) != names.end()) {
                while (open_.size() > k) close_top();
                return;
            }
            if (stops.count(open_[k]) &&
                std::find(not_stops.begin(), not_stops.end(), open_[k]) == not_stops.end())
                return;
        }
    }

    void end_tag(const std::string& name, std::string_view tag) {
        if (std::find(open_.begin(), open_.end(), name) != open_.end()) {
            while (open_.back() != name) close_top();
            close_top();
        } else if (auto it = removed_.find(name); it != removed_.end() && it->second > 0) {
            --it->second;
        } else if (TABLE_PARTS.count(name) && !table_open()) {
            out_ += '\n';
        } else {
            out_.append(tag);  // a stray end tag: the parser ignores it (or makes an empty p or br)
        }
    }

    void start_tag(const std::string& name, std::string_view tag) {
        if (TABLE_PARTS.count(name) && !table_open()) {
            out_ += '\n';
            return;
        }
        if (DOCUMENT_TAGS.count(name) || VOID_TAGS.count(name)) {
            out_.append(tag);
            return;
        }
        // The parser's implied end tags, made explicit (its scope walks stop
        // at special elements; stopping there too never closes more than it).
        if (name == "li") close_to({"li"}, SPECIAL_TAGS, {"address", "div", "p"});
        if (name == "dd" || name == "dt")
            close_to({"dd", "dt"}, SPECIAL_TAGS, {"address", "div", "p"});
        if (name == "tr") close_to({"tr"}, {"table"});
        if (name == "td" || name == "th") close_to({"td", "th"}, {"table"});
        if (name == "a" || name == "nobr" || name == "button")
            close_to({name}, SPECIAL_TAGS, {"button"});
        if (CLOSES_PARAGRAPH.count(name)) close_to({"p"}, SPECIAL_TAGS, {"p"});
        if (HEADINGS.count(name) && !open_.empty() && HEADINGS.count(open_.back())) close_top();
        if ((name == "option" || name == "optgroup") && !open_.empty() && open_.back() == "option")
            close_top();
        if (open_.size() >= MAX_NOTES_DEPTH) {
            const bool self_closed = tag.size() >= 2 && tag.substr(tag.size() - 2) == "/>";
            if (DROPPED_WITH_CONTENT.count(name) && !self_closed) {
                skipping_ = name;
                skip_depth_ = 1;
            } else if (!DROPPED_WITH_CONTENT.count(name)) {
                ++removed_[name];
            }
            return;
        }
        out_.append(tag);
        open_.push_back(name);
    }

    // An element whose content is not markup runs to its end tag, whatever it
    // holds; past the depth limit it goes whole.
    size_t raw_text(std::string_view html, const std::string& name, std::string_view tag,
                    size_t from) {
        size_t close = from;
        if (name == "script") {
            close = script_close(html, from);
        } else {
            for (;;) {
                close = html.find("</", close);
                if (close == std::string_view::npos ||
                    base::iequals_ascii(html.substr(close + 2, name.size()), name))
                    break;
                close += 2;
            }
        }
        const size_t end = close == std::string_view::npos
                               ? html.size()
                               : std::min(html.size(), tag_end(html, close + 2 + name.size()));
        if (open_.size() < MAX_NOTES_DEPTH) {
            out_.append(tag);
            out_.append(html, from, end - from);
        }
        return end;
    }
};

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

// What the page gets for one element: its opening and closing text, and whether
// its children are written.
struct Written {
    std::string open, close;
    bool children = true;
};

Written written_element(const GumboElement& element, size_t depth) {
    std::string tag = gumbo_normalized_tagname(element.tag);
    if (element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece original = element.original_tag;
        gumbo_tag_from_original_text(&original);
        tag = base::to_lower_ascii(std::string_view(original.data, original.length));
    }
    if (DROPPED_WITH_CONTENT.count(tag) || element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return {{}, {}, false};
    if (!ALLOWED_TAGS.count(tag) || depth > MAX_NOTES_DEPTH) {
        const std::string separator =
            SEPARATED_TAGS.count(tag) || ALLOWED_TAGS.count(tag) ? "\n" : "";
        if (VOID_TAGS.count(tag)) return {separator, {}, false};
        return {separator, separator, true};
    }
    std::string attributes;
    if (tag == "a" || tag == "img") {
        const char* wanted = tag == "a" ? "href" : "src";
        if (const GumboAttribute* attr = gumbo_get_attribute(&element.attributes, wanted)) {
            const std::string address = safe_address(attr->value, tag == "a");
            if (!address.empty())
                attributes = std::string(" ") + wanted + "=\"" + html_escape(address) + "\"";
        }
        if (tag == "img") {
            if (attributes.empty())
                return {{}, {}, false};  // an image without a safe source shows nothing
            if (const GumboAttribute* alt = gumbo_get_attribute(&element.attributes, "alt"))
                attributes += " alt=\"" + html_escape(alt->value) + "\"";
        } else if (!attributes.empty()) {
            attributes += " rel=\"noopener noreferrer\"";
        }
    }
    if (tag == "br" || tag == "img") return {"<" + tag + attributes + ">", {}, false};
    return {"<" + tag + attributes + ">", "</" + tag + ">", true};
}

// Writes the body's content without recursion, closing what is open once the
// output reaches its cap.
void write_body(const GumboNode* body, std::string& out) {
    struct Open {
        const GumboNode* node;
        unsigned next_child;
        std::string close;
    };
    std::vector<Open> stack;
    stack.push_back({body, 0, {}});
    while (!stack.empty()) {
        Open& top = stack.back();
        const GumboVector& children = top.node->v.element.children;
        if (top.next_child >= children.length || out.size() > MAX_NOTES_OUTPUT_BYTES) {
            out += top.close;
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[top.next_child++]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
            child->type == GUMBO_NODE_CDATA) {
            out += html_escape(child->v.text.text);
            continue;
        }
        if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE) continue;
        Written written = written_element(child->v.element, stack.size());
        out += written.open;
        if (written.children)
            stack.push_back({child, 0, std::move(written.close)});
        else
            out += written.close;
    }
}

const GumboNode* find_body(const GumboNode* root) {
    if (root->type != GUMBO_NODE_ELEMENT) return nullptr;
    // The body is a child of the html element, which is the root.
    for (unsigned i = 0; i < root->v.element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(root->v.element.children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

// The first `limit` bytes at most, not cutting a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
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
            while (end < text.size() && text[end] != '<' && !std::isspace((unsigned char)text[end]))
                ++end;
            const std::string address = html_escape(text.substr(i, end - i));
            out += "<a href=\"" + address + "\">" + address + "</a>";
            i = end;
            continue;
        }
        size_t next = text.size();
        for (const char* scheme : {"http://", "https://"})
            if (size_t at = text.find(scheme, i); at != std::string_view::npos)
                next = std::min(next, at);
        if (next == i) next = i + 1;
        out += html_escape(text.substr(i, next - i));
        i = next;
    }
    out = base::replace_all(base::replace_all(out, "\r\n", "\n"), "\r", "\n");
    return base::replace_all(out, "\n", "<br>\n");
}

std::string sanitize_show_notes_html(std::string_view html) {
    const std::string bounded = NestingBound().run(utf8_prefix(html, MAX_NOTES_BYTES));
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // recording parse errors of hostile markup costs more than the parse
    GumboOutput* output = gumbo_parse_with_options(&options, bounded.data(), bounded.size());
    std::string out;
    if (const GumboNode* body = find_body(output->root)) write_body(body, out);
    gumbo_destroy_output(&options, output);
    return out;
}

std::string build_show_notes_html(const PodcastEpisode& episode) {
    const std::string title =
        html_escape(episode.title.empty() ? "Podcast episode" : episode.title);
    const std::string podcast =
        html_escape(episode.podcast_title.empty() ? "Podcast" : episode.podcast_title);
    const std::string date = html_escape(episode.pub_date);
    const std::string notes = base::trim(
        episode.html_description.empty() ? episode.description : episode.html_description);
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
    page +=
        "<style>body { font-family: Arial, sans-serif; font-size: 18px; line-height: 1.5; "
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
