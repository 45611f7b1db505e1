/*
 * Decides whether the word just finished before the caret deserves a spelling alert, and maintains
 * the personal word list on disk. The alert path finds the last completed word, asks the
 * dictionary, and only for an unknown word tests whether it stands in a link, an address, code or
 * a line that looks like markup. Failures on that path mean no alert, so typing is not disturbed
 * by a missing dictionary. Adding and removing personal words normalise the word in the same way
 * and hold a lock file beside the list while they read and change it.
 */
#include "word/window/live_spelling.h"

#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <vector>

#include <unicode/uchar.h>

#include <quilmo/platform/paths.h>
#include "base/file_lock.h"
#include "base/files.h"
#include "base/regex.h"
#include "shell/spell_session.h"
#include "word/engine/markdown_support.h"

namespace fs = std::filesystem;

namespace quilmo::word {

namespace {

// The four runs of printable ASCII that are neither letters, digits nor the space. Typographic
// quotes and dashes lie outside them.
bool ascii_punctuation(char32_t c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}

// ICU classifies the character, so accented and non-Latin letters count as well; only name_start
// refuses digits.
bool name_char(char32_t c) { return c == U'_' || u_isalnum(static_cast<UChar32>(c)); }
bool name_start(char32_t c) { return c == U'_' || u_isalpha(static_cast<UChar32>(c)); }

// Ranges are half-open and must be sorted by start, since the loop stops at the first one beyond
// the position. For {2, 5}, position 4 is inside and 5 is not.
bool in_ranges(const std::vector<TextRange>& ranges, std::size_t position) {
    for (const auto& [start, end] : ranges) {
        if (start > position) break;
        if (position < end) return true;
    }
    return false;
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(first, last - first + 1));
}

}  // namespace

fs::path spell_check_data_folder() { return platform::map_windows_path(SPELL_CHECK_DATA_FOLDER); }

fs::path shared_personal_words_file() {
    return shell::personal_words_path(spell_check_data_folder());
}

std::string spell_check_language() {
    const auto settings = shell::load_spell_settings(spell_check_data_folder());
    std::string language;
    if (const auto it = settings.find("language"); it != settings.end() && it->is_string())
        language = trimmed(it->get<std::string>());
    // The lower-cased copy serves only the comparison with "auto"; a real language name is
    // returned in its stored case. A blank, missing or non-string setting counts as "auto".
    std::string folded = language;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded.empty() || folded == "auto") return shell::default_dictionary_for_region();
    return language;
}

Text completed_word_before_position(TextView text, long position) {
    const auto match = completed_word_match_before_position(text, position);
    return match ? Text(text.substr(match->start, match->end - match->start)) : Text();
}

// A word counts as completed only if nothing but white space and ASCII punctuation lies between it
// and the position: in "teh, " the comma and the space are passed over and "teh" is found.
std::optional<WordMatch> completed_word_match_before_position(TextView text, long position) {
    const std::size_t at = clamp_text_position(text, position);
    // Only the last match before the position counts; look back a line's worth
    // at most first, the whole text when that holds none.
    std::size_t from = at;
    // Stops on the second break back, so the window covers the current line and the one before: at
    // the end of "one\ntwo\nthree " it starts at index 3. CR LF uses up both breaks.
    for (int breaks = 0; from > 0 && breaks < 2; --from)
        if (is_line_break(text[from - 1])) ++breaks;
    std::optional<WordMatch> last;
    // Runs at most twice, first over the short window and then from 0. The window start is added
    // back because the matches count from the slice.
    for (std::size_t window = from;; window = 0) {
        for (const WordMatch& m : word_pattern_matches(text.substr(window, at - window)))
            last = WordMatch{m.start + window, m.end + window};
        if (last || window == 0) break;
    }
    if (!last) return std::nullopt;
    for (std::size_t i = last->end; i < at; ++i)
        if (!is_white_space(text[i]) && !ascii_punctuation(text[i])) return std::nullopt;
    return last;
}

