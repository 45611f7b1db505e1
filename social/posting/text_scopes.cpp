/*
 * Works out ranges in a string of code points by two notions of a word. text_words scans for runs
 * of ASCII letters and word_scope chooses from its result, while next_word_deletion and
 * word_at_or_after split on white space alone, so digits and punctuation belong to their runs.
 * Nothing is kept between calls, and positions past the end are clamped to the text's length
 * first.
 */
#include "social/posting/text_scopes.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "base/text.h"

namespace quilmo::social {

namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_apostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }
// What a word may not touch: a digit or a letter of any script.
bool blocks_word(char32_t c) { return (c >= '0' && c <= '9') || u_isalpha(UChar32(c)); }
bool is_space(char32_t c) { return base::is_python_space(c); }

}  // namespace

std::vector<TextRange> text_words(std::u32string_view text) {
    std::vector<TextRange> words;
    const std::size_t n = text.size();
    auto free_at = [&](std::size_t i) { return i >= n || !blocks_word(text[i]); };
    for (std::size_t i = 0; i < n;) {
        // In "3rd" the r is refused because of the 3 and the d because of the r, so no part of it
        // is listed.
        if (!is_ascii_letter(text[i]) || (i > 0 && blocks_word(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && is_ascii_letter(text[end])) ++end;
        // "don't" ends its first run at 3 and its longer one at 5, giving {0, 5}. In "don't5" the
        // longer form touches the digit, so the shorter {0, 3} is listed.
        if (end + 1 < n && is_apostrophe(text[end]) && is_ascii_letter(text[end + 1])) {
            std::size_t longer = end + 1;
            while (longer < n && is_ascii_letter(text[longer])) ++longer;
            if (free_at(longer)) {
                words.push_back({i, longer});
                i = longer;
                continue;
            }
        }
        if (free_at(end)) words.push_back({i, end});
        i = end;
    }
    return words;
}

std::optional<TextRange> word_scope(std::u32string_view text, std::size_t from, std::size_t to) {
    from = std::min(from, text.size());
    to = std::min(to, text.size());
    if (from > to) std::swap(from, to);
    if (from < to) {
        std::size_t start = from, end = to;
        while (start < end && is_space(text[start])) ++start;
        while (end > start && is_space(text[end - 1])) --end;
        // With " cat " selected from 3 to 8, start is 4 and end 7; the three letters alone give
        // {0, 3}, so {4, 7} is returned.
        const std::u32string_view trimmed = text.substr(start, end - start);
        const std::vector<TextRange> inside = text_words(trimmed);
        if (inside.size() == 1 && inside[0] == TextRange{0, trimmed.size()})
            return TextRange{start, end};
    }
    const std::size_t cursor = to;
    // Words come in ascending order, so the first match is the nearest. In "one two" a cursor at 3
    // takes "two", since the end of "one" is exclusive.
    for (const TextRange& word : text_words(text))
        if ((word.start <= cursor && word.end > cursor) || word.start >= cursor) return word;
    return std::nullopt;
}

TextRange next_word_deletion(std::u32string_view text, std::size_t from, std::size_t to) {
    from = std::min(from, text.size());
    to = std::min(to, text.size());
    if (from > to) std::swap(from, to);
    if (from < to) return {from, to};
    const std::size_t n = text.size();
    std::size_t i = from;
    const bool on_word = i < n && !is_space(text[i]);
    while (i < n && is_space(text[i])) ++i;
    while (i < n && !is_space(text[i])) ++i;
    // In "one two three" a start at 0 removes up to 4, the space included; a start at 3 stops at 7
    // and keeps the space after "two".
    if (on_word)
        while (i < n && is_space(text[i])) ++i;
    return {from, i};
}

std::u32string word_at_or_after(std::u32string_view text, std::size_t position) {
    position = std::min(position, text.size());
    std::size_t i = position;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && !is_space(text[end])) ++end;
        return std::u32string(text.substr(i, end - i));
    }
    // Only white space follows, so the search turns back; a blank text leaves both ends at 0.
    std::size_t end = position;
    while (end > 0 && is_space(text[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !is_space(text[start - 1])) --start;
    return std::u32string(text.substr(start, end - start));
}

}  // namespace quilmo::social
