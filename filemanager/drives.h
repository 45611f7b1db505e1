// The drive box's entries, the drive a path is on, the eject request, and the
// user's Downloads folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quilmo::filemanager {

struct DriveEntry {
    std::filesystem::path root;
    std::string label;  // "<root> <drive type text>"
};

/// Every drive in use, sorted by root.
std::vector<DriveEntry> available_drives();
/// The root of the drive a path is on; empty when none.
std::string drive_root(const std::filesystem::path& path);
/// The drive-type code of the path's drive; 0 when it has none.
int drive_type(const std::filesystem::path& path);
bool is_removable_drive(const std::filesystem::path& path);
/// Whether a drive is still mounted at `root` (a drive's root, as the box lists it).
bool logical_drive_is_present(const std::filesystem::path& root);
/// Starts the eject: true when started, false when the drive cannot be ejected;
/// throws with the reason otherwise.
bool request_shell_drive_eject(const std::filesystem::path& path);

/// The browsers' download folder when one is set and exists, else the user's
/// Downloads folder (which need not exist).
std::filesystem::path downloads_folder_path();

}  // namespace quilmo::filemanager
