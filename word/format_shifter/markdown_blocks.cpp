/*
 * Turns Markdown text into a flat list of blocks and, in a second step, one block's text into
 * inline runs. parse_markdown repairs wrapped links and unifies line breaks, then trims the lines
 * and walks them with one index, which each branch moves past what it consumes. The order of the
 * branches decides what a line is: blank, heading, quote, table, list, and paragraph when nothing
 * else fits. The same line tests also end a running paragraph or list. Block text keeps its inline
 * marks; parse_inline_runs splits it with a LinkScanner of its own.
 */
#include "word/format_shifter/markdown_blocks.h"

#include "base/text.h"
#include "word/format_shifter/markdown_links.h"
#include "word/format_shifter/unicode_text.h"

namespace quilmo::format_shifter {

namespace {

/// Moves `pos` past white space; false when there was none.
bool skip_required_space(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size()) {
        // Decoding moves a copy, so `pos` stays on the first byte of the character that ends the
        // white space.
        std::size_t next = pos;
        if (!is_space(next_code_point(text, next))) break;
        pos = next;
    }
    return pos > start;
}

/// The text of an item or heading after its marker: white space, then something.
bool marker_rest(std::string_view line, std::size_t pos, std::string_view* rest) {
    // A marker needs both white space and content: "#", "# " and "#x" all fail here. `rest` is
    // written on success only, so a failed test leaves the caller's view as it was.
    if (!skip_required_space(line, pos) || pos >= line.size()) return false;
    if (rest) *rest = trim(line.substr(pos));
    return true;
}

}  // namespace

bool heading_line(std::string_view line, int* level, std::string_view* text) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    // Seven '#' make no heading at all rather than a level six one; such a line goes on to the
    // later tests and can end up in a paragraph.
    if (hashes < 1 || hashes > 6) return false;
    if (!marker_rest(line, hashes, text)) return false;
    if (level) *level = static_cast<int>(hashes);
    return true;
}

bool ordered_item(std::string_view line, std::string_view* rest) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        if (!is_decimal_digit(next_code_point(line, next))) break;
        pos = next;
    }
    // `pos` is the number of digit bytes: for "12) x" it stops at 2, where the ')' must stand, and
    // the rest is read from 3. The size test has to come before line[pos], as a line may consist
    // of digits alone.
    if (pos == 0 || pos >= line.size() || (line[pos] != '.' && line[pos] != ')')) return false;
    return marker_rest(line, pos + 1, rest);
}

bool unordered_item(std::string_view line, std::string_view* rest) {
    if (line.empty() || (line[0] != '-' && line[0] != '*' && line[0] != '+')) return false;
    // White space must follow the one marker byte, which keeps "**bold**" and "---" from being
    // items.
    return marker_rest(line, 1, rest);
}

bool item_of_kind(std::string_view line, bool ordered, std::string_view* rest) {
    return ordered ? ordered_item(line, rest) : unordered_item(line, rest);
}

namespace {

// Views into the text that parse_markdown owns, so that text must stay alive and unchanged while
// they are in use.
struct Lines {
    std::vector<std::string_view> trimmed;

    bool starts_table(std::size_t i) const {
        // The divider decides: "a | b" is a table header only with a line of dashes under it,
        // otherwise it is ordinary text. The cell counts of the two lines aren't compared.
        return trimmed[i].find('|') != std::string_view::npos && i + 1 < trimmed.size() &&
               is_table_separator(trimmed[i + 1]);
    }
};

bool dashes_between_colons(std::string_view cell) {
    std::size_t start = 0, end = cell.size();
    if (start < end && cell[start] == ':') ++start;
    // Testing against the moved `start` keeps a lone ":" from being taken off twice, which would
    // put `end` before `start`. After the colons at least three dashes must remain: ":---:"
    // passes, ":--" doesn't.
    if (end > start && cell[end - 1] == ':') --end;
    if (end - start < 3) return false;
    for (std::size_t i = start; i < end; ++i)
        if (cell[i] != '-') return false;
    return true;
}

}  // namespace

