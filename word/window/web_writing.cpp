/*
 * Builds HTML and Markdown snippets for components picked by name, and inserts tables of contents
 * into a document. web_component_markup chooses the format, and a chain of name tests then takes
 * text from the selection or from WritingPrompts; nothing comes back when a prompt is cancelled or
 * the name is not known. The two table of contents builders scan the whole text for headings, make
 * a linked entry for each titled one and hand the list to insert_list. Callers count positions in
 * code points while the strings are UTF-8, so offsets are converted to bytes before a splice and
 * back afterwards.
 */
#include "word/window/web_writing.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/html.h"
#include "base/regex.h"
#include "base/text.h"
#include "word/engine/html_scan.h"

namespace quilmo::word {

namespace {

using base::python_strip;

// Byte offset of the code point at `position` (the end when beyond it).
std::size_t byte_offset(std::string_view text, std::size_t position) {
    // Walks from the start, since UTF-8 characters differ in length. In "né!" position 2 gives
    // byte 3, as é takes two bytes, and position 9 gives 4, the length.
    std::size_t i = 0;
    for (std::size_t n = 0; n < position && i < text.size(); ++n) base::next_code_point(text, i);
    return i;
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) base::next_code_point(text, i);
    return count;
}

// Drops no part, so a cell keeps its column even when the one before it is blank; the heading
// caller filters out empty names itself.
std::vector<std::string> split_at_commas(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& part : base::split(text, ',')) out.push_back(python_strip(part));
    return out;
}

// The row padded with empty cells, or cut, to `count`.
std::vector<std::string> fitted(std::vector<std::string> row, std::size_t count) {
    row.resize(count);
    return row;
}

struct TableValues {
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
};

// Asks for the headings first, then the rows. Nothing means that a prompt was cancelled or that no
// heading had a name, and the callers then insert no table at all. Rows may be empty, which gives
// a table of headings only. Rows are left uneven here, because the table writers fit them to the
// number of headings.
std::optional<TableValues> table_values_for_component(const std::string& component,
                                                      const WritingPrompts& prompts) {
    const auto typed = prompts.text(component, "Column headings, separated by commas", "", false);
    if (!typed) return std::nullopt;
    TableValues values;
    for (std::string& heading : split_at_commas(*typed))
        if (!heading.empty()) values.headings.push_back(std::move(heading));
    if (values.headings.empty()) {
        if (prompts.say) prompts.say("No column headings");
        return std::nullopt;
    }
    const auto rows =
        prompts.text(component, "Rows, one row per line. Separate cells with commas", "", true);
    if (!rows) return std::nullopt;
    for (const std::string& line : base::split_lines(*rows))
        if (!python_strip(line).empty()) values.rows.push_back(split_at_commas(line));
    return values;
}

// The selection when there is one (spaces alone count), else the prompt's answer.
std::optional<std::string> web_text(const std::string& component, const std::string& selected,
                                    const WritingPrompts& prompts, const std::string& prompt,
                                    bool multiline = false) {
    if (!selected.empty()) return selected;
    return prompts.text(component, prompt, "", multiline);
}

// Unlike in web_text, a selection of white space alone counts as none and the prompt is shown. An
// answer without items gives an empty list, not nothing, so callers can tell it from a cancel.
std::optional<std::vector<std::string>> lines_for_component(const std::string& component,
                                                            const std::string& selected,
                                                            const WritingPrompts& prompts) {
    if (!python_strip(selected).empty()) return component_lines(selected);
    const auto typed = prompts.text(component, "Items, one per line", "", true);
    if (!typed) return std::nullopt;
    return component_lines(*typed);
}

// The length is tested first, so component[8] exists when it is read: "Heading " fills indexes 0
// to 7 and the digit sits at 8. "Heading 3" gives 3, while "Heading 7" and "Heading 10" give
// nothing.
std::optional<int> heading_level(const std::string& component) {
    if (component.size() == 9 && component.rfind("Heading ", 0) == 0 && component[8] >= '1' &&
        component[8] <= '6')
        return component[8] - '0';
    return std::nullopt;
}

