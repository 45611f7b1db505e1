/*
 * Splits a web address into its parts, reads host and port out of the netloc, and converts percent
 * escapes both ways. The split peels one working copy from the outside in: scheme, netloc,
 * fragment, query, and what is left is the path. Nothing here throws on malformed input: the
 * netloc is stored as written, and hostname() and port() interpret it only when asked.
 */
#include "base/url.h"

#include <charconv>

#include "base/text.h"

namespace quilmo::base {

namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// The -1 lets percent_decode tell a bad digit from the valid value 0.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The host and port part of the netloc, after any user information.
std::string_view host_info(std::string_view netloc) {
    // The last '@' counts, so "a@b@host" gives "host" and an '@' in the user information does no
    // harm.
    const auto at = netloc.rfind('@');
    return at == std::string_view::npos ? netloc : netloc.substr(at + 1);
}

}  // namespace

UrlParts split_url(std::string_view input) {
    // Leading control characters and blanks go, and tabs and line breaks anywhere.
    size_t first = 0;
    while (first < input.size() && static_cast<unsigned char>(input[first]) <= 0x20) ++first;
    std::string url;
    for (char c : input.substr(first))
        if (c != '\t' && c != '\r' && c != '\n') url += c;

    UrlParts parts;
    const auto colon = url.find(':');
    // A scheme must start with a letter and hold only scheme characters up to the first colon. So
    // "localhost:8080" splits into scheme "localhost" and path "8080", while "1a:b" stays a path.
    if (colon != std::string::npos && colon > 0 &&
        ((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) {
        bool all = true;
        for (size_t i = 0; i < colon; ++i) all = all && is_scheme_char(url[i]);
        if (all) {
            parts.scheme = to_lower_ascii(url.substr(0, colon));
            url.erase(0, colon + 1);
        }
    }
    // A prefix test: rfind from position 0 can match only at the start. The netloc ends at the
    // first '/', '?' or '#', so "//a:80?x" gives netloc "a:80" and query "x".
    if (url.rfind("//", 0) == 0) {
        const auto end = url.find_first_of("/?#", 2);
        parts.netloc = url.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        url = end == std::string::npos ? std::string() : url.substr(end);
    }
    // The fragment must go before the query, since a '?' after '#' belongs to the fragment:
    // "p#a?b" has fragment "a?b" and no query.
    if (const auto hash = url.find('#'); hash != std::string::npos) {
        parts.fragment = url.substr(hash + 1);
        url.resize(hash);
    }
    if (const auto question = url.find('?'); question != std::string::npos) {
        parts.query = url.substr(question + 1);
        url.resize(question);
    }
    parts.path = std::move(url);
    return parts;
}

std::string UrlParts::hostname() const {
    const std::string_view info = host_info(netloc);
    std::string_view host;
    // Brackets hold an IPv6 address whose own colons must not be taken for the port mark:
    // "[::1]:80" gives "::1". Without a closing bracket the rest of the text is the host.
    if (const auto open = info.find('['); open != std::string_view::npos) {
        const std::string_view bracketed = info.substr(open + 1);
        host = bracketed.substr(0, bracketed.find(']'));
    } else {
        host = info.substr(0, info.find(':'));
    }
    return to_lower_ascii(host);
}

std::optional<int> UrlParts::port() const {
    const std::string_view info = host_info(netloc);
    std::string_view rest = info;
    if (const auto open = info.find('['); open != std::string_view::npos) {
        const auto close = info.find(']', open);
        // Only what follows the bracket can hold a port; an unclosed bracket means none.
        rest = close == std::string_view::npos ? std::string_view() : info.substr(close + 1);
    }
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view digits = rest.substr(colon + 1);
    // Checked beforehand because from_chars would accept a minus sign. "a:" and "a:1:2" both end
    // here, the latter with "1:2" as its digits.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for int comes back as an error, one such as 70000 fails the range check.
    if (error != std::errc() || end != digits.data() + digits.size() || value > 65535)
        return std::nullopt;
    return value;
}

std::string percent_decode(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands: "100%" and "%zz" come out
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    // UTF-8 is checked only once all bytes are together, as one character may span several
    // escapes: "%C3%A9" is a single letter.
    return sanitize_utf8(bytes);
}

std::string percent_encode(std::string_view text, std::string_view safe) {
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte above 127 would be negative and b >> 4 would index outside
        // the digits. As unsigned, 0xE9 gives 14 and 9, so "%E9".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || safe.find(c) != std::string_view::npos)
            out += c;
        else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

}  // namespace quilmo::base
