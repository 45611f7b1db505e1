/*
 * Turns parsed Markdown blocks into one HTML page, collected as lines in a Page and returned as a
 * single string. Inline text takes a fixed path: links are found in the raw text, the rest is
 * escaped, and only then do the code, strong and emphasis passes add their tags, which later
 * escaping would destroy. A heading's id depends on the headings before it, so one HeadingAnchors
 * serves the whole page.
 */
#include "word/format_shifter/html_writer.h"

#include "base/text.h"

#include "word/format_shifter/markdown_links.h"
#include "word/format_shifter/unicode_text.h"

namespace quilmo::format_shifter {

namespace {

// The title differs from page to page, so it is written between this list and the next, which
// closes the head.
constexpr const char* PAGE_HEAD[] = {
    "<!doctype html>",
    "<html lang=\"en\">",
    "<head>",
    "<meta charset=\"utf-8\">",
};
constexpr const char* PAGE_STYLE[] = {
    "<style>",
    "body{font-family:Calibri,Arial,sans-serif;line-height:1.45;margin:2rem;max-width:60rem}",
    "table{border-collapse:collapse;margin:1rem 0;width:100%}",
    "th,td{border:1px solid #555;padding:.4rem;text-align:left;vertical-align:top}",
    "th{background:#f0f0f0}",
    "code{font-family:Consolas,monospace}",
    "</style>",
    "</head>",
    "<body>",
};

/// One substitution pass of `open` mark, inner text without `mark`, `close` mark.
/// `single` is the emphasis form: a lone star not touching another star.
std::string wrap_spans(const std::string& text, char mark, bool doubled, bool single,
                       const char* tag) {
    const std::size_t width = doubled ? 2 : 1;
    std::size_t pos = text.find(mark);
    if (pos == std::string::npos) return text;
    std::string out;
    // Text from here up to pos is not yet written; a mark that cannot open or close a span is
    // passed over and goes out with the next copy.
    std::size_t copied = 0;
    while (pos != std::string::npos) {
        bool opens = pos + width <= text.size();
        if (doubled) opens = opens && text[pos + 1] == mark;
        if (single) opens = opens && (pos == 0 || text[pos - 1] != mark);
        if (!opens) {
            pos = text.find(mark, pos + 1);
            continue;
        }
        // The nearest mark must be the closer, so inner text never holds one. For "***a**" with a
        // doubled mark, position 0 fails because the next star is already at 2; position 1 finds
        // its closer at 4, and one plain star is left in front.
        const std::size_t close = text.find(mark, pos + width);
        // With no mark left, no later opener could be closed either.
        if (close == std::string::npos) break;
        bool closes = close > pos + width;
        if (doubled) closes = closes && close + 1 < text.size() && text[close + 1] == mark;
        if (single) closes = closes && (close + 1 >= text.size() || text[close + 1] != mark);
        if (!closes) {
            pos = text.find(mark, pos + 1);
            continue;
        }
        out.append(text, copied, pos - copied);
        out += '<';
        out += tag;
        out += '>';
        out.append(text, pos + width, close - pos - width);
        out += "</";
        out += tag;
        out += '>';
        copied = close + width;
        pos = text.find(mark, copied);
    }
    out.append(text, copied, std::string::npos);
    return out;
}

/// The page being written: lines joined by line feeds, none after the last.
class Page {
  public:
    void line(std::string_view text) {
        if (!page_.empty()) page_ += '\n';
        page_.append(text);
    }
    explicit Page(const HtmlDialect& dialect) : dialect_(dialect) {}
    // The tag goes out as given and the text only through the dialect, whose function has to do
    // the escaping.
    void element(const char* tag, std::string_view text) {
        if (!page_.empty()) page_ += '\n';
        page_.append("<").append(tag).append(">");
        page_.append(dialect_.inline_html(text));
        page_.append("</").append(tag).append(">");
    }
    // Moves the text out, so it must be the last call on a page.
    std::string take() { return std::move(page_); }

