// Web addresses split as Python's urllib.parse.urlsplit splits them: lax about
// what it is given (a port that is not a number is simply no port).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilmo::base {

struct UrlParts {
    std::string scheme;  // lower case; "" when none
    std::string netloc;
    std::string path;
    std::string query;
    std::string fragment;
    /// The host in lower case, without user information, brackets or port.
    std::string hostname() const;
    /// The explicit port; nothing for none or one that is not a number in 0..65535.
    std::optional<int> port() const;
};

UrlParts split_url(std::string_view url);

/// %XX sequences decoded as UTF-8 bytes (invalid sequences become U+FFFD), as
/// Python's urllib.parse.unquote.
std::string percent_decode(std::string_view text);

/// %XX escapes for every byte outside the unreserved set (and `safe`).
std::string percent_encode(std::string_view text, std::string_view safe = "");

}  // namespace quilmo::base
