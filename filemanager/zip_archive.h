// ZIP archives as the file list shows them (read-only): the rows of one folder,
// a folder's total size, and copying members out into a fresh folder of the
// ZipClipboard, where nothing can land outside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

/// What copying rows out of an archive would write, read from its directory alone.
struct ZipExtraction {
    struct Member {
        std::int64_t index = 0;
        std::vector<std::string> parts;  // its place below the new subfolder
        std::uint64_t size = 0;          // as the archive declares it
    };
    std::filesystem::path archive;
    std::vector<Member> members;
    std::vector<std::vector<std::string>> folders;  // made even when empty
    std::vector<std::vector<std::string>> outputs;  // file rows' outputs, then folder rows'
    std::uint64_t total_bytes = 0;
    /// Rows and members left out because their names cannot be used here.
    std::size_t left_out = 0;
};

/// The members of the rows and where each lands: file rows in row order, then the
/// folders of folder rows. Throws ArchiveError.
ZipExtraction plan_zip_extraction(const std::filesystem::path& archive,
                                  const std::vector<FileItem>& items);

struct ZipExtracted {
    std::vector<std::filesystem::path> outputs;
    std::filesystem::path folder;  // the new subfolder
    bool cancelled = false;
};

/// Writes the plan into a new subfolder of `zip_clipboard`, on the calling (worker)
/// thread. Every byte lands inside the subfolder and is written as bytes, whatever
/// the member claims to be, and no member yields more than the size it declares.
/// A cancel or a failure removes the subfolder again; throws ArchiveError or
/// std::runtime_error.
ZipExtracted extract_zip_plan(
    const ZipExtraction& plan, const std::filesystem::path& zip_clipboard,
    const std::atomic<bool>* cancel = nullptr,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

/// Plans and extracts at once: the rows' outputs.
std::vector<std::filesystem::path> extract_zip_items_to_temp(
    const std::filesystem::path& archive, const std::vector<FileItem>& items,
    const std::filesystem::path& zip_clipboard);

/// Removes the subfolders of `zip_clipboard` made more than `older_than_seconds`
/// ago that hold none of `keep` (paths still on a clipboard).
void sweep_zip_clipboard(const std::filesystem::path& zip_clipboard,
                         const std::vector<std::filesystem::path>& keep, double older_than_seconds);

/// The bytes free to this user on the file system that holds `folder` (or would
/// hold it); nothing when it cannot be told.
std::optional<std::uint64_t> free_space_for(const std::filesystem::path& folder);

}  // namespace quilmo::filemanager