// Trims before escaping, so a selection of spaces alone, which web_text accepts, ends up as an
// empty element.
std::string esc(std::string_view value) { return base::escape_markup(python_strip(value)); }

// Each prompt's answer is checked before the markup is built, so a cancel at any step gives
// nothing and never a half-made element. The table of contents entry of the component list has no
// branch here, as its builders take the whole text.
std::optional<std::string> html_component_markup(const std::string& component,
                                                 const std::string& selected,
                                                 const WritingPrompts& prompts,
                                                 const std::string& face,
                                                 std::optional<long long> point_size) {
    if (const auto level = heading_level(component)) {
        const auto text = web_text(component, selected, prompts, "Heading text");
        if (!text) return std::nullopt;
        const std::string tag = "h" + std::to_string(*level);
        return "<" + tag + ">" + esc(*text) + "</" + tag + ">";
    }
    if (component == "Paragraph") {
        const auto text = web_text(component, selected, prompts, "Paragraph text", true);
        if (!text) return std::nullopt;
        return "<p>" + esc(*text) + "</p>";
    }
    if (component == "Line Break") return std::string("<br>");
    if (component == "Horizontal Rule") return std::string("<hr>");
    if (component == "Block Quote") {
        const auto text = web_text(component, selected, prompts, "Quote text", true);
        if (!text) return std::nullopt;
        return "<blockquote>" + esc(*text) + "</blockquote>";
    }
    if (component == "Link" || component == "Email Link") {
        const bool mail = component == "Email Link";
        // Only the label can come from the selection; the address is asked for in every case.
        const auto label = web_text(component, selected, prompts, "Link text");
        if (!label) return std::nullopt;
        const auto address =
            prompts.text(component, mail ? "Email address" : "Web address", "", false);
        if (!address) return std::nullopt;
        return "<a href=\"" + std::string(mail ? "mailto:" : "") + esc(*address) + "\">" +
               esc(*label) + "</a>";
    }
    if (component == "Bulleted List" || component == "Numbered List") {
        const auto items = lines_for_component(component, selected, prompts);
        if (!items) return std::nullopt;
        const std::string tag = component == "Bulleted List" ? "ul" : "ol";
        std::vector<std::string> lines{"<" + tag + ">"};
        for (const std::string& item : *items) lines.push_back("<li>" + esc(item) + "</li>");
        // With no items, the empty string gets a line feed on each side from join, which leaves
        // one blank line between the opening and closing tags.
        if (items->empty()) lines.push_back("");
        lines.push_back("</" + tag + ">");
        return base::join(lines, "\n");
    }
    if (component == "Image") {
        const auto source = prompts.text(component, "Image source or URL", "", false);
        if (!source) return std::nullopt;
        const auto alt = prompts.text(component, "Alternative text", python_strip(selected), false);
        if (!alt) return std::nullopt;
        const auto width = prompts.text(component, "Width in pixels, optional", "", false);
        if (!width) return std::nullopt;
        const auto height = prompts.text(component, "Height in pixels, optional", "", false);
        if (!height) return std::nullopt;
        std::string markup = "<img src=\"" + esc(*source) + "\" alt=\"" + esc(*alt) + "\"";
        // A blank size leaves its attribute out, whereas a cancelled size prompt has already given
        // up the whole image above.
        if (!python_strip(*width).empty()) markup += " width=\"" + esc(*width) + "\"";
        if (!python_strip(*height).empty()) markup += " height=\"" + esc(*height) + "\"";
        return markup + ">";
    }
    if (component == "Table") {
        const auto caption = prompts.text(component, "Table caption", "", false);
        if (!caption) return std::nullopt;
        const auto values = table_values_for_component(component, prompts);
        if (!values) return std::nullopt;
        return html_table_markup(*caption, values->headings, values->rows);
    }
    if (component == "CSS Style Block") return html_css_style_block(face, point_size);
    if (component == "Full HTML Document") {
        // The title is used twice, as the document's title and as its first heading. The body goes
        // into a single paragraph, where its line breaks stay plain line breaks.
        const auto title = prompts.text(component, "Document title", python_strip(selected), false);
        if (!title) return std::nullopt;
        const auto body = prompts.text(component, "Body text", "", true);
        if (!body) return std::nullopt;
        const std::string t = esc(*title);
        return base::join(
                   {"<!doctype html>", "<html lang=\"en\">", "<head>", "<meta charset=\"utf-8\">",
                    "<title>" + t + "</title>", "</head>", "<body>", "<h1>" + t + "</h1>",
                    "<p>" + esc(*body) + "</p>", "</body>", "</html>"},
                   "\n") +
               "\n";
    }
    return std::nullopt;
}

