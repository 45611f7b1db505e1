/*
 * Turns the shared INI file into a usable key. The file's bytes become UTF-8 text, the INI value
 * is looked up and cleaned as the caller's rules say, and a value starting with "QM" is
 * Base64-decoded, either in one pass or with a stricter pass and a retry. Every key returned
 * passes through the control character check last. A failed step throws AccessKeyError with the
 * text the rules hold for it, and nothing is kept between calls.
 */
#include "shell/access_key.h"

#include <quilmo/platform/paths.h>

#include "base/cp1252.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"

#include <optional>

namespace quilmo::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string blank_no_break_spaces(std::string_view text) {
    return base::replace_all(text, "\xC2\xA0", " ");
}

std::string strip_char(std::string text, char c) {
    const size_t start = text.find_first_not_of(c);
    // Text made up only of `c` has no first other character and gives an empty string.
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(c) - start + 1);
}

std::string without_white_space(std::string_view text) {
    std::string out;
    // next_code_point moves i past the character, so the loop has no step of its own. Characters
    // that stay are copied as their original bytes.
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        if (!base::is_python_space(base::next_code_point(text, i)))
            out.append(text.substr(start, i - start));
    }
    return out;
}

// Base64 of the standard alphabet with its padding, nothing else in it.
std::optional<std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4) return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Padding may stand only at the end: "QUI=" passes, "QU=I" is refused at the "I", and
        // "Q===" fails the limit of two below.
        if (c == '=') {
            ++padding;
        } else if (!letter || padding) {
            return std::nullopt;
        }
    }
    if (padding > 2) return std::nullopt;
    return base::decode_base64_lenient(text, true);
}

// Two bytes a character, low byte first, with or without a byte-order mark.
std::optional<std::string> utf16_text(std::string_view bytes) {
    if (bytes.size() % 2) return std::nullopt;
    std::u16string units;
    // The casts to uint8_t prevent sign extension where char is signed: the bytes E9 00 must give
    // 0x00E9, not 0xFFE9.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    // The mark would otherwise become the first character of the key.
    if (!units.empty() && units.front() == 0xFEFF) units.erase(0, 1);
    std::string text = base::utf16_to_utf8(units);
    if (!base::is_valid_utf8(text) || text.find("ï¿½") != std::string::npos) return std::nullopt;
    return text;
}

std::optional<std::string> decode_with_retry(const std::string& padded) {
    if (auto bytes = decode_base64_strict(padded)) {
        // UTF-8 comes first: only bytes that are not valid UTF-8, such as those starting with the
        // mark FF FE, go on to utf16_text.
        if (base::is_valid_utf8(*bytes)) return *bytes;
        if (auto text = utf16_text(*bytes)) return text;
    }
    if (auto bytes = base::decode_base64_lenient(padded); bytes && base::is_valid_utf8(*bytes))
        return *bytes;
    return std::nullopt;
}

std::string checked(std::string key, const AccessKeyRules& rules) {
    if (has_control_characters(key)) throw AccessKeyError(rules.control_characters);
    return key;
}

}  // namespace

AccessKeyRules cloud_tool_access_key_rules() {
    AccessKeyRules rules;
    // Ends in a colon and a blank because the path is appended directly to it.
    rules.missing = "Access key file not found: ";
    rules.missing_names_path = true;
    rules.unreadable = rules.no_section = rules.empty = "No API key found in Access.ini.";
    rules.undecodable = "The API key in Access.ini could not be decoded.";
    rules.decoded_empty = "The decoded API key in Access.ini is empty.";
    rules.strip_quotes = false;
    rules.remove_inner_white_space = false;
    return rules;
}

bool has_control_characters(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = base::next_code_point(text, i);
        // Compares code points, not bytes: "À" is stored as C3 80, and its second byte alone would
        // look like a control character.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    }
    return false;
}

std::string read_access_ini_text(const fs::path& path) {
    const std::string bytes = base::read_file_bytes(path);
    std::string text;
    // UTF-8 is tried before Windows-1252, which accepts nearly any bytes and would turn a UTF-8
    // "é" into "Ã©". The mark is dropped only if the rest is valid UTF-8.
    if (std::string_view(bytes).substr(0, BOM.size()) == BOM &&
        base::is_valid_utf8(std::string_view(bytes).substr(BOM.size())))
        text = bytes.substr(BOM.size());
    else if (base::is_valid_utf8(bytes))
        text = bytes;
    else if (auto ansi = base::decode_cp1252(bytes))
        text = *ansi;
    else
        text = base::sanitize_utf8(bytes);
    return blank_no_break_spaces(text);
}

std::string read_openai_api_key(const fs::path& given, const AccessKeyRules& rules) {
    const fs::path path = given.empty() ? platform::map_windows_path(OPENAI_ACCESS_INI) : given;
    std::error_code ec;
    // With the error code, a path that can't be examined counts as missing instead of throwing a
    // filesystem error.
    if (!fs::is_regular_file(path, ec))
        throw AccessKeyError(rules.missing_names_path ? rules.missing + path.string()
                                                      : rules.missing);
    std::string text;
    try {
        text = read_access_ini_text(path);
    } catch (const std::exception&) {
        throw AccessKeyError(rules.unreadable);
    }
    const base::IniResult ini = base::parse_ini(text, base::ini_key_file_dialect());
    if (!ini.file) throw AccessKeyError(rules.parser_error_text ? ini.error : rules.unreadable);
    if (!ini.file->has_section("APIKey")) throw AccessKeyError(rules.no_section);
    // A missing APIKey entry is treated like an empty one.
    std::string value =
        base::python_strip(blank_no_break_spaces(ini.file->get("APIKey", "APIKey").value_or("")));
    if (value.empty()) throw AccessKeyError(rules.empty);
    // The order matters: "'abc'" in double quotes outside and single inside becomes abc, but the
    // reverse nesting keeps its double quotes.
    if (rules.strip_quotes) value = strip_char(strip_char(value, '"'), '\'');
    if (rules.remove_inner_white_space) value = without_white_space(value);
    if (value.rfind("QM", 0) != 0) return checked(value, rules);

    // Stored Base64 may lack its padding. "QMc2stMQ" leaves "c2stMQ", six characters, which is
    // filled up to "c2stMQ==" and decodes to "sk-1".
    std::string encoded = value.substr(2);
    while (encoded.size() % 4) encoded += '=';
    if (rules.url_safe_retry) {
        auto decoded = decode_with_retry(encoded);
        if (!decoded) throw AccessKeyError(rules.undecodable);
        std::string key = base::python_strip(*decoded);
        if (key.empty()) throw AccessKeyError(rules.decoded_empty);
        return checked(key, rules);
    }
    auto bytes = base::decode_base64_lenient(encoded, true);
    // Stripping white space does not remove a byte-order mark, so it is cut off here.
    if (bytes && std::string_view(*bytes).substr(0, BOM.size()) == BOM) bytes->erase(0, BOM.size());
    if (!bytes || !base::is_valid_utf8(*bytes)) throw AccessKeyError(rules.undecodable);
    // A line break at the end of the decoded key is stripped here, while one inside it remains and
    // makes checked() throw.
    std::string key = base::python_strip(blank_no_break_spaces(*bytes));
    if (key.empty()) throw AccessKeyError(rules.decoded_empty);
    return checked(key, rules);
}

}  // namespace quilmo::shell
