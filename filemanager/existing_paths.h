// Whether a path names an existing file or folder, as the window's commands ask
// before they act; any error (a path gone, no permission) counts as no.
#pragma once

#include <filesystem>
#include <system_error>

namespace quilmo::filemanager {

inline bool is_existing_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

inline bool is_existing_folder(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

}  // namespace quilmo::filemanager