std::optional<std::string> markdown_component_markup(const std::string& component,
                                                     const std::string& selected,
                                                     const WritingPrompts& prompts) {
    if (const auto level = heading_level(component)) {
        const auto text = web_text(component, selected, prompts, "Heading text");
        if (!text) return std::nullopt;
        // The space after the signs is required, or Markdown would not read the line as a heading.
        // Level 3 with the text "Tea" gives "### Tea".
        return std::string(static_cast<std::size_t>(*level), '#') + " " + python_strip(*text);
    }
    const std::pair<const char*, const char*> wrapped[] = {
        {"Bold", "**"}, {"Italic", "*"}, {"Bold and Italic", "***"}, {"Inline Code", "`"}};
    for (const auto& [name, sign] : wrapped)
        if (component == name) {
            const auto text = web_text(component, selected, prompts,
                                       component == "Inline Code" ? "Code" : "Text");
            if (!text) return std::nullopt;
            // The signs must touch the text, as Markdown does not open bold or italic with a sign
            // that a space follows. Trimming turns the selection " word " into "**word**".
            return std::string(sign) + python_strip(*text) + sign;
        }
    if (component == "Code Block") {
        const auto code = web_text(component, selected, prompts, "Code", true);
        if (!code) return std::nullopt;
        const auto language = prompts.text(component, "Language, optional", "", false);
        if (!language) return std::nullopt;
        // Only the end of the code is trimmed, because white space at its start is the first
        // line's indentation. A blank language leaves a bare opening fence.
        return "```" + python_strip(*language) + "\n" + base::python_rstrip(*code) + "\n```";
    }
    if (component == "Block Quote") {
        const auto text = web_text(component, selected, prompts, "Quote text", true);
        if (!text) return std::nullopt;
        std::vector<std::string> lines;
        // Blank lines get the sign too, which keeps the paragraphs around them in one quote: "a",
        // a blank line and "b" give "> a", ">" and "> b". Text without lines gives a lone sign.
        for (const std::string& line : base::split_lines(python_strip(*text)))
            lines.push_back(python_strip(line).empty() ? ">" : "> " + line);
        if (lines.empty()) lines.push_back(">");
        return base::join(lines, "\n");
    }
    if (component == "Link" || component == "Email Link") {
        const bool mail = component == "Email Link";
        const auto label = web_text(component, selected, prompts, "Link text");
        if (!label) return std::nullopt;
        const auto address =
            prompts.text(component, mail ? "Email address" : "Web address", "", false);
        if (!address) return std::nullopt;
        return "[" + python_strip(*label) + "](" + (mail ? "mailto:" : "") +
               markdown_link_destination(*address) + ")";
    }
    if (component == "Bulleted List" || component == "Numbered List") {
        const auto items = lines_for_component(component, selected, prompts);
        if (!items) return std::nullopt;
        std::vector<std::string> lines;
        // Blank lines were already removed by component_lines, so the numbers have no gaps: "tea",
        // a blank line and "milk" give "1. tea" and "2. milk". No items give an empty string, not
        // nothing.
        for (std::size_t i = 0; i < items->size(); ++i)
            lines.push_back((component == "Bulleted List" ? "- " : std::to_string(i + 1) + ". ") +
                            (*items)[i]);
        return base::join(lines, "\n");
    }
    if (component == "Image") {
        const auto alt = web_text(component, selected, prompts, "Alternative text");
        if (!alt) return std::nullopt;
        const auto source = prompts.text(component, "Image source or URL", "", false);
        if (!source) return std::nullopt;
        return "![" + python_strip(*alt) + "](" + markdown_link_destination(*source) + ")";
    }
    if (component == "Table") {
        const auto values = table_values_for_component(component, prompts);
        if (!values) return std::nullopt;
        return markdown_table_markup(values->headings, values->rows);
    }
    if (component == "Footnote") {
        const auto marker = prompts.text(component, "Footnote marker", "1", false);
        if (!marker) return std::nullopt;
        const auto note = prompts.text(component, "Footnote text", python_strip(selected), true);
        if (!note) return std::nullopt;
        std::string m = python_strip(*marker);
        // A cleared marker falls back to 1, since a footnote needs a label. The reference and its
        // definition must share it: marker 2 with the note "See below" gives "[^2]", a blank line
        // and "[^2]: See below".
        if (m.empty()) m = "1";
        return "[^" + m + "]\n\n[^" + m + "]: " + python_strip(*note);
    }
    if (component == "Horizontal Rule") return std::string("---");
    return std::nullopt;
}