std::string normalize_wrapped_markdown_links(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    LinkScanner scanner(text, LinkForm::wrapped);
    // Everything before `copied` is already in `out`. Text between links is appended unchanged
    // when the next link is found, or at the end, so a text without links comes back as it was.
    std::size_t copied = 0;
    for (std::size_t pos = text.find('['); pos != std::string_view::npos;) {
        LinkMatch m;
        if (!scanner.match_at(pos, m)) {
            pos = text.find('[', pos + 1);
            continue;
        }
        out.append(text.substr(copied, pos - copied));
        out += '[';
        out.append(trim(m.label));
        out += "](";
        for (std::size_t p = 0; p < m.target.size();) {
            const std::size_t start = p;
            const char32_t cp = next_code_point(m.target, p);
            if (!is_space(cp)) out.append(m.target.substr(start, p - start));
        }
        out += ')';
        copied = m.end;
        pos = text.find('[', m.end);
    }
    out.append(text.substr(copied));
    return out;
}

std::vector<std::string> split_table_row(std::string_view line) {
    std::string_view rest = trim(line);
    // One outer bar is taken off at each side, so "| a | b |" and "a | b" both give two cells. The
    // second emptiness test matters for a lone "|", which the first step has already used up.
    if (!rest.empty() && rest.front() == '|') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '|') rest.remove_suffix(1);
    std::vector<std::string> cells;
    for (;;) {
        const std::size_t bar = rest.find('|');
        // Without a further bar, `bar` is npos and substr takes all that is left as the last cell.
        // An empty line therefore still gives one empty cell, never an empty list.
        cells.emplace_back(trim(rest.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return cells;
}

bool is_table_separator(std::string_view line) {
    // There is at least one cell to test, so a blank line fails on its empty cell instead of
    // passing an empty loop.
    for (const auto& cell : split_table_row(line))
        if (!dashes_between_colons(cell)) return false;
    return true;
}

std::vector<MarkdownBlock> parse_markdown(std::string_view source) {
    std::string text = normalize_wrapped_markdown_links(source);
    // Both changes to the text must be finished before the first view into it is taken, and the
    // split below looks for '\n' alone.
    base::unify_line_breaks(text);

    Lines lines;
    for (std::size_t start = 0;;) {
        const std::size_t lf = text.find('\n', start);
        const std::string_view line =
            std::string_view(text).substr(start, lf == std::string::npos ? lf : lf - start);
        lines.trimmed.push_back(trim(line));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    const auto& t = lines.trimmed;
    const std::size_t n = t.size();
    std::size_t last_content = n;  // index of the last non-blank line, n when none
    // The index is lowered inside the condition, so the unsigned count ends at 0 without wrapping
    // round.
    for (std::size_t i = n; i-- > 0;)
        if (!t[i].empty()) {
            last_content = i;
            break;
        }

    std::vector<MarkdownBlock> blocks;
    if (last_content == n) return blocks;
    for (std::size_t i = 0; i < n;) {
        const std::string_view line = t[i];
        MarkdownBlock block;
        int level = 0;
        std::string_view rest;

        if (line.empty()) {
            // Each blank line between blocks gives a block of its own, while leading and trailing
            // ones give none. Blank lines inside a list don't get here, because the list branch
            // consumes them.
            if (!blocks.empty() && i < last_content) {
                block.type = BlockType::blank;
                blocks.push_back(std::move(block));
            }
            ++i;
            continue;
        }
        if (heading_line(line, &level, &rest)) {
            block.type = BlockType::heading;
            block.level = level;
            block.text = rest;
            ++i;
        } else if (line.front() == '>') {
            block.type = BlockType::blockquote;
            // A bare '>' adds no line but keeps the quote going, so the text above and below it
            // stays in one block.
            while (i < n && !t[i].empty() && t[i].front() == '>') {
                const std::string_view quoted = trim(t[i].substr(1));
                if (!quoted.empty()) block.lines.emplace_back(quoted);
                ++i;
            }
        } else if (lines.starts_table(i)) {
            block.type = BlockType::table;
            block.headers = split_table_row(line);
            // Skips header and divider; starts_table has made sure that both exist.
            i += 2;
            // A row needs a '|' and may have any number of cells, as nothing is padded or cut to
            // the header's width here.
            while (i < n && !t[i].empty() && t[i].find('|') != std::string_view::npos)
                block.rows.push_back(split_table_row(t[i++]));
        } else if (ordered_item(line, nullptr) || unordered_item(line, nullptr)) {
            block.type = BlockType::list;
            // A line can't pass both tests, since one starts with a digit and the other with a
            // sign, so this settles the kind for the whole list.
            block.ordered = ordered_item(line, nullptr);
            while (i < n) {
                if (item_of_kind(t[i], block.ordered, &rest)) {
                    block.items.emplace_back(rest);
                    ++i;
                    continue;
                }
                if (!t[i].empty()) break;
                // Looks ahead over blank lines without moving `i`. They belong to the list only if
                // an item of the same kind follows: "- a", blank, "- b" is one list, but "- a",
                // blank, "1. b" gives a list, a blank block and a second list, because `i` still
                // points at the blank line.
                std::size_t next = i;
                while (next < n && t[next].empty()) ++next;
                if (next == n || !item_of_kind(t[next], block.ordered)) break;
                i = next;
            }
        } else {
            block.type = BlockType::paragraph;
            block.text = line;
            // The first line is taken without a test, so the outer loop moves on even for text
            // that fits nothing else.
            for (++i; i < n; ++i) {
                const std::string_view more = t[i];
                if (more.empty() || heading_line(more, nullptr, nullptr) ||
                    ordered_item(more, nullptr) || unordered_item(more, nullptr) ||
                    lines.starts_table(i))
                    break;
                // The line break becomes one space, which keeps the words on either side apart.
                block.text += ' ';
                block.text += more;
            }
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Finds marks from left to right without nesting: the text inside a bold, italic or code run is
// stored as it stands, and the search resumes after its closing mark.
std::vector<InlineRun> parse_inline_runs(std::string_view text) {
    std::vector<InlineRun> runs;
    LinkScanner links(text, LinkForm::web);
    // Start of the text not yet in a run. A mark that opens nothing is simply passed over and
    // becomes part of the next normal run.
    std::size_t plain_from = 0;
    // Once no closing mark exists after some position, none exists after any later one.
    bool no_more_backticks = false;
    bool no_more_stars = false;

    auto emit = [&](std::size_t start, std::size_t end, InlineRun run) {
        if (start > plain_from)
            runs.push_back({InlineStyle::normal,
                            std::string(text.substr(plain_from, start - plain_from)),
                            {}});
        runs.push_back(std::move(run));
        plain_from = end;
    };

    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (c == '[') {
            LinkMatch m;
            if (links.match_at(pos, m)) {
                emit(pos, m.end,
                     {InlineStyle::link, std::string(trim(m.label)), std::string(m.target)});
                pos = m.end;
                continue;
            }
        } else if (c == '`' && !no_more_backticks) {
            const std::size_t close = text.find('`', pos + 1);
            if (close == std::string_view::npos) {
                // "``" holds nothing and stays plain, but its second backtick may still open a
                // run: "``a`" gives a plain "`" and then the code "a".
                no_more_backticks = true;
            } else if (close > pos + 1) {
                emit(pos, close + 1,
                     {InlineStyle::code, std::string(text.substr(pos + 1, close - pos - 1)), {}});
                pos = close + 1;
                continue;
            }
        } else if (c == '*' && !no_more_stars) {
            if (pos + 1 < text.size() && text[pos + 1] == '*') {
                // Only the nearest '*' is tried as the close, and it must be doubled. In "**a*b**"
                // the nearest one is single, so nothing there is bold.
                const std::size_t close = text.find('*', pos + 2);
                if (close == std::string_view::npos) {
                    no_more_stars = true;
                } else if (close > pos + 2 && close + 1 < text.size() && text[close + 1] == '*') {
                    emit(pos, close + 2,
                         {InlineStyle::bold,
                          std::string(text.substr(pos + 2, close - pos - 2)),
                          {}});
                    pos = close + 2;
                    continue;
                }
            }
            // Italic needs single stars at both ends, hence the look at the neighbours before the
            // opening and after the closing one. The flag is tested again because the bold branch
            // may just have set it.
            if (!no_more_stars && (pos == 0 || text[pos - 1] != '*')) {
                const std::size_t close = text.find('*', pos + 1);
                if (close == std::string_view::npos) {
                    no_more_stars = true;
                } else if (close > pos + 1 &&
                           (close + 1 >= text.size() || text[close + 1] != '*')) {
                    emit(pos, close + 1,
                         {InlineStyle::italic,
                          std::string(text.substr(pos + 1, close - pos - 1)),
                          {}});
                    pos = close + 1;
                    continue;
                }
            }
        }
        ++pos;
    }
    // An empty text still gives one empty normal run, which keeps the result from being empty; a
    // text that ends with a styled run gets no empty tail.
    if (plain_from < text.size() || runs.empty())
        runs.push_back({InlineStyle::normal, std::string(text.substr(plain_from)), {}});
    return runs;
}

}  // namespace quilmo::format_shifter
