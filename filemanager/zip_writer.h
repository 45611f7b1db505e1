// Making a zip archive of chosen files and folders: Deflate, a directory entry per
// folder, each entry's own time, links, protected items and the archive itself
// left out; written beside its target and renamed over it only when whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quilmo::filemanager {

struct ZipOutcome {
    std::size_t written = 0;  // files in the archive
    std::size_t skipped = 0;  // files that could not be added
    std::string error;        // the archive could not be made at all
};

/// Writes `zip_path` from the paths, each under its own name; `progress` hears the
/// whole percentage of paths done after each one.
ZipOutcome create_zip(const std::vector<std::filesystem::path>& paths,
                      const std::filesystem::path& zip_path,
                      const std::function<void(int percent)>& progress = {});

/// "<name>.zip" for one item, "Selected items.zip" for several, made safe.
std::string proposed_zip_name(const std::vector<std::filesystem::path>& paths);
/// The chosen name with ".zip" as its extension (any case kept when it has it).
std::filesystem::path with_zip_extension(const std::filesystem::path& chosen);

}  // namespace quilmo::filemanager
