// The converter window's settings file: one JSON object in the program's folder.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "shell/data_files.h"

namespace quilmo::format_shifter {

inline constexpr const char* SETTINGS_FILE_NAME = "settings.json";

/// The settings object; empty when the file is missing, unreadable, malformed or
/// holds no object. A file that is there but unusable is first set aside, and
/// `notice` (when given) gets the sentence that tells the user so.
nlohmann::ordered_json load_settings(const std::filesystem::path& path,
                                     std::string* notice = nullptr);

/// Writes the object whole (two-space indent, non-ASCII as \u escapes).
shell::SaveResult save_settings(const std::filesystem::path& path,
                                const nlohmann::ordered_json& settings);

}  // namespace quilmo::format_shifter
