// Small text helpers: UTF-8/UTF-16 conversion, ASCII case, trimming, lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::base {

// Decodes one code point at s[i], advancing i; invalid or truncated
// sequences (overlongs, surrogates, > U+10FFFF) give U+FFFD and skip one byte.
char32_t next_code_point(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t cp);
// Each byte is the code point of the same number (ISO-8859-1).
std::string latin1_to_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string sanitize_utf8(std::string_view s);

std::u16string utf8_to_utf16(std::string_view s);
// Lone surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view s);
// UTF-16LE bytes preceded by the byte-order mark FF FE.
std::string utf16le_with_bom(std::u16string_view s);

// ASCII white space (space, \t, \n, \v, \f, \r) at both ends.
std::string_view trim_view(std::string_view s);
std::string trim(std::string_view s);
/// trim() of a string given up, done in place: no copy of long text.
std::string trim_owned(std::string s);
/// Every run of ASCII white space one space, the ends trimmed.
std::string collapse_white_space(std::string_view s);
/// Base64 of either alphabet (standard or URL-safe); other characters are skipped
/// and padding is optional. nullopt when a lone sextet is left over or, with
/// `ascii_only`, for any byte of 0x80 or more.
std::optional<std::string> decode_base64_lenient(std::string_view text, bool ascii_only = false);
// Standard Base64 with padding.
std::string encode_base64(std::string_view bytes);
// `text`, or `fallback` when it is empty.
std::string or_default(const std::string& text, const char* fallback);
std::string to_lower_ascii(std::string_view s);
std::string to_upper_ascii(std::string_view s);
// Full Unicode case folding ("Straße" and "STRASSE" both give "strasse").
std::string casefold(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool iends_with(std::string_view s, std::string_view suffix);

std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
// Pieces between separators, empty pieces kept ("a,,b" gives "a", "", "b").
std::vector<std::string> split(std::string_view s, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Lines split at \n, \r\n or \r, line ends removed; a final line end gives no
// empty last line (like Python's str.splitlines() for these three).
std::vector<std::string> split_lines(std::string_view s);

// Every \r\n and lone \r becomes \n, in place.
void unify_line_breaks(std::string& s);

/// Expands %NAME% and, unless `percent_only`, $NAME and ${NAME} from the
/// environment; USERPROFILE falls back to HOME, and unset names stay as written.
std::string expand_environment_variables(std::string_view s, bool percent_only = false);
// An environment variable's value, empty when unset.
std::string env(const char* name);

/// Escapes & < > " and the apostrophe (as "&#x27;") for markup text and attribute values.
std::string escape_markup(std::string_view text);

// White space as Python's str.isspace() sees it (ASCII controls 9-13 and
// 28-31, U+0085, U+00A0 and the Unicode space separators and line breaks).
bool is_python_space(char32_t cp);
// Python's str.strip() / rstrip() without arguments.
std::string python_strip(std::string_view s);
std::string python_rstrip(std::string_view s);
// The same as views into `s`.
std::string_view python_strip_view(std::string_view s);
std::string_view python_rstrip_view(std::string_view s);
// Full Unicode lower-casing (Python's str.lower()).
std::string to_lower_unicode(std::string_view s);
// Full Unicode upper case (ICU, root locale).
std::string to_upper_unicode(std::string_view s);

}  // namespace quilmo::base
