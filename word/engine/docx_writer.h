// QuilmoWord's DOCX writer: one paragraph per line of the document, runs where
// the character style changes, heading styles on the lines the opened Word
// document marked as headings, the paragraphs of a saved-over package that the user
// did not change kept as they were, and every other part of it kept byte for byte.
// The file is written under a temporary name and renamed over the target.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "word/engine/docx_reader.h"
#include "word/engine/style_source.h"

namespace quilmo::word {

/// The old package read before a save is capped, like any outside archive.
inline constexpr std::size_t DOCX_KEPT_PACKAGE_LIMIT = 512u * 1024 * 1024;

/// Run text: & < > as entities, characters XML does not allow left out.
std::string docx_escape_text(std::string_view text);
/// An attribute value: also " and '.
std::string docx_escape_attribute(std::string_view text);

std::string docx_run_properties_xml(bool bold, bool italic, bool underlined, std::string_view face,
                                    double size);
std::string docx_run_xml(std::string_view text, bool bold, bool italic, bool underlined,
                         std::string_view face, double size);
/// `paragraph_style` {indent, alignment} when editor formatting is included.
std::string docx_paragraph_properties_xml(std::optional<int> heading_level,
                                          const nlohmann::ordered_json* paragraph_style);
/// The headings by folded title (white space collapsed, casefolded), made once for a
/// whole document so that finding a line's level does not fold every title again.
class DocxHeadingIndex {
  public:
    explicit DocxHeadingIndex(const std::vector<DocxHeading>& headings);
    /// 1..6: the heading at `position` with the line's title first, else the first
    /// with that title.
    std::optional<int> level_for_line(std::string_view line, long position) const;

  private:
    std::map<std::pair<long, std::string>, int> at_position_;
    std::map<std::string, int> by_title_;
};

/// 1..6 from the headings: same position and title first, else same title.
std::optional<int> docx_heading_level_for_line(std::string_view line, long position,
                                               const std::vector<DocxHeading>& headings);
std::string docx_paragraph_xml_from_line(std::string_view line, long start,
                                         bool include_character_formatting,
                                         bool include_paragraph_formatting, StyleSource& source,
                                         const std::vector<DocxHeading>& headings);
std::string docx_paragraph_xml_from_line(std::string_view line, long start,
                                         bool include_character_formatting,
                                         bool include_paragraph_formatting, StyleSource& source,
                                         const DocxHeadingIndex& headings);
std::string docx_document_xml_from_lines(const std::vector<std::string>& paragraphs);
/// The main document of the text (the editor's; positions its characters).
std::string docx_document_xml_from_source(std::string_view text, StyleSource& source,
                                          const std::vector<DocxHeading>& headings);

/// The main document of the text written over `old_document_xml` (the package's
/// main document before the save): the paragraphs and tables before and after the
/// part the user changed, whose text and formatting read as they did, keep their
/// XML with what it refers to (numbering, pictures, bookmarks, fields), and the
/// section properties (page, headers, footers) are kept. Without a readable old
/// document it is docx_document_xml_from_source.
std::string docx_document_xml_keeping(std::string_view old_document_xml, std::string_view text,
                                      StyleSource& source,
                                      const std::vector<DocxHeading>& headings);

/// The main document of the package at `path` (capped like every outside archive);
/// empty when there is none to read.
std::string docx_package_main_document(const std::filesystem::path& path);

/// The package around the main document: the target's other parts when it reads as
/// a ZIP archive, the default ones for those it lacks. Written as a document: a
/// link's target is saved, keeping its mode. Throws std::runtime_error; the
/// target is then as it was and no temporary file is left.
void save_docx_package(const std::filesystem::path& path, const std::string& document_xml);

}  // namespace quilmo::word
