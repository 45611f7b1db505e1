/*
 * Turns text into a Braille file and supplies the choices, names and message that go with it.
 * write_braille_export has the text translated and wrapped, has braille_file_bytes encode the
 * result for the display table, writes it in one step, and then returns the characters the code
 * could not express. The naming helpers run before it, to suggest a file name and settle the
 * suffix, and braille_export_report runs after it on the returned characters. Nothing here opens a
 * window.
 */
#include "word/engine/braille_export.h"

#include <algorithm>
#include <stdexcept>

#include "base/files.h"
#include "base/text.h"
#include "word/engine/braille_translation.h"

namespace quilmo::word {

namespace fs = std::filesystem;

// The dialog lists these in order and falls back to the first. The second strings are file names
// joined to the table folder, so their mixed case matters on a case-sensitive file system.
const std::vector<BrailleCode> BRAILLE_EXPORT_CODES = {
    {"UEB contracted", "en-ueb-g2.ctb"},       {"UEB uncontracted", "en-ueb-g1.ctb"},
    {"US English contracted", "en-us-g2.ctb"}, {"US English uncontracted", "en-us-g1.ctb"},
    {"UK English contracted", "en-GB-g2.ctb"}, {"UK English uncontracted", "en-gb-g1.utb"},
};

// The display table also decides the file's encoding: braille_file_bytes compares it with
// unicode.dis. Both suffixes are ones that braille_export_target accepts as they stand.
const std::vector<BrailleEncoding> BRAILLE_EXPORT_ENCODINGS = {
    {"BRF Braille ASCII", "brf", "en-us-brf.dis", ".brf"},
    {"Unicode Braille cells", "unicode", "unicode.dis", ".brl"},
};

std::string braille_export_default_name(const std::optional<fs::path>& path,
                                        std::string_view suggested_filename,
                                        std::string_view suffix) {
    std::string stem;
    if (path && !path->empty())
        stem = path->stem().string();
    else if (!suggested_filename.empty())
        stem = fs::path(std::string(suggested_filename)).stem().string();
    else
        stem = "document";
    std::string safe;
    bool in_run = false;
    for (unsigned char c : stem) {
        // isalnum depends on the locale and may accept bytes above 0x7F; the second test keeps
        // those out.
        const bool kept =
            (std::isalnum(c) && c < 0x80) || c == '.' || c == '_' || c == ' ' || c == '-';
        if (kept) {
            safe += static_cast<char>(c);
            in_run = false;
        } else if (!in_run && (c & 0xC0) != 0x80) {
            safe += '_';
            in_run = true;
        } else if ((c & 0xC0) != 0x80) {
            in_run = true;
        }
    }
    safe = base::trim(safe);
    if (safe.empty()) safe = "document";
    return safe + std::string(suffix);
}

fs::path braille_export_target(const fs::path& chosen, std::string_view suffix) {
    const std::string current = base::casefold(chosen.extension().string());
    // Either suffix is left alone, even the one of the other format, and in any case such as .BRF.
    if (current == ".brf" || current == ".brl") return chosen;
    fs::path target = chosen;
    // Replaces whatever follows the last dot: notes becomes notes.brf, and report.v2 becomes
    // report.brf.
    target.replace_extension(std::string(suffix));
    return target;
}

std::string braille_file_bytes(std::string_view translated, std::string_view display_table) {
    const bool unicode = display_table == "unicode.dis";
    std::string text(translated);
    base::unify_line_breaks(text);
    // One final break is dropped because the return adds one: "AB\nCD\n" ends as AB and CD with
    // one CR LF each. Empty text gives a lone CR LF.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        // next_code_point moves i on, so at and i enclose the character's own bytes, which the
        // Unicode format copies unchanged. In the ASCII format each character gives one byte, so
        // line widths hold.
        const std::size_t at = i;
        const char32_t c = base::next_code_point(text, i);
        if (c == U'\n')
            bytes += "\r\n";
        else if (unicode)
            bytes.append(text, at, i - at);
        else
            bytes += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return bytes + "\r\n";
}

std::vector<char32_t> write_braille_export(std::string_view text, const BrailleExportChoice& choice,
                                           const fs::path& target) {
    // Translation comes first, so when it throws, the target has not been touched.
    const std::string translated = forward_translate_text_to_braille(
        text, choice.code.table, choice.encoding.display_table, choice.line_length);
    try {
        base::atomic_write_file(target,
                                braille_file_bytes(translated, choice.encoding.display_table));
    } catch (const std::exception& error) {
        throw std::runtime_error(target.filename().string() +
                                 " could not be written: " + error.what());
    }
    return characters_without_braille(text, choice.code.table, choice.encoding.display_table);
}

std::string braille_export_report(const std::string& file_name, const BrailleCode& code,
                                  const std::vector<char32_t>& without_braille) {
    std::string said = "Exported Braille file " + file_name;
    if (without_braille.empty()) return said;
    // Limits the characters read out: with 25 missing, 20 are named and "and 5 more" follows.
    constexpr std::size_t MOST_NAMED = 20;
    const std::size_t count = without_braille.size();
    std::string first;
    base::append_utf8(first, without_braille.front());
    said += ", but " + code.label + " has no Braille for " +
            (count == 1 ? std::string("1 character") : std::to_string(count) + " characters") +
            (count == 1 ? "; it is" : "; each is") + " written as its number, as " +
            liblouis_number_of(without_braille.front()) + " for " + first + ":";
    for (std::size_t i = 0; i < std::min(count, MOST_NAMED); ++i) {
        said += ' ';
        base::append_utf8(said, without_braille[i]);
    }
    if (count > MOST_NAMED) said += ", and " + std::to_string(count - MOST_NAMED) + " more";
    return said;
}

}  // namespace quilmo::word
