/*
 * Turns key presses into a growing search text and a row in a list. A caller first filters the key
 * through typeahead_character, then passes the result to TypeAhead::type, which runs the stateless
 * typeahead_step and stores the text and time it leaves. Names must be case-folded beforehand,
 * because the typed text is folded and compared with them byte by byte.
 */
#include "shell/typeahead.h"

#include "base/text.h"

namespace quilmo::shell {

namespace {

bool is_blank_or_control(char32_t c) {
    return c <= 32 || c == 127 || (c >= 0x80 && c <= 0xA0) || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c > 0x10FFFF;
}

}  // namespace

std::optional<std::string> typeahead_character(char32_t unicode_key, int key_code,
                                               TypeAheadKeys keys) {
    char32_t c = unicode_key;
    if (c == 0) {
        if (key_code < 32 || key_code > 126) return std::nullopt;
        c = static_cast<char32_t>(key_code);
    }
    if (keys == TypeAheadKeys::Ascii && (c < 33 || c > 126)) return std::nullopt;
    if (is_blank_or_control(c)) return std::nullopt;
    std::string out;
    base::append_utf8(out, c);
    return out;
}

std::optional<size_t> find_typeahead_match(const std::vector<std::string>& folded_names,
                                           std::optional<size_t> selected,
                                           const std::string& prefix) {
    const size_t n = folded_names.size();
    // With five rows and row 2 selected the order is 3, 4, 0, 1, 2. A selection beyond the list
    // counts as none, and an empty list never reaches the modulo.
    const size_t start = selected && *selected < n ? *selected + 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t row = (start + i) % n;
        if (folded_names[row].compare(0, prefix.size(), prefix) == 0) return row;
    }
    return std::nullopt;
}

std::string no_match_text(const std::string& text) { return "No match for " + text; }

TypeAheadSearch typeahead_step(const TypeAheadRules& rules, const std::string& text,
                               double last_time, const std::string& character, double now,
                               const std::vector<std::string>& folded_names,
                               std::optional<size_t> selected) {
    // The pause must be exceeded: at exactly pause_seconds the letter still joins the search.
    const std::string before = now - last_time > rules.pause_seconds ? std::string() : text;
    const std::string folded = base::casefold(character);
    if (before.empty() && base::trim(folded).empty()) return {before, std::nullopt};
    if (rules.repeated_letter_steps && before.size() == folded.size() && before == folded)
        return {before, find_typeahead_match(folded_names, selected, folded)};
    // With "mail", "maps" and "music", "m" and then "a" look for "ma"; a second "m" finds no "mm"
    // and falls through to the single letter below.
    const std::string longer = before + folded;
    const bool from_first = rules.longer_search_from_first_row && !before.empty();
    if (auto found =
            find_typeahead_match(folded_names, from_first ? std::nullopt : selected, longer))
        return {longer, found};
    if (rules.no_match_keeps_search) return {before, std::nullopt};
    // The letter alone starts a new search, found or not.
    if (!before.empty()) return {folded, find_typeahead_match(folded_names, selected, folded)};
    return {longer, std::nullopt};
}

std::optional<size_t> TypeAhead::type(const std::string& character, double now,
                                      const std::vector<std::string>& folded_names,
                                      std::optional<size_t> selected) {
    TypeAheadSearch step =
        typeahead_step(rules_, text_, last_time_, character, now, folded_names, selected);
    // Set even when nothing matched, so the pause runs from the last key and not from the last
    // match.
    last_time_ = now;
    text_ = std::move(step.text);
    return step.row;
}

void TypeAhead::reset_typeahead() {
    text_.clear();
    last_time_ = 0;
}

}  // namespace quilmo::shell
