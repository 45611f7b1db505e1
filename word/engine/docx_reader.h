// QuilmoWord's own reader of Word packages (.docx, .docm): the text with its
// character and paragraph formatting, headings and tables as positions in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _xmlNode xmlNode;

namespace quilmo::word {

inline constexpr const char* WORDPROCESSINGML_NS =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

/// Positions count characters (code points) of the text; a line break is one.
struct StyleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    /// bold, italic, underline, face, size; or alignment, indent: only keys that are set.
    nlohmann::ordered_json style = nlohmann::ordered_json::object();
    bool operator==(const StyleRange&) const = default;
};

struct DocxHeading {
    std::int64_t position = 0;
    int level = 0;
    std::string title;
    bool operator==(const DocxHeading&) const = default;
};

struct DocxCell {
    std::int64_t start = 0, end = 0;
    int row = 0, column = 0;
    std::string text;
    bool operator==(const DocxCell&) const = default;
};

struct DocxTable {
    std::int64_t position = 0;
    int rows = 0, columns = 0;
    std::vector<DocxCell> cells;
    bool operator==(const DocxTable&) const = default;
};

struct DocxDetails {
    std::string text;
    std::vector<StyleRange> character_ranges;
    std::vector<StyleRange> paragraph_ranges;
    std::vector<DocxHeading> headings;
    std::vector<DocxTable> tables;
};

/// A package past the reader's caps by what it declares: final, not for another reader.
struct DocxTooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Throws std::runtime_error "The Word document could not be read." or "No
/// readable text was found in this Word document.", DocxTooLarge "The Word
/// document is too large to open."
DocxDetails read_docx_document_details(const std::filesystem::path& path);
/// The same reading without headings and tables.
DocxDetails read_docx_document_formatting(const std::filesystem::path& path);
std::string read_docx_document(const std::filesystem::path& path);

/// The details as JSON records (the tools' and tests' form).
nlohmann::ordered_json docx_details_json(const DocxDetails& details);

// The element readers, on elements of the WordprocessingML namespace.
/// The w:val of the named child; "" without the element or the child.
std::string docx_child_value(const xmlNode* element, std::string_view child);
/// Present, and its w:val (true when absent) none of 0, off, none, false.
bool docx_on_off(const xmlNode* property);
nlohmann::ordered_json docx_run_style(const xmlNode* run);
std::string docx_run_text(const xmlNode* run);
/// The paragraph's runs in order, each with whether it is link content.
std::vector<std::pair<const xmlNode*, bool>> docx_paragraph_runs(const xmlNode* paragraph);
nlohmann::ordered_json docx_paragraph_style(const xmlNode* paragraph);
/// 1 to 6, or 0 for no heading.
int docx_paragraph_heading_level(const xmlNode* paragraph);
/// The paragraph's line and its character ranges from `offset`.
std::pair<std::string, std::vector<StyleRange>> docx_paragraph_text_and_ranges(
    const xmlNode* paragraph, std::int64_t offset);
/// What one child of a cell gives its text: a paragraph's line squeezed, or a
/// table's cell texts in order; nothing for any other element.
std::string docx_cell_part_text(const xmlNode* part);
/// The cell's parts that give text, joined by spaces.
std::string docx_cell_text(const xmlNode* cell);
/// The table's rows with cells, each a list of cell texts.
std::vector<std::vector<std::string>> docx_table_rows(const xmlNode* table);

/// Code points in UTF-8 text.
std::int64_t character_count(std::string_view text);

}  // namespace quilmo::word