// A heading found for the HTML table of contents, in byte offsets.
struct HtmlHeading {
    std::size_t start = 0, end = 0;
    int level = 1;
    std::string attributes, content;
};

// The look-behind refuses names that merely end in id, such as data-id or grid. A double-quoted
// value lands in group 1 and a single-quoted one in group 2, so a reader has to test which of them
// took part.
const base::Regex& id_attribute() {
    static const base::Regex pattern(R"re((?<![\w-])id\s*=\s*(?:"([^"]*)"|'([^']*)'))re",
                                     {.caseless = true});
    return pattern;
}

// Nothing here is what makes the HTML builder create an id for the heading; an id found is kept as
// it stands.
std::optional<std::string> id_of(std::string_view attributes) {
    const auto found = id_attribute().search(attributes);
    if (!found) return std::nullopt;
    return std::string(found->groups[0] ? found->group(attributes, 1)
                                        : found->group(attributes, 2));
}

// The result is plain text with entities decoded, so the caller must escape it again before
// writing it into markup: "Fish &amp; chips" gives "Fish & chips". A heading that holds only an
// image tag comes out empty and gets no entry.
std::string html_heading_title(std::string_view content) {
    static const base::Regex tag("<[^>]*>");
    return base::collapse_white_space(
        python_strip(tag.replace(base::html_unescape(content), std::string_view())));
}

std::string spoken_count(const char* kind, std::size_t items) {
    return std::string(kind) + " table of contents inserted. " + std::to_string(items) + " items.";
}

// The list in place of [start, end) (code points), and where the caret goes.
TableOfContents insert_list(std::string text, std::size_t start, std::size_t end,
                            const std::string& list, const char* kind, std::size_t items) {
    // Taking the smaller and the larger end lets a selection run backwards. Both offsets are found
    // before the replacement, while the text they index is unchanged.
    const std::size_t from = byte_offset(text, std::min(start, end));
    const std::size_t to = byte_offset(text, std::max(start, end));
    text.replace(from, to - from, list);
    TableOfContents result;
    result.inserted = true;
    result.items = items;
    // The caret lands just after the list, counted in the changed text. With one é before it and a
    // list of 10 ASCII characters, the prefix is 12 bytes long but the caret is 11.
    result.caret = code_points(std::string_view(text).substr(0, from + list.size()));
    result.text = std::move(text);
    result.message = spoken_count(kind, items);
    return result;
}

}  // namespace

