/*
 * Converts, validates, trims, splits, escapes and changes the case of text held as UTF-8 bytes.
 * UTF-8 is decoded by one function and encoded by another, and the validating, converting and
 * Unicode stripping code is built on them, so malformed input is treated alike throughout. Case
 * changes beyond ASCII go through UTF-16 to ICU and back. The functions keep no state between
 * calls; the environment functions read the process's variables each time.
 */
#include "base/text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace quilmo::base {

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;

// Narrower than Python's white space, which also takes in 0x1C to 0x1F and code points beyond
// ASCII.
bool is_space_ascii(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences stay intact.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Tests the top bit of eight bytes at once. memcpy allows any alignment, and byte order does not
// matter because the mask is the same for each byte. The caller must guarantee eight readable
// bytes.
bool ascii_block(const char* eight) {
    std::uint64_t block;
    std::memcpy(&block, eight, sizeof block);
    return (block & 0x8080808080808080u) == 0;
}
}  // namespace

// The caller must ensure i < s.size(), since the first byte is read unchecked. Each call advances
// i by at least one, so loops over malformed text still end.
char32_t next_code_point(std::string_view s, size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        // The euro sign E2 82 AC starts with cp = 2; the loop below makes it 0x82 and then 0x20AC.
        len = 3, cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        // A stray continuation byte, C0, C1 or anything above F4 can start no sequence, so it is
        // replaced alone.
        ++i;
        return REPLACEMENT;
    }
    // An invalid sequence is replaced as a whole up to its longest valid
    // prefix (Unicode's recommended practice, as Python's decoder does).
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            i += k;
            return REPLACEMENT;
        }
        auto b = static_cast<unsigned char>(s[i + k]);
        // Only the second byte has a narrowed range. The offending byte is not consumed, as it may
        // start a character: E2 82 x gives one U+FFFD and then x. ED A0 80 fails at k = 1, so each
        // of its three bytes yields a replacement of its own.
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) {
            i += k;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and numbers out of range have no UTF-8 form; replacing them here means the output
    // gains only valid sequences.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // U+00E9 gives C0 | 3 = C3 and then 80 | 29 = A9.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    // The loop variable must be unsigned: a negative char would widen to a huge code point and
    // come out as U+FFFD.
    for (unsigned char c : bytes) append_utf8(out, c);
    return out;
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // Data files are mostly ASCII: eight bytes at a time while no high bit is set.
        while (i + 8 <= s.size() && ascii_block(s.data() + i)) i += 8;
        if (i >= s.size()) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        // A genuine U+FFFD decodes to the same value as an error, so the bytes consumed tell them
        // apart: only EF BF BD is the real character.
        size_t at = i;
        if (next_code_point(s, i) == REPLACEMENT && s.substr(at, i - at) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string sanitize_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    // A replacement takes three bytes and may stand for a single bad one, so the result can
    // outgrow the input; the extra 8 only saves a reallocation when few are bad.
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) append_utf8(out, next_code_point(s, i));
    return out;
}

std::u16string utf8_to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = next_code_point(s, i);
        if (cp >= 0x10000) {
            // For U+1F600 the remainder is 0xF600: its upper ten bits, 0x3D, give D83D and its
            // lower ten, 0x200, give DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        // Units are joined only when a high surrogate is directly followed by a low one; the extra
        // increment then skips the second unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, u);  // lone surrogates become U+FFFD there
    }
    return out;
}

std::string utf16le_with_bom(std::u16string_view s) {
    std::string out;
    out.reserve(2 + 2 * s.size());
    out += '\xFF';
    out += '\xFE';
    for (char16_t u : s) {
        // Writing the low byte first by arithmetic gives the same bytes on a host of either byte
        // order: U+20AC becomes AC 20.
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    return out;
}

// The result points into the caller's buffer and is valid only as long as that is. Text of nothing
// but white space gives an empty view at its end.
std::string_view trim_view(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space_ascii(s[b])) ++b;
    while (e > b && is_space_ascii(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

std::string trim_owned(std::string s) {
    const std::string_view kept = trim_view(s);
    // The offset is taken before s changes, because the view does not survive the edits. Cutting
    // the tail first means erase moves only the characters that are kept.
    const size_t from = size_t(kept.data() - s.data());
    s.resize(from + kept.size());
    s.erase(0, from);
    return s;
}

std::string collapse_white_space(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            space = true;
            continue;
        }
        // A run is only remembered until the next other character arrives. A trailing run is
        // therefore never written, and a leading one is dropped because out is still empty.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::optional<std::string> decode_base64_lenient(std::string_view text, bool ascii_only) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    size_t count = 0;
    for (char ch : text) {
        if (ascii_only && static_cast<unsigned char>(ch) >= 0x80) return std::nullopt;
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+' || ch == '-')
            v = 62;
        else if (ch == '/' || ch == '_')
            v = 63;
        else
            continue;
        ++count;
        // Old bits fall off the top of the unsigned buffer harmlessly, since only the lowest 12 at
        // most are still needed. For "YW", 24 and 22 make 1558 with 12 bits; shifting right by 4
        // gives 97, the letter a.
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xFF);
        }
    }
    // Counts alphabet characters only, so skipped bytes and padding do not matter. Two or three
    // left over give one or two bytes, and their spare low bits are dropped.
    if (count % 4 == 1) return std::nullopt;  // a lone sextet is no byte
    return out;
}

