/*
 * Steps through the document text by character class to find where word and line selections,
 * deletions and lookups begin and end. The selection and deletion functions split text into white
 * space, word characters and punctuation, while the lookups use the narrower word_pattern_matches:
 * "café" is deleted whole but matched as "caf". The extend functions keep their progress in the
 * caller's SelectionAnchors, and each clears the other's pair, so word and line moves do not mix
 * their anchors. Everything else depends on its arguments alone.
 */
#include "word/window/word_selection.h"

#include <algorithm>

#include <unicode/uchar.h>

namespace quilmo::word {

namespace {

// Whatever is neither white space nor a word character, so after white space is skipped one of the
// two run loops can always advance unless the text has ended.
bool is_punctuation(char32_t c) { return !is_white_space(c) && !delete_word_char(c); }

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_apostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }

// What a regular expression's word boundary counts as a word character.
bool is_regex_word_char(char32_t c) { return c == U'_' || u_isalnum(static_cast<UChar32>(c)); }

char32_t lower_ascii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// Digits, then st, nd, rd or th in either case, with no word character following. "21st" at 0 ends
// at 4; "21sty" fails here, and the pattern scan later picks up "sty" as letters. The suffix is
// not checked against the number, so "21th" matches too.
std::optional<std::size_t> ordinal_end(TextView text, std::size_t at) {
    std::size_t p = at;
    while (p < text.size() && u_isdigit(static_cast<UChar32>(text[p]))) ++p;
    // Two characters must remain before the suffix is read.
    if (p == at || p + 2 > text.size()) return std::nullopt;
    const char32_t a = lower_ascii(text[p]), b = lower_ascii(text[p + 1]);
    const bool suffix = (a == U's' && b == U't') || (a == U'n' && b == U'd') ||
                        (a == U'r' && b == U'd') || (a == U't' && b == U'h');
    if (!suffix) return std::nullopt;
    const std::size_t end = p + 2;
    if (end < text.size() && is_regex_word_char(text[end])) return std::nullopt;
    return end;
}

// "don't" is taken whole, but only one apostrophe is accepted, so "rock'n'roll" yields "rock'n"
// and then "roll".
std::optional<std::size_t> letters_end(TextView text, std::size_t at) {
    std::size_t p = at;
    while (p < text.size() && is_ascii_letter(text[p])) ++p;
    if (p == at) return std::nullopt;
    // The apostrophe counts only with a letter right after it; in "dogs'" the match ends at 4,
    // before the apostrophe.
    if (p + 1 < text.size() && is_apostrophe(text[p]) && is_ascii_letter(text[p + 1])) {
        p += 1;
        while (p < text.size() && is_ascii_letter(text[p])) ++p;
    }
    return p;
}

}  // namespace