// The names double as keys: html_component_markup compares them letter for letter, so renaming one
// here without its branch there makes that component yield nothing.
const std::vector<std::string>& html_writing_components() {
    static const std::vector<std::string> components{"Heading 1",
                                                     "Heading 2",
                                                     "Heading 3",
                                                     "Heading 4",
                                                     "Heading 5",
                                                     "Heading 6",
                                                     "Paragraph",
                                                     "Line Break",
                                                     "Link",
                                                     "Email Link",
                                                     "Bulleted List",
                                                     "Numbered List",
                                                     "Block Quote",
                                                     "Image",
                                                     "Table",
                                                     "CSS Style Block",
                                                     BUILD_TABLE_OF_CONTENTS,
                                                     "Horizontal Rule",
                                                     "Full HTML Document"};
    return components;
}

// These names are keys as well, matched by markdown_component_markup and its table of wrapping
// signs, and must change together with them.
const std::vector<std::string>& markdown_writing_components() {
    static const std::vector<std::string> components{
        "Heading 1",      "Heading 2", "Heading 3",  "Heading 4",       "Heading 5",
        "Heading 6",      "Bold",      "Italic",     "Bold and Italic", "Inline Code",
        "Code Block",     "Link",      "Email Link", "Bulleted List",   "Numbered List",
        "Block Quote",    "Image",     "Table",      "Footnote",        BUILD_TABLE_OF_CONTENTS,
        "Horizontal Rule"};
    return components;
}

std::string html_escape(std::string_view text) { return base::escape_markup(text); }

// A space would end the destination inside a Markdown link, so inner ones are encoded: " my
// file.png " gives "my%20file.png". Trimming first keeps the outer ones from being encoded too.
std::string markdown_link_destination(std::string_view value) {
    return base::replace_all(python_strip(value), " ", "%20");
}

// Keeps ASCII letters and digits and turns each run of other bytes between them into one hyphen. A
// gap is only noted when met and written before the next kept character, so no hyphen appears at
// either end. " What's New?" gives "what-s-new", and a title with nothing to keep gives "section".
std::string html_slug(std::string_view title) {
    const std::string folded = base::casefold(title);
    std::string slug;
    bool gap = false;
    for (char c : folded) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !slug.empty()) slug += '-';
            gap = false;
            slug += c;
        } else {
            gap = true;
        }
    }
    return slug.empty() ? "section" : slug;
}

// The order matters: fold case, drop punctuation, turn white space into hyphens, merge hyphens,
// then cut those at the ends. "What's New -- Now?" passes through "whats new -- now" and
// "whats-new----now" to "whats-new-now". Unlike in html_slug, an apostrophe vanishes without
// leaving a hyphen.
std::string markdown_heading_anchor(std::string_view title) {
    static const base::Regex removed(R"([^\w\s-])");
    static const base::Regex spaces(R"(\s+)");
    static const base::Regex hyphens("-+");
    std::string anchor = python_strip(removed.replace(base::casefold(title), std::string_view()));
    anchor = hyphens.replace(spaces.replace(anchor, "-"), "-");
    const auto first = anchor.find_first_not_of('-');
    // Reached when nothing or only hyphens remain, as from a title of punctuation. Without this,
    // substr would be given npos as its start and throw.
    if (first == std::string::npos) return "section";
    anchor = anchor.substr(first, anchor.find_last_not_of('-') - first + 1);
    return anchor;
}

// Backslashes are doubled before quotes are escaped; the other order would also double the
// backslashes just added for the quotes.
std::string css_string(std::string_view value) {
    std::string out = base::replace_all(base::replace_all(value, "\\", "\\\\"), "\"", "\\\"");
    return "\"" + python_strip(out) + "\"";
}

