// MachineSummary's one setting, the report folder, in settings.json of its data
// folder.
#pragma once

#include <filesystem>
#include <string>

#include "shell/data_files.h"

namespace quilmo::machine_summary {

/// Where reports go when no folder is chosen: MachineSummary in the home folder.
std::filesystem::path default_report_dir();

struct Settings {
    std::string report_dir;
    /// What to say once about a settings file that had to be set aside; empty when none.
    std::string notice;
};

/// The settings file in the data folder.
std::filesystem::path settings_path(const std::filesystem::path& data_folder);
/// The stored folder, or the default when the file is missing, damaged (it is set
/// aside) or holds no folder.
Settings load_settings(const std::filesystem::path& data_folder);
/// Writes {"report_dir": ...} indented by two spaces, making the data folder when missing.
shell::SaveResult save_settings(const std::filesystem::path& data_folder, const Settings& settings);

}  // namespace quilmo::machine_summary
