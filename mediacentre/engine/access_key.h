// The user's own OpenAI key, kept by the whole suite in one shared INI file.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quilmo::media {

inline constexpr const char* OPENAI_ACCESS_INI = "C:\\QuilmoData\\chat\\Access.ini";

/// INI text that breaks the reader's rules; what() says where.
struct IniError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Sections (names exact) of keys (lower-cased) to values. Rules as Python's
/// configparser: "=" or ":" separates, "#" and ";" start comment lines, an
/// indented line continues the value above, a key before any section or a
/// section or key given twice is an error.
using IniSections = std::map<std::string, std::map<std::string, std::string>>;
IniSections parse_ini_text(std::string_view text);

/// The key from the access file: plain, or "QM" and its Base64. Throws
/// std::runtime_error with the reader's message; never logs the key.
std::string read_openai_api_key();

}  // namespace quilmo::media
