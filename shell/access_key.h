// The user's own OpenAI key, kept by the whole suite in one shared INI file:
// section [APIKey], key APIKey, the key itself or "QM" and the key in Base64.
// Every program that calls an OpenAI service reads it here.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quilmo::shell {

inline constexpr const char* OPENAI_ACCESS_INI = "C:\\QuilmoData\\chat\\Access.ini";

/// A key that cannot be used; what() is the text for the user.
struct AccessKeyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What a program says for each failure and how it cleans the value before
/// decoding. The defaults serve the database manager and the media centre.
struct AccessKeyRules {
    std::string missing = "OpenAI API key file is missing.";
    std::string unreadable = "OpenAI API key file could not be read.";
    std::string no_section = "OpenAI API key section is missing.";
    std::string empty = "OpenAI API key is empty.";
    std::string undecodable = "OpenAI API key could not be decoded.";
    std::string decoded_empty = "Decoded OpenAI API key is empty.";
    std::string control_characters =
        "OpenAI API key contains control characters, such as a line break, and cannot be used.";
    /// Double quotes, then single quotes, are dropped from both ends.
    bool strip_quotes = true;
    /// White space anywhere in the value is removed, not only at its ends.
    bool remove_inner_white_space = true;
    /// `missing` is followed by the key file's path.
    bool missing_names_path = false;
    /// The Base64 after "QM" is read with the standard alphabet strictly, its bytes
    /// as UTF-8 or else UTF-16; failing that, with the URL-safe alphabet skipping
    /// what lies outside it, as UTF-8.
    bool url_safe_retry = false;
    /// A text that is no INI gives the parser's own description, not `unreadable`.
    bool parser_error_text = false;
};

/// The cloud tools' rules: their own four messages, and the value taken as it
/// stands (quotes and inner white space kept).
AccessKeyRules cloud_tool_access_key_rules();

/// The key file's whole text: UTF-8 with or without a byte-order mark, else
/// Windows-1252, else UTF-8 with replacements; no-break spaces become blanks.
std::string read_access_ini_text(const std::filesystem::path& path);

/// The key from `path` (the shared key file when empty). Throws AccessKeyError
/// with the rules' message, also for a key holding control characters, which
/// would otherwise reach a request's headers. The key is never logged.
std::string read_openai_api_key(const std::filesystem::path& path = {},
                                const AccessKeyRules& rules = {});

/// Whether `text` holds a C0 or C1 control character or DEL.
bool has_control_characters(std::string_view text);

}  // namespace quilmo::shell
