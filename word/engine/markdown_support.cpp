/*
 * Recognises Markdown, hands it to the conversion engine and works out the text ranges around
 * links and addresses. The range functions form a chain: the finders return ranges in characters,
 * merged_text_ranges unites them, and translate_ranges_to_slice moves them into a part of the
 * text. The regexes report byte offsets, so the finders go through CharacterPositions before a
 * range leaves them. The last function works on finished HTML instead and makes anchors of links
 * still written as Markdown.
 */
#include "word/engine/markdown_support.h"

#include <algorithm>
#include <stdexcept>

#include "base/regex.h"
#include "base/text.h"
#include "word/format_shifter/html_writer.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// Byte offsets of a regex match as character positions, walking forward once.
class CharacterPositions {
  public:
    explicit CharacterPositions(std::string_view text) : text_(text) {}
    // Counts the bytes that are not UTF-8 continuation bytes: in "é[" the bracket is at byte 2 and
    // at character 1. Rising offsets cost one walk over the text in total.
    std::size_t at(std::size_t byte) {
        // A smaller offset than the last one starts again from the beginning, which is correct but
        // costs a new walk.
        if (byte < byte_) byte_ = character_ = 0;
        for (; byte_ < byte && byte_ < text_.size(); ++byte_)
            if ((static_cast<unsigned char>(text_[byte_]) & 0xC0) != 0x80) ++character_;
        return character_;
    }

  private:
    std::string_view text_;
    std::size_t byte_ = 0, character_ = 0;
};

std::vector<TextRange> ranges_of(const base::Regex& pattern, std::string_view text) {
    std::vector<TextRange> ranges;
    if (text.empty()) return ranges;
    CharacterPositions positions(text);
    for (const auto& match : pattern.find_all(text)) {
        // Taken in a statement of its own because the order of evaluating arguments is
        // unspecified: asking for the end first would restart the walk at each match.
        const std::size_t start = positions.at(match.start);
        ranges.emplace_back(start, positions.at(match.end));
    }
    return ranges;
}

}  // namespace

const format_shifter::MarkdownConverter& load_format_shifter() {
    return format_shifter::engine_converter();
}

std::vector<format_shifter::MarkdownBlock> markdown_blocks_from_text(std::string_view text) {
    std::vector<format_shifter::MarkdownBlock> blocks = load_format_shifter().parse(text);
    if (blocks.empty()) throw std::runtime_error(NO_CONVERTIBLE_MARKDOWN);
    return blocks;
}

// Only the last extension goes: "notes.v2.md" gives "notes.v2".
std::string markdown_document_title(const std::optional<fs::path>& path) {
    if (path && !path->empty()) return path->stem().string();
    return "Quilmo Word";
}

bool is_markdown_path(const fs::path& path) {
    if (path.empty()) return false;
    const std::string suffix = base::casefold(path.extension().string());
    for (const char* known :
         {".md", ".mdx", ".mkd", ".mdwn", ".mkdn", ".ronn", ".mdown", ".mkdown", ".markdown"})
        if (suffix == known) return true;
    return false;
}

// One form anywhere is enough. "1. item" counts, "#tag" does not, since a marker needs a blank and
// then text after it. The inline link stands outside the anchored group, so it may occur in the
// middle of a line.
bool text_looks_like_markdown(std::string_view text) {
    if (base::trim_view(text).empty()) return false;
    // Blanks before a form, never a line break: each test looks at one line.
    static const base::Regex forms(
        R"(^[^\S\n]{0,3}(?:#{1,6}[^\S\n]+\S|[-*+][^\S\n]+\S|\d+\.[^\S\n]+\S|>[^\S\n]+\S)"
        R"(|-{3,}[^\S\n]*$|\|.+\||```))"
        R"(|\[[^\]\n]+\]\([^)\s][^)]+\))",
        base::Regex::Options{.multiline = true});
    return forms.search(text).has_value();
}

std::vector<TextRange> markdown_link_ranges(std::string_view text) {
    static const base::Regex links(R"(!?\[[^\]]+\]\(\s*[^)]+\s*\))");
    return ranges_of(links, text);
}

std::vector<TextRange> url_or_email_ranges(std::string_view text) {
    static const base::Regex addresses(
        R"((?:https?://|www\.)\S+|\b[\w.+-]+@[\w.-]+\.[A-Za-z]{2,}\b)");
    return ranges_of(addresses, text);
}

// Sorting lets one pass compare each range with the last merged one only. Ranges that touch are
// united as well: {5,9}, {0,3}, {3,4} become {0,4}, {5,9}. Empty and reversed ranges are dropped.
std::vector<TextRange> merged_text_ranges(std::vector<TextRange> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<TextRange> merged;
    for (const TextRange& range : ranges) {
        if (range.first >= range.second) continue;
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

// Clips each range to [start, end) and counts from start: {4,10} in the slice from 6 to 20 becomes
// {0,4}. Ranges outside the slice vanish.
std::vector<TextRange> translate_ranges_to_slice(const std::vector<TextRange>& ranges,
                                                 std::size_t start, std::size_t end) {
    std::vector<TextRange> sliced;
    for (const auto& [from, to] : ranges) {
        const std::size_t a = std::max(from, start), b = std::min(to, end);
        if (a < b) sliced.emplace_back(a - start, b - start);
    }
    return sliced;
}

// Only http, https and mailto targets become anchors; other bracketed text stays as it is.
std::string repair_markdown_links_in_html(std::string_view html) {
    static const base::Regex leftovers(R"(\[([^\]\n]+)\]\(\s*((?:https?://|mailto:)[^)]*?)\s*\))",
                                       {.caseless = true});
    return leftovers.replace(html, [&](const base::Regex::Match& match) {
        std::string target;
        // A target may have been broken over lines, so white space inside it is removed and not
        // just trimmed at the ends.
        for (char c : match.group(html, 2))
            if (!std::isspace(static_cast<unsigned char>(c))) target += c;
        return "<a href=\"" + format_shifter::escape_html(target) + "\">" +
               format_shifter::escape_html(base::trim(match.group(html, 1))) + "</a>";
    });
}

}  // namespace quilmo::word
