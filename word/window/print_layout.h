// The plain-text printout's layout on its fixed logical page: one font, the text
// wrapped to the printable width by a measure the caller gives (a measuring surface
// in the printout) and cut into pages of as many lines as the height holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quilmo::word {

inline constexpr int PRINT_PAGE_WIDTH = 720;
inline constexpr int PRINT_PAGE_HEIGHT = 1000;
inline constexpr int PRINT_MARGIN = 55;
inline constexpr int PRINT_AREA_WIDTH = PRINT_PAGE_WIDTH - 2 * PRINT_MARGIN;    // 610
inline constexpr int PRINT_AREA_HEIGHT = PRINT_PAGE_HEIGHT - 2 * PRINT_MARGIN;  // 890

/// The width of a UTF-8 text in logical units.
using MeasureText = std::function<int(const std::string&)>;
using PrintPage = std::vector<std::string>;

/// The height of "Ag" plus 5, at least 1.
int print_line_height(int text_height);
int print_lines_per_page(int line_height);
/// Words joined by one space while they fit, a word wider than the line broken into
/// full pieces; never an empty list of pages.
std::vector<PrintPage> lay_out_print_pages(const std::string& text, int line_height,
                                           const MeasureText& width);

/// What the print command says instead of printing: "No document to print",
/// "Document is empty" for a text of white space only, else nothing ("").
std::string print_refusal(bool has_document, const std::string& text);

}  // namespace quilmo::word