// Tests only the shape, digits followed by exactly two letters of an ordinal ending: "21st" has 2
// digits and size 4 and passes, while "st" and "21sts" do not.
bool is_ordinal_word(TextView word) {
    std::size_t digits = 0;
    while (digits < word.size() && word[digits] >= U'0' && word[digits] <= U'9') ++digits;
    if (digits == 0 || word.size() != digits + 2) return false;
    Text ending(word.substr(digits));
    for (char32_t& c : ending)
        if (c >= U'A' && c <= U'Z') c += 32;
    return ending == U"st" || ending == U"nd" || ending == U"rd" || ending == U"th";
}

bool live_spell_position_is_in_url_or_email(TextView text, long position) {
    // Neither kind of address spans white space, so the position's line holds it.
    const std::size_t at = clamp_text_position(text, position);
    const LineBounds line = line_bounds_at_position(text, static_cast<long>(at));
    const auto ranges =
        url_or_email_ranges(to_utf8(text.substr(line.start, line.end - line.start)));
    return in_ranges(ranges, at - line.start);
}

bool live_spell_position_is_in_markdown_code(TextView text, long position) {
    const std::size_t at = clamp_text_position(text, position);
    // Every space typed runs this over the text before the caret: the backticks are
    // found with wmemchr (wchar_t is UTF-32 here), which skips prose quickly.
    static_assert(sizeof(wchar_t) == sizeof(char32_t));
    const auto* data = reinterpret_cast<const wchar_t*>(text.data());
    std::size_t fences = 0;
    // Counts fences that lie wholly before the position. A fence must begin its line, so an
    // indented one is not counted, and i + 3 <= at also keeps the two look-ahead reads inside the
    // text.
    for (std::size_t i = 0; i < at;) {
        const wchar_t* tick = std::wmemchr(data + i, L'`', at - i);
        if (!tick) break;
        i = static_cast<std::size_t>(tick - data);
        if ((i == 0 || is_line_break(text[i - 1])) && i + 3 <= at && text[i + 1] == U'`' &&
            text[i + 2] == U'`') {
            ++fences;
            // Stepping over all three keeps a longer run of backticks one fence, because its
            // fourth is no longer at a line start.
            i += 3;
        } else {
            ++i;
        }
    }
    // Fences open and close in turn, so an odd count means the last one is still open.
    if (fences % 2 == 1) return true;
    std::size_t line_start = at;
    while (line_start > 0 && !is_line_break(text[line_start - 1])) --line_start;
    // Only the position's own line counts, so inline code running over a break is not seen. "use
    // `foo " holds one backtick and is inside; "`foo` bar" holds two and is outside.
    std::size_t ticks = 0;
    for (std::size_t i = line_start; i < at; ++i)
        if (text[i] == U'`') ++ticks;
    return ticks % 2 == 1;
}

namespace {

// In "a\n  \nb" the break at 4 walks back over the spaces to the break at 1, so a blank line ends
// there.
bool blank_line_ends_at(TextView text, std::size_t i) {
    // Whether a blank line ends at the break at i (only white space back to the
    // break before it).
    std::size_t j = i;
    while (j > 0 && !is_line_break(text[j - 1]) && is_white_space(text[j - 1])) --j;
    // A blank first line has no break before it and does not count; paragraph_around then simply
    // runs on to the start of the text.
    if (j == 0) return false;
    if (!is_line_break(text[j - 1])) return false;
    // CR LF is one break.
    return !(text[j - 1] == U'\r' && j == i && text[i] == U'\n');
}

// The paragraph around the position: from after the blank line before it to the
// blank line after it. A Markdown link never runs over a blank line.
LineBounds paragraph_around(TextView text, std::size_t at) {
    // For "a\n\nb", position 3 gives 3 to 4 and position 0 gives 0 to 2: the end stops on the
    // break that closes the blank line.
    std::size_t start = at;
    while (start > 0 && !(is_line_break(text[start - 1]) && blank_line_ends_at(text, start - 1)))
        --start;
    std::size_t end = at;
    while (end < text.size() && !(is_line_break(text[end]) && blank_line_ends_at(text, end))) ++end;
    return {start, end};
}

}  // namespace

