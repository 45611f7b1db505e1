/*
 * Turns file bytes of unknown encoding into UTF-8 text and back, and derives keys, backup names
 * and limits from paths and settings. Bytes read from disk go through decode_text_bytes, which
 * picks one encoding and then drops leading marks. Text for an editor or a file goes through one
 * line-end pass, and both write functions encode its result before they touch the disk. The find
 * and replace converters read the same caret codes, so a new code has to go into both. Apart from
 * constant tables and regular expressions built on first use, nothing is kept between calls.
 */
#include "word/engine/text_utilities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/cp1252.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/html.h"
#include "base/regex.h"
#include "base/text.h"
#include "word/engine/html_scan.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// How many bytes at the start are white space followed by byte-order marks
// decoded as characters; 0 when there is no mark.
size_t visible_bom_artifacts_size(std::string_view text) {
    static constexpr std::string_view MARKS[] = {
        "\xEF\xBB\xBF",              // U+FEFF
        "\xC3\xBF\xC3\xBE",          // U+00FF U+00FE
        "\xC3\xBE\xC3\xBF",          // U+00FE U+00FF
        "\xC3\xAF\xC2\xBB\xC2\xBF",  // U+00EF U+00BB U+00BF
    };
    size_t i = 0;
    // Steps on a copy, so the first character that is not white space stays unread and i ends
    // exactly where a mark could begin.
    while (i < text.size()) {
        size_t next = i;
        if (!base::is_python_space(base::next_code_point(text, next))) break;
        i = next;
    }
    size_t end = i;
    // Starts the table again after each hit, so repeated and mixed marks all go. Two spaces, two
    // U+FEFF and "abc" give 2 + 3 + 3 = 8. White space after the last mark is kept.
    for (bool found = true; found;) {
        found = false;
        for (std::string_view mark : MARKS)
            if (text.substr(end, mark.size()) == mark) {
                end += mark.size();
                found = true;
                break;
            }
    }
    // With no mark the white space counts for nothing, so ordinary indented text keeps its indent.
    return end == i ? 0 : end;
}

void strip_visible_bom_artifacts_in_place(std::string& text) {
    if (const size_t size = visible_bom_artifacts_size(text)) text.erase(0, size);
}

}  // namespace

// White space is stripped before the quotes, so spaces inside the quotes survive.
std::string clean_path(std::string_view path_text) {
    std::string text = base::python_strip(path_text);
    const size_t first = text.find_first_not_of('"');
    // Empty input and input of nothing but quotes both end here. Past this point a last non-quote
    // character must exist too.
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

std::string document_key(const std::optional<fs::path>& path) {
    if (!path || path->empty()) return UNTITLED_DOCUMENT_KEY;
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and accepts a missing rest, so a
    // file not yet on disk still gets a key. A relative path depends on the current directory.
    fs::path resolved = fs::weakly_canonical(fs::absolute(*path, ec), ec);
    // When resolving reports an error the path is hashed as it was given, so the caller still gets
    // a key.
    const std::string text = ec ? path->string() : resolved.string();
    return base::sha1_hex(text);
}

namespace {

// Python's int() of a settings value; nullopt where it would raise.
std::optional<long long> python_int(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // NaN and infinity have no whole-number value. Finite values lose their fraction towards
        // zero, so 12.9 gives 12.
        if (!std::isfinite(d)) return std::nullopt;
        return static_cast<long long>(std::trunc(d));
    }
    if (value.is_string()) {
        std::string text = base::python_strip(value.get<std::string>());
        // Underscores may group digits, so "1_000" reads as 1000.
        text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
        // from_chars accepts a minus sign but no plus sign, so a leading plus has to go first.
        if (!text.empty() && text.front() == '+') text.erase(0, 1);
        long long n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole text must be used up: "12 files" is refused, and so is a number too large for
        // long long.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return n;
    }
    return std::nullopt;
}

// Python's truth of a value read from JSON.
bool truthy(const nlohmann::ordered_json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
    return true;
}

}  // namespace

