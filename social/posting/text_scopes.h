// Where in a text field an AI run works, and Ctrl+Delete's range: pure rules on
// the field's text as code points, positions as the toolkit counts them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::social {

/// A range of code points, end exclusive.
struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const TextRange&) const = default;
};

/// The words of the spelling rule: runs of A to Z with at most one inner
/// apostrophe (' or U+2019), not touching a digit or any other letter.
std::vector<TextRange> text_words(std::u32string_view text);

/// The word a word tool works on: a selection that trims to one whole word, else
/// the first word holding the cursor (the selection's end) or starting after it.
std::optional<TextRange> word_scope(std::u32string_view text, std::size_t from, std::size_t to);

/// What Ctrl+Delete removes: the selection, else from the insertion point over
/// white space and the next run of other characters (and the white space after
/// it when the point was on such a character). Empty at the text's end.
TextRange next_word_deletion(std::u32string_view text, std::size_t from, std::size_t to);

/// The first run of non-white-space from `position` on, else the last one before
/// it, else "".
std::u32string word_at_or_after(std::u32string_view text, std::size_t position);

}  // namespace quilmo::social
