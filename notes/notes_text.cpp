/*
 * Works on UTF-8 text whose positions and ranges are counted in code points, so functions that
 * need random access unpack it to UTF-32 and pack the result again. Searching rests on a case
 * folding that can turn one character into several. fold_utf8 records which original character
 * each folded one came from, and find_all_folded and FoldedNeedle use that record to refuse
 * matches that cut a character in two; replace_all_folded then splices along the ranges found.
 * Other functions translate editor positions, build file names and decode imported bytes by trying
 * one encoding after another.
 */
#include "notes/notes_text.h"

#include <algorithm>
#include <optional>

#include "base/cp1252.h"
#include "base/files.h"
#include "base/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace quilmo::notes {

namespace {

std::u32string to_code_points(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(base::next_code_point(s, i));
    return out;
}

std::string from_code_points(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) base::append_utf8(out, c);
    return out;
}

bool blank(char32_t c) { return base::is_python_space(c); }

// Strict UTF-16 of either order: unpaired surrogates fail.
std::optional<std::string> decode_utf16(std::string_view bytes, bool little_endian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        // Both bytes were made unsigned first, as a signed char would extend its sign over the
        // other half of the unit. The bytes 41 00 give U+0041 in little-endian order and U+4100 in
        // big-endian order.
        units.push_back(static_cast<char16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b)));
    }
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return std::nullopt;
            // Steps over the low half just checked, which the branch below would otherwise take
            // for an unpaired one.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return base::utf16_to_utf8(units);
}

}  // namespace

std::size_t text_length(std::string_view text) {
    std::size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        base::next_code_point(text, i);
        ++n;
    }
    return n;
}

// Adds the line feeds passed to the code points passed. The loop stops at the end of the text,
// which clamps a position that is too large. In "a\nb" position 2 has passed two code points and
// one line feed, so the result is 3; position 99 gives 4.
std::size_t text_position_to_editor_position(std::string_view text, std::size_t position) {
    std::size_t seen = 0, line_feeds = 0;
    for (size_t i = 0; i < text.size() && seen < position; ++seen) {
        if (base::next_code_point(text, i) == U'\n') ++line_feeds;
    }
    return seen + line_feeds;
}

std::size_t editor_position_to_text_position(std::string_view text, std::size_t editor_position) {
    std::size_t count = 0, position = 0;
    for (size_t i = 0; i < text.size(); ++position) {
        // Tested before the next character is read, so an editor position between the two halves
        // of a line break lands after the break: in "a\nb" both 2 and 3 give text position 2.
        if (count >= editor_position) return position;
        count += base::next_code_point(text, i) == U'\n' ? 2 : 1;
    }
    return position;
}

