// Export as Braille without its windows: the codes and formats offered, the
// default file name, the suffix a typed name gets, and the file itself (Braille
// ASCII or Unicode cells, CR LF on every line).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

struct BrailleCode {
    std::string label, table;
};
struct BrailleEncoding {
    std::string label, key, display_table, suffix;
};
extern const std::vector<BrailleCode> BRAILLE_EXPORT_CODES;
extern const std::vector<BrailleEncoding> BRAILLE_EXPORT_ENCODINGS;
inline constexpr int BRAILLE_MIN_LINE_LENGTH = 20;
inline constexpr int BRAILLE_MAX_LINE_LENGTH = 80;
inline constexpr int BRAILLE_DEFAULT_LINE_LENGTH = 40;
inline constexpr const char* BRAILLE_FILE_FILTER =
    "Braille files (*.brf;*.brl)|*.brf;*.brl|All files (*.*)|*.*";

struct BrailleExportChoice {
    BrailleCode code;
    BrailleEncoding encoding;
    int line_length = BRAILLE_DEFAULT_LINE_LENGTH;
};

/// The document's stem (else the suggested name's, else "document"), other
/// characters than ASCII letters, digits, '.', '_', ' ' and '-' as one underscore,
/// trimmed, with the format's suffix.
std::string braille_export_default_name(const std::optional<std::filesystem::path>& path,
                                        std::string_view suggested_filename,
                                        std::string_view suffix);
/// The chosen path with the format's suffix unless it already ends .brf or .brl.
std::filesystem::path braille_export_target(const std::filesystem::path& chosen,
                                            std::string_view suffix);
/// The file's bytes: CR LF after every line; ASCII with '?' for anything else, or
/// UTF-8 for the Unicode display table.
std::string braille_file_bytes(std::string_view translated, std::string_view display_table);
/// Translates and writes the file whole; throws std::runtime_error with the message
/// for the user. Gives the characters the code has no Braille for.
std::vector<char32_t> write_braille_export(std::string_view text, const BrailleExportChoice& choice,
                                           const std::filesystem::path& target);
/// What an export says once written: the file, and any characters the code has no
/// Braille for with what was written for them.
std::string braille_export_report(const std::string& file_name, const BrailleCode& code,
                                  const std::vector<char32_t>& without_braille);

}  // namespace quilmo::word