std::string html_css_style_block(const std::string& face, std::optional<long long> point_size) {
    const std::string family = css_string(python_strip(face).empty() ? "Consolas" : face);
    // No size means 12 points, and a given one is held to 6 to 96, so 200 becomes 96 and 0 becomes
    // 6.
    const long long size = std::clamp<long long>(point_size.value_or(12), 6, 96);
    const std::vector<std::pair<std::string, std::vector<std::string>>> rules = {
        {"body",
         {"font-family: " + family + ", Arial, sans-serif;",
          "font-size: " + std::to_string(size) + "pt;", "line-height: 1.5;", "color: #111111;",
          "background: #ffffff;"}},
        {"h1, h2, h3, h4, h5, h6",
         {"line-height: 1.25;", "margin-top: 1.2em;", "margin-bottom: 0.4em;"}},
        {"p", {"margin-top: 0;", "margin-bottom: 1em;"}},
        {"a", {"color: #0645ad;"}},
        {"ul, ol", {"margin-top: 0;", "margin-bottom: 1em;"}},
        {"table", {"border-collapse: collapse;", "width: 100%;"}},
        {"th, td", {"border: 1px solid #666666;", "padding: 0.4em;", "text-align: left;"}},
        {"blockquote",
         {"margin-left: 1.5em;", "padding-left: 1em;", "border-left: 4px solid #777777;"}},
    };
    std::vector<std::string> blocks;
    for (const auto& [selector, declarations] : rules) {
        std::string block = selector + " {\n";
        for (const std::string& d : declarations) block += "  " + d + "\n";
        blocks.push_back(block + "}");
    }
    return "<style>\n" + base::join(blocks, "\n\n") + "\n</style>";
}

std::string html_table_markup(const std::string& caption, const std::vector<std::string>& headings,
                              const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> lines{"<table>"};
    if (!python_strip(caption).empty()) lines.push_back("<caption>" + esc(caption) + "</caption>");
    lines.push_back("<thead>");
    std::string head = "<tr>";
    for (const std::string& h : headings) head += "<th>" + esc(h) + "</th>";
    lines.push_back(head + "</tr>");
    lines.push_back("</thead>");
    lines.push_back("<tbody>");
    std::vector<std::string> body;
    for (const auto& row : rows) {
        std::string line = "<tr>";
        // Every row becomes as wide as the headings: with three of them, the cells a, b gain an
        // empty third and a, b, c, d lose the last.
        for (const std::string& cell : fitted(row, headings.size()))
            line += "<td>" + esc(cell) + "</td>";
        body.push_back(line + "</tr>");
    }
    // Joined on its own, so a table without rows still has one blank line inside its body.
    lines.push_back(base::join(body, "\n"));
    lines.push_back("</tbody>");
    lines.push_back("</table>");
    return base::join(lines, "\n");
}

std::string markdown_table_markup(const std::vector<std::string>& headings,
                                  const std::vector<std::vector<std::string>>& rows) {
    const auto line = [](const std::vector<std::string>& cells) {
        return "| " + base::join(cells, " | ") + " |";
    };
    // The line of hyphens under the headings is what makes Markdown read the lines as a table.
    // Headings Name and Age give "| Name | Age |" and then "| --- | --- |".
    std::vector<std::string> lines{line(headings),
                                   line(std::vector<std::string>(headings.size(), "---"))};
    for (const auto& row : rows) lines.push_back(line(fitted(row, headings.size())));
    return base::join(lines, "\n");
}

std::vector<std::string> component_lines(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& line : base::split_lines(text)) {
        std::string trimmed = python_strip(line);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
    return out;
}

std::optional<std::string> web_component_markup(
    const std::string& format, const std::string& component, const std::string& selected,
    const WritingPrompts& prompts, const std::string& face, std::optional<long long> point_size) {
    // Any format but the exact word "Markdown" is treated as HTML. The font face and size matter
    // only to the CSS style block, so the Markdown side does not get them.
    if (format == "Markdown") return markdown_component_markup(component, selected, prompts);
    return html_component_markup(component, selected, prompts, face, point_size);
}

