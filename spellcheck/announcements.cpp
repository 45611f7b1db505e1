/*
 * Turns a word into text that a screen reader says letter by letter.
 */
#include "spellcheck/announcements.h"

#include <unicode/uchar.h>

#include "base/text.h"

namespace quilmo::spellcheck {

std::string spelled_out(std::string_view word) {
    std::string out;
    for (size_t i = 0; i < word.size();) {
        // next_code_point moves i past the whole UTF-8 sequence, so the loop has no step of its
        // own.
        char32_t c = base::next_code_point(word, i);
        if (!out.empty()) out.push_back(' ');
        if (u_isupper(static_cast<UChar32>(c))) out += "Capital ";
        base::append_utf8(out, c);
    }
    return out;
}

std::string misspelled_word_announcement(std::string_view word) {
    return "Misspelled word " + std::string(word) + ", " + spelled_out(word);
}

}  // namespace quilmo::spellcheck
