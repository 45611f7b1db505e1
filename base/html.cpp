/*
 * Replaces HTML character references in UTF-8 text with the characters they stand for. One
 * left-to-right pass copies the text between ampersands and hands each reference to the numeric or
 * the named lookup, both of which search sorted tables. Replaced text is not scanned again, so
 * "&amp;lt;" becomes "&lt;" and stays so.
 */
#include "base/html.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/text.h"

namespace quilmo::base {

namespace {

struct HtmlEntity {
    std::string_view name;
    const char* value;
};
struct NumericReplacement {
    char32_t number;
    const char* value;
};
#include "base/html_entities.inc"

const char* named_reference(std::string_view name) {
    const auto* end = std::end(HTML5_ENTITIES);
    // Binary search, so the table must stay sorted by name in byte order. The match is exact and
    // includes any ";" in the name: "amp" and "amp;" are different keys.
    const auto* found =
        std::lower_bound(std::begin(HTML5_ENTITIES), end, name,
                         [](const HtmlEntity& e, std::string_view n) { return e.name < n; });
    return found != end && found->name == name ? found->value : nullptr;
}

// The text of "&#<number>;": the standard's replacements (0x80-0x9F read as
// Windows-1252), U+FFFD for surrogates and numbers past U+10FFFF, nothing for
// control characters and noncharacters.
std::string numeric_reference(char32_t number) {
    const auto* end = std::end(INVALID_CHARREFS);
    // Searched before the range checks below, so an entry in this table wins over them. It must
    // stay sorted by number.
    const auto* replaced =
        std::lower_bound(std::begin(INVALID_CHARREFS), end, number,
                         [](const NumericReplacement& r, char32_t n) { return r.number < n; });
    if (replaced != end && replaced->number == number) return replaced->value;
    std::string out;
    if ((number >= 0xD800 && number <= 0xDFFF) || number > 0x10FFFF) {
        base::append_utf8(out, 0xFFFD);
        return out;
    }
    if (std::binary_search(std::begin(INVALID_CODEPOINTS), std::end(INVALID_CODEPOINTS), number))
        return out;
    base::append_utf8(out, number);
    return out;
}

}  // namespace

std::string html_unescape(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    for (size_t amp; (amp = text.find('&', i)) != std::string_view::npos;) {
        out.append(text, i, amp - i);
        const size_t j = amp + 1;
        size_t end = j;
        if (j < text.size() && text[j] == '#') {
            // "#" digits or "#x" hex digits, an optional ";".
            size_t k = j + 1;
            const bool hex = k < text.size() && (text[k] == 'x' || text[k] == 'X');
            if (hex) ++k;
            end = k;
            char32_t number = 0;
            bool too_large = false;
            while (end < text.size() &&
                   (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                        : std::isdigit(static_cast<unsigned char>(text[end])))) {
                const char c = text[end++];
                const unsigned digit =
                    c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
                if (!too_large) number = number * (hex ? 16 : 10) + digit;
                // Adding stops once the limit is passed, so a long run of digits cannot wrap round
                // to a valid number; the remaining digits are still consumed.
                if (number > 0x10FFFF) too_large = true;
            }
            if (end == k) {  // no digits: the "&" stands for itself
                out += '&';
                // Resumes just after the "&", so the "#" or "#x" is copied as plain text.
                i = j;
                continue;
            }
            if (end < text.size() && text[end] == ';') ++end;
            out += numeric_reference(too_large ? 0x110000 : number);
            i = end;
            continue;
        }
        // A name: up to 32 characters other than white space, "<", "&", "#" and ";".
        size_t chars = 0;
        // The limit counts code points, not bytes, so a multi-byte character is never cut.
        while (end < text.size() && chars < 32 &&
               std::string_view("\t\n\f <&#;").find(text[end]) == std::string_view::npos) {
            base::next_code_point(text, end);
            ++chars;
        }
        if (chars == 0) {
            out += '&';
            i = j;
            continue;
        }
        if (end < text.size() && text[end] == ';') ++end;
        const std::string_view name = text.substr(j, end - j);
        if (const char* value = named_reference(name)) {
            out += value;
        } else {
            // The longest known name at its start that may stand without ";".
            size_t length = name.size() - 1;
            const char* value_of_prefix = nullptr;
            while (length >= 2 && !(value_of_prefix = named_reference(name.substr(0, length))))
                --length;
            if (value_of_prefix) {
                out += value_of_prefix;
                out.append(name, length);
            } else {
                out += '&';
                out.append(name);
            }
        }
        // The name scan stops at "&", so no following reference is skipped.
        i = end;
    }
    out.append(text, i);
    return out;
}

}  // namespace quilmo::base
