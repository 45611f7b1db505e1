/*
 * Converts between UTF-8 and code points and supplies the character tests, line splitting and
 * trimming built on them. is_space() underlies the blank test, strip() and collapse(), while
 * split_lines() relies on is_line_break(), a different set: a tab is a space but no line break.
 */
#include "word/window/navigation_text.h"

#include "base/text.h"

namespace quilmo::word::navigation_text {

Text from_utf8(std::string_view utf8) {
    Text text;
    // The byte count is an upper bound, since a code point takes at least one byte.
    text.reserve(utf8.size());
    // The loop has no increment of its own; next_code_point() must advance i.
    for (std::size_t i = 0; i < utf8.size();) text.push_back(base::next_code_point(utf8, i));
    return text;
}

std::string to_utf8(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) base::append_utf8(out, c);
    return out;
}

bool is_space(char32_t c) {
    if (c == U' ' || (c >= 9 && c <= 13)) return true;
    if (c < 28) return false;
    // Of the characters left, 28 to 31 count as space; ASCII above them does not.
    return c <= 31 || (c >= 0x80 && base::is_python_space(c));
}

bool is_line_break(char32_t c) {
    // Lets ordinary characters out early, before the longer comparison.
    if (c > 0x1E && c != 0x85 && c != 0x2028 && c != 0x2029) return false;
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D ||
           c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::vector<LineSpan> split_lines(TextView text) {
    std::vector<LineSpan> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = text[i];
        if (!is_line_break(c)) continue;
        std::size_t next = i + 1;
        // A carriage return with a line feed is one break: "a\r\nb" gives {0, 1, 3} and {3, 4, 4}.
        if (c == U'\r' && next < n && text[next] == U'\n') ++next;
        lines.push_back({start, i, next});
        start = next;
        i = next - 1;
    }
    // A text ending in a break gets no extra empty line, and an empty text gives no lines.
    if (start < n) lines.push_back({start, n, n});
    return lines;
}

bool is_blank(TextView text) {
    for (char32_t c : text)
        if (!is_space(c)) return false;
    return true;
}

// Returns a view into the caller's text, which must outlive it.
TextView strip(TextView text) {
    std::size_t a = 0, b = text.size();
    while (a < b && is_space(text[a])) ++a;
    while (b > a && is_space(text[b - 1])) --b;
    return text.substr(a, b - a);
}

Text collapse(TextView text) {
    Text out;
    bool gap = false;
    for (char32_t c : text) {
        if (is_space(c)) {
            // Leading space sets no gap, and a trailing gap is never written, so " a  b " becomes
            // "a b".
            gap = !out.empty();
            continue;
        }
        if (gap) out.push_back(U' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

bool all_ascii_digits(TextView text) {
    if (text.empty()) return false;
    for (char32_t c : text)
        if (c < U'0' || c > U'9') return false;
    return true;
}

}  // namespace quilmo::word::navigation_text
