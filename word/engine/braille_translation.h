// Braille files and Braille translation through the system's liblouis: reading a
// Braille ASCII file back into print (the table pair that reads most like
// English wins) or as Unicode Braille cells, and translating text forward with
// the line wrapping of an export.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

extern const std::vector<std::string> LIBLOUIS_TABLE_CANDIDATES;
extern const std::vector<std::string> LIBLOUIS_DISPLAY_TABLE_CANDIDATES;
/// The 64 Braille ASCII characters by dot pattern (dots 1 to 6 as bits 0 to 5).
inline constexpr std::string_view BRAILLE_ASCII_BY_DOT_PATTERN =
    " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=";
/// Where the tables are looked for: $QUILMO_LIBLOUIS_TABLES (a setting of the
/// machine), then Debian's liblouis-data folder.
inline constexpr const char* LIBLOUIS_TABLES_SETTING = "QUILMO_LIBLOUIS_TABLES";

/// The folders that may hold the tables, in the order they are tried.
std::vector<std::filesystem::path> liblouis_roots();
/// The tables folder of the runtime, found once per process; nothing without one.
std::optional<std::filesystem::path> find_liblouis_runtime();
/// "<tables>/<display>,<tables>/<translation>" (the display table only when given).
std::string liblouis_table_list(const std::filesystem::path& tables_dir,
                                const std::string& translation_table,
                                const std::string& display_table = {});
/// One translation, forward or back. Throws std::runtime_error ("Liblouis was not
/// found, so Braille translation cannot be completed." or "Liblouis could not
/// translate the text.").
std::string liblouis_translate_text(std::string_view text, const std::string& translation_table,
                                    const std::string& display_table, bool backward);
/// The characters of `text` the table has no Braille for, each once, in the order
/// they come; liblouis writes each as its number (`liblouis_number_of`).
std::vector<char32_t> characters_without_braille(std::string_view text,
                                                 const std::string& translation_table,
                                                 const std::string& display_table);
/// What liblouis writes for a character it has no Braille for: '\x041f' for U+041F.
std::string liblouis_number_of(char32_t c);
/// How much a back-translation reads like English; higher is better.
int braille_back_translation_score(std::string_view text);
/// The best of the ten pairs' back-translations, trimmed; "" when none is usable.
/// A form feed (a page break of the file) stays where it stands.
std::string back_translate_braille_ascii_with_liblouis(const std::filesystem::path& path);
/// Every Braille ASCII character as the Unicode cell it stands for.
std::string braille_ascii_to_cells(std::string_view text);
std::string read_braille_ascii_cells_document(const std::filesystem::path& path);
/// "cells" or "print" (the cells when nothing back-translates).
std::string read_braille_ascii_document(const std::filesystem::path& path,
                                        const std::string& mode = "print");
/// Translated forward and wrapped. Throws std::runtime_error, "Braille export did
/// not produce any output." for a blank result.
std::string forward_translate_text_to_braille(std::string_view text,
                                              const std::string& translation_table,
                                              const std::string& display_table, int line_length);
/// Lines cut at the length (0 means 40; clamped to 20..80), one LF at the end.
std::string wrap_braille_output(std::string_view text, int line_length);

}  // namespace quilmo::word
