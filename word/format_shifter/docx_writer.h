// The engine's DOCX package: six parts written as text, zipped with Deflate.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {

/// How a paragraph is numbered: none, the bullet list (1) or the numbered list (2).
enum class Numbering { none = 0, bullet = 1, decimal = 2 };

/// How block texts become runs, and whether a blank paragraph parts two paragraphs.
struct DocxDialect {
    std::vector<InlineRun> (*inline_runs)(std::string_view text) = parse_inline_runs;
    bool blank_between_paragraphs = true;
};

std::string document_xml(const std::vector<MarkdownBlock>& blocks, const DocxDialect& dialect = {});
std::string styles_xml();
std::string numbering_xml();

/// One paragraph; `style` empty for none. Headings hold their text literally.
std::string paragraph_xml(std::string_view text, std::string_view style, Numbering numbering,
                          const DocxDialect& dialect = {});
std::string run_xml(const InlineRun& run);
std::string blank_paragraph_xml();
std::string table_xml(const std::vector<std::string>& headers,
                      const std::vector<std::vector<std::string>>& rows,
                      const DocxDialect& dialect = {});

/// The lines of an XML part: the declaration, then each line on its own.
std::string xml_lines_part(std::initializer_list<std::string_view> lines);
/// The WordprocessingML namespace declaration of the document, styles and numbering.
std::string_view wordprocessing_namespace();
/// A paragraph style line for a heading level.
std::string heading_style_line(int level, int before, int after, int size);
/// The table style "TableGrid" on one line.
std::string table_grid_style_line();

/// The package's bytes: every entry compressed, in the fixed order.
std::string docx_package(const std::vector<MarkdownBlock>& blocks);
/// The same package around a document and a styles part of the caller's.
std::string docx_package_from_parts(const std::string& document, const std::string& styles);

/// Writes the DOCX file, replacing any file at `path`; throws ConversionError.
void write_docx(const std::vector<MarkdownBlock>& blocks, const std::filesystem::path& path);

}  // namespace quilmo::format_shifter
