// Windows-1252 ("ANSI" on Western Windows) decoding, strict as Python's
// cp1252 codec: the five bytes the code page leaves undefined fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilmo::base {

// UTF-8 text, or nullopt when a byte is 0x81, 0x8D, 0x8F, 0x90 or 0x9D.
std::optional<std::string> decode_cp1252(std::string_view bytes);

}  // namespace quilmo::base