std::string word_at_or_after(std::string_view text, std::size_t position) {
    const std::u32string s = to_code_points(text);
    position = std::min(position, s.size());
    size_t start = position;
    while (start < s.size() && blank(s[start])) ++start;
    if (start < s.size()) {
        size_t end = start;
        while (end < s.size() && !blank(s[end])) ++end;
        return from_code_points(std::u32string_view(s).substr(start, end - start));
    }
    // Only blanks are left from here on, so the search turns back from the position: in "one two
    // " from 7, end stays at 7 and begin moves to 4, giving "two". A text of blanks alone gives an
    // empty string.
    size_t end = position;
    while (end > 0 && blank(s[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && !blank(s[begin - 1])) --begin;
    return from_code_points(std::u32string_view(s).substr(begin, end - begin));
}

std::pair<std::size_t, std::size_t> next_word_range(std::string_view text, std::size_t position) {
    const std::u32string s = to_code_points(text);
    const size_t start = std::min(position, s.size());
    size_t end = start;
    // Decides which blanks go with the word. From a word, the blanks after it go too: "one two"
    // from 0 gives [0, 4). From a blank, the blanks and the next word go but nothing after them:
    // "one two three" from 3 gives [3, 7).
    const bool on_word = start < s.size() && !blank(s[start]);
    while (end < s.size() && blank(s[end])) ++end;
    while (end < s.size() && !blank(s[end])) ++end;
    if (on_word)
        while (end < s.size() && blank(s[end])) ++end;
    return {start, end};
}

std::string replace_code_points(std::string_view text, std::size_t start, std::size_t end,
                                std::string_view replacement) {
    std::u32string s = to_code_points(text);
    // start is clamped first, since std::clamp needs a lower bound no greater than its upper one.
    // An end before start becomes start, which turns the call into an insertion.
    start = std::min(start, s.size());
    end = std::clamp(end, start, s.size());
    return from_code_points(std::u32string_view(s).substr(0, start)) + std::string(replacement) +
           from_code_points(std::u32string_view(s).substr(end));
}

std::string code_point_slice(std::string_view text, std::size_t start, std::size_t end) {
    const std::u32string s = to_code_points(text);
    start = std::min(start, s.size());
    end = std::clamp(end, start, s.size());
    return from_code_points(std::u32string_view(s).substr(start, end - start));
}

// Works in passes: forbidden characters become blanks, runs of blanks shrink to one, then blanks
// and dots go from both ends. "..a/b: c.." becomes "..a b  c..", then "..a b c..", then "a b c".
// The fallback is returned as given, without these passes.
std::string safe_file_name(std::string_view name, std::string_view fallback) {
    std::u32string s = to_code_points(base::python_strip(name));
    for (char32_t& c : s)
        if (c < 0x20 || std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos)
            c = U' ';
    std::u32string collapsed;
    bool in_space = false;
    for (char32_t c : s) {
        if (blank(c)) {
            in_space = true;
            continue;
        }
        if (in_space && !collapsed.empty()) collapsed.push_back(U' ');
        in_space = false;
        collapsed.push_back(c);
    }
    size_t begin = 0, end = collapsed.size();
    auto trimmed = [](char32_t c) { return c == U' ' || c == U'.'; };
    while (begin < end && trimmed(collapsed[begin])) ++begin;
    while (end > begin && trimmed(collapsed[end - 1])) --end;
    if (begin == end) return std::string(fallback);
    return from_code_points(std::u32string_view(collapsed).substr(begin, end - begin));
}

std::string safe_export_filename(std::string_view title, std::string_view extension) {
    std::string ext = extension.empty() ? ".txt" : std::string(extension);
    if (ext.front() != '.') ext.insert(ext.begin(), '.');
    return safe_file_name(title, "Quilmo Notes Export") + ext;
}

std::filesystem::path unique_path(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status looks at the entry itself and does not follow it, so a link whose target is
    // gone still counts as taken.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
    const std::string stem = path.stem().string(), ext = path.extension().string();
    for (unsigned n = 2;; ++n) {
        std::filesystem::path candidate =
            path.parent_path() / (stem + " " + std::to_string(n) + ext);
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
            return candidate;
    }
}

// Tries the most telling signs first, and a guess that does not decode falls through to the next.
// UTF-8 must come before the code page, because an 8-bit page accepts nearly any bytes: C3 A9
// would pass there as two characters instead of one é.
std::string decode_plain_text(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF" && base::is_valid_utf8(bytes.substr(3)))
        return std::string(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        if (auto text = decode_utf16(bytes.substr(2), true)) return *text;
    if (bytes.substr(0, 2) == "\xFE\xFF")
        if (auto text = decode_utf16(bytes.substr(2), false)) return *text;
    // Without a mark, only NUL bytes tell UTF-16 from UTF-8 or an 8-bit code page.
    size_t even_nuls = 0, odd_nuls = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++(i % 2 == 0 ? even_nuls : odd_nuls);
    // Latin letters in UTF-16 have a zero high byte. Little-endian order puts it second, so "Hi"
    // is 48 00 69 00, with two NULs at odd offsets and none at even ones; big-endian order has
    // them at the even ones. A tie counts as little-endian.
    if (even_nuls + odd_nuls > 0)
        if (auto text = decode_utf16(bytes, odd_nuls >= even_nuls)) return *text;
    if (base::is_valid_utf8(bytes)) return std::string(bytes);
    if (auto text = base::decode_cp1252(bytes)) return *text;
    return base::sanitize_utf8(bytes);
}

std::string read_plain_text_file(const std::filesystem::path& path) {
    return decode_plain_text(base::read_file_bytes(path));
}

std::string normalize_url(std::string_view address) {
    std::string url = base::python_strip(address);
    if (url.empty()) return url;
    auto scheme_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-';
    };
    if (std::isalpha(static_cast<unsigned char>(url[0]))) {
        size_t i = 1;
        while (i < url.size() && scheme_char(url[i])) ++i;
        if (url.compare(i, 3, "://") == 0) return url;
    }
    return "https://" + url;
}

}  // namespace quilmo::notes

namespace quilmo::notes {

namespace {

// The full case folding of one code point (one to three code points) into `out`;
// how many.
int fold_code_point(char32_t c, char32_t out[3]) {
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(c));
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        out[0] = c;
        return 1;
    }
    int count = 0;
    for (int32_t i = 0; i < n && count < 3;) {
        UChar32 cp;
        U16_NEXT(folded, i, n, cp);
        out[count++] = static_cast<char32_t>(cp);
    }
    return count;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The folded text as UTF-8, for a quick first look before the mapped search.
void fold_to_utf8(std::string_view utf8, std::string& out) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Must fold exactly as fold_utf8 does: found_in takes a miss in this form as final, so a
        // difference between the two would lose matches.
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
            ++i;
            continue;
        }
        char32_t folded[3];
        const int n = fold_code_point(base::next_code_point(utf8, i), folded);
        for (int k = 0; k < n; ++k) append_utf8(out, folded[k]);
    }
}

