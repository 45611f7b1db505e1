// Copying the media centre's data folder when the user moves it. Unlike the
// shared data-location copy, files already at the target stay as they are,
// except when the default location is restored: then each file the copy
// replaces is first kept as <name>.backup-<stamp>.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace quilmo::media {

/// A move into a folder inside the current data folder, which would copy it into itself.
struct DataMigrationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Copies the data from `source` to `destination` when `overwrite` is set or the
/// destination holds no settings.json; otherwise only creates the destination.
/// File-system failures are thrown; what was copied before stays.
void migrate_data_location(const std::filesystem::path& source, const std::filesystem::path& destination,
                           bool overwrite = false);

/// Copies one folder tree (contents, modification times and permissions).
void copy_data_folder(const std::filesystem::path& source, const std::filesystem::path& destination,
                      bool overwrite = false);

/// Renames an existing file to <name>.backup-YYYYMMDD-HHMMSS (then -2, -3, ... when
/// taken) beside it; nothing when it does not exist.
void backup_existing_path(const std::filesystem::path& path);
void backup_existing_path(const std::filesystem::path& path, std::chrono::system_clock::time_point now);

}  // namespace quilmo::media
