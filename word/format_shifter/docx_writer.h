// The engine's DOCX package: six parts written as text, zipped with Deflate.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {

/// How a paragraph is numbered: none, the bullet list (1) or the numbered list (2).
enum class Numbering { none = 0, bullet = 1, decimal = 2 };

std::string document_xml(const std::vector<MarkdownBlock>& blocks);
std::string styles_xml();
std::string numbering_xml();

/// One paragraph; `style` empty for none. Headings hold their text literally.
std::string paragraph_xml(std::string_view text, std::string_view style, Numbering numbering);
std::string run_xml(const InlineRun& run);
std::string blank_paragraph_xml();
std::string table_xml(const std::vector<std::string>& headers,
                      const std::vector<std::vector<std::string>>& rows);

/// The package's bytes: every entry compressed, in the fixed order.
std::string docx_package(const std::vector<MarkdownBlock>& blocks);

/// Writes the DOCX file, replacing any file at `path`; throws ConversionError.
void write_docx(const std::vector<MarkdownBlock>& blocks, const std::filesystem::path& path);

}  // namespace quilmo::format_shifter
