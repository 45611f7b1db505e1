/*
 * Reads an INI file strictly and turns one of its entries into a key ready for use.
 * parse_ini_text() stops with an IniError at the first line that breaks a rule.
 * read_openai_api_key() gives it the file's text, picks the entry, removes quotes and whitespace
 * and decodes the Base64 form if marked. A caller gets a non-empty key or an exception.
 */
#include "mediacentre/engine/access_key.h"

#include <filesystem>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/text.h"

namespace quilmo::media {
namespace fs = std::filesystem;

IniSections parse_ini_text(std::string_view text) {
    // A byte order mark left in place would hide the "[" of a section header on the first line.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
    IniSections sections;
    // This and last_value point into the map being filled; std::map keeps its elements in place,
    // so later insertions do not invalidate them.
    std::map<std::string, std::string>* current = nullptr;
    std::string* last_value = nullptr;
    std::string current_name;
    int number = 0;
    for (const std::string& raw : base::split_lines(text)) {
        ++number;
        const std::string line = base::trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            // A blank line ends a value, while a comment line lets it continue below.
            if (line.empty()) last_value = nullptr;
            continue;
        }
        const bool indented = raw[0] == ' ' || raw[0] == '\t';
        // "a = 1" followed by "  b = 2" gives a the value "1\nb = 2", not a second key.
        if (indented && last_value) {
            *last_value += "\n" + line;
            continue;
        }
        if (line.front() == '[' && line.find(']') != std::string::npos) {
            current_name = line.substr(1, line.find(']') - 1);
            if (sections.count(current_name))
                throw IniError("Section '" + current_name + "' appears more than once (line " +
                               std::to_string(number) + ").");
            current = &sections[current_name];
            last_value = nullptr;
            continue;
        }
        if (!current)
            throw IniError("File contains no section headers (line " + std::to_string(number) +
                           ").");
        // The first separator wins: "url: a=b" gives the key "url" and the value "a=b". An empty
        // key is refused.
        const size_t sep = line.find_first_of("=:");
        if (sep == 0 || sep == std::string::npos)
            throw IniError("Line " + std::to_string(number) + " is not a key and value.");
        // Lower-cased before the duplicate test, so "Key" and "KEY" clash.
        const std::string key = base::to_lower_ascii(base::trim(line.substr(0, sep)));
        if (current->count(key))
            throw IniError("Key '" + key + "' appears more than once in section '" + current_name +
                           "' (line " + std::to_string(number) + ").");
        last_value = &((*current)[key] = base::trim(line.substr(sep + 1)));
    }
    return sections;
}

std::string read_openai_api_key() {
    const fs::path file = platform::map_windows_path(OPENAI_ACCESS_INI);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw std::runtime_error("OpenAI API key file is missing.");
    const IniSections sections = parse_ini_text(base::sanitize_utf8(base::read_file_bytes(file)));
    const auto section = sections.find("APIKey");
    if (section == sections.end()) throw std::runtime_error("OpenAI API key section is missing.");
    const auto entry = section->second.find("apikey");
    // A missing entry is treated like an empty one.
    std::string value = entry == section->second.end() ? std::string() : base::trim(entry->second);
    if (value.empty()) throw std::runtime_error("OpenAI API key is empty.");

    auto strip_quotes = [&](char q) {
        while (!value.empty() && value.front() == q) value.erase(0, 1);
        while (!value.empty() && value.back() == q) value.pop_back();
    };
    strip_quotes('"');
    strip_quotes('\'');
    // Whitespace inside the value goes too, which rejoins a key continued over several lines.
    std::string compact;
    for (char c : value)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'))
            compact += c;

    if (compact.rfind("QM", 0) == 0) {
        // Base64 is read in groups of four, so dropped padding is put back: six characters get
        // "==".
        std::string encoded = compact.substr(2);
        while (encoded.size() % 4) encoded += '=';
        auto bytes = base::decode_base64_lenient(encoded);
        if (!bytes || !base::is_valid_utf8(*bytes))
            throw std::runtime_error("OpenAI API key could not be decoded.");
        std::string key = *bytes;
        if (key.rfind("\xEF\xBB\xBF", 0) == 0) key.erase(0, 3);
        key = base::trim(key);
        if (key.empty()) throw std::runtime_error("OpenAI API key could not be decoded.");
        return key;
    }
    if (compact.empty()) throw std::runtime_error("OpenAI API key is empty.");
    return compact;
}

}  // namespace quilmo::media
