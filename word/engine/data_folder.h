// QuilmoWord's data folder (settings, backups, formatted files): the default and
// the active folder, the pointer file, moving to a chosen folder and back, the
// JSON reading and writing of the settings file, and the table of save formats.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"

namespace quilmo::word {

inline constexpr const char* DATA_DIR_NAME = "Data";
inline constexpr const char* SETTINGS_FILE_NAME = "quilmo_word_settings.json";
inline constexpr const char* DATA_LOCATION_SETTINGS = "quilmo_word_location.json";
inline constexpr const char* BACKUPS_FOLDER_NAME = "Backups";
inline constexpr const char* FORMATTED_FILES_FOLDER_NAME = "Formatted Files";
inline constexpr const char* INSTALLED_DEFAULT_DATA_DIR = R"(C:\QuilmoData\Word)";
inline constexpr const char* PORTABLE_FOLDER_NAME = "QuilmoWordPortable";
inline constexpr const char* DATA_DIR_ENV = "QUILMOWORD_DATA_DIR";

/// The program folder: the running executable's, links resolved.
std::filesystem::path app_dir();
/// $QUILMOWORD_DATA_DIR, else <program folder>/Data for a portable folder, else
/// the suite root's Word folder.
std::filesystem::path default_data_dir();
std::filesystem::path data_location_settings_file();

/// The active folder at start: the environment's (the pointer unread), else the
/// pointer's, else the default. Sets it active.
std::filesystem::path initialise_data_location();
/// DATA_DIR, SETTINGS_FILE and BACKUP_DIR change together, only here.
void set_active_data_dir(const std::filesystem::path& path);
std::filesystem::path data_dir();
std::filesystem::path settings_file();
std::filesystem::path backup_dir();
std::string current_data_location_text();

/// Trimmed, outer quotes dropped, variables and ~ expanded; nothing when empty.
std::optional<std::filesystem::path> clean_location_path(std::string_view value);
std::optional<std::filesystem::path> clean_optional_folder_path(std::string_view value);
/// The pointer's cleaned folder; nothing when missing, unreadable or empty.
std::optional<std::filesystem::path> load_data_location_setting();
/// Writes the pointer naming `path`; throws with the reason.
void save_data_location_setting(const std::filesystem::path& path);

/// ...\QuilmoData\Word unchanged, ...\QuilmoData gets \Word, else \QuilmoData\Word.
std::filesystem::path word_data_dir_for_base_location(const std::filesystem::path& path);
/// The settings file (only into a target without one, unless overwriting), then
/// Backups and Formatted Files merged. Throws on the first failure.
void copy_data_folder_contents(const std::filesystem::path& source,
                               const std::filesystem::path& target,
                               bool overwrite_settings_file = false);
/// A copy of the folder's settings file in Backups/settings; nothing without one.
std::optional<std::filesystem::path> backup_settings_file_in_folder(
    const std::filesystem::path& folder,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Moves to the folder the location rule gives; false when it is the active one.
/// Throws "Data location is empty." or the file system's error.
bool change_data_location(std::string_view path_value);
/// Back to the default folder, its own settings kept in Backups/settings first.
bool restore_default_data_location();

/// The file's value when it is JSON of the same kind as `default_value`; else the
/// default. A file that is there but unusable is set aside first (`read` tells).
nlohmann::ordered_json load_json(const std::filesystem::path& path,
                                 const nlohmann::ordered_json& default_value,
                                 shell::DataFileRead* read = nullptr);
/// The settings file's bytes: two-space indentation, non-ASCII escaped, CR LF,
/// no final line end (json.dumps(indent=2) with CR LF).
std::string settings_json_bytes(const nlohmann::ordered_json& data);
/// Creates the parent folders and replaces the file through a temporary file.
shell::SaveResult save_json(const std::filesystem::path& path, const nlohmann::ordered_json& data);

struct SaveFormat {
    std::string key, label, wildcard_text, pattern, suffix;
};
inline constexpr const char* DEFAULT_SAVE_FORMAT = "txt";
const std::vector<SaveFormat>& save_as_formats();
std::vector<std::string> save_format_keys();
/// The casefolded, trimmed value when it is a key, else "txt".
std::string normalize_save_format(std::string_view value);
int save_format_index(std::string_view key);
/// The key whose suffix equals the casefolded suffix, else "".
std::string save_format_for_suffix(std::string_view suffix);
std::vector<std::string> save_format_labels();
/// "Text document (*.txt)|*.txt|...|All files (*.*)|*.*".
std::string save_format_wildcard();

}  // namespace quilmo::word
