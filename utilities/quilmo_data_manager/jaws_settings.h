// Backup and restore of the screen reader's own settings: the active language
// folder that JAWSVersion.txt names and its Notifications and VoiceProfiles
// neighbours, copied whole, verified file by file, and the restart file of the
// matching JAWS year run afterwards.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "utilities/quilmo_data_manager/suite_data.h"

namespace quilmo::datamanager {

inline constexpr const char* JAWS_VERSION_FILE = R"(C:\QuilmoData\JAWSVersion.txt)";
inline constexpr std::array<const char*, 3> JAWS_SETTINGS_FOLDERS = {"enu", "Notifications",
                                                                     "VoiceProfiles"};
inline constexpr const char* JAWS_SETTINGS_BACKUP_FOLDER = "JAWSSettings";
inline constexpr const char* RESTART_BATCH_PATTERN =
    R"(C:\Program Files\QuilmoData\restart\restartjaws{year}.bat)";

/// A text file read as UTF-8 with an optional byte-order mark, trimmed.
std::string read_trimmed_text_file(const std::filesystem::path& file);

/// The active "enu" folder named by JAWSVersion.txt; throws when the file is
/// missing, empty or names no JAWS settings folder. The folder need not exist.
std::filesystem::path read_jaws_settings_path();

/// The three live folders, in order: the "enu" folder and its two neighbours.
std::array<std::filesystem::path, 3> jaws_settings_folders(const std::filesystem::path& enu);

/// JAWSSettings inside the root.
std::filesystem::path jaws_backup_root(const std::filesystem::path& root);

/// Copies a tree over the destination: every file replaces the one there.
void copy_tree_replace(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

/// Throws at the first folder or file of the source that the destination lacks or
/// holds with other contents.
void verify_tree_copied(const std::filesystem::path& source,
                        const std::filesystem::path& destination);

/// The restart file of the first year from 2026 down that occurs in the path.
std::optional<std::filesystem::path> restart_batch_for_jaws_path(const std::filesystem::path& enu);

/// Starts the year's restart file by itself, not waiting; its path, or nothing when
/// no year matched. Throws when the file is missing or cannot be started.
std::optional<std::filesystem::path> restart_jaws_after_restore(const std::filesystem::path& enu);

void backup_jaws_settings(ActionHost& host, const Clock& clock = system_clock());
void restore_jaws_settings(ActionHost& host, const Clock& clock = system_clock());

}  // namespace quilmo::datamanager