std::string markdown_heading_title(std::string_view text) {
    static const base::Regex code("`([^`]*)`");
    static const base::Regex image(R"(!\[([^\]]*)\]\([^)]*\))");
    static const base::Regex link(R"(\[([^\]]*)\]\([^)]*\))");
    static const base::Regex emphasis("[*_~]");
    const auto group = [](const base::Regex& pattern, const std::string& subject) {
        return pattern.replace(subject, [&subject](const base::Regex::Match& m) {
            return std::string(m.group(subject, 1));
        });
    };
    // Each match is replaced by its first group, in the order code, image, link. Images must go
    // before links, since the link pattern also fits what follows an image's exclamation mark and
    // would turn "![Logo](a.png)" into "!Logo". A linked image, "[![Logo](a.png)](b)", becomes
    // "[Logo](b)" and then "Logo".
    std::string title = group(link, group(image, group(code, std::string(text))));
    title = python_strip(emphasis.replace(title, std::string_view()));
    const auto first = title.find_first_not_of('#');
    // A title of number signs alone has no other character to find; it becomes empty, and the
    // builder then skips the heading.
    title = first == std::string::npos
                ? ""
                : title.substr(first, title.find_last_not_of('#') - first + 1);
    return base::collapse_white_space(python_strip(title));
}

// Works in two passes, because the scan's byte offsets hold only while the text is unchanged. The
// first collects the entries and new markup for headings without an id; the second applies that
// markup and puts the list in place of the selection. Without a titled heading, the result carries
// only a message.
TableOfContents build_html_table_of_contents(std::string_view text, std::size_t start,
                                             std::size_t end) {
    const std::string subject(text);
    // A scan: a pattern rescans to the end for each unclosed heading.
    std::vector<HtmlHeadingElement> matches;
    for_each_html_heading(subject, [&](const HtmlHeadingElement& h) { matches.push_back(h); });
    TableOfContents result;
    if (matches.empty()) {
        result.message = "No HTML headings found";
        return result;
    }
    std::set<std::string> in_use;
    // Collects the quoted ids of the whole text, not just those of headings, so that a new id does
    // not repeat one that another element has.
    for (const auto& m : id_attribute().find_all(subject))
        in_use.insert(std::string(m.groups[0] ? m.group(subject, 1) : m.group(subject, 2)));
    std::vector<std::string> entries;
    std::vector<std::pair<HtmlHeading, std::string>> rewrites;  // heading, its new markup
    for (const auto& m : matches) {
        HtmlHeading h{m.start, m.end, m.level, std::string(m.attributes), std::string(m.content)};
        const std::string title = html_heading_title(h.content);
        // An untitled heading is neither listed nor given an id.
        if (title.empty()) continue;
        std::string id;
        if (const auto own = id_of(h.attributes)) {
            id = *own;
        } else {
            const std::string slug = html_slug(title);
            id = slug;
            // A taken slug gets the first free number from 2. With "intro" in use, two more
            // headings titled Intro become "intro-2" and "intro-3", as each new id joins the set.
            for (int n = 2; in_use.count(id); ++n) id = slug + "-" + std::to_string(n);
            in_use.insert(id);
            const std::string tag = "h" + std::to_string(h.level);
            rewrites.emplace_back(h, "<" + tag + h.attributes + " id=\"" + html_escape(id) + "\">" +
                                         h.content + "</" + tag + ">");
        }
        // Two spaces per level below the first, so a level 3 heading gets four. The indent shows
        // only in the source, as the items all sit in one flat list.
        entries.push_back(std::string(2 * static_cast<std::size_t>(h.level - 1), ' ') +
                          "<li><a href=\"#" + html_escape(id) + "\">" + html_escape(title) +
                          "</a></li>");
    }
    if (entries.empty()) {
        result.message = "No heading text found";
        return result;
    }
    // Rewrites from the last to the first, the selection following each change of length.
    std::string changed = subject;
    std::size_t from = byte_offset(subject, std::min(start, end));
    std::size_t to = byte_offset(subject, std::max(start, end));
    // Going backwards keeps the offsets of the headings still to be rewritten valid, since a
    // replacement moves only what comes after it.
    for (auto it = rewrites.rbegin(); it != rewrites.rend(); ++it) {
        const auto& [h, markup] = *it;
        changed.replace(h.start, h.end - h.start, markup);
        // A plain level 2 heading "Intro" grows by 11 bytes for its id. The type is unsigned, yet
        // a shorter replacement would also come out right, as adding the wrapped value subtracts.
        const std::size_t grown = markup.size() - (h.end - h.start);
        // A heading that starts before the selection moves both ends, so 40 to 50 becomes 51 to 61
        // after a growth of 11; one that starts inside it moves only the end. One that starts
        // exactly at a bare caret moves neither, and the list goes in front of it.
        if (h.start < from) {
            from += grown;
            to += grown;
        } else if (h.start < to) {
            to += grown;
        }
    }
    const std::string list = "<nav aria-label=\"Table of contents\">\n<ul>\n" +
                             base::join(entries, "\n") + "\n</ul>\n</nav>";
    // insert_list takes code points, so the byte offsets are counted back in the changed text,
    // where the new ids have already shifted them.
    const std::size_t from_points = code_points(std::string_view(changed).substr(0, from));
    const std::size_t to_points = code_points(std::string_view(changed).substr(0, to));
    return insert_list(std::move(changed), from_points, to_points, list, "HTML", entries.size());
}