// Tests the Unicode general category. Combining marks belong to neither the letter nor the number
// group, so is_punctuation claims them.
bool delete_word_char(char32_t c) {
    if (c == U'_' || is_apostrophe(c)) return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// White space before the word is passed over first. In "one, two" the stops from 0 are 3, then 5
// (the comma and its space), then 8.
std::size_t next_word_selection_end(TextView text, long position) {
    std::size_t p = clamp_text_position(text, position);
    while (p < text.size() && is_white_space(text[p])) ++p;
    if (p < text.size() && delete_word_char(text[p])) {
        while (p < text.size() && delete_word_char(text[p])) ++p;
    } else {
        while (p < text.size() && is_punctuation(text[p])) ++p;
    }
    if (p < text.size() && (text[p] == U' ' || text[p] == U'\t')) ++p;
    return p;
}

// Mirrors the forward move but keeps no extra space: in "one two" the stops from 7 are 4 and then
// 0.
std::size_t previous_word_selection_start(TextView text, long position) {
    std::size_t p = clamp_text_position(text, position);
    while (p > 0 && is_white_space(text[p - 1])) --p;
    if (p > 0 && delete_word_char(text[p - 1])) {
        while (p > 0 && delete_word_char(text[p - 1])) --p;
    } else {
        while (p > 0 && is_punctuation(text[p - 1])) --p;
    }
    return p;
}

SelectionMove extend_selection_by_word(SelectionAnchors& anchors, TextView text,
                                       const EditorSelection& selection, int direction) {
    // Dropping the line pair makes the next line move start afresh from the caret.
    anchors.line_anchor.reset();
    anchors.line_focus.reset();
    // A new pair is taken when none is stored or nothing is selected; otherwise the old one
    // carries on, which lets a reversed move shrink the selection. In "one two" from caret 0,
    // right gives 4, right again 7, and left goes back to 4, the anchor staying at 0.
    if (!anchors.word_anchor || !anchors.word_focus || selection.empty()) {
        anchors.word_anchor = selection.start;
        anchors.word_focus = selection.caret;
    }
    const long focus = static_cast<long>(*anchors.word_focus);
    const std::size_t target = direction > 0 ? next_word_selection_end(text, focus)
                                             : previous_word_selection_start(text, focus);
    anchors.word_focus = target;
    // The stored anchor may come from a longer text, so it is cut to the present length.
    return {std::min(*anchors.word_anchor, text.size()), target};
}

SelectionMove extend_selection_by_line(SelectionAnchors& anchors, TextView text,
                                       const EditorSelection& selection, int direction) {
    if (!anchors.line_anchor || !anchors.line_focus || selection.empty()) {
        anchors.line_anchor = selection.caret;
        anchors.line_focus = selection.caret;
    }
    const std::size_t focus = std::min(*anchors.line_focus, text.size());
    const LineBounds line = line_bounds_at_position(text, static_cast<long>(focus));
    std::size_t target = 0;
    // Going down first reaches the end of the current line and only then enters the next. In
    // "ab\n\ncd" from caret 0 the targets are 2, 4 and 6.
    if (direction > 0) {
        if (focus < line.end) {
            target = line.end;
        } else if (line.end < text.size()) {
            const std::size_t next_start =
                position_after_line_break(text, static_cast<long>(line.end));
            const LineBounds next = line_bounds_at_position(text, static_cast<long>(next_start));
            target = next.end;
            // An empty line has no characters to select, so its line break is taken as well.
            if (next.end == next.start)
                target = position_after_line_break(text, static_cast<long>(next.end));
        } else {
            target = text.size();
        }
    } else {
        // Going up first returns to the start of the current line, and from there to the line
        // above. At the very start of the text the target stays 0.
        if (focus > line.start) {
            target = line.start;
        } else if (line.start > 0) {
            const std::size_t previous_end =
                position_before_line_break(text, static_cast<long>(line.start));
            target = line_bounds_at_position(text, static_cast<long>(previous_end) - 1).start;
        }
    }
    anchors.line_focus = target;
    // Clearing the word pair makes a later word move start from the selection the editor then has.
    anchors.word_anchor.reset();
    anchors.word_focus.reset();
    return {std::min(*anchors.line_anchor, text.size()), target};
}

// Unlike the selection move, this takes all the white space after the word: from 0 in "one  two"
// the range is {0, 5}.
LineBounds next_word_delete_range(TextView text, const EditorSelection& selection) {
    if (!selection.empty()) return {selection.start, selection.end};
    const std::size_t start = std::min(selection.caret, text.size());
    std::size_t p = start;
    while (p < text.size() && is_white_space(text[p])) ++p;
    if (p < text.size() && delete_word_char(text[p])) {
        while (p < text.size() && delete_word_char(text[p])) ++p;
    } else {
        while (p < text.size() && is_punctuation(text[p])) ++p;
    }
    while (p < text.size() && is_white_space(text[p])) ++p;
    return {start, p};
}

// White space before the caret goes together with the word before it: from 9 in "one two  " the
// range is {4, 9}.
LineBounds previous_word_delete_range(TextView text, const EditorSelection& selection) {
    if (!selection.empty()) return {selection.start, selection.end};
    const std::size_t end = std::min(selection.caret, text.size());
    std::size_t p = end;
    while (p > 0 && is_white_space(text[p - 1])) --p;
    if (p > 0 && delete_word_char(text[p - 1])) {
        while (p > 0 && delete_word_char(text[p - 1])) --p;
    } else {
        while (p > 0 && is_punctuation(text[p - 1])) --p;
    }
    return {p, end};
}

LineBounds clean_delete_selection_range(TextView text, long start, long end) {
    const LineBounds unchanged{static_cast<std::size_t>(std::max(0L, start)),
                               static_cast<std::size_t>(std::max(0L, end))};
    const LineBounds line = line_bounds_at_position(text, start);
    if (start < 0 || static_cast<std::size_t>(start) != line.start) return unchanged;
    // The last line has no break after it to take.
    if (line.end >= text.size()) return unchanged;
    const std::size_t after = position_after_line_break(text, static_cast<long>(line.end));
    // The end may lie anywhere from the line's last character to just past its break: in "ab\ncd"
    // the selection 0 to 2 becomes {0, 3}, while 0 to 1 stays as it is. The sign test must come
    // before the cast, which would make a negative end huge.
    if (end >= 0 && static_cast<std::size_t>(end) >= line.end &&
        static_cast<std::size_t>(end) <= after)
        return {line.start, after};
    return unchanged;
}

std::vector<WordMatch> word_pattern_matches(TextView text) {
    std::vector<WordMatch> matches;
    // Both matchers return an end beyond i, so the scan moves forward and matches do not overlap.
    for (std::size_t i = 0; i < text.size();) {
        std::optional<std::size_t> end = ordinal_end(text, i);
        if (!end) end = letters_end(text, i);
        if (end) {
            matches.push_back({i, *end});
            i = *end;
        } else {
            ++i;
        }
    }
    return matches;
}

WordAt word_at_or_after_position(TextView text, long position) {
    const std::size_t at = clamp_text_position(text, position);
    const std::vector<WordMatch> matches = word_pattern_matches(text);
    const WordMatch* before = nullptr;
    // Relies on the matches being in text order. In "one two" position 3 gives "two", since a word
    // ending exactly at the position does not hold it.
    for (const WordMatch& m : matches) {
        if (m.start >= at || (m.start < at && m.end > at))
            return {Text(text.substr(m.start, m.end - m.start)), static_cast<long>(m.start)};
        before = &m;
    }
    if (before)
        return {Text(text.substr(before->start, before->end - before->start)),
                static_cast<long>(before->start)};
    return {};
}

WordScope word_scope_for_chatgpt_tools(TextView text, const EditorSelection& selection) {
    if (!selection.empty()) {
        const std::size_t start = std::min(selection.start, text.size());
        // std::clamp needs its lower bound no greater than the upper, which the cut of start above
        // ensures.
        const std::size_t end = std::clamp(selection.end, start, text.size());
        return {strip_white_space(text.substr(start, end - start)), static_cast<long>(start),
                static_cast<long>(end)};
    }
    const std::size_t caret = std::min(selection.caret, text.size());
    const std::vector<WordMatch> matches = word_pattern_matches(text);
    const auto scope = [&](const WordMatch& m) {
        return WordScope{Text(text.substr(m.start, m.end - m.start)), static_cast<long>(m.start),
                         static_cast<long>(m.end)};
    };
    // The end is included here, so caret 3 in "one two" gives "one", where
    // word_at_or_after_position gives "two".
    for (const WordMatch& m : matches)
        if (m.start <= caret && m.end >= caret) return scope(m);
    for (const WordMatch& m : matches)
        if (m.start > caret) return scope(m);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        if (it->end <= caret) return scope(*it);
    return {};
}

}  // namespace quilmo::word
