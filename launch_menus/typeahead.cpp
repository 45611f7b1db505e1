/*
 * Finds the list row a user means by typing letters. The type method gathers casefolded letters in
 * text_ while they come close enough together, and search walks the names once round the list for
 * that prefix. The free function at the end turns a key press into the text that type expects, or
 * refuses it.
 */
#include "launch_menus/typeahead.h"

#include "base/text.h"

namespace quilmo::launch_menus {

namespace {

// With five names and current 3, start is 4 and the rows tried are 4, 0, 1, 2, 3. A missing or
// out-of-range current starts at row 0, and an empty list skips the loop, so the modulo never sees
// zero.
std::optional<size_t> search(const std::string& text, const std::vector<std::string>& names,
                             std::optional<size_t> current) {
    const size_t n = names.size();
    const size_t start = current && *current < n ? *current + 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t row = (start + i) % n;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (names[row].rfind(text, 0) == 0) return row;
    }
    return std::nullopt;
}

}  // namespace

std::optional<size_t> TypeAhead::type(const std::string& character, double now,
                                      const std::vector<std::string>& folded_names,
                                      std::optional<size_t> current) {
    if (now - last_time_ > PAUSE_SECONDS) text_.clear();
    last_time_ = now;
    const std::string folded = base::casefold(character);
    text_ += folded;
    auto found = search(text_, folded_names, current);
    // The size test is true only when earlier letters are still held; otherwise the retry would
    // repeat the same search. Typing "s" twice with no name in "ss" falls back to "s" and so steps
    // to the next such name.
    if (!found && text_.size() > folded.size()) {
        text_ = folded;
        found = search(text_, folded_names, current);
    }
    return found;
}

void TypeAhead::reset_typeahead() {
    text_.clear();
    last_time_ = 0;
}

std::optional<std::string> typeahead_character(char32_t unicode_key, int key_code) {
    char32_t c = unicode_key;
    if (c == 0) {
        // Code 32 passes this range but is refused below as a blank.
        if (key_code < 32 || key_code > 126) return std::nullopt;
        c = static_cast<char32_t>(key_code);
    }
    if (c <= 32 || c == 127 || (c >= 0x80 && c < 0xA0) || c == 0xA0 || c == 0x2028 || c == 0x2029 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x3000 || c == 0x85 || c == 0x1680)
        return std::nullopt;
    std::string out;
    base::append_utf8(out, c);
    return out;
}

}  // namespace quilmo::launch_menus