// The tests run in order and the first hit decides. The offset counts from the start of the line
// and matters only to tests 2 and 8; the others judge the line as a whole.
bool live_spell_line_is_code_or_markup(TextView line, long offset) {
    const Text stripped = strip_white_space(line);
    if (stripped.empty()) return false;
    const std::size_t at = clamp_text_position(line, offset);
    const std::string utf8 = to_utf8(line);

    // 1. Markup openings.
    std::string lower = to_utf8(stripped);
    // Only ASCII openings are compared, and as prefixes, so "<DIV" matches and "<p" also takes
    // "<pre".
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* opening : {"<?php", "<?=", "<!", "</", "<html", "<head", "<body", "<div",
                                "<span", "<p", "<a ", "<script", "<style"})
        if (lower.rfind(opening, 0) == 0) return true;

    // 2. Inside an unfinished tag.
    auto last_at_or_before = [&](char32_t c) -> long {
        // A caret at the line's end equals line.size(), so the search begins at the last
        // character. The result -1 loses against any position found.
        for (long i = static_cast<long>(std::min(at, line.size() ? line.size() - 1 : 0)); i >= 0;
             --i)
            if (i < static_cast<long>(line.size()) && line[i] == c) return i;
        return -1;
    };
    auto follows = [&](char32_t c) { return line.find(c, at) != TextView::npos; };
    // In "see <img src=x> now" at 9, the last "<" is at 4, no ">" precedes and one follows at 14,
    // so this is inside. Requiring the later ">" keeps "3 < 4 apples" checkable.
    if (last_at_or_before(U'<') > last_at_or_before(U'>') && follows(U'>')) return true;

    // 3. Code-like first character.
    if (TextView(U"<>{}/\\;#@$").find(stripped.front()) != TextView::npos) return true;

    // 4. A block line with a keyword.
    std::size_t end = line.size();
    while (end > 0 && is_white_space(line[end - 1])) --end;
    // Ending and keyword are both required: "return x;" is code, while "we waited;" stays prose.
    if (end > 0 && (line[end - 1] == U'{' || line[end - 1] == U'}' || line[end - 1] == U';')) {
        static const base::Regex keywords(
            R"(\b(?:function|class|if|else|for|while|return|var|let|const|echo|public|private|protected)\b)");
        if (keywords.search(utf8)) return true;
    }

    // 5. Variables, calls and operators.
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == U'$' && name_start(line[i + 1])) return true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Looks back over white space for a name that holds a letter or an underscore. "print (x"
        // counts as a call, and so does "apples (red)"; in "2024 (" the name is all digits and
        // does not.
        if (line[i] != U'(') continue;
        std::size_t j = i;
        while (j > 0 && is_white_space(line[j - 1])) --j;
        bool letter = false;
        while (j > 0 && name_char(line[j - 1])) letter |= name_start(line[--j]);
        if (letter) return true;
    }
    for (const char* op : {"=>", "::", "->", "==", "!=", "<=", ">="})
        if (utf8.find(op) != std::string::npos) return true;

    // 6. A Markdown table divider.
    static const base::Regex divider(R"(\s*\|?\s*:?-{3,}:?\s*(?:\|\s*:?-{3,}:?\s*)+\|?\s*)");
    // The whole line must match and needs at least two cells: "| --- | :---: |" is a divider, a
    // lone "---" is not.
    if (divider.full_match(utf8)) return true;

    // 7. Indented code.
    if (!line.empty() && line.front() == U'\t') return true;
    // A leading tab was enough above; otherwise four white space characters are needed, and three
    // still leave prose.
    std::size_t indent = 0;
    while (indent < line.size() && is_white_space(line[indent])) ++indent;
    if (indent >= 4 && indent < line.size()) return true;

    // 8. Inside a link's parentheses.
    if (!markdown_link_ranges(utf8).empty() && last_at_or_before(U'(') > last_at_or_before(U']') &&
        follows(U')'))
        return true;
    return false;
}

