// Path rules that keep listings, copies and size reports safe: drive forms,
// natural order, same-folder copy names, safe names for shortcuts and zip entries,
// sizes that never follow links, and the items listings leave out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace quilmo::filemanager {

/// A leading ~ expanded; a drive form ("C:", "C:name", "C:\name") made a path from
/// the root, since the root is the only drive here. Others come back unchanged.
std::string absolute_drive_path(std::string_view path);

/// Case-folded text in runs of digits and of other characters; digit runs compare
/// as numbers, so "Track 9" sorts before "Track 10".
class NaturalSortKey {
  public:
    explicit NaturalSortKey(std::string_view text);
    bool operator<(const NaturalSortKey& other) const;
    bool operator==(const NaturalSortKey& other) const;

  private:
    std::string key_;
};
inline NaturalSortKey natural_sort_key(std::string_view text) { return NaturalSortKey(text); }

/// The longest name a folder entry may have here, in bytes.
inline constexpr std::size_t NAME_MAX_BYTES = 255;

/// The path for a copy of `source` in its own folder: "<stem> - Copy<ext>", then
/// "<stem> - Copy (2)<ext>" ..., the first that does not exist and is not reserved.
/// The stem is shortened (at a character boundary) so that the name fits.
std::filesystem::path same_folder_copy_target(const std::filesystem::path& source,
                                              const std::set<std::filesystem::path>& reserved);

/// Each of < > : " / \ | ? * replaced by "_", trimmed; "Folder" when nothing is left.
std::string safe_shortcut_name(std::string_view name);

/// The components of a zip entry name safe to join below a folder: drive, share,
/// root, empty, ".", ".." and names ending in ":" are dropped.
std::vector<std::string> safe_zip_parts(std::string_view name);

/// The archive path alone at the top, else "<archive>\<folder without its final />".
std::string display_zip_folder(std::string_view archive_path, std::string_view folder);

struct SizeResult {
    std::uint64_t total = 0;
    std::uint64_t skipped = 0;  // items that could not be measured
};
/// One item's size, links never followed: a link or protected item counts as skipped.
SizeResult folder_or_file_size(const std::filesystem::path& path);
SizeResult directory_size(const std::filesystem::path& path);

/// Whether anything is at the path, a dangling link included.
bool exists_no_follow(const std::filesystem::path& path);

/// Links stand where the shell has reparse points (junctions, symbolic links).
bool is_reparse_point(const struct stat& status);
/// A swap or hibernation file directly in the root.
bool is_protected_system_item(const std::filesystem::path& path, const struct stat& status);

}  // namespace quilmo::filemanager
