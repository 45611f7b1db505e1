// The notes QuilmoWord can insert, read straight from QuilmoNotes' data file (read
// only, each time): where that file may be, and its tree of categories and notes
// as one flat list labelled by category path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::word {

struct QuilmoNoteEntry {
    std::string label;  // category titles and the note's title, joined by backslashes
    std::string title;
    std::string text;
    bool operator==(const QuilmoNoteEntry&) const = default;
};

/// The notes root: the nearest of `program_folder` and its ancestors named
/// "QuilmoNotes" (any case), else `program_folder` itself.
std::filesystem::path quilmo_notes_root(const std::filesystem::path& program_folder);

/// The data files to try, in order, without duplicates: QuilmoNotes' environment
/// folder, the folders its pointer files name, then the fixed places.
std::vector<std::filesystem::path> quilmo_notes_data_candidates(
    const std::filesystem::path& program_folder);
std::vector<std::filesystem::path> quilmo_notes_data_candidates();

/// The entries of a parsed data file in walk order; nothing when it is not an object.
/// Throws std::runtime_error with the sentence for the user when it nests too deeply.
std::optional<std::vector<QuilmoNoteEntry>> quilmo_note_entries(const std::string& json_text);

/// The first candidate that parses gives its entries and its path; (empty, nothing)
/// when none could be read. A candidate that nests too deeply throws, as above.
std::pair<std::vector<QuilmoNoteEntry>, std::optional<std::filesystem::path>>
load_quilmo_notes_for_insert(const std::vector<std::filesystem::path>& candidates);
std::pair<std::vector<QuilmoNoteEntry>, std::optional<std::filesystem::path>>
load_quilmo_notes_for_insert();

}  // namespace quilmo::word