// Returns true when an unknown word should raise no alert. A negative word_start means the word's
// start is unknown, and only the caret is tested.
bool live_spell_should_skip_word(TextView text, long position, bool markdown, long word_start) {
    const std::size_t at = clamp_text_position(text, position);
    // The caret stands after the space, past an address or link the word ended, so
    // the word's own start is tested too.
    std::vector<std::size_t> places{at};
    if (word_start >= 0) places.push_back(clamp_text_position(text, word_start));
    for (std::size_t place : places) {
        if (markdown) {
            // The link search gets one paragraph instead of the whole text, and the place is
            // shifted to count from that paragraph's start.
            const LineBounds paragraph = paragraph_around(text, place);
            const auto links = markdown_link_ranges(
                to_utf8(text.substr(paragraph.start, paragraph.end - paragraph.start)));
            if (in_ranges(links, place - paragraph.start)) return true;
        }
        if (live_spell_position_is_in_url_or_email(text, static_cast<long>(place))) return true;
    }
    // The code and line tests use the caret alone; the word's start served only the link and
    // address tests.
    if (live_spell_position_is_in_markdown_code(text, static_cast<long>(at))) return true;
    const LineBounds line = line_bounds_at_position(text, static_cast<long>(at));
    const TextView line_text = text.substr(line.start, line.end - line.start);
    return live_spell_line_is_code_or_markup(line_text, static_cast<long>(at - line.start));
}

// False also stands for "cannot tell": no dictionary, an ordinal, or a look-up that throws.
bool live_spell_word_is_misspelled(const shell::SpellDictionary* dictionary,
                                   const std::string& word) {
    if (!dictionary || is_ordinal_word(to_text(word))) return false;
    try {
        return !dictionary->check(shell::dictionary_lookup_word(word));
    } catch (const std::exception&) {
        return false;
    }
}

bool live_spell_alert_due(TextView text, std::size_t caret, bool markdown,
                          const shell::SpellDictionary* dictionary) {
    const auto match = completed_word_match_before_position(text, static_cast<long>(caret));
    if (!match) return false;
    // The dictionary's look-up is cheap and mostly finds the word; the skip rules
    // read the text around the caret (a fence count reads all before it), so they
    // run only for a word it does not know.
    if (!live_spell_word_is_misspelled(
            dictionary, to_utf8(text.substr(match->start, match->end - match->start))))
        return false;
    return !live_spell_should_skip_word(text, static_cast<long>(caret), markdown,
                                        static_cast<long>(match->start));
}

// Returns the position itself when it is not on a letter. Apostrophes end the run: in "don't",
// position 2 gives 0 and position 4 gives 4.
std::size_t word_start_at_or_before_position(TextView text, long position) {
    std::size_t at = clamp_text_position(text, position);
    auto letter = [&](std::size_t i) { return u_isalpha(static_cast<UChar32>(text[i])) != 0; };
    if (at == text.size() || !letter(at)) return at;
    while (at > 0 && letter(at - 1)) --at;
    return at;
}

std::string spelling_navigation_target(int key_code, int unicode, std::optional<long> raw_key_code,
                                       bool shift) {
    // GDK's key values of the two keys stand where the other system has its own codes.
    constexpr long SEMICOLON_KEY = 0x3b, APOSTROPHE_KEY = 0x27;
    // An absent raw key code equals none of the values, so it never matches. The shifted
    // characters are accepted too, but only `shift` picks the direction; an empty result means
    // neither key.
    const bool semicolon = key_code == ';' || key_code == ':' || unicode == ';' || unicode == ':' ||
                           raw_key_code == SEMICOLON_KEY || raw_key_code == ':';
    const bool apostrophe = key_code == '\'' || key_code == '"' || unicode == '\'' ||
                            unicode == '"' || raw_key_code == APOSTROPHE_KEY || raw_key_code == '"';
    if (semicolon) return shift ? "first" : "next";
    if (apostrophe) return shift ? "last" : "previous";
    return {};
}

namespace {

// The single match must cover the whole text, so extra characters around a word fail as surely as
// a second word does.
bool is_one_word(TextView word) {
    const auto matches = word_pattern_matches(word);
    return matches.size() == 1 && matches[0].start == 0 && matches[0].end == word.size();
}

}  // namespace

Text word_for_dictionary_add(TextView text, const EditorSelection& selection) {
    if (!selection.empty()) {
        const Text picked = strip_white_space(text.substr(
            std::min(selection.start, text.size()),
            std::min(selection.end, text.size()) - std::min(selection.start, text.size())));
        // A selection that is not exactly one word gives an empty result; it does not fall back to
        // the word at the caret.
        return is_one_word(picked) ? picked : Text();
    }
    const WordScope scope = word_scope_for_chatgpt_tools(text, selection);
    if (scope.start < 0 || !is_one_word(scope.text)) return {};
    return scope.text;
}

