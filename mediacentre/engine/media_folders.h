// What counts as playable, the scan of a folder for it, the natural order of
// paths, per-file and per-folder keys, the file manager's selection and a local
// file's display title from its tags.
#pragma once

#include <compare>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace quilmo::media {

using ExtensionSet = std::set<std::string, std::less<>>;

// Extensions with their dot, lower case; compare with casefolded_extension().
extern const ExtensionSet AUDIO_EXTENSIONS;
extern const ExtensionSet VIDEO_AUDIO_EXTENSIONS;
extern const ExtensionSet PLAYABLE_MEDIA_EXTENSIONS;
extern const ExtensionSet PLAYLIST_EXTENSIONS;
extern const ExtensionSet OPENABLE_MEDIA_EXTENSIONS;
extern const ExtensionSet CONVERTIBLE_AUDIO_EXTENSIONS;
extern const ExtensionSet AUDIO_EDIT_EXTENSIONS;

/// Full Unicode case folding of UTF-8 text (invalid bytes replaced).
using base::casefold;

/// The file name's extension, dot included, casefolded; empty when it has none.
std::string casefolded_extension(const std::filesystem::path& path);

/// The key of every per-file map and of every match of one track against another:
/// the resolved absolute path, exact, as file identity is on this system.
std::string exact_path_key(const std::filesystem::path& path);

/// "folder:" and the folder's key: the key of saved folder positions.
std::string folder_playback_key(const std::filesystem::path& folder);

/// "yes" or "no" for diagnostics lines.
std::string diagnostic_bool(bool flag);

/// Playable files of a folder (or of its whole tree), ordered by their relative
/// path casefolded. Logs a scan line under `label`. Throws when the folder cannot be listed.
std::vector<std::string> collect_playable_media_paths_from_folder(
    const std::filesystem::path& folder, bool include_subfolders = false,
    std::string_view label = "Folder playback");

/// Orders paths by folder first, then by file name with digit runs compared as numbers.
struct NaturalSortKey {
    struct Piece {
        bool number = false;
        std::string text;  // non-digit text casefolded, or the digits without leading zeros
        std::strong_ordering operator<=>(const Piece& other) const;
        bool operator==(const Piece& other) const = default;
    };
    std::string folder;
    std::vector<Piece> name;

    std::strong_ordering operator<=>(const NaturalSortKey& other) const;
    bool operator==(const NaturalSortKey& other) const = default;
};

NaturalSortKey natural_path_sort_key(const std::filesystem::path& path);

/// Stable sort by natural_path_sort_key (equal keys keep their order).
void natural_sort_paths(std::vector<std::string>& paths);

/// Environment variable naming the JSON file that stands in for the file
/// manager's selection, which nothing on this desktop exposes to other programs.
inline constexpr const char* FILE_MANAGER_SELECTION_ENV = "QUILMO_FILE_MANAGER_SELECTION";

/// Existing files with an allowed extension selected in one file-manager window,
/// the foreground window first, in natural order. The selection file holds either
/// a list of paths (one window) or {"windows": [{"foreground": bool, "selected":
/// [paths]}, ...]}; no file, or an unreadable one, gives an empty list.
std::vector<std::string> get_explorer_selection_media_paths(
    const ExtensionSet& allowed = PLAYABLE_MEDIA_EXTENSIONS);

/// "<artist> - <title>", or whichever one the file's tags hold; empty for a
/// missing file or one without either.
std::string windows_shell_media_title(const std::filesystem::path& path);

}  // namespace quilmo::media
