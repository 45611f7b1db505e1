// The converter window's settings file: one JSON object in the program's folder.
#pragma once

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::format_shifter {

inline constexpr const char* SETTINGS_FILE_NAME = "settings.json";

/// The settings object; empty when the file is missing, unreadable, malformed or
/// holds no object.
nlohmann::ordered_json load_settings(const std::filesystem::path& path);

/// Writes the object whole (two-space indent, non-ASCII as \u escapes); false when
/// the file could not be written, which callers ignore.
bool save_settings(const std::filesystem::path& path, const nlohmann::ordered_json& settings);

}  // namespace quilmo::format_shifter