// Adding and removing both pass through here, so the same input is sought in the form in which it
// was stored.
std::string normalized_dictionary_word(const std::string& word) {
    return shell::dictionary_lookup_word(trimmed(word));
}

// The lock is a sibling file ("words.txt.lock" for "words.txt"), so the list itself can be
// appended to or replaced while the lock is held.
fs::path personal_words_lock_file(const fs::path& list) { return list.string() + ".lock"; }

namespace {

// Returns false when the list cannot be opened or read. Blank lines are kept, and a last line
// without a line end is read too.
bool read_lines(const fs::path& list, std::vector<std::string>& lines) {
    std::ifstream in(list, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    std::string text = buffer.str();
    // Left in place, the UTF-8 byte order mark would stick to the first word, which would then
    // never compare equal.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::string line;
    std::istringstream stream(text);
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

}  // namespace

// True means the word is in the list, whether written now or already there. False covers an empty
// word and any failure to make the folder, lock, open or write.
bool append_personal_word(const fs::path& list, const std::string& word) {
    const std::string normal = normalized_dictionary_word(word);
    if (normal.empty()) return false;
    try {
        std::error_code ec;
        // The folder must exist first, because the lock file is created in it too.
        if (list.has_parent_path()) fs::create_directories(list.parent_path(), ec);
        if (ec) return false;
        // Held until the function returns, so no other holder of this lock can add the same word
        // between the duplicate test and the append.
        base::FileLock lock(personal_words_lock_file(list));
        std::vector<std::string> lines;
        // The result is ignored because a missing list simply has no words yet; the append below
        // creates it.
        read_lines(list, lines);
        for (const std::string& line : lines)
            if (line == normal) return true;
        // If the file ends in "cat" without a line end, appending "dog" would give "catdog", so
        // the entry becomes "\ndog\n". The size test avoids seeking before the start of an empty
        // file.
        bool needs_line_end = false;
        {
            std::ifstream in(list, std::ios::binary | std::ios::ate);
            if (in && in.tellg() > 0) {
                in.seekg(-1, std::ios::end);
                needs_line_end = in.get() != '\n';
            }
        }
        const std::string entry = (needs_line_end ? "\n" : "") + normal + "\n";
        std::FILE* out = std::fopen(list.c_str(), "ab");
        if (!out) return false;
        const bool written = std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
        // fclose stands first so that it runs even after a short write, and because buffered bytes
        // may fail only when they are flushed there.
        return std::fclose(out) == 0 && written;
    } catch (const std::exception&) {
        return false;
    }
}

PersonalWordRemoval remove_personal_word(const fs::path& list, const std::string& word) {
    const std::string normal = normalized_dictionary_word(word);
    if (normal.empty()) return PersonalWordRemoval::not_listed;
    try {
        base::FileLock lock(personal_words_lock_file(list));
        std::vector<std::string> lines;
        if (!read_lines(list, lines)) return PersonalWordRemoval::not_listed;
        // Lines are compared by dictionary key, not by exact spelling, and every line with the
        // same key is dropped, duplicates included.
        const std::string key = shell::dictionary_key(normal);
        std::string kept;
        bool dropped = false;
        for (const std::string& line : lines) {
            if (shell::dictionary_key(trimmed(line)) == key) {
                dropped = true;
                continue;
            }
            kept += line;
            kept += '\n';
        }
        // Without a match the file is not rewritten at all.
        if (!dropped) return PersonalWordRemoval::not_listed;
        // Trailing blank lines shrink to one line end; if the last word was removed, an empty file
        // is written.
        while (!kept.empty() && std::isspace(static_cast<unsigned char>(kept.back())))
            kept.pop_back();
        if (!kept.empty()) kept += '\n';
        // Through the write road: another program reading the list meanwhile sees the
        // old or the new one whole, and what a kill leaves is swept at the next start.
        base::atomic_write_file(list, kept);
        return PersonalWordRemoval::removed;
    } catch (const std::exception&) {
        return PersonalWordRemoval::failed;
    }
}

}  // namespace quilmo::word
