// The Markdown dialect of the conversion engine: a flat list of blocks and the
// inline runs of one block's text. Both writers and the word processor read these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilmo::format_shifter {

enum class BlockType { heading, paragraph, blockquote, table, list, blank };

/// One parsed block. Text fields hold inline Markdown source, converted by the writers.
struct MarkdownBlock {
    BlockType type = BlockType::paragraph;
    int level = 0;                               // heading: 1 to 6
    std::string text;                            // heading, paragraph
    std::vector<std::string> lines;              // blockquote
    std::vector<std::string> headers;            // table
    std::vector<std::vector<std::string>> rows;  // table
    bool ordered = false;                        // list
    std::vector<std::string> items;              // list

    bool operator==(const MarkdownBlock&) const = default;
};

enum class InlineStyle { normal, link, code, bold, italic };

/// One piece of inline text as the DOCX writers see it.
struct InlineRun {
    InlineStyle style = InlineStyle::normal;
    std::string text;
    std::string url;  // link only

    bool operator==(const InlineRun&) const = default;
};

/// The blocks of a text in source order; empty when no line has content.
std::vector<MarkdownBlock> parse_markdown(std::string_view text);

/// Joins link targets that a line break or white space split, e.g. a wrapped address.
std::string normalize_wrapped_markdown_links(std::string_view text);

/// Line tests on a trimmed line; each gives the text after its marker in `rest`.
/// A heading is one to six '#', white space, then text.
bool heading_line(std::string_view line, int* level, std::string_view* rest);
/// Digits, '.' or ')', white space, then text.
bool ordered_item(std::string_view line, std::string_view* rest);
/// '-', '*' or '+', white space, then text.
bool unordered_item(std::string_view line, std::string_view* rest);
bool item_of_kind(std::string_view line, bool ordered, std::string_view* rest = nullptr);

/// The cells of one table line, each trimmed.
std::vector<std::string> split_table_row(std::string_view line);

/// Whether a line is the divider under a table header.
bool is_table_separator(std::string_view line);

/// The inline runs of one block text; never empty.
std::vector<InlineRun> parse_inline_runs(std::string_view text);

}  // namespace quilmo::format_shifter