int recent_file_limit(const nlohmann::ordered_json& settings) {
    long long count = DEFAULT_RECENT_FILE_COUNT;
    if (settings.is_object()) {
        const auto it = settings.find("recent_file_count");
        // A false value keeps the default, while a true one is converted and then clamped. The
        // number 0 gives 10, but the string "0" counts as true, converts to 0 and is raised to 5.
        // A string too large to convert gives 10, not 50.
        if (it != settings.end() && truthy(*it))
            count = python_int(*it).value_or(DEFAULT_RECENT_FILE_COUNT);
    }
    // Clamping happens in long long, so the narrowing to int cannot change the value.
    return static_cast<int>(
        std::clamp<long long>(count, MIN_RECENT_FILE_COUNT, MAX_RECENT_FILE_COUNT));
}

std::string backup_file_stem(const std::optional<fs::path>& path) {
    std::string stem = UNTITLED_NAME;
    if (path && !path->empty()) {
        stem = path->filename().string();
        // Python's Path.stem: the last suffix goes unless the name is only a suffix.
        const size_t dot = stem.rfind('.');
        // A dot at the very start or very end is no suffix: "a.tar.gz" becomes "a.tar", while
        // ".profile" and "report." stay whole.
        if (dot != std::string::npos && dot > 0 && dot + 1 < stem.size()) stem.resize(dot);
        // A path that ends in a separator has an empty file name.
        if (stem.empty()) stem = "document";
    }
    std::string out;
    bool in_run = false;
    for (size_t i = 0; i < stem.size();) {
        const unsigned char c = static_cast<unsigned char>(stem[i]);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == ' ' || c == '-';
        if (kept) {
            out += static_cast<char>(c);
            in_run = false;
            ++i;
            continue;
        }
        // Moves i past a whole code point, so a multi-byte letter counts as one character.
        // "Résumé" becomes "R_sum_", and two such letters side by side give a single underscore.
        base::next_code_point(stem, i);
        if (!in_run) out += '_';
        in_run = true;
    }
    out = base::python_strip(out);
    // Reached when the name held only spaces. A name made wholly of replaced characters is "_" and
    // does not come here.
    if (out.empty()) return "document";
    // Everything kept is ASCII, so a cut at 80 bytes cannot split a character.
    return out.substr(0, 80);
}

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes the units after the two-byte mark and never fails: each unpaired surrogate and a
// leftover odd byte become one U+FFFD.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 2;  // after the mark
    auto unit_at = [&](size_t at) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return little_endian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    };
    while (i + 1 < bytes.size()) {
        const char16_t unit = unit_at(i);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A unit that is no low surrogate is not consumed here. Only the high one is replaced,
            // and the next round decodes the other unit on its own.
            if (i + 1 < bytes.size()) {
                const char16_t low = unit_at(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    base::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            } else if (i < bytes.size()) {
                // A high surrogate and a lone byte: one broken sequence at the end.
                base::append_utf8(out, REPLACEMENT);
                return out;
            }
            base::append_utf8(out, REPLACEMENT);
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            base::append_utf8(out, REPLACEMENT);
            continue;
        }
        base::append_utf8(out, unit);
    }
    // The loop needs two bytes, so an odd length leaves one byte that cannot form a unit.
    if (i < bytes.size()) base::append_utf8(out, REPLACEMENT);
    return out;
}

// Whether the first code units' high bytes look like UTF-16 text: at least
// max(2, count / 3) of them are zero.
bool looks_like_utf16(std::string_view bytes, size_t first_high_byte) {
    // Looks at no more than 39 units. The bytes must include the two-byte mark, since substr
    // throws when the start lies past the end.
    const std::string_view sample = bytes.substr(2, 78);
    size_t count = 0, zeros = 0;
    // first_high_byte is 1 for little-endian and 0 for big-endian. "Hi" in little-endian is 48 00
    // 69 00, two units with two zeros, which is just enough. A full sample of 39 units needs 13
    // zeros.
    for (size_t k = first_high_byte; k < sample.size(); k += 2) {
        ++count;
        if (sample[k] == '\0') ++zeros;
    }
    return zeros >= std::max<size_t>(2, count / 3);
}

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// Whether the bytes after a byte-order mark are whole UTF-16 code units with every
// surrogate paired and no NUL: text in a script whose high bytes are never zero
// (Cyrillic, Chinese) that the zero count alone would miss. One unit is too little
// to tell a mark from two Windows-1252 letters.
bool decodes_cleanly_as_utf16(std::string_view bytes, bool little_endian) {
    if (bytes.size() < 6 || bytes.size() % 2 != 0) return false;
    bool expect_low = false;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        const char16_t unit = little_endian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // One comparison covers both errors: a low surrogate with no high one before it, and a
        // high one followed by anything but a low one.
        if (unit == 0 || low != expect_low) return false;
        expect_low = high;
    }
    // A high surrogate as the last unit is still waiting for its partner.
    return !expect_low;
}

}  // namespace