std::string encode_base64(std::string_view bytes) {
    static const char* const alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Comparing i + 2 rather than size() - 2 avoids unsigned wrap-around on inputs shorter than
    // two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                           unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           unsigned(static_cast<unsigned char>(bytes[i + 2]));
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i < bytes.size()) {
        // One or two bytes remain, placed as if zeros followed. For "f", 0x660000 gives indexes 25
        // and 32, hence "Zg", and two padding signs complete the group of four.
        unsigned n = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string or_default(const std::string& text, const char* fallback) {
    // fallback must not be null when text is empty, because a std::string is built from it.
    return text.empty() ? fallback : text;
}

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower_ascii(c);
    return out;
}

std::string casefold(std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return to_lower_ascii(s);
    const std::u16string source = utf8_to_utf16(s);
    // Full folding lengthens a text at most threefold (U+0390 gives three).
    std::u16string folded(source.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(source.data()),
                      static_cast<int32_t>(source.size()), U_FOLD_CASE_DEFAULT, &status);
    // If ICU reports failure, the ASCII letters are still folded and the other bytes stay as they
    // were.
    if (U_FAILURE(status)) return to_lower_ascii(s);
    folded.resize(static_cast<size_t>(length));
    return utf16_to_utf8(folded);
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    // ASCII folding never changes the length, so texts of different size cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals_ascii(s.substr(0, prefix.size()), prefix);
}

bool iends_with(std::string_view s, std::string_view suffix) {
    // The size check must come first: the subtraction would wrap for a longer suffix and substr
    // would throw.
    return s.size() >= suffix.size() && iequals_ascii(s.substr(s.size() - suffix.size()), suffix);
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    // An empty pattern matches at every position without advancing start, so the loop would never
    // end.
    if (from.empty()) return std::string(s);
    std::string out;
    size_t start = 0;
    for (size_t at; (at = s.find(from, start)) != std::string_view::npos;
         start = at + from.size()) {
        out.append(s, start, at - start);
        out.append(to);
    }
    out.append(s, start);
    return out;
}

std::vector<std::string> split(std::string_view s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = s.find(separator, start)) != std::string_view::npos; start = at + 1)
        parts.emplace_back(s.substr(start, at - start));
    // The rest after the last separator is always added, even when empty, so the result has at
    // least one piece and join with the same separator restores the text.
    parts.emplace_back(s.substr(start));
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Tests the index, not whether out is empty, so an empty first part still gets its
        // separator.
        if (i) out.append(separator);
        out += parts[i];
    }
    return out;
}

std::vector<std::string> split_lines(std::string_view s) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' || s[i] == '\r') {
            lines.emplace_back(s.substr(start, i - start));
            // Steps over the \n of a \r\n pair, which would otherwise add an empty line.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < s.size()) lines.emplace_back(s.substr(start));
    return lines;
}