// Needs one pass, because the headings themselves stay as they are: the links count on the
// Markdown renderer deriving the same anchors from the titles as markdown_heading_anchor does.
TableOfContents build_markdown_table_of_contents(std::string_view text, std::size_t start,
                                                 std::size_t end) {
    // The title group is lazy, so closing signs stay out of it: "## Setup ##" gives level 2 and
    // "Setup". White space must follow the one to six opening signs, so "#tag" is no heading.
    static const base::Regex heading(R"(^(#{1,6})\s+(.+?)\s*#*\s*$)");
    std::vector<std::string> entries;
    std::set<std::string> made;
    bool fenced = false;
    for (const std::string& line : base::split_lines(text)) {
        const std::string trimmed = python_strip(line);
        if (trimmed.rfind("```", 0) == 0 || trimmed.rfind("~~~", 0) == 0) {
            // Flipped by each fence line, so that a line such as "# install" in a code block is
            // not taken for a heading.
            fenced = !fenced;
            continue;
        }
        if (fenced) continue;
        const auto m = heading.search(trimmed);
        if (!m) continue;
        const std::string title = markdown_heading_title(m->group(trimmed, 2));
        if (title.empty()) continue;
        const std::string base_anchor = markdown_heading_anchor(title);
        std::string anchor = base_anchor;
        // Repeats are numbered from 1 here, not from 2 as in the HTML builder: three headings
        // titled Setup give "setup", "setup-1" and "setup-2".
        for (int n = 1; made.count(anchor); ++n) anchor = base_anchor + "-" + std::to_string(n);
        made.insert(anchor);
        const auto level = m->group(trimmed, 1).size();
        // Two spaces match the width of the "- " marker, which is what nests an item under the one
        // above it. A level 3 heading is indented by four.
        entries.push_back(std::string(2 * (level - 1), ' ') + "- [" + title + "](#" + anchor + ")");
    }
    if (entries.empty()) {
        TableOfContents result;
        result.message = "No Markdown headings found";
        return result;
    }
    // start and end still fit, as the text has not been changed and they are already in code
    // points.
    return insert_list(std::string(text), start, end, base::join(entries, "\n"), "Markdown",
                       entries.size());
}

}  // namespace quilmo::word
