/*
 * Turns Markdown into blocks and writes them as a web page or a Word document. Parsing settles
 * only the block structure; marks for bold, italic and code stay in the text until a writer
 * handles them, through inline_html for HTML and parse_inline_runs for Word. The shared writers do
 * the output, steered by the dialects given here. shifter_converter bundles parser and writers for
 * the window.
 */
#include "utilities/format_shifter/shifter_markdown.h"

#include "base/text.h"
#include "word/format_shifter/docx_writer.h"
#include "word/format_shifter/html_writer.h"
#include "word/format_shifter/unicode_text.h"

namespace quilmo::formatshifter {

namespace fs = format_shifter;
using fs::BlockType;
using fs::InlineStyle;

namespace {

// The views point into the caller's string, which is changed first to unify its line breaks; it
// must outlive them and stay unaltered. Empty text gives one empty line, and "a\n\nb" gives "a",
// "" and "b".
std::vector<std::string_view> trimmed_lines(std::string& text) {
    base::unify_line_breaks(text);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t lf = text.find('\n', start);
        lines.push_back(fs::trim(
            std::string_view(text).substr(start, lf == std::string::npos ? lf : lf - start)));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

bool is_item(std::string_view line) {
    return fs::ordered_item(line, nullptr) || fs::unordered_item(line, nullptr);
}

const fs::DocxDialect& docx_dialect() {
    static const fs::DocxDialect dialect{parse_inline_runs, false};
    return dialect;
}

}  // namespace

std::vector<MarkdownBlock> parse_markdown(std::string_view markdown_text) {
    std::string text(markdown_text);
    const std::vector<std::string_view> t = trimmed_lines(text);
    const std::size_t n = t.size();
    // A table needs a pipe in this line and a separator line right after it, so the last line of
    // the text can't start one.
    auto starts_table = [&](std::size_t i) {
        return t[i].find('|') != std::string_view::npos && i + 1 < n &&
               fs::is_table_separator(t[i + 1]);
    };
    std::vector<MarkdownBlock> blocks;
    for (std::size_t i = 0; i < n;) {
        const std::string_view line = t[i];
        if (line.empty()) {
            ++i;
            continue;
        }
        MarkdownBlock block;
        std::string_view rest;
        // The order of the tests decides unclear lines: "- a | b" above a separator line becomes a
        // table, not a list, because tables are tried first.
        if (fs::heading_line(line, &block.level, &rest)) {
            block.type = BlockType::heading;
            block.text = rest;
            ++i;
        } else if (starts_table(i)) {
            block.type = BlockType::table;
            block.headers = fs::split_table_row(line);
            // Skips the header and separator, then takes rows up to a blank line or one without a
            // pipe. A list item that contains a pipe therefore stays a row.
            for (i += 2; i < n && !t[i].empty() && t[i].find('|') != std::string_view::npos; ++i)
                block.rows.push_back(fs::split_table_row(t[i]));
        } else if (is_item(line)) {
            block.type = BlockType::list;
            block.ordered = fs::ordered_item(line, nullptr);
            // Only items of the first line's kind are taken, so a change between numbered and
            // bulleted items starts a new list block.
            for (; i < n && fs::item_of_kind(t[i], block.ordered, &rest); ++i)
                block.items.emplace_back(rest);
        } else {
            block.type = BlockType::paragraph;
            block.text = line;
            // The first line is taken untested, so the loop always advances. Later lines join with
            // one space until a blank line or another block: "a", "b", "# c" give the paragraph "a
            // b" and then a heading.
            for (++i; i < n && !t[i].empty() && !fs::heading_line(t[i], nullptr, nullptr) &&
                      !is_item(t[i]) && !starts_table(i);
                 ++i) {
                block.text += ' ';
                block.text += t[i];
            }
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string inline_html(std::string_view text) {
    // Escaping comes first; the other way round, the tags made from the marks would be escaped as
    // well.
    return fs::html_span_marks(fs::escape_html(text));
}

std::string blocks_to_html(const std::vector<MarkdownBlock>& blocks, std::string_view title) {
    return fs::blocks_to_html(blocks, title, fs::HtmlDialect{inline_html, false});
}

// Splits text into runs in one pass. For "a **b** c" the opener is at 2 and the closer at 5, so it
// yields normal "a ", bold "b" and, from position 7, normal " c". Text inside a span is copied as
// it stands, so marks nested in it are not parsed.
std::vector<InlineRun> parse_inline_runs(std::string_view text) {
    std::vector<InlineRun> runs;
    std::size_t plain_from = 0;
    // Once a mark has no later closing mark, no later opener can close either.
    bool backticks_left = true;
    bool stars_left = true;
    auto span = [&](std::size_t start, std::size_t inner, std::size_t inner_end, std::size_t end,
                    InlineStyle style) {
        // Plain text waiting before the span goes out first, which keeps the runs in reading
        // order.
        if (start > plain_from)
            runs.push_back({InlineStyle::normal,
                            std::string(text.substr(plain_from, start - plain_from)),
                            {}});
        runs.push_back({style, std::string(text.substr(inner, inner_end - inner)), {}});
        plain_from = end;
        return end;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (c == '`' && backticks_left) {
            const std::size_t close = text.find('`', pos + 1);
            if (close == std::string_view::npos)
                backticks_left = false;
            else if (close > pos + 1) {
                pos = span(pos, pos + 1, close, close + 1, InlineStyle::code);
                continue;
            }
        } else if (c == '*' && stars_left) {
            if (pos + 1 < text.size() && text[pos + 1] == '*') {
                const std::size_t close = text.find('*', pos + 2);
                if (close != std::string_view::npos && close > pos + 2 && close + 1 < text.size() &&
                    text[close + 1] == '*') {
                    pos = span(pos, pos + 2, close, close + 2, InlineStyle::bold);
                    continue;
                }
            }
            // Also reached when a double star found no bold closer. The neighbouring star then
            // encloses nothing, so the scan moves on one: "**a*" gives normal "*" and italic "a".
            const std::size_t close = text.find('*', pos + 1);
            if (close == std::string_view::npos)
                stars_left = false;
            else if (close > pos + 1) {
                pos = span(pos, pos + 1, close, close + 1, InlineStyle::italic);
                continue;
            }
        }
        ++pos;
    }
    // Empty text still yields one empty normal run, so the result is never empty.
    if (plain_from < text.size() || runs.empty())
        runs.push_back({InlineStyle::normal, std::string(text.substr(plain_from)), {}});
    return runs;
}

std::string document_xml(const std::vector<MarkdownBlock>& blocks) {
    return fs::document_xml(blocks, docx_dialect());
}

std::string styles_xml() {
    // The root element must come first, as it declares the w prefix that the styles use. Normal is
    // marked as default, so paragraphs that name no style take it. Only heading levels 1 to 3 are
    // given a style.
    return fs::xml_lines_part({
        std::string("<w:styles ").append(fs::wordprocessing_namespace()).append(">"),
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
        "w:val=\"Normal\"/><w:qFormat/></w:style>",
        fs::heading_style_line(1, 240, 120, 32),
        fs::heading_style_line(2, 200, 100, 28),
        fs::heading_style_line(3, 160, 80, 24),
        fs::table_grid_style_line(),
        "</w:styles>",
    });
}

void write_docx(const std::vector<MarkdownBlock>& blocks,
                const std::filesystem::path& output_path) {
    // The whole package is built before the write is called, so an exception while building it
    // leaves the output path untouched.
    fs::write_output_file(output_path,
                          fs::docx_package_from_parts(formatshifter::document_xml(blocks),
                                                      formatshifter::styles_xml()));
}

const format_shifter::MarkdownConverter& shifter_converter() {
    // Kept for the life of the program, so the frame may hold on to the reference.
    static const format_shifter::MarkdownConverter converter{parse_markdown, blocks_to_html,
                                                             write_docx};
    return converter;
}

}  // namespace quilmo::formatshifter
