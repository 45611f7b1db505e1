/*
 * Matches a typed letter against case-folded copies of the rows, leaves the round search to the
 * shell's typeahead, and words the landing place.
 */
#include <string_view>

#include "base/text.h"
#include "shell/typeahead.h"
#include "word/window/choice_rows.h"

namespace quilmo::word {

std::optional<size_t> initial_letter_row(const std::vector<std::string>& rows,
                                         std::optional<size_t> selected,
                                         const std::string& letter) {
    if (rows.empty() || letter.empty()) return std::nullopt;
    std::vector<std::string> folded;
    folded.reserve(rows.size());
    for (const std::string& row : rows) {
        // Leading white space is not part of what the row begins with.
        const std::string_view text = row;
        const size_t first = text.find_first_not_of(" \t\r\n\f\v");
        // A blank row stays in as an empty string, so an index into folded is also one into rows.
        folded.push_back(base::casefold(first == std::string_view::npos ? "" : text.substr(first)));
    }
    // An index past the end counts as no selection: 5 with 5 rows is dropped.
    if (selected && *selected >= rows.size()) selected.reset();
    return shell::find_typeahead_match(folded, selected, base::casefold(letter));
}

// row is zero-based and unchecked, so it must be below rows.size(); row 2 of 5 is spoken as "3 of
// 5".
std::string choice_row_sentence(const std::vector<std::string>& rows, size_t row) {
    return rows[row] + ", " + std::to_string(row + 1) + " of " + std::to_string(rows.size());
}

}  // namespace quilmo::word
