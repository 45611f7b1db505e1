// What QuilmoWord's own file dialog shows and decides, without a toolkit: the rows
// of a folder or of the drive list, the typed search through them, the cleaning
// of a typed path and the suffix a chosen save format forces on it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

inline constexpr const char* COMPUTER_PLACEHOLDER = "Computer";
inline constexpr int TYPED_SEARCH_RESET_MS = 1200;

enum class FileRowKind { folder, file, drive, empty };

struct FileRow {
    FileRowKind kind = FileRowKind::empty;
    std::filesystem::path path;
    std::string label;
    /// Case-folded: the drive's path, else the file or folder name.
    std::string search_name;
};

/// Trimmed, one pair of enclosing double quotes dropped, trimmed again.
std::string clean_dialog_path(std::string_view text);

/// The part from the last dot when that dot is neither first nor last; else "".
std::string name_extension(std::string_view name);

/// The path with its extension replaced by `suffix` unless it already has that one,
/// compared without regard to case; appended when it has none.
std::filesystem::path with_format_suffix(const std::filesystem::path& path,
                                         const std::string& suffix);

/// The placeholder row a mode shows for a folder without rows.
std::string empty_folder_text(bool save_mode);

/// Sub-folders ("<name>, folder"), then in open mode the openable documents, each
/// group by case-folded name; one empty row when there is nothing. A folder that
/// cannot be read lists as empty.
std::vector<FileRow> folder_rows(const std::filesystem::path& folder, bool save_mode);

/// One row per drive ("<drive>, drive"), "/" first when it is not among them.
std::vector<FileRow> drive_rows(const std::vector<std::filesystem::path>& drives);

/// The row whose search name equals `name` without regard to case.
std::optional<std::size_t> row_named(const std::vector<FileRow>& rows, std::string_view name);

/// Whether the folder is one of the drives' roots.
bool is_drive_root(const std::filesystem::path& folder,
                   const std::vector<std::filesystem::path>& drives);

/// The letters typed into the list; the caller empties it 1200 ms after the last.
class TypedSearch {
  public:
    /// Adds the typed character; gives the row to select, nothing for "No match".
    std::optional<std::size_t> type(std::string_view character, const std::vector<FileRow>& rows,
                                    std::optional<std::size_t> selected);
    void clear() {
        typed_.clear();
        count_ = 0;
    }
    const std::string& typed() const { return typed_; }

  private:
    std::string typed_;
    std::size_t count_ = 0;
};

}  // namespace quilmo::word
