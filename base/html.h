// HTML character references, read as the HTML standard (and Python's
// html.unescape) reads them.
#pragma once

#include <string>
#include <string_view>

namespace quilmo::base {

/// Character references and named entities replaced by their characters.
std::string html_unescape(std::string_view text);

}  // namespace quilmo::base
