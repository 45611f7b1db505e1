// ZIP archives as the file list shows them (read-only): the rows of one folder,
// a folder's total size, and copying members out into a fresh folder of the
// ZipClipboard, where nothing can land outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "filemanager/file_item.h"

namespace quilmo::filemanager {

/// The archive could not be read: `not_zip` when the file is no ZIP archive at all.
struct ArchiveError : std::runtime_error {
    ArchiveError(const std::string& what, bool not_zip)
        : std::runtime_error(what), not_zip(not_zip) {}
    bool not_zip;
};

/// The rows of one folder of the archive ("" for its root), folders first as met,
/// unsorted; throws ArchiveError.
std::vector<FileItem> archive_entries(const std::filesystem::path& archive,
                                      const std::string& archive_folder);

/// The uncompressed size of every member below a folder's member name ("a/b/");
/// 0 when the archive cannot be read.
std::uint64_t archive_folder_size(const std::filesystem::path& archive,
                                  const std::string& zip_name);

/// A new subfolder of `zip_clipboard` named by the local time, made afresh.
std::filesystem::path new_zip_clipboard_folder(const std::filesystem::path& zip_clipboard);

/// Extracts the rows' members into a new subfolder of `zip_clipboard`: the files of
/// file rows in row order, then the folders of folder rows. Every byte lands inside
/// the subfolder and is written as bytes, whatever the member claims to be. Throws
/// ArchiveError or std::runtime_error; what was written stays.
std::vector<std::filesystem::path> extract_zip_items_to_temp(
    const std::filesystem::path& archive, const std::vector<FileItem>& items,
    const std::filesystem::path& zip_clipboard);

}  // namespace quilmo::filemanager
