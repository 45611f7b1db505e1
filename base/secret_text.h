// A secret (an API key) as the user may see it in an error: its last characters only,
// since a service may echo the request's key in its error body.
#pragma once

#include <string>
#include <string_view>

namespace quilmo::base {

/// What a key looks like on screen: bullets, then its last four characters when it
/// has more than eight.
std::string masked_secret(std::string_view secret);
/// `text` with every copy of `secret` in it masked; unchanged for an empty secret.
std::string without_secret(std::string_view text, std::string_view secret);

}  // namespace quilmo::base
