// What the review window says as it goes: spelled-out words for the screen reader.
#pragma once

#include <string>
#include <string_view>

namespace quilmo::spellcheck {

/// The word's characters separated by blanks, an upper-case letter as "Capital" and
/// the letter: "Teh" gives "Capital T e h".
std::string spelled_out(std::string_view word);

/// "Misspelled word Teh, Capital T e h".
std::string misspelled_word_announcement(std::string_view word);

}  // namespace quilmo::spellcheck
