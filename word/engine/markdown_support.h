// QuilmoWord and the Markdown conversion engine it links: whether a document is
// Markdown, its blocks and title for the preview and exports, the ranges of links
// and addresses that spelling leaves alone, and the last repair of a preview page.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "word/format_shifter/conversion.h"
#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::word {

/// Character positions [start, end).
using TextRange = std::pair<std::size_t, std::size_t>;

inline constexpr const char* NO_CONVERTIBLE_MARKDOWN =
    "There is no convertible Markdown in this document.";

/// The engine (linked into the program).
const format_shifter::MarkdownConverter& load_format_shifter();
/// The text's blocks; throws std::runtime_error NO_CONVERTIBLE_MARKDOWN for none.
std::vector<format_shifter::MarkdownBlock> markdown_blocks_from_text(std::string_view text);
/// The file's stem, else "Quilmo Word".
std::string markdown_document_title(const std::optional<std::filesystem::path>& path);
bool is_markdown_path(const std::filesystem::path& path);
bool text_looks_like_markdown(std::string_view text);

std::vector<TextRange> markdown_link_ranges(std::string_view text);
std::vector<TextRange> url_or_email_ranges(std::string_view text);
std::vector<TextRange> merged_text_ranges(std::vector<TextRange> ranges);
std::vector<TextRange> translate_ranges_to_slice(const std::vector<TextRange>& ranges,
                                                 std::size_t start, std::size_t end);
/// Links left as text on the page become anchors.
std::string repair_markdown_links_in_html(std::string_view html);

}  // namespace quilmo::word
