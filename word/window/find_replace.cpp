/*
 * Finds, describes and replaces text matches, and keeps the list of recent searches. Finding and
 * replacing share one caseless pattern built from the find text, but its matches are byte offsets
 * in UTF-8: find_in_text converts them into character positions, while replace_all_matches cuts
 * the UTF-8 text directly. An empty pattern or no match comes back as a status. The functions hold
 * no state, so the caller passes in the cursor and the history and keeps what is returned.
 */
#include "word/window/find_replace.h"

#include <algorithm>

#include "base/regex.h"
#include "base/text.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace {

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) base::append_utf8(out, c);
    return out;
}

// Characters in text[from, to), counting lead bytes of valid UTF-8.
size_t characters_between(std::string_view text, size_t from, size_t to) {
    // Continuation bytes have the form 10xxxxxx, so "é" (C3 A9) adds one, not two.
    size_t n = 0;
    for (size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

std::optional<base::Regex> find_pattern(std::string_view find_text) {
    const std::string source = find_replace_regex_source(find_text);
    if (source.empty()) return std::nullopt;
    return base::Regex(source, {.caseless = true});
}

template <typename R>
R refusal(FindStatus status) {
    R result;
    result.status = status;
    return result;
}

}  // namespace

FindResult find_in_text(std::u32string_view text, std::string_view find_text, size_t cursor,
                        bool forward, bool include_current) {
    const auto pattern = find_pattern(find_text);
    if (!pattern) return refusal<FindResult>(FindStatus::empty_find_text);
    const std::string subject = to_utf8(text);
    const std::vector<base::Regex::Match> matches = pattern->find_all(subject);
    if (matches.empty()) return refusal<FindResult>(FindStatus::not_found);

    // Each match's start and length in characters, walking the text once.
    std::vector<std::pair<size_t, size_t>> found;
    found.reserve(matches.size());
    size_t byte = 0;
    size_t chars = 0;
    for (const auto& m : matches) {
        // The count runs from the previous match's start, not its end, so that match's own
        // characters are included. For "a" in "éa a" the matches start at bytes 2 and 4; the first
        // gives 1, the second 1 + 2 = 3.
        chars += characters_between(subject, byte, m.start);
        found.emplace_back(chars, characters_between(subject, m.start, m.end));
        byte = m.start;
    }

    const std::pair<size_t, size_t>* chosen = nullptr;
    if (forward) {
        // With matches at 2 and 7 and the cursor at 2, a plain search goes to 7 and one including
        // the current goes to 2; a plain search from 7 wraps to 2.
        const size_t from = include_current ? cursor : cursor + 1;
        for (const auto& f : found)
            if (f.first >= from) {
                chosen = &f;
                break;
            }
        if (!chosen) chosen = &found.front();
    } else {
        if (include_current) {
            chosen = &found.back();
        } else {
            // Matches are in ascending order, so the last assignment leaves the nearest one before
            // the cursor.
            for (const auto& f : found)
                if (f.first < cursor) chosen = &f;
            if (!chosen) chosen = &found.back();
        }
    }
    return {FindStatus::found, chosen->first, chosen->second};
}

std::string found_line_message(std::u32string_view text, size_t position, size_t limit,
                               std::optional<size_t> line_number) {
    position = std::min(position, text.size());
    size_t start = position;
    while (start > 0 && text[start - 1] != U'\n') --start;
    // A position on a line feed belongs to the line it ends, since the search finds that same
    // character.
    size_t end = text.find(U'\n', position);
    if (end == std::u32string_view::npos) end = text.size();

    // White space runs as one space, trimmed.
    std::u32string line;
    bool pending_space = false;
    for (size_t i = start; i < end; ++i) {
        const char32_t c = text[i];
        if (c == U'\r' || base::is_python_space(c)) {
            // A space is owed only once the line has text, which drops leading white space; one
            // still owed at the end is never written.
            pending_space = !line.empty();
            continue;
        }
        if (pending_space) line.push_back(U' ');
        pending_space = false;
        line.push_back(c);
    }
    if (line.empty()) {
        line = U"blank line";
    } else if (line.size() > limit) {
        // At the limit of 180, a line of 181 characters keeps 177 and gains three dots.
        line.resize(limit > 3 ? limit - 3 : 0);
        while (!line.empty() && base::is_python_space(line.back())) line.pop_back();
        line += U"...";
    }
    const size_t number =
        line_number
            ? *line_number
            : static_cast<size_t>(std::count(text.begin(), text.begin() + position, U'\n')) + 1;
    return "Found on line " + std::to_string(number) + ": " + to_utf8(line);
}

ReplaceResult replace_all_matches(std::string_view text, std::string_view find_text,
                                  std::string_view replacement) {
    const auto pattern = find_pattern(find_text);
    if (!pattern) return refusal<ReplaceResult>(FindStatus::empty_find_text);
    const std::vector<base::Regex::Match> matches = pattern->find_all(text);
    if (matches.empty()) return refusal<ReplaceResult>(FindStatus::not_found);
    const std::string with = expand_find_replace_replacement(replacement, text);
    ReplaceResult result;
    result.status = FindStatus::found;
    result.count = matches.size();
    result.text.reserve(text.size());
    size_t last = 0;
    for (const auto& m : matches) {
        // Copies the gap since the previous match, then the replacement; text just inserted is
        // never searched again.
        result.text.append(text.substr(last, m.start - last));
        result.text += with;
        last = m.end;
    }
    result.text.append(text.substr(last));
    return result;
}

std::string replaced_message(size_t count) {
    return "Replaced " + std::to_string(count) + " occurrences";
}

std::vector<std::string> add_find_history(std::vector<std::string> history, std::string_view text) {
    const std::string entry = base::python_strip(text);
    if (entry.empty()) return history;
    // Folded keys are compared but the entry keeps its typed spelling, so "Cat" takes the place of
    // "cat".
    const std::string key = base::casefold(entry);
    std::erase_if(history, [&](const std::string& old) { return base::casefold(old) == key; });
    history.insert(history.begin(), entry);
    if (history.size() > FIND_HISTORY_LIMIT) history.resize(FIND_HISTORY_LIMIT);
    return history;
}

}  // namespace quilmo::word
