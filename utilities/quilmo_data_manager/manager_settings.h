// The remembered backup location: settings.json in the manager's data folder, one
// member, read back the next time the window opens.
#pragma once

#include <filesystem>
#include <string>

#include "shell/data_files.h"

namespace quilmo::datamanager {

inline constexpr const char* MANAGER_SETTINGS_FILE = R"(C:\QuilmoData\DataManager\settings.json)";

std::filesystem::path manager_settings_path();

struct SavedLocation {
    std::string location;  // trimmed; empty when none
    std::string notice;    // what to say about a file that had to be set aside, or ""
};

/// The remembered location; empty for a missing, unusable or wrong-shaped file
/// (which is set aside first).
SavedLocation load_saved_backup_location();

/// Remembers the trimmed location; a blank one writes nothing and succeeds.
shell::SaveResult save_backup_location(const std::string& value);

}  // namespace quilmo::datamanager
