// The initial-letter jump of QuilmoWord's choice lists, without the toolkit: a
// typed letter finds the next row beginning with it, and the sentence said then.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quilmo::word {

/// The row the initial-letter jump lands on: from the row after `selected` (the
/// first with none) round to `selected` itself, the first whose text, leading
/// white space left out and case-folded, begins with `letter`.
std::optional<size_t> initial_letter_row(const std::vector<std::string>& rows,
                                         std::optional<size_t> selected, const std::string& letter);

/// "<row text>, <position> of <count>".
std::string choice_row_sentence(const std::vector<std::string>& rows, size_t row);

}  // namespace quilmo::word