struct Folded {
    // text and source have the same length, and source never decreases. "Straße" folds to
    // "strasse" with source 0 1 2 3 4 4 5.
    std::u32string text;
    std::vector<size_t> source;  // for each folded code point, its code point in the original
};

// Case folding with the original index of every folded code point; ASCII takes a
// short road, the rest ICU's full folding.
void fold_utf8(std::string_view utf8, std::u32string& out, std::vector<size_t>* source) {
    out.clear();
    if (source) source->clear();
    size_t index = 0;
    for (size_t i = 0; i < utf8.size(); ++index) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char32_t>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
            if (source) source->push_back(index);
            ++i;
            continue;
        }
        char32_t folded[3];
        const int n = fold_code_point(base::next_code_point(utf8, i), folded);
        for (int k = 0; k < n; ++k) {
            out.push_back(folded[k]);
            if (source) source->push_back(index);
        }
    }
}

// Combining marks count as word characters, so an e followed by a separate accent does not break a
// word in two.
bool is_word_char(char32_t c) {
    return c == U'_' || u_isalnum(static_cast<UChar32>(c)) ||
           (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

}  // namespace

std::vector<TextMatch> find_all_folded(std::string_view text, std::string_view needle) {
    std::vector<TextMatch> matches;
    Folded haystack;
    fold_utf8(text, haystack.text, &haystack.source);
    std::u32string wanted;
    fold_utf8(needle, wanted, nullptr);
    // An empty needle would be found at every place, and wanted.size() - 1 below would wrap round.
    if (wanted.empty()) return matches;
    size_t from = 0;
    while (from + wanted.size() <= haystack.text.size()) {
        const size_t at = haystack.text.find(wanted, from);
        if (at == std::u32string::npos) break;
        const size_t start = haystack.source[at];
        // The last folded code point of the match gives the end, plus one as ranges are half-open.
        // "ss" in "Straße" is found at folded 4 and 5, both from character 4, so the match is [4,
        // 5).
        const size_t end = haystack.source[at + wanted.size() - 1] + 1;
        // A match that begins or ends inside one character's folding is no match of it.
        const bool starts_clean = at == 0 || haystack.source[at - 1] != start;
        const bool ends_clean = at + wanted.size() == haystack.text.size() ||
                                haystack.source[at + wanted.size()] != end - 1;
        if (starts_clean && ends_clean) {
            matches.push_back({start, end});
            from = at + wanted.size();
        } else {
            // A refused place moves on by one only, so that a match overlapping it is still seen:
            // in "sß" the needle "ss" fails at folded 0, which ends inside ß, and fits at 1.
            from = at + 1;
        }
    }
    return matches;
}

// Keeps the needle as folded code points for the mapped search and as UTF-8 for the byte searches,
// so found_in has only the text left to fold. ascii_ is judged after folding.
FoldedNeedle::FoldedNeedle(std::string_view needle) {
    fold_utf8(needle, folded_, nullptr);
    ascii_ = std::all_of(folded_.begin(), folded_.end(), [](char32_t c) { return c < 0x80; });
    for (char32_t c : folded_) append_utf8(utf8_folded_, c);
}

bool FoldedNeedle::found_in(std::string_view text) const {
    if (folded_.empty()) return false;
    // Mostly ASCII on both sides: lower-cased bytes, no mapping needed.
    if (ascii_ && std::all_of(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Kept per thread so that repeated calls reuse the memory and threads do not share it.
        // ASCII folds one byte to one byte, so a match cannot begin or end inside a character and
        // a plain find is enough.
        thread_local std::string lowered;
        lowered.assign(text);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return lowered.find(utf8_folded_) != std::string::npos;
    }
    // Most texts hold no match at all: a byte search of the folded text says so
    // without the mapping back to the text's characters.
    thread_local std::string folded_text;
    fold_to_utf8(text, folded_text);
    // Equal folded code points give equal bytes, so a miss here is certain. A hit is not: "s" is
    // in the folded form of "ß" but is only half of it, hence the mapped search below.
    if (folded_text.find(utf8_folded_) == std::string::npos) return false;
    thread_local std::u32string haystack;
    thread_local std::vector<size_t> source;
    fold_utf8(text, haystack, &source);
    // Applies the same two tests as find_all_folded and has to stay in step with it, since
    // search_all_notes asks here first.
    for (size_t at = haystack.find(folded_); at != std::u32string::npos;
         at = haystack.find(folded_, at + 1)) {
        const size_t start = source[at], last = source[at + folded_.size() - 1];
        const bool starts_clean = at == 0 || source[at - 1] != start;
        const bool ends_clean =
            at + folded_.size() == haystack.size() || source[at + folded_.size()] != last;
        if (starts_clean && ends_clean) return true;
    }
    return false;
}

// Copies the stretch before each match, then the replacement, in one pass. This needs the matches
// in ascending order without overlap, as find_all_folded returns them. Inserted text is not
// searched again, so replacing "a" by "aa" ends, and "aba" becomes "aabaa".
size_t replace_all_folded(std::string& text, std::string_view needle,
                          std::string_view replacement) {
    const std::vector<TextMatch> matches = find_all_folded(text, needle);
    if (matches.empty()) return 0;
    const std::u32string original = to_code_points(text);
    const std::u32string inserted = to_code_points(replacement);
    std::u32string out;
    size_t at = 0;
    for (const TextMatch& m : matches) {
        out.append(original, at, m.start - at);
        out.append(inserted);
        at = m.end;
    }
    out.append(original, at, std::u32string::npos);
    text = from_code_points(out);
    return matches.size();
}

std::string found_line_message(std::string_view text, size_t position, size_t limit) {
    const std::u32string s = to_code_points(text);
    position = std::min(position, s.size());
    size_t line = 1;
    for (size_t i = 0; i < position; ++i)
        if (s[i] == U'\n') ++line;
    size_t begin = position, end = position;
    while (begin > 0 && s[begin - 1] != U'\n') --begin;
    while (end < s.size() && s[end] != U'\n') ++end;
    std::u32string raw = s.substr(begin, end - begin);
    for (char32_t& c : raw)
        if (c == U'\r') c = U' ';
    std::u32string cleaned;
    bool space = false;
    for (char32_t c : raw) {
        if (blank(c)) {
            space = !cleaned.empty();
            continue;
        }
        if (space) cleaned.push_back(U' ');
        space = false;
        cleaned.push_back(c);
    }
    std::string shown;
    if (cleaned.empty()) {
        shown = "blank line";
    } else if (cleaned.size() > limit) {
        // Leaves room for the three dots: with the default limit of 180, a line of 200 characters
        // is cut to 177.
        std::u32string cut = cleaned.substr(0, limit - 3);
        while (!cut.empty() && cut.back() == U' ') cut.pop_back();
        shown = from_code_points(cut) + "...";
    } else {
        shown = from_code_points(cleaned);
    }
    return "Found on line " + std::to_string(line) + ": " + shown;
}

std::string change_text_case(std::string_view text, CaseMode mode) {
    const std::u16string source = base::utf8_to_utf16(text);
    if (mode != CaseMode::Title) {
        // Changing case can lengthen a text, as ß becomes SS. Three units are allowed for each one
        // of the source, and the extra one keeps the buffer from being empty for an empty text.
        std::u16string out(source.size() * 3 + 1, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const auto* in = reinterpret_cast<const UChar*>(source.data());
        auto* dest = reinterpret_cast<UChar*>(out.data());
        const int32_t n = mode == CaseMode::Upper
                              ? u_strToUpper(dest, static_cast<int32_t>(out.size()), in,
                                             static_cast<int32_t>(source.size()), "", &status)
                              : u_strToLower(dest, static_cast<int32_t>(out.size()), in,
                                             static_cast<int32_t>(source.size()), "", &status);
        if (U_FAILURE(status)) return std::string(text);
        out.resize(static_cast<size_t>(n));
        return base::utf16_to_utf8(out);
    }
    const std::u32string s = to_code_points(text);
    std::u32string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<UChar32>(s[i]);
        bool new_word = true;
        if (i > 0) {
            const auto before = static_cast<UChar32>(s[i - 1]);
            const bool apostrophe_in_word = (before == U'\'' || before == 0x2019) && i > 1 &&
                                            u_isalpha(static_cast<UChar32>(s[i - 2]));
            // A letter after a digit, or after an apostrophe that follows a letter, stays small:
            // in "they're" the r has an apostrophe before it and a y before that. In "'tis" no
            // letter precedes the apostrophe, so the t starts a word.
            new_word = !u_isalpha(before) && !u_isdigit(before) && !apostrophe_in_word;
        }
        out.push_back(static_cast<char32_t>(new_word ? u_totitle(c) : u_tolower(c)));
    }
    return from_code_points(out);
}

std::pair<size_t, size_t> count_words_and_characters(std::string_view text) {
    const std::u32string s = to_code_points(text);
    size_t words = 0;
    for (size_t i = 0; i < s.size();) {
        if (!is_word_char(s[i])) {
            ++i;
            continue;
        }
        ++words;
        // An apostrophe, straight or curly, joins only when a word character follows it. "don't
        // stop" is thus two words and ten characters, while the apostrophe in "dogs' tails" ends
        // the first word.
        while (i < s.size()) {
            if (is_word_char(s[i])) {
                ++i;
            } else if ((s[i] == U'\'' || s[i] == 0x2019) && i + 1 < s.size() &&
                       is_word_char(s[i + 1])) {
                ++i;
            } else {
                break;
            }
        }
    }
    return {words, s.size()};
}

std::string rstrip(std::string_view text) { return base::python_rstrip(text); }

}  // namespace quilmo::notes