namespace {

// A digit may continue a name but not begin one, so "$5" is left as text.
bool is_variable_char(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return letter || (!first && c >= '0' && c <= '9');
}

std::optional<std::string> environment_value(const std::string& name) {
    // A variable that is set but empty counts as a value and expands to nothing; only an unset one
    // gives nullopt.
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    // Stored Windows paths name the profile folder, which is the home folder here.
    if (iequals_ascii(name, "USERPROFILE"))
        if (const char* home = std::getenv("HOME")) return std::string(home);
    return std::nullopt;
}

}  // namespace

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string expand_environment_variables(std::string_view s, bool percent_only) {
    std::string out;
    size_t i = 0;
    // On success it appends the value and moves i past the reference. On failure it changes
    // neither, so the caller copies the sign as plain text and goes on with the next character.
    // Values go straight to out and are not expanded again.
    auto take = [&](size_t name_begin, size_t name_end, size_t next) {
        auto value = environment_value(std::string(s.substr(name_begin, name_end - name_begin)));
        if (!value) return false;
        out += *value;
        i = next;
        return true;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '%') {
            const size_t end = s.find('%', i + 1);
            // end > i + 1 rejects an empty name, so "%%" stays. After an unset name its closing
            // sign may open the next reference: with A unset, "%A%HOME%" gives "%A" followed by
            // the value of HOME.
            if (end != std::string_view::npos && end > i + 1 && take(i + 1, end, end + 1)) continue;
        } else if (c == '$' && !percent_only && i + 1 < s.size()) {
            if (s[i + 1] == '{') {
                const size_t end = s.find('}', i + 2);
                if (end != std::string_view::npos && end > i + 2 && take(i + 2, end, end + 1))
                    continue;
            } else if (is_variable_char(s[i + 1], true)) {
                size_t end = i + 1;
                while (end < s.size() && is_variable_char(s[end], false)) ++end;
                if (take(i + 1, end, end)) continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

void unify_line_breaks(std::string& s) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            // out never gets ahead of i, so writing in place cannot overwrite a character that is
            // still to be read.
            s[out++] = '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            s[out++] = s[i];
        }
    }
    s.resize(out);
}

// Each input character is handled once, so the inserted ampersands are not escaped again. Text
// that is already escaped is, though: "&amp;" becomes "&amp;amp;".
std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool is_python_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

namespace {
// 0x85 and 0xA0 are left out because as single bytes they may be the tail of a UTF-8 character,
// such as C3 A0.
bool is_ascii_python_space(unsigned char c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
}

// The byte range left after Python white space is stripped from the chosen ends.
std::string_view python_strip_ends(std::string_view s, bool left) {
    size_t begin = s.size();
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        if (!is_python_space(next_code_point(s, i))) {
            begin = at;
            break;
        }
    }
    // Also covers an empty s. The right-only strip needs this search too, to notice text that is
    // blank throughout.
    if (begin == s.size()) return {};
    // ASCII at the end is read from the end; other bytes need the forward reading.
    size_t end = s.size();
    while (end > begin && is_ascii_python_space(static_cast<unsigned char>(s[end - 1]))) --end;
    // The last byte belongs to a longer sequence that may be a wide space, so the text is decoded
    // again from begin and end is set after each character that is not white space. For "a",
    // U+00A0 and a space, the first loop leaves 3 bytes and this one leaves 1.
    if (end > begin && static_cast<unsigned char>(s[end - 1]) >= 0x80) {
        end = begin;
        for (size_t i = begin; i < s.size();)
            if (!is_python_space(next_code_point(s, i))) end = i;
    }
    const size_t from = left ? begin : 0;
    return s.substr(from, end - from);
}
}  // namespace

std::string_view python_strip_view(std::string_view s) { return python_strip_ends(s, true); }
std::string_view python_rstrip_view(std::string_view s) { return python_strip_ends(s, false); }

std::string python_strip(std::string_view s) { return std::string(python_strip_ends(s, true)); }
std::string python_rstrip(std::string_view s) { return std::string(python_strip_ends(s, false)); }

std::string to_upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}

std::string to_upper_unicode(std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return to_upper_ascii(s);
    const std::u16string source = utf8_to_utf16(s);
    // One UTF-16 unit can become up to three in upper case, as U+0390 does, so the buffer is sized
    // for that and cut to the reported length afterwards.
    std::u16string upper(source.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strToUpper(reinterpret_cast<UChar*>(upper.data()), static_cast<int32_t>(upper.size()),
                     reinterpret_cast<const UChar*>(source.data()),
                     static_cast<int32_t>(source.size()), "", &status);
    if (U_FAILURE(status)) return to_upper_ascii(s);
    upper.resize(static_cast<size_t>(length));
    return utf16_to_utf8(upper);
}

std::string to_lower_unicode(std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return to_lower_ascii(s);
    const std::u16string source = utf8_to_utf16(s);
    std::u16string lowered(source.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // ICU looks at the surroundings: a capital sigma ending a word becomes the final form, where
    // casefold() gives the ordinary one. Use casefold() for comparisons.
    const int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                     reinterpret_cast<const UChar*>(source.data()),
                     static_cast<int32_t>(source.size()), "", &status);
    if (U_FAILURE(status)) return to_lower_ascii(s);
    lowered.resize(static_cast<size_t>(length));
    return utf16_to_utf8(lowered);
}

}  // namespace quilmo::base
