// A PDF as text, one block per page headed "Page N": each page extracted in
// poppler's layout-preserving and raw modes, both cleaned by a fixed chain of
// repairs, the less broken one kept; the outline as bookmarks at their words.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "word/engine/document_opening.h"

namespace quilmo::word {

extern const std::vector<std::string> PDF_PRIVATE_TH_WORD_TAILS;
extern const std::vector<std::string> COMMON_SPLIT_PDF_WORDS;

/// Throws std::runtime_error with the message for the user. `ask_password` is
/// asked for a PDF that needs one; without it such a PDF is "password protected".
std::string read_pdf_document(const std::filesystem::path& path,
                              const PasswordPrompt& ask_password = {});
std::optional<int> pdf_page_count(const std::filesystem::path& path);

struct PdfOutlineRow {
    int level = 0;
    std::string title;
    int page = 0;  // from 1
    bool operator==(const PdfOutlineRow&) const = default;
};
/// The outline depth first; rows without a title or a page are left out.
std::vector<PdfOutlineRow> flatten_pdf_outline(const std::filesystem::path& path);
/// The bookmark records (name, position, line, source, page, current_line,
/// previous_line, next_line, selected_text) placed in the loaded text.
nlohmann::ordered_json pdf_outline_bookmarks(const std::filesystem::path& path,
                                             std::string_view rendered_text);

/// The cleaner of the page's two extractions (raw texts as poppler gave them).
std::string best_pdf_page_text(const std::string& layout_text, const std::string& raw_text);
double pdf_extraction_score(std::string_view raw_text);
std::string clean_pdf_extracted_text(std::string_view text);
std::string repair_private_use_pdf_th_glyphs(std::string_view text);
std::string repair_spaced_pdf_heading_words(std::string_view text);
bool is_pdf_boundary_line(std::string_view line);
bool is_pdf_list_start(std::string_view line);
bool should_join_pdf_lines(std::string_view previous, std::string_view current);
std::string reflow_pdf_paragraphs(std::string_view text);

}  // namespace quilmo::word
