// The snippets of the older screen-reader scripts: QuilmoTexts.ini (section
// Text: name = text file stem), abbreviations.ini (section Abbreviations) and
// the text files, read as candidates for the store's one-time import.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini.h"
#include "texts/records.h"

namespace quilmo::texts {

/// The INI text as these files are read: UTF-8 with or without byte-order mark,
/// keys with their case, "=" only; nothing when a rule is broken.
std::optional<base::IniFile> read_legacy_ini(const std::filesystem::path& file);
/// UTF-8, else Windows-1252, else bytes replaced; line breaks as LF.
std::string read_legacy_text(std::string_view bytes);

/// The first of the lower-case and the capitalised spelling that exists; nothing
/// when that is not a plain file reached without a link below the data root.
std::optional<std::filesystem::path> first_existing(std::string_view lower_windows,
                                                    std::string_view upper_windows);
std::optional<std::filesystem::path> legacy_text_file_for(std::string_view stem);
/// Snippet name (its spelling in section Text) to abbreviation.
std::map<std::string, std::string> legacy_abbreviation_map(const std::vector<std::string>& names);
std::vector<QuilmoText> legacy_quilmotext_candidates();

}  // namespace quilmo::texts

namespace quilmo::texts {

class DataStore;

/// The import of the previous version's snippets as the program runs it: what to
/// speak, and on failure the error box's text (the automatic form still records
/// that it was attempted).
struct PreviousImport {
    std::string spoken;
    std::string error;
    int added = 0;
};
PreviousImport import_previous_quilmotexts(DataStore& store, bool automatic);

}  // namespace quilmo::texts
