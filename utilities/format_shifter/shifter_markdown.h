// FormatShifter's own Markdown: headings, paragraphs, one-level lists and pipe tables
// with code, bold and italic spans, and nothing else (no links, quotes or blank-line
// blocks). It runs under the engine's conversion driver and converter window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "word/format_shifter/conversion.h"
#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::formatshifter {

using format_shifter::InlineRun;
using format_shifter::MarkdownBlock;

/// Heading, paragraph, list and table blocks in document order.
std::vector<MarkdownBlock> parse_markdown(std::string_view markdown_text);

/// One line of text as HTML: escaped, then code, strong and emphasis spans.
std::string inline_html(std::string_view text);

/// The whole page; headings carry no ids.
std::string blocks_to_html(const std::vector<MarkdownBlock>& blocks, std::string_view title);

/// Normal, code, bold and italic runs, the leftmost span first; never empty.
std::vector<InlineRun> parse_inline_runs(std::string_view text);

std::string document_xml(const std::vector<MarkdownBlock>& blocks);
std::string styles_xml();

/// Writes the six-part package, replacing any file at the path.
void write_docx(const std::vector<MarkdownBlock>& blocks, const std::filesystem::path& output_path);

/// The parser and writers above, for the engine's driver and window.
const format_shifter::MarkdownConverter& shifter_converter();

}  // namespace quilmo::formatshifter