std::string decode_text_bytes(std::string_view bytes) {
    std::string text;
    const bool little = starts_with_bytes(bytes, "\xFF\xFE");
    const bool big = starts_with_bytes(bytes, "\xFE\xFF");
    // Either test is enough. Text with many zero high bytes is taken as UTF-16 even with an odd
    // length or broken surrogates, which decode_utf16 then replaces.
    if (little && (looks_like_utf16(bytes, 1) || decodes_cleanly_as_utf16(bytes, true))) {
        text = decode_utf16(bytes, true);
    } else if (big && (looks_like_utf16(bytes, 0) || decodes_cleanly_as_utf16(bytes, false))) {
        text = decode_utf16(bytes, false);
    } else {
        std::string_view body = bytes;
        if (starts_with_bytes(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
        // UTF-8 has to come before Windows-1252, which gives nearly every byte a character and
        // would read é, the bytes C3 A9, as two letters.
        if (base::is_valid_utf8(body)) {
            text.assign(body);
        } else if (auto cp1252 = base::decode_cp1252(bytes)) {
            text = std::move(*cp1252);
        } else {
            text = base::sanitize_utf8(bytes);
        }
    }
    // Runs for every encoding, because a mark can survive decoding as U+FEFF or as the letters its
    // bytes stand for.
    strip_visible_bom_artifacts_in_place(text);
    return text;
}

std::string read_text_file(const fs::path& path) {
    return decode_text_bytes(base::read_file_bytes(path));
}

std::string strip_visible_bom_artifacts(std::string_view text) {
    return std::string(text.substr(visible_bom_artifacts_size(text)));
}

std::string preferred_newline_for_text(std::string_view text) {
    // One CR LF anywhere decides, even when most breaks in the text are bare line feeds.
    if (text.find("\r\n") != std::string_view::npos) return "\r\n";
    if (text.find('\r') != std::string_view::npos) return "\r";
    return "\n";
}

// Works in one pass from left to right. Everything but the codes is matched literally: "a.b^t"
// becomes "a\.b\t". A caret before any other character, or at the end, is an ordinary caret.
std::string find_replace_regex_source(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            const char code = text[i + 1];
            if (code == 'p' || code == 'P') {
                // CR LF has to be the first alternative, and the atomic group forbids going back
                // to a bare CR once the pair has matched.
                out += "(?>\\r\\n|\\r|\\n)";
                ++i;
                continue;
            }
            if (code == 't' || code == 'T') {
                out += "\\t";
                ++i;
                continue;
            }
            if (code == '^') {
                out += "\\^";
                ++i;
                continue;
            }
        }
        const unsigned char u = static_cast<unsigned char>(c);
        // Letters and digits must stay bare, since a backslash would give many of them a special
        // meaning. Bytes from 0x80 up are parts of UTF-8 characters, which a backslash must not
        // split.
        if (u < 0x80 && !std::isalnum(u) && c != '_') {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\0')
                out += "\\x00";
            else {
                out += '\\';
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Output is not read again, so "^^p" gives a literal "^p" and no line break. A document without
// breaks gets a line feed for ^p.
std::string expand_find_replace_replacement(std::string_view text, std::string_view document_text) {
    std::string out;
    const std::string newline = preferred_newline_for_text(document_text);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size()) {
            const char code = text[i + 1];
            if (code == 'p' || code == 'P') {
                out += newline;
                ++i;
                continue;
            }
            if (code == 't' || code == 'T') {
                out += '\t';
                ++i;
                continue;
            }
            if (code == '^') {
                out += '^';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The order matters: breaks are taken from the tags before the tags vanish, and script and style
// go with their contents while their tags still mark them. "<h1>A</h1><p>B<br>C</p>" gives A, two
// line feeds, B, one line feed, C and two line feeds.
std::string html_to_text(std::string_view value) {
    static const base::Regex line_break(R"(<br\s*/?>)", {.caseless = true});
    static const base::Regex paragraph_end(R"(</p\s*>)", {.caseless = true});
    static const base::Regex heading_end(R"(</h[1-6]\s*>)", {.caseless = true});
    std::string text = line_break.replace(value, "\n");
    text = paragraph_end.replace(text, "\n\n");
    text = heading_end.replace(text, "\n\n");
    // Scans, not lazy patterns: each unclosed element would rescan to the end.
    text = remove_html_elements(text, "script");
    text = remove_html_elements(text, "style");
    // References are replaced last, so "&lt;b&gt;" ends as the visible text "<b>" and is not
    // removed as a tag.
    return base::html_unescape(replace_html_tags(text, ""));
}

std::string normalize_basic_text(std::string_view input) {
    // Applied from top to bottom. CR LF must come before CR, or each pair would turn into two line
    // feeds. The NUL entry gives its length, because a plain literal would be an empty view.
    static const std::pair<std::string_view, std::string_view> REPLACEMENTS[] = {
        {"\r\n", "\n"},    {"\r", "\n"},
        {"\u2029", "\n"},  {"\u2028", "\n"},
        {"\u00A0", " "},   {"\t", "    "},
        {"\uFEFF", ""},    {"\v", "\n"},
        {"\f", "\n"},      {std::string_view("\0", 1), ""},
        {"\u2018", "'"},   {"\u2019", "'"},
        {"\u201C", "\""},  {"\u201D", "\""},
        {"\u2013", " - "}, {"\u2014", " - "},
        {"\uFB00", "ff"},  {"\uFB01", "fi"},
        {"\uFB02", "fl"},  {"\uFB03", "ffi"},
        {"\uFB04", "ffl"}, {"\uFB05", "st"},
        {"\uFB06", "st"},
    };
    std::string text = strip_visible_bom_artifacts(input);
    for (const auto& [from, to] : REPLACEMENTS)
        if (text.find(from) != std::string::npos) text = base::replace_all(text, from, to);
    // Rejoins a word split after a ligature at its start: "fi nal" becomes "final". It runs after
    // the table, so ligature characters are already plain letters. The rest needs two letters or
    // more, so "fi a" is left alone.
    static const base::Regex ligature_split(R"(\b(ffi|ffl|ff|fi|fl)\s+([a-z]{2,})\b)",
                                            {.caseless = true});
    return ligature_split.replace(text, [&text](const base::Regex::Match& m) {
        return std::string(m.group(text, 1)) + std::string(m.group(text, 2));
    });
}

namespace {

// Line ends as the ordered replacements CR CR LF, CR LF, CR make them, with
// U+FEFF and NUL dropped, in one pass. A run of k carriage returns before a line
// feed gives max(1, k - 2) line feeds; a run not followed by one gives k.
std::string normalize_line_ends(std::string_view text) {
    // Most texts hold no NUL and no U+FEFF: then only carriage returns need a
    // look, and the runs between them are copied whole.
    const bool plain = text.find('\0') == std::string_view::npos &&
                       text.find("\xEF\xBB\xBF") == std::string_view::npos;
    std::string out;
    // Sized for the longest possible result, so the writes below need no bounds check.
    out.resize(text.size());
    char* write = out.data();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        if (plain) {
            // Copies up to the next carriage return and stops on it, so in a plain text only the
            // run handling at the bottom of the loop is reached.
            const void* found = std::memchr(p, '\r', static_cast<size_t>(end - p));
            const char* stop = found ? static_cast<const char*>(found) : end;
            std::memcpy(write, p, static_cast<size_t>(stop - p));
            write += stop - p;
            p = stop;
            if (p == end) break;
        }
        const char c = *p;
        if (c != '\r' && c != '\0' && c != '\xEF') {
            *write++ = c;
            ++p;
            continue;
        }
        if (c == '\0') {
            ++p;
        } else if (c == '\xEF') {
            // Other characters also begin with the byte EF. For those just this byte is copied,
            // and the bytes after it follow in later rounds.
            if (end - p >= 3 && p[1] == '\xBB' && p[2] == '\xBF')
                p += 3;
            else
                *write++ = *p++;
        } else {
            size_t run = 0;
            while (p < end && *p == '\r') ++run, ++p;
            size_t feeds = run;
            // Only a line feed directly after the run joins it. With a NUL in between, CR NUL LF
            // gives two line feeds.
            if (p < end && *p == '\n') {
                ++p;
                // Four carriage returns and a line feed show the rule: the first replacement
                // leaves CR CR LF, the second CR LF, the third two line feeds, which is 4 - 2.
                feeds = run >= 3 ? run - 2 : 1;
            }
            // Never more than the bytes read: k + 1 bytes give at most k line feeds.
            for (size_t k = 0; k < feeds; ++k) *write++ = '\n';
        }
    }
    // Cuts off the part left unused by dropped characters and shortened breaks.
    out.resize(static_cast<size_t>(write - out.data()));
    return out;
}

}  // namespace

std::string normalize_editable_text(std::string_view text) {
    // The leading marks go first, while they are still there to show that the white space before
    // them belongs to them.
    return normalize_line_ends(text.substr(visible_bom_artifacts_size(text)));
}

std::string normalize_pasted_text(std::string_view text) {
    // Line ends are settled first. Each separator replaced after that adds a line feed of its own
    // and does not merge with a neighbouring one.
    std::string out = normalize_editable_text(text);
    for (std::string_view from : {"\u2029", "\u2028", "\v", "\f"})
        if (out.find(from) != std::string::npos) out = base::replace_all(out, from, "\n");
    return out;
}

// Saving follows the editor's rules, so a file read with CR LF is written back with LF.
std::string text_for_saved_file(std::string_view text) { return normalize_editable_text(text); }

namespace {

std::string encoded_text_bytes(std::string_view text, std::string_view encoding) {
    const std::string saved = text_for_saved_file(text);
    // Case and outer white space in the name do not matter, and an empty name means UTF-8.
    const std::string name = base::to_lower_ascii(base::trim(encoding));
    std::string bytes;
    if (name == "utf-8" || name == "utf8" || name.empty()) {
        bytes = saved;
    } else if (name == "utf-8-sig") {
        // The saved text has lost any U+FEFF by now, so the file gets exactly one mark.
        bytes = "\xEF\xBB\xBF" + saved;
    } else if (name == "utf-16" || name == "utf-16-le" || name == "utf-16le") {
        const std::u16string units = base::utf8_to_utf16(saved);
        // Only "utf-16" writes a mark; the other two names give the same little-endian units
        // without it. decode_text_bytes recognises UTF-16 by its mark alone, so a file without one
        // is not read back as UTF-16.
        if (name == "utf-16") bytes = "\xFF\xFE";
        bytes.reserve(bytes.size() + units.size() * 2);
        for (char16_t unit : units) {
            // Low byte first: é, U+00E9, is written as E9 00.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    } else {
        throw std::runtime_error("The text encoding " + std::string(encoding) +
                                 " is not supported.");
    }
    return bytes;
}

}  // namespace

void write_text_file(const fs::path& path, std::string_view text, std::string_view encoding) {
    // The bytes are complete before the write begins, so an unsupported encoding throws with the
    // old file untouched.
    base::atomic_write_file(path, encoded_text_bytes(text, encoding));
}

void write_text_document(const fs::path& path, std::string_view text, std::string_view encoding) {
    base::atomic_write_document(path, encoded_text_bytes(text, encoding));
}

}  // namespace quilmo::word
