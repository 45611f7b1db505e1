/*
 * Wraps a plain text into lines that fit the print area and cuts them into pages. Each paragraph
 * is wrapped on its own, the caller's measure deciding what fits, and the lines of all paragraphs
 * go into one list. That list is then sliced by the count print_lines_per_page derives from the
 * line height.
 */
#include "word/window/print_layout.h"

#include <algorithm>

#include "base/text.h"

namespace quilmo::word {

namespace {

std::vector<std::string> paragraphs_of(const std::string& text) {
    std::vector<std::string> paragraphs = base::split_lines(text);
    // This way an empty text still yields one blank line to lay out.
    if (paragraphs.empty()) paragraphs.emplace_back();
    return paragraphs;
}

// The characters of one word, a piece at a time while the piece fits.
void break_long_word(const std::string& word, const MeasureText& width,
                     std::vector<std::string>& lines) {
    // A piece takes its first character unmeasured, so even a character wider than the line cannot
    // stall the loop. Cuts fall between whole code points.
    std::string piece;
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t start = i;
        base::next_code_point(word, i);
        const std::string character = word.substr(start, i - start);
        if (!piece.empty() && width(piece + character) > PRINT_AREA_WIDTH) {
            lines.push_back(piece);
            piece.clear();
        }
        piece += character;
    }
    lines.push_back(piece);
}

}  // namespace

int print_line_height(int text_height) { return std::max(1, text_height + 5); }

int print_lines_per_page(int line_height) {
    // A line height of 20 gives 890 / 20 = 44 lines. The inner maximum prevents a division by
    // zero; the outer one keeps the page loop's step above 0.
    return std::max(1, PRINT_AREA_HEIGHT / std::max(1, line_height));
}

std::vector<PrintPage> lay_out_print_pages(const std::string& text, int line_height,
                                           const MeasureText& width) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs_of(text)) {
        if (paragraph.empty()) {
            lines.emplace_back();
            continue;
        }
        // Leading spaces are not printed, and a paragraph of spaces alone becomes one blank line.
        const std::size_t first = paragraph.find_first_not_of(' ');
        if (first == std::string::npos) {
            lines.emplace_back();
            continue;
        }
        std::string current;
        for (const std::string& word : base::split(paragraph.substr(first), ' ')) {
            const std::string candidate = current.empty() ? word : current + " " + word;
            if (width(candidate) <= PRINT_AREA_WIDTH) {
                current = candidate;
                continue;
            }
            if (!current.empty()) lines.push_back(current);
            current.clear();
            // After a broken word current stays empty, so the next word starts a new line instead
            // of joining the last piece.
            if (width(word) > PRINT_AREA_WIDTH)
                break_long_word(word, width, lines);
            else
                current = word;
        }
        lines.push_back(current);
    }
    const auto per_page = static_cast<std::size_t>(print_lines_per_page(line_height));
    std::vector<PrintPage> pages;
    // 100 lines at 44 per page make pages of 44, 44 and 12 lines.
    for (std::size_t i = 0; i < lines.size(); i += per_page)
        pages.emplace_back(
            lines.begin() + static_cast<std::ptrdiff_t>(i),
            lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + per_page)));
    if (pages.empty()) pages.push_back({std::string()});
    return pages;
}

std::string print_refusal(bool has_document, const std::string& text) {
    if (!has_document) return "No document to print";
    if (base::python_strip(text).empty()) return "Document is empty";
    return "";
}

}  // namespace quilmo::word
