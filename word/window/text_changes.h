// QuilmoWord's case changes, line sorting and indentation words without the
// toolkit. Positions count characters (code points) of the document text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::word {

enum class CaseMode { upper, lower, title };

/// Upper and lower case by full Unicode mapping ("straße" gives "STRASSE"). Title
/// case capitalises a cased letter that follows anything but a cased letter, a digit
/// or an apostrophe inside a word, and lower-cases every other cased letter:
/// "o'neil's 3rd book" gives "O'neil's 3rd Book".
std::string change_text_case(std::string_view text, CaseMode mode);
/// "Upper case", "Lower case", "Title case".
const char* case_label(CaseMode mode);
/// "<label> applied to selection" or "<label> applied to document".
std::string case_applied_message(CaseMode mode, bool selection);

enum class SortMode { alphabetical, whole_number, date };

/// The sort mode of a "Sort by" choice: "alphabetical", "whole_number", "date".
std::optional<SortMode> sort_mode_from_name(std::string_view name);

/// A selection widened to whole lines: from the start of the line holding `start`
/// to just after the selection when it ends just after an LF, else just after the
/// LF ending the line holding `end` (the text's end when there is none).
std::pair<std::size_t, std::size_t> line_range_for_sort(std::u32string_view text, std::size_t start,
                                                        std::size_t end);

/// The lines in order, or nothing when the mode finds nothing to sort by.
std::vector<std::string> sorted_lines(const std::vector<std::string>& lines, bool descending);
std::optional<std::vector<std::string>> sorted_lines_by_number(
    const std::vector<std::string>& lines, bool descending);
std::optional<std::vector<std::string>> sorted_lines_by_date(const std::vector<std::string>& lines,
                                                             bool descending);

/// Whether numeric dates in these lines read month first: some line's second number
/// is above 12 and no line's first number is.
bool numeric_dates_month_first(const std::vector<std::string>& lines);
/// The first date of a line as year * 10000 + month * 100 + day.
std::optional<int> parsed_line_date(std::string_view line, bool month_first);

struct SortResult {
    bool sorted = false;
    std::string message;    // spoken in every case
    std::size_t start = 0;  // the range replaced, in characters
    std::size_t end = 0;
    std::u32string block;  // what replaces it
};

/// Sort Lines over the selection [start, end) widened to whole lines, or over the
/// whole text without a selection (start == end).
SortResult sort_lines(std::u32string_view text, std::size_t start, std::size_t end, SortMode mode,
                      bool descending);

/// The paragraph indent in twips as a level of 720 each, halves to even, never below 0.
int indent_level_from_twips(long left_indent);
inline constexpr long TWIPS_PER_INDENT_LEVEL = 720;
/// "Indent level <n>".
std::string indent_level_message(int level);

/// The leading spaces and tabs of a line in words, "1 tab, 2 spaces"; "No code
/// indentation" when it has none.
std::string code_indentation_message(std::u32string_view line);

}  // namespace quilmo::word