  private:
    // Only a reference: the dialect has to outlive the page.
    const HtmlDialect& dialect_;
    std::string page_;
};

}  // namespace

std::string escape_html(std::string_view text) { return base::escape_markup(text); }

std::string markdown_link_html(std::string_view label, std::string_view target,
                               std::string_view source) {
    const std::string_view href = trim(target);
    // The empty test keeps front() from being called on an empty target.
    if (!is_web_target(href) && (href.empty() || href.front() != '#')) return escape_html(source);
    // The span passes that follow work on the whole line; an address holding a star
    // or a backtick keeps it as a character reference so they can't break the anchor.
    std::string escaped_href;
    // Escaping comes first, so the ampersands of the references added here are not escaped again:
    // a*b ends as a&#42;b.
    for (char c : escape_html(href)) {
        if (c == '*')
            escaped_href += "&#42;";
        else if (c == '`')
            escaped_href += "&#96;";
        else
            escaped_href += c;
    }
    return "<a href=\"" + escaped_href + "\">" + escape_html(trim(label)) + "</a>";
}

std::string inline_html(std::string_view text) {
    std::string html;
    html.reserve(text.size() + 16);
    LinkScanner links(text, LinkForm::any);
    std::size_t copied = 0;
    for (std::size_t pos = text.find('['); pos != std::string_view::npos;) {
        LinkMatch m;
        if (!links.match_at(pos, m)) {
            pos = text.find('[', pos + 1);
            continue;
        }
        html += escape_html(text.substr(copied, pos - copied));
        html += markdown_link_html(m.label, m.target, text.substr(pos, m.end - pos));
        copied = m.end;
        pos = text.find('[', m.end);
    }
    html += escape_html(text.substr(copied));
    // The passes see the whole line, so two stars on each side of a link make the entire anchor
    // strong.
    return html_span_marks(std::move(html));
}

std::string html_span_marks(std::string escaped) {
    escaped = wrap_spans(escaped, '`', false, false, "code");
    // Strong runs before emphasis, which ignores a star touching another. "***a***" first becomes
    // strong text with a lone star on each side, and those two then form the emphasis; in the
    // other order they would stay visible.
    escaped = wrap_spans(escaped, '*', true, false, "strong");
    return wrap_spans(escaped, '*', false, true, "em");
}

// "What's New? - Part 2" loses its apostrophe and question mark, then becomes whats-new-part-2.
// Case is folded, so headings that differ only in case compete for one id.
std::string html_heading_anchor(std::string_view text, HeadingAnchors& anchors) {
    const std::string folded = base::casefold(text);
    std::string kept;
    for (std::size_t pos = 0; pos < folded.size();) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(folded, pos);
        if (is_letter(cp) || is_decimal_digit(cp) || cp == '_' || cp == '-' || is_space(cp))
            kept.append(folded, start, pos - start);
    }
    const std::string_view trimmed = trim(kept);
    // Runs of white space and of dashes each become one dash; dashes at the ends go.
    std::string anchor;
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(trimmed, pos);
        if (is_space(cp) || cp == '-') {
            if (anchor.empty() || anchor.back() != '-') anchor += '-';
        } else {
            anchor.append(trimmed.substr(start, pos - start));
        }
    }
    while (!anchor.empty() && anchor.front() == '-') anchor.erase(0, 1);
    while (!anchor.empty() && anchor.back() == '-') anchor.pop_back();
    if (anchor.empty()) anchor = "section";
    std::string id = anchor;
    if (anchors.used.count(id)) {
        // Ids are never taken back, so every number tried before for this base is
        // still taken.
        int& n = anchors.next_number[anchor];
        // Zero means the map has just created this entry; numbering starts at 1.
        if (n == 0) n = 1;
        // A number may be taken by another heading's own text: "Notes", "Notes 1", "Notes" get
        // notes, notes-1 and notes-2.
        do {
            id = anchor + "-" + std::to_string(n++);
        } while (anchors.used.count(id));
    }
    anchors.used.insert(id);
    return id;
}

std::string blocks_to_html(const std::vector<MarkdownBlock>& blocks, std::string_view title,
                           const HtmlDialect& dialect) {
    Page page(dialect);
    for (const char* line : PAGE_HEAD) page.line(line);
    page.line("<title>" + escape_html(title) + "</title>");
    for (const char* line : PAGE_STYLE) page.line(line);
    HeadingAnchors anchors;
    for (const auto& block : blocks) {
        switch (block.type) {
            case BlockType::heading: {
                // The level goes into the tag as it stands, so blocks must carry 1 to 6.
                const std::string tag = "h" + std::to_string(block.level);
                std::string id;
                if (dialect.heading_ids)
                    id = " id=\"" + escape_html(html_heading_anchor(block.text, anchors)) + "\"";
                page.line("<" + tag + id + ">" + dialect.inline_html(block.text) + "</" + tag +
                          ">");
                break;
            }
            case BlockType::paragraph:
                page.element("p", block.text);
                break;
            case BlockType::blockquote:
                page.line("<blockquote>");
                for (const auto& line : block.lines) page.element("p", line);
                page.line("</blockquote>");
                break;
            case BlockType::list:
                page.line(block.ordered ? "<ol>" : "<ul>");
                for (const auto& item : block.items) page.element("li", item);
                page.line(block.ordered ? "</ol>" : "</ul>");
                break;
            case BlockType::table:
                page.line("<table>");
                page.line("<thead><tr>");
                for (const auto& cell : block.headers) page.element("th", cell);
                page.line("</tr></thead>");
                page.line("<tbody>");
                // Rows are written with the cells they have, neither padded nor cut to the
                // header's width.
                for (const auto& row : block.rows) {
                    page.line("<tr>");
                    for (const auto& cell : row) page.element("td", cell);
                    page.line("</tr>");
                }
                page.line("</tbody></table>");
                break;
            case BlockType::blank:
                break;
        }
    }
    page.line("</body>");
    page.line("</html>");
    return page.take();
}

}  // namespace quilmo::format_shifter
